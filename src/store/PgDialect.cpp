/*
 * Rewrites SQLite-style statements into text the PostgreSQL server accepts. tokenize splits the
 * text into tokens that give it back unchanged when joined, and tags each with its bracket depth.
 * translate finds the top-level clauses, rewrites tokens in place (parameters to $n, quoted names,
 * rowid, IS, temp, some function names, unary plus), then adds NULLS ordering, a rowid order for
 * plain reads, names for unnamed subqueries, and ON CONFLICT or RETURNING for inserts. The
 * Translated result carries the text, the parameter names by $ position, and whether a rowid comes
 * back.
 */
#include "store/PgDialect.h"

#include "store/Connection.h"
#include "store/SqlShape.h"

#include <QVector>

namespace {

enum class Tok
{
    Space,
    Word,
    Literal,    // '...'
    Identifier, // "..." `...` [...]
    Parameter,  // ? or :name
    Punct,
    Comment
};

struct Token
{
    Tok kind;
    QString text;
    // "(" gets the depth outside it and ")" gets that same depth again, so a pair matches on
    // depth; in "f(a)", f, "(" and ")" are at 0 and a is at 1.
    int depth = 0; // brackets around it
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Every character lands in exactly one token and each branch moves i forward, so joining the texts
// gives s back; an unclosed quote or block comment runs to the end.
QVector<Token> tokenize(const QString& s)
{
    QVector<Token> out;
    int depth = 0;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        const int start = i;
        Tok kind = Tok::Punct;
        if (c.isSpace()) {
            while (i < n && s.at(i).isSpace())
                ++i;
            kind = Tok::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // A line comment stops before its newline, which becomes a Space token.
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            kind = Tok::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
            kind = Tok::Comment;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                // A doubled closing quote, as in 'it''s' or "a""b", stays inside the token; for
                // brackets, ']' always closes.
                if (s.at(i) == close) {
                    if (i + 1 < n && s.at(i + 1) == close && close != QLatin1Char(']')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == QLatin1Char('\'') ? Tok::Literal : Tok::Identifier;
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && s.at(i).isDigit())
                ++i;
            kind = Tok::Parameter;
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) && i + 1 < n &&
                   isWordStart(s.at(i + 1)) &&
                   (c != QLatin1Char(':') || i == 0 || s.at(i - 1) != QLatin1Char(':'))) {
            ++i;
            while (i < n && isWordChar(s.at(i)))
                ++i;
            kind = Tok::Parameter;
        } else if (c == QLatin1Char(':') && i + 1 < n && s.at(i + 1) == QLatin1Char(':')) {
            // The cast operator takes both colons and keeps kind Punct, so in x::text the word
            // after it is not read as a :name parameter.
            i += 2;
        } else if (isWordStart(c) || c.isDigit()) {
            while (i < n && isWordChar(s.at(i)))
                ++i;
            kind = Tok::Word;
        } else {
            ++i;
        }
        Token t{kind, s.mid(start, i - start), depth};
        if (kind == Tok::Punct && t.text == QLatin1String("(")) {
            ++depth;
        } else if (kind == Tok::Punct && t.text == QLatin1String(")")) {
            depth = qMax(0, depth - 1);
            t.depth = depth;
        }
        out.append(t);
    }
    return out;
}

bool is(const Token& t, const char* word)
{
    // Matches only Word tokens, in any case, so quoted names and literals never count as keywords.
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, const char* p)
{
    return t.kind == Tok::Punct && t.text == QLatin1String(p);
}

// The next token that is neither space nor comment, from i on; -1 when none.
int nextSignificant(const QVector<Token>& t, int i)
{
    for (; i < t.size(); ++i)
        if (t.at(i).kind != Tok::Space && t.at(i).kind != Tok::Comment)
            return i;
    return -1;
}

int previousSignificant(const QVector<Token>& t, int i)
{
    for (; i >= 0; --i)
        if (t.at(i).kind != Tok::Space && t.at(i).kind != Tok::Comment)
            return i;
    return -1;
}

QString unquote(const QString& quoted)
{
    // Drops the first and last character; only double-quoted names have their doubled quotes
    // undone.
    QString inner = quoted.mid(1, quoted.size() - 2);
    if (quoted.startsWith(QLatin1Char('"')))
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
    return inner;
}

QString literal(const QString& text)
{
    // Quotes text as an SQL string with inner quotes doubled: it's gives 'it''s'.
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

bool isRowIdWord(const Token& t)
{
    return is(t, "rowid") || is(t, "_rowid_") || is(t, "oid");
}

} // namespace

namespace PgDialect {

bool isStoreTable(const QString& word)
{
    for (const char* t : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"})
        if (word.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isStoreIdentifier(const QString& word)
{
    // True for the four table names, for kRowIdColumn and for any column of the four tables, in
    // any case.
    if (isStoreTable(word) || word.compare(QLatin1String(kRowIdColumn), Qt::CaseInsensitive) == 0)
        return true;
    for (const char* t : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"})
        for (const QString& c : Connection::tableColumns(QLatin1String(t)))
            if (word.compare(c, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

Translated translate(const QString& sql)
{
    QVector<Token> t = tokenize(sql);
    Translated out;
    const int first = nextSignificant(t, 0);
    // The statement kind comes from its first word after any spaces and comments.
    const bool isSelect = first >= 0 && is(t.at(first), "select");
    const bool isInsert = first >= 0 && is(t.at(first), "insert");
    bool orIgnore = false;

    // The top-level clauses: where the select list ends, and whether it orders, groups or limits.
    int fromAt = -1;
    int orderAt = -1;
    int limitAt = -1;
    bool grouped = false;
    // Only depth-0 words count, so a subquery's clauses are skipped; fromAt keeps the first FROM,
    // while orderAt and limitAt keep the last ones found.
    for (int i = 0; i < t.size(); ++i) {
        const Token& k = t.at(i);
        if (k.depth != 0 || k.kind != Tok::Word)
            continue;
        if (fromAt < 0 && is(k, "from"))
            fromAt = i;
        else if (is(k, "order"))
            orderAt = i;
        else if (is(k, "limit"))
            limitAt = i;
        else if (is(k, "group") || is(k, "union") || is(k, "intersect") || is(k, "except") || is(k, "having"))
            grouped = true;
    }

    if (isInsert) {
        const int a = nextSignificant(t, first + 1);
        if (a >= 0 && is(t.at(a), "or")) {
            const int b = nextSignificant(t, a + 1);
            if (b >= 0 && is(t.at(b), "ignore")) {
                orIgnore = true;
                // Blanks every token from after INSERT up to IGNORE, spaces included: "INSERT OR
                // IGNORE INTO T" becomes "INSERT INTO T", and ON CONFLICT DO NOTHING is added at
                // the end.
                for (int i = first + 1; i <= b; ++i)
                    t[i].text.clear();
            }
        }
    }

    QHash<QString, int> named;
    for (int i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        switch (k.kind) {
        case Tok::Parameter: {
            if (k.text.startsWith(QLatin1Char('?'))) {
                // Each ? gets the next number in order of appearance plus an empty name slot: "a =
                // ? AND b = ?" gives $1 and $2.
                out.parameters << QString();
                k.text = QLatin1Char('$') + QString::number(out.parameters.size());
            } else {
                // Names are told apart by case, as SQLite does; binding by name matches any case.
                const QString name = k.text.mid(1);
                const QString key = name;
                // The prefix is dropped, so :x, @x and $x share one slot, and a repeated name
                // reuses its number: ":x OR :x" gives $1 twice with the single entry "x".
                auto it = named.find(key);
                if (it == named.end()) {
                    out.parameters << name;
                    it = named.insert(key, int(out.parameters.size()));
                }
                k.text = QLatin1Char('$') + QString::number(*it);
            }
            break;
        }
        case Tok::Identifier: {
            const QString inner = unquote(k.text);
            // SQLite reads a double-quoted word that names nothing as a text.
            k.text = isStoreIdentifier(inner) ? inner : literal(inner);
            break;
        }
        case Tok::Word: {
            const int next = nextSignificant(t, i + 1);
            const int prev = previousSignificant(t, i - 1);
            // An alias of the select list keeps its case, as SQLite gives it.
            if (isSelect && k.depth == 0 && fromAt >= 0 && i < fromAt && prev >= 0 && is(t.at(prev), "as") &&
                !isRowIdWord(k)) {
                k.text = QLatin1Char('"') + k.text + QLatin1Char('"');
            } else if (isRowIdWord(k)) {
                // rowid, _rowid_ and oid become kRowIdColumn; in the select list, when the word
                // has no AS of its own, " AS rowid" is added so the result column keeps that name.
                const bool inSelectList = isSelect && k.depth == 0 && (fromAt < 0 || i < fromAt);
                const bool aliased = next >= 0 && is(t.at(next), "as");
                k.text = QLatin1String(kRowIdColumn);
                if (inSelectList && !aliased)
                    k.text += QLatin1String(" AS rowid");
            } else if (is(k, "is") && next >= 0 && t.at(next).kind == Tok::Parameter) {
                // SQLite's IS with a value is the server's null-safe comparison.
                k.text = QStringLiteral("IS NOT DISTINCT FROM");
            } else if (is(k, "temp") && next >= 0 && isPunct(t.at(next), ".")) {
                // A temp schema qualifier, as in temp.X, becomes pg_temp.
                k.text = QStringLiteral("pg_temp");
            } else if ((is(k, "format") || is(k, "isdate")) && next >= 0 && isPunct(t.at(next), "(") &&
                       !(prev >= 0 && isPunct(t.at(prev), "."))) {
                // Unqualified calls of format and isdate go to quelvaris_format and
                // quelvaris_isdate; x.format( is left alone.
                k.text = QStringLiteral("quelvaris_") + k.text.toLower();
            }
            break;
        }
        case Tok::Punct: {
            if (k.text == QLatin1String("+")) {
                // A unary plus only keeps SQLite off an index; the server has no such operator on text.
                const int prev = previousSignificant(t, i - 1);
                // A plus counts as unary when nothing, an opening bracket, a comma, one of these
                // keywords or a comparison comes before it: "WHERE +COD = ?" becomes "WHERE COD =
                // $1", while "a + b" keeps its plus.
                if (prev < 0 || isPunct(t.at(prev), "(") || isPunct(t.at(prev), ",") ||
                    is(t.at(prev), "where") || is(t.at(prev), "and") || is(t.at(prev), "or") ||
                    is(t.at(prev), "not") || is(t.at(prev), "on") || is(t.at(prev), "select") ||
                    isPunct(t.at(prev), "=") || isPunct(t.at(prev), "<") || isPunct(t.at(prev), ">"))
                    k.text.clear();
            }
            break;
        }
        default:
            break;
        }
    }

    // NULL sorts first ascending and last descending in SQLite, the other way round on the server.
    if (orderAt >= 0) {
        // The ORDER BY items run up to a LIMIT that follows it, or else to the end.
        int end = limitAt > orderAt ? limitAt : int(t.size());
        int itemEnd = -1;
        QVector<int> itemEnds;
        for (int i = orderAt + 1; i < end; ++i) {
            const Token& k = t.at(i);
            // Only top-level commas split items, so a comma inside a call such as coalesce(a, b)
            // does not.
            if (k.depth == 0 && isPunct(k, ","))
                itemEnds << previousSignificant(t, i - 1);
        }
        itemEnd = previousSignificant(t, end - 1);
        if (itemEnd > orderAt)
            itemEnds << itemEnd;
        for (const int e : std::as_const(itemEnds)) {
            // An item that already ends in FIRST or LAST, or a final ";", gets nothing added;
            // "ORDER BY NOME, COD DESC" gives "NOME NULLS FIRST, COD DESC NULLS LAST".
            if (e < 0 || is(t.at(e), "first") || is(t.at(e), "last"))
                continue;
            if (isPunct(t.at(e), ";"))
                continue;
            t[e].text += is(t.at(e), "desc") ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
        }
    }

    // Store tables read without an order: the order the rows were added, the first table's
    // first, as SQLite's loops over them give it.
    QString appendOrder;
    // Only a SELECT with FROM and no top-level ORDER BY, GROUP BY, HAVING or set operator, whose
    // rows SqlShape::rowsAreTableRows accepts, gets the added order.
    if (isSelect && orderAt < 0 && !grouped && fromAt >= 0 && SqlShape::rowsAreTableRows(sql)) {
        QStringList qualifiers;
        int i = nextSignificant(t, fromAt + 1);
        bool plain = true;
        // Each FROM entry must be a store table, optionally followed by an alias with or without
        // AS, and the list must end at the end, WHERE, LIMIT or ";": "FROM TITULO T, SACADO S
        // WHERE" orders by T's and then S's kRowIdColumn, while a JOIN makes the list not plain.
        while (plain && i >= 0) {
            if (t.at(i).kind != Tok::Word || !isStoreTable(t.at(i).text)) {
                plain = false;
                break;
            }
            QString qualifier = t.at(i).text;
            int j = nextSignificant(t, i + 1);
            if (j >= 0 && is(t.at(j), "as"))
                j = nextSignificant(t, j + 1);
            if (j >= 0 && t.at(j).kind == Tok::Word && !is(t.at(j), "where") && !is(t.at(j), "limit")) {
                qualifier = t.at(j).text;
                j = nextSignificant(t, j + 1);
            }
            qualifiers << qualifier + QLatin1Char('.') + QLatin1String(kRowIdColumn);
            if (j >= 0 && isPunct(t.at(j), ",")) {
                i = nextSignificant(t, j + 1);
                continue;
            }
            plain = j < 0 || is(t.at(j), "where") || is(t.at(j), "limit") || isPunct(t.at(j), ";");
            break;
        }
        if (plain && !qualifiers.isEmpty())
            appendOrder =
                QStringLiteral(" ORDER BY ") + qualifiers.join(QLatin1String(", ")) + QLatin1Char(' ');
    }

    // SQLite lets a subquery in FROM go without a name; the server wants one.
    for (int i = 0; i < t.size(); ++i) {
        if (!is(t.at(i), "from"))
            continue;
        // Looks for the ")" at the depth of its "("; when the bracket is never closed, the
        // subquery is left as it is.
        const int open = nextSignificant(t, i + 1);
        if (open < 0 || !isPunct(t.at(open), "("))
            continue;
        const int depth = t.at(open).depth;
        int close = open + 1;
        while (close < t.size() && !(isPunct(t.at(close), ")") && t.at(close).depth == depth))
            ++close;
        if (close >= t.size())
            continue;
        const int after = nextSignificant(t, close + 1);
        const bool named = after >= 0 && t.at(after).kind == Tok::Word && !is(t.at(after), "where") &&
                           !is(t.at(after), "order") && !is(t.at(after), "group") &&
                           !is(t.at(after), "limit");
        // The added name uses the index of the FROM token, so two subqueries in one statement
        // never get the same name.
        if (!named)
            t[close].text += QStringLiteral(" AS quelvaris_sub") + QString::number(i);
    }

    QString text;
    text.reserve(sql.size() + 64);
    for (int i = 0; i < t.size(); ++i) {
        // The added order goes right before the top-level LIMIT; when there is none, it is
        // appended after the trimmed text.
        if (i == limitAt && !appendOrder.isEmpty()) {
            text += appendOrder;
            appendOrder.clear();
        }
        text += t.at(i).text;
    }
    // Trailing semicolons and spaces are removed, so the clauses added below follow the statement
    // itself.
    while (text.endsWith(QLatin1Char(';')) || (!text.isEmpty() && text.back().isSpace()))
        text.chop(1);
    text += appendOrder;
    if (orIgnore)
        text += QStringLiteral(" ON CONFLICT DO NOTHING");
    // A plain INSERT INTO a store table, with quotes stripped from the name and not
    // schema-qualified, gets RETURNING kRowIdColumn and sets returnsRowId; OR IGNORE inserts never
    // get it.
    if (isInsert && !orIgnore) {
        int into = nextSignificant(t, first + 1);
        if (into >= 0 && is(t.at(into), "into")) {
            const int table = nextSignificant(t, into + 1);
            const int after = table >= 0 ? nextSignificant(t, table + 1) : -1;
            QString name = table >= 0 ? t.at(table).text : QString();
            if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\'')))
                name = unquote(name);
            if (isStoreTable(name) && !(after >= 0 && isPunct(t.at(after), "."))) {
                text += QStringLiteral(" RETURNING ") + QLatin1String(kRowIdColumn);
                out.returnsRowId = true;
            }
        }
    }
    out.sql = text;
    return out;
}

bool isRead(const QString& sql)
{
    // A read starts with the word SELECT, followed by a space or by nothing, and contains no FOR
    // UPDATE: "SELECTED ..." and "SELECT ... FOR UPDATE" are not reads.
    const QString head = sql.trimmed().left(7);
    return head.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
           (head.size() == 6 || head.at(6).isSpace()) &&
           !sql.contains(QLatin1String(" FOR UPDATE"), Qt::CaseInsensitive);
}

} // namespace PgDialect
