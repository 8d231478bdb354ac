#include "core/IniFile.h"

#include "core/AppError.h"
#include "core/Text.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

// The file as lines, with what must survive a rewrite: line ends, a byte-order mark, the final newline.
struct IniText
{
    QStringList lines;
    bool crlf = true; // Windows writes CR LF; a new file follows it
    bool bom = false;
    bool finalNewline = true;
    // A file that is not UTF-8 was written in the single-byte code page; it is written back so.
    bool utf8 = true;
};

IniText parse(const QByteArray& raw)
{
    IniText ini;
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ini.bom = true;
        bytes.remove(0, 3);
    }
    if (bytes.isEmpty())
        return ini;
    ini.crlf = bytes.contains("\r\n") || !bytes.contains('\n');
    ini.finalNewline = bytes.endsWith('\n');
    QString text = Text::decode(bytes, &ini.utf8);
    if (ini.finalNewline)
        text.chop(1);
    ini.lines = text.split(QLatin1Char('\n'));
    for (QString& line : ini.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return ini;
}

// The name of a "[Section]" line; nothing for any other line.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

bool isComment(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The key of a "Key=Value" line, or a null text.
QString keyOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return QString();
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    return t.left(eq).trimmed();
}

QString valueOf(const QString& line)
{
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // Like the system's profile routines, one pair of surrounding quotes is not part of the value.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Index range [begin, end) of the section's lines after its header; begin is -1 when missing.
struct Range
{
    qsizetype header = -1;
    qsizetype end = -1;
};

Range findSection(const QStringList& lines, const QString& section)
{
    Range r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionName(lines[i]);
        if (!name)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (name->compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            r.header = i;
    }
    r.end = lines.size();
    return r;
}

qsizetype findKey(const QStringList& lines, const Range& r, const QString& key)
{
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        const QString k = keyOf(lines[i]);
        if (!k.isNull() && k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

namespace IniFile {

QString read(const QString& path, const QString& section, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const IniText ini = parse(file.readAll());
    const Range r = findSection(ini.lines, section);
    if (r.header < 0)
        return QString();
    const qsizetype i = findKey(ini.lines, r, key);
    return i < 0 ? QString() : valueOf(ini.lines[i]);
}

void write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    IniText ini;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw AppError(
                QStringLiteral("Não foi possível ler o arquivo '%1': %2").arg(path, existing.errorString()));
        ini = parse(existing.readAll());
        existing.close();
    }

    const QString entry = key.trimmed() + QLatin1Char('=') + value;
    const Range r = findSection(ini.lines, section);
    if (r.header < 0) {
        while (!ini.lines.isEmpty() && ini.lines.last().trimmed().isEmpty())
            ini.lines.removeLast();
        if (!ini.lines.isEmpty())
            ini.lines.append(QString());
        ini.lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        ini.lines.append(entry);
        ini.finalNewline = true;
    } else if (const qsizetype i = findKey(ini.lines, r, key); i >= 0) {
        // Keep the spelling of the key already in the file.
        ini.lines[i] = keyOf(ini.lines[i]) + QLatin1Char('=') + value;
    } else {
        // After the section's last non-blank line, so the blank line before the next section stays.
        qsizetype at = r.end;
        while (at > r.header + 1 && ini.lines[at - 1].trimmed().isEmpty())
            --at;
        ini.lines.insert(at, entry);
        if (at == ini.lines.size() - 1)
            ini.finalNewline = true;
    }

    const QString eol = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = ini.lines.join(eol);
    if (ini.finalNewline)
        text += eol;
    // Latin-1 text decoded and encoded again gives the same bytes, so the lines not changed here
    // stay as they were. A new value the code page cannot hold turns the file into UTF-8 rather
    // than lose characters of it.
    const bool singleByte =
        !ini.utf8 && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    QByteArray bytes = singleByte ? text.toLatin1() : text.toUtf8();
    if (ini.bom)
        bytes.prepend("\xEF\xBB\xBF");

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(
            QStringLiteral("Não foi possível gravar o arquivo '%1': %2").arg(path, out.errorString()));
}

} // namespace IniFile
