#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

// One row of a query's result as its texts one after another in a single string, with where each
// ends: a result of a hundred thousand rows costs one allocation per row instead of one per cell,
// and a fraction of the memory. A cell is NULL or a text (an empty text is not NULL).
class QueryRow
{
public:
    QueryRow() = default;
    explicit QueryRow(int cells) : m_ends(cells, kNull) {}

    int size() const { return int(m_ends.size()); }
    bool isNull(int i) const { return m_ends.at(i) & kNull; }
    QString at(int i) const
    {
        if (isNull(i))
            return QString();
        const int s = start(i);
        return QString(m_text.constData() + s, end(i) - s);
    }
    void set(int i, const QString& value)
    {
        const int s = start(i);
        const int delta = int(value.size()) - (end(i) - s);
        m_text.replace(s, end(i) - s, value);
        for (int j = i; j < size(); ++j)
            m_ends[j] = ((m_ends.at(j) & ~kNull) + delta) | (m_ends.at(j) & kNull);
        m_ends[i] = value.isNull() ? (m_ends.at(i) | kNull) : (m_ends.at(i) & ~kNull);
    }
    void clear()
    {
        m_text.clear();
        m_ends.clear();
    }

    // Builds a row from the UTF-8 texts of its cells (a null view is NULL).
    template <class Cells> static QueryRow fromUtf8(const Cells& cells)
    {
        QueryRow r;
        qsizetype bytes = 0;
        for (const QByteArrayView& c : cells)
            bytes += c.size();
        if (bytes > 0)
            r.m_text.reserve(bytes);
        r.m_ends.reserve(cells.size());
        for (const QByteArrayView& c : cells) {
            if (c.isNull()) {
                r.m_ends.append(int(r.m_text.size()) | kNull);
                continue;
            }
            if (isAscii(c))
                r.m_text.append(QLatin1StringView(c.data(), c.size()));
            else
                r.m_text.append(QString::fromUtf8(c));
            r.m_ends.append(int(r.m_text.size()));
        }
        return r;
    }

private:
    static constexpr int kNull = 0x40000000;

    static bool isAscii(QByteArrayView c)
    {
        for (const char ch : c)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        return true;
    }
    int end(int i) const { return m_ends.at(i) & ~kNull; }
    int start(int i) const { return i == 0 ? 0 : end(i - 1); }

    QString m_text;
    QVarLengthArray<int, 18> m_ends; // end of each cell in m_text, with kNull for a NULL cell
};
