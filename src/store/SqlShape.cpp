/*
 * Reads the shape of a SELECT: its result columns with origin and table from the prepared
 * statement, the one table they share, whether each row is one table row, and a copy of the text
 * with the rowid as first column. The row check looks only at the text's top level, where topLevel
 * has blanked quoted parts and bracketed contents, so keywords inside strings, identifiers or
 * subqueries do not count. Each input character gives one output character.
 */
#include "store/SqlShape.h"

#include "store/Statement.h"

#include <QRegularExpression>

namespace {

// The text with its quoted parts blanked, and what is inside brackets blanked too, so that only the
// statement's own top level is left to look at.
QString topLevel(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    int depth = 0;
    QChar quote;
    for (const QChar c : sql) {
        // Inside a quote every character, the closing one too, becomes a space; a doubled quote
        // closes and reopens, so it ends up blank as well.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('(')) {
            // The outermost brackets stay and their insides are blanked, so count(x) becomes
            // "count( )" and the aggregate check can still see "count(".
            out += depth == 0 ? c : QLatin1Char(' ');
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // An unmatched ')' cannot drive depth below zero.
            depth = qMax(0, depth - 1);
            out += depth == 0 ? c : QLatin1Char(' ');
        } else {
            out += depth == 0 ? c : QLatin1Char(' ');
        }
    }
    return out;
}

} // namespace

QVector<ResultColumn> SqlShape::resultColumns(const Statement& st, int count)
{
    const int n = count < 0 ? st.columnCount() : count;
    QVector<ResultColumn> cols;
    cols.reserve(n);
    for (int i = 0; i < n; ++i)
        cols.append({st.columnName(i), st.columnOrigin(i), st.columnTable(i)});
    // A name is prefixed only when another column has it, ignoring case, from a different table:
    // ID from CLIENTE and ID from VENDA become CLIENTE.ID and VENDA.ID, while two IDs of one table
    // keep their names.
    QVector<bool> shared(cols.size(), false);
    for (int i = 0; i < cols.size(); ++i)
        for (int j = 0; j < cols.size(); ++j)
            if (i != j && cols[i].name.compare(cols[j].name, Qt::CaseInsensitive) == 0 &&
                !cols[i].table.isEmpty() && cols[i].table.compare(cols[j].table, Qt::CaseInsensitive) != 0)
                shared[i] = true;
    for (int i = 0; i < cols.size(); ++i)
        if (shared[i])
            cols[i].name = cols[i].table.toUpper() + QLatin1Char('.') + cols[i].name;
    return cols;
}

QString SqlShape::singleTable(const QVector<ResultColumn>& columns)
{
    QString table;
    // Columns without a table (expressions) are skipped; the first table name seen is returned in
    // its own case.
    for (const ResultColumn& c : columns) {
        if (c.table.isEmpty())
            continue;
        if (table.isEmpty())
            table = c.table;
        else if (table.compare(c.table, Qt::CaseInsensitive) != 0)
            return QString();
    }
    return table;
}

bool SqlShape::rowsAreTableRows(const QString& sql)
{
    // Captures the column list between SELECT and the first top-level FROM; a SELECT with no FROM
    // does not match, so it is not taken as table rows.
    static const QRegularExpression columns(QStringLiteral("^\\s*select\\s(.*?)\\bfrom\\b"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    // DISTINCT counts only right after SELECT; an aggregate name counts only before '(', so a
    // column called total is fine.
    static const QRegularExpression aggregate(
        QStringLiteral("^\\s*distinct\\b|\\b(count|sum|avg|min|max|total|group_concat)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression grouped(
        QStringLiteral("\\b(group\\s+by|having|union|intersect|except)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString top = topLevel(sql);
    const auto m = columns.match(top);
    // In SELECT a FROM t WHERE x IN (SELECT b FROM u GROUP BY b) the GROUP BY is blanked with the
    // brackets, so the rows still count as t's rows.
    return m.hasMatch() && !aggregate.match(m.captured(1)).hasMatch() && !grouped.match(top).hasMatch();
}

QString SqlShape::withRowid(const QString& sql, const QString& alias)
{
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Matched on the raw text, so text that does not begin with SELECT, such as WITH, gives an
    // empty result.
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    QString out = sql;
    // After the whitespace that follows SELECT: with alias RID, "SELECT * FROM t" becomes "SELECT
    // _rowid_ AS RID, * FROM t".
    out.insert(m.capturedEnd(), QStringLiteral(" _rowid_ AS %1, ").arg(alias));
    return out;
}
