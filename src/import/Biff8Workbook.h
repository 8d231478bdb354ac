#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// An Excel 97-2003 workbook: the BIFF8 records of the "Workbook" stream of a compound file.
namespace Biff8 {

// How the format of a number cell shows it: a date is a day count, its fraction the time of day.
enum class Shown : quint8
{
    Number,
    Date,
    DateTime,
    Time,
};

// One cell of a sheet as the records give it. Texts are indexes into the workbook's strings.
struct Cell
{
    enum Type : quint8
    {
        Number,
        Text,
        Boolean,
        Error,
        Formula,
    };
    quint32 row = 0;
    quint16 column = 0;
    Type type = Number;
    Shown shown = Shown::Number;
    union {
        double number;
        quint32 text;
        quint8 code;
    };
};

// A workbook read from its records: the globals (sheets, shared strings, formats, date system,
// password) when opened, each sheet's cells when asked for. Throws AppError "Não foi possível
// importar a planilha <file>: <reason>." for a file that cannot be read, is protected or is no
// Excel 97-2003 workbook.
class Workbook
{
public:
    explicit Workbook(const QString& path);

    // Sheet names in any case; the workbook engine of earlier versions named them with a "$".
    // -1 when no sheet has the name.
    int findSheet(const QString& table) const;
    QString sheetName(int i) const { return m_sheets.at(i).name; }
    const QString& text(quint32 i) const { return m_strings.at(i); }
    bool dates1904() const { return m_1904; }

    // The sheet's cells that hold something, by row and then column.
    QVector<Cell> cells(int sheet);

private:
    struct Sheet
    {
        QString name;
        quint32 offset;
    };

    static QString corrupt();
    [[noreturn]] void fail(const QString& why) const;

    const uchar* bytes() const { return reinterpret_cast<const uchar*>(m_stream.constData()); }
    void record(qsizetype pos, quint32& type, qsizetype& data, qsizetype& end) const;
    void readGlobals();
    void checkSubstreams(qsizetype pos, QVector<qsizetype> expected) const;
    Shown shownBy(quint32 xf) const;
    void addNumber(QVector<Cell>& out, quint32 row, quint32 column, quint32 xf, double v) const;
    void readSheet(quint32 offset, QVector<Cell>& out);

    QString m_name;
    QByteArray m_stream;
    QVector<Sheet> m_sheets;
    QVector<QString> m_strings; // the shared strings, then the texts of LABEL records
    quint32 m_sharedStrings = 0;
    QVector<Shown> m_xfShown;
    bool m_1904 = false;
};

} // namespace Biff8
