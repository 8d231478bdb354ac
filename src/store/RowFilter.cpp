/*
 * Parses a filter text into a tree of Node and evaluates that tree once per row. Parser splits the
 * whole text into tokens in its constructor; a recursive descent then builds the tree, with NOT
 * binding tighter than AND and AND tighter than OR. Each comparison's column name is turned into
 * its index in the column list at parse time, so matching a row never looks names up. matches
 * walks the tree and asks valueOf for the text of each column a comparison needs.
 */
#include "store/RowFilter.h"

#include "core/AppError.h"

// Or and And use left and right, Not uses left only, and Compare uses column, op and literal.
struct RowFilter::Node
{
    enum Kind
    {
        Or,
        And,
        Not,
        Compare
    } kind;
    std::unique_ptr<Node> left, right;
    int column = -1;
    QString op;
    QString literal;
};

namespace {

// Bracketed names come out as Ident without their brackets; End is added once after the last
// token, and each take that can reach it is checked, so parsing stops there.
struct Token
{
    enum Type
    {
        Ident,
        String,
        Number,
        Op,
        LParen,
        RParen,
        End
    } type;
    QString text;
};

class Parser
{
public:
    Parser(const QString& text, const QStringList& columns) : m_text(text), m_columns(columns) { tokenize(); }

    std::unique_ptr<RowFilter::Node> parse()
    {
        auto n = parseOr();
        if (peek().type != Token::End)
            fail();
        return n;
    }

private:
    // Every syntax error ends here, with the whole filter text in the message rather than the
    // place it went wrong.
    [[noreturn]] void fail() const { throw AppError(QStringLiteral("Filtro inválido: %1").arg(m_text)); }

    void tokenize()
    {
        const QString& s = m_text;
        int i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c.isSpace()) {
                ++i;
            } else if (c == QLatin1Char('\'')) {
                QString lit;
                ++i;
                for (;;) {
                    if (i >= s.size())
                        fail();
                    if (s.at(i) == QLatin1Char('\'')) {
                        if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\'')) {
                            lit += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    lit += s.at(i++);
                }
                m_tokens.push_back({Token::String, lit});
            } else if (c == QLatin1Char('(')) {
                m_tokens.push_back({Token::LParen, QStringLiteral("(")});
                ++i;
            } else if (c == QLatin1Char(')')) {
                m_tokens.push_back({Token::RParen, QStringLiteral(")")});
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
                QString op(c);
                ++i;
                if (i < s.size() &&
                    (s.at(i) == QLatin1Char('=') || (c == QLatin1Char('<') && s.at(i) == QLatin1Char('>')))) {
                    op += s.at(i);
                    ++i;
                }
                m_tokens.push_back({Token::Op, op});
            } else if (c.isDigit() || c == QLatin1Char('-')) {
                QString num(c);
                ++i;
                while (i < s.size() &&
                       (s.at(i).isDigit() || s.at(i) == QLatin1Char(',') || s.at(i) == QLatin1Char('.')))
                    num += s.at(i++);
                m_tokens.push_back({Token::Number, num});
            } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('[')) {
                QString id;
                if (c == QLatin1Char('[')) {
                    ++i;
                    while (i < s.size() && s.at(i) != QLatin1Char(']'))
                        id += s.at(i++);
                    if (i >= s.size())
                        fail();
                    ++i;
                } else {
                    while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_') ||
                                            s.at(i) == QLatin1Char('.')))
                        id += s.at(i++);
                }
                m_tokens.push_back({Token::Ident, id});
            } else {
                fail();
            }
        }
        m_tokens.push_back({Token::End, {}});
    }

    const Token& peek() const { return m_tokens.at(m_pos); }
    Token take() { return m_tokens.at(m_pos++); }
    // Keywords are identifiers compared ignoring case, so "or" and "Or" both work as OR.
    bool isWord(const char* w) const
    {
        return peek().type == Token::Ident && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // Left-associative: A OR B OR C builds Or(Or(A, B), C).
    std::unique_ptr<RowFilter::Node> parseOr()
    {
        auto left = parseAnd();
        while (isWord("OR")) {
            take();
            auto n = std::make_unique<RowFilter::Node>();
            n->kind = RowFilter::Node::Or;
            n->left = std::move(left);
            n->right = parseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<RowFilter::Node> parseAnd()
    {
        auto left = parseNot();
        while (isWord("AND")) {
            take();
            auto n = std::make_unique<RowFilter::Node>();
            n->kind = RowFilter::Node::And;
            n->left = std::move(left);
            n->right = parseNot();
            left = std::move(n);
        }
        return left;
    }

    // NOT takes only the next NOT, bracketed group or comparison, so NOT A = '1' AND B = '2'
    // negates just the first comparison.
    std::unique_ptr<RowFilter::Node> parseNot()
    {
        if (isWord("NOT")) {
            take();
            auto n = std::make_unique<RowFilter::Node>();
            n->kind = RowFilter::Node::Not;
            n->left = parseNot();
            return n;
        }
        if (peek().type == Token::LParen) {
            take();
            auto n = parseOr();
            if (take().type != Token::RParen)
                fail();
            return n;
        }
        return parseCompare();
    }

    // Only the order column, operator, literal is accepted, so '1' = A fails. An unknown column
    // throws its own AppError, naming the column rather than the filter.
    std::unique_ptr<RowFilter::Node> parseCompare()
    {
        const Token id = take();
        if (id.type != Token::Ident)
            fail();
        const Token op = take();
        if (op.type != Token::Op)
            fail();
        const Token lit = take();
        if (lit.type != Token::String && lit.type != Token::Number)
            fail();
        auto n = std::make_unique<RowFilter::Node>();
        n->kind = RowFilter::Node::Compare;
        n->op = op.text;
        n->literal = lit.text;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns.at(i).compare(id.text, Qt::CaseInsensitive) == 0) {
                n->column = i;
                break;
            }
        }
        if (n->column < 0)
            throw AppError(QStringLiteral("Campo '%1' não encontrado").arg(id.text));
        return n;
    }

    QString m_text;
    QStringList m_columns;
    QVector<Token> m_tokens;
    int m_pos = 0;
};

// Or and And short-circuit, so valueOf is not asked for a right side that cannot change the
// result.
bool eval(const RowFilter::Node& n, const std::function<QString(int)>& valueOf)
{
    switch (n.kind) {
    case RowFilter::Node::Or:
        return eval(*n.left, valueOf) || eval(*n.right, valueOf);
    case RowFilter::Node::And:
        return eval(*n.left, valueOf) && eval(*n.right, valueOf);
    case RowFilter::Node::Not:
        return !eval(*n.left, valueOf);
    case RowFilter::Node::Compare:
        break;
    }
    // A case-sensitive compare by UTF-16 code units; a NULL given as a null text compares equal to
    // the literal ''. The last case below is ">=".
    const int c = valueOf(n.column).compare(n.literal);
    if (n.op == QLatin1String("="))
        return c == 0;
    if (n.op == QLatin1String("<>"))
        return c != 0;
    if (n.op == QLatin1String("<"))
        return c < 0;
    if (n.op == QLatin1String(">"))
        return c > 0;
    if (n.op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

} // namespace

// Parsing happens here, so any RowFilter that exists has a root; a bad text throws before the
// object is made.
RowFilter::RowFilter(const QString& text, const QStringList& columns) : m_root(Parser(text, columns).parse())
{}

// Defined where Node is complete, so the unique_ptr<Node> can be destroyed.
RowFilter::~RowFilter() = default;

bool RowFilter::matches(const std::function<QString(int)>& valueOf) const
{
    return eval(*m_root, valueOf);
}
