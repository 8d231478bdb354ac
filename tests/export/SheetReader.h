#pragma once

// Reads an .xlsx file back through openpyxl (python3-openpyxl), as a spreadsheet program would:
// the sheet's name and frozen cell, then per row each cell's type, value, number format and
// boldness, then whether each column is at least as wide as its longest text.
#include <QProcess>
#include <QString>

namespace SheetReader {

inline const char* script()
{
    return R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
values = openpyxl.load_workbook(sys.argv[1], data_only=True).active
print(ws.title, ws.freeze_panes)
for row, cached in zip(ws.iter_rows(), values.iter_rows()):
    cells = []
    for c, v in zip(row, cached):
        if c.value is None:
            cells.append('')
            continue
        value = c.value.strftime('%d/%m/%Y') if hasattr(c.value, 'strftime') else c.value
        shown = ('=' + repr(v.value)) if isinstance(c.value, str) and c.value.startswith('=') else ''
        cells.append('%s:%r%s:%s%s' % (type(c.value).__name__, value, shown, c.number_format,
                                        ':bold' if c.font.b else ''))
    print('|'.join(cells))
for col in ws.iter_cols():
    letter = col[0].column_letter
    shown = lambda v: v.strftime('%d/%m/%Y') if hasattr(v, 'strftime') else str(v)
    longest = max(len(shown(c.value)) for c in col if c.value is not None and not shown(c.value).startswith('='))
    width = ws.column_dimensions[letter].width
    print(letter, 'wide' if width >= longest else 'narrow %s < %s' % (width, longest))
)";
}

// The text the script prints, or "error: ..." when it could not read the file.
inline QString read(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script()), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace SheetReader
