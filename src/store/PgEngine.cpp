/*
 * Runs the program's statements, worded for SQLite, on a PostgreSQL server through libpq. PgEngine
 * owns one connection. Each statement it prepares becomes a PgStatement, which translates the text
 * once through PgDialect, keeps its bound values as UTF-8 text, and then either executes the whole
 * command at once (writes, and INSERTs that answer an id) or, for a plain SELECT, streams the rows
 * one at a time in single-row mode. Only one stream can hold the connection, so before any other
 * command the engine calls settle(), which reads the pending results and hands them to the
 * streaming statement to deliver later. Server failures become StoreError or StoreConnectionError.
 * A read, prepare or begin outside a unit that finds the connection lost is sent once more on a
 * reset connection.
 */
#include "store/PgEngine.h"

#include "store/Connection.h"
#include "store/PgDialect.h"

#include <libpq-fe.h>

namespace {

// The one lock every writing unit of the program takes: the units of all the PCs of an office run
// one after another, as on one SQLite file.
constexpr const char* kBeginUnit = "BEGIN; SELECT pg_advisory_xact_lock(5137441530186502912)";

// Savepoint that describe() places around a prepare done inside an open unit, so a statement that
// fails to prepare does not abort that unit.
const QString kSavepoint = QStringLiteral("quelvaris_descricao");

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

// Uses the server's primary message first, then the result's full message, then the connection's
// message. The connection's message covers fail(nullptr), where no result exists, and results that
// carry no text.
QString primaryMessage(const PGresult* r, PGconn* conn)
{
    QString msg;
    if (r) {
        msg = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
        if (msg.isEmpty())
            msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    }
    if (msg.isEmpty() && conn)
        msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return msg;
}

// Statements that answer rows: those are read as the server sends them.
bool answersRows(const PgDialect::Translated& t)
{
    // An INSERT that answers the new id also returns rows. It still runs as one whole result, so
    // that step() can read the id from the result's last row.
    if (t.returnsRowId)
        return false;
    // Only text that starts with the word SELECT after trimming is streamed. "SELECT*" counts,
    // "SELECTED" does not, and any other form of read goes through execute().
    const QString sql = t.sql.trimmed();
    return sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
           (sql.size() == 6 || !sql.at(6).isLetterOrNumber());
}

// Statement handle for the layers above, with 1-based parameter and 0-based column indexes. As a
// RowStream it can receive, through keep(), the results the engine took off the connection while
// another command needed it.
class PgStatement : public StatementBackend, private PgEngine::RowStream
{
public:
    // The path is fixed here: m_rowsByRow chooses between whole-result execution and row streaming
    // for the life of the statement.
    PgStatement(PgEngine& engine, const QString& sql)
        : m_engine(engine), m_t(PgDialect::translate(sql)), m_rowsByRow(answersRows(m_t))
    {
        // Every parameter starts as NULL, so one that is never bound is sent to the server as
        // NULL.
        m_values.resize(m_t.parameters.size());
        m_nulls.fill(true, m_t.parameters.size());
    }
    ~PgStatement() override
    {
        // finishStream() can throw, because nextRow() reports server errors by calling fail(). The
        // exception is swallowed because a destructor must not throw. The draining still frees the
        // connection for the next command.
        try {
            finishStream();
        } catch (...) {
        }
        PQclear(m_result);
    }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    int parameterCount() const override { return int(m_t.parameters.size()); }
    QString parameterName(int index) const override
    {
        // Unlike the bind methods, an index out of range gives an empty name here instead of
        // throwing.
        return index >= 1 && index <= m_t.parameters.size() ? m_t.parameters.at(index - 1) : QString();
    }
    void bindNull(int index) override
    {
        check(index);
        m_nulls[index - 1] = true;
        m_values[index - 1].clear();
    }
    void bindText(int index, const QString& value) override
    {
        check(index);
        m_nulls[index - 1] = false;
        // The bytes stay in m_values. execute() and sendStream() pass pointers into them, so they
        // are read only at send time.
        m_values[index - 1] = value.toUtf8();
    }
    // Whole-result path: the first call executes, and each later call moves the cursor one row
    // until m_rows is reached. After the end the statement does not run again until reset() clears
    // m_result.
    bool step() override
    {
        if (m_rowsByRow)
            return stepRow();
        if (!m_result) {
            m_result = m_engine.execute(m_t.sql, m_values, m_nulls);
            m_row = -1;
            // PQcmdTuples gives an empty string for commands without a row count, and toInt()
            // turns that into 0 changes.
            m_changes = QByteArray(PQcmdTuples(m_result)).toInt();
            // For an id-answering INSERT the returned rows stay hidden: m_rows is 0, so this first
            // step already returns false.
            if (m_t.returnsRowId) {
                const int n = PQntuples(m_result);
                if (n > 0)
                    m_lastId = QByteArray(PQgetvalue(m_result, n - 1, 0)).toLongLong();
                m_rows = 0;
            } else {
                m_rows = PQntuples(m_result);
            }
            m_columns = m_engine.columnsOf(m_result);
            m_haveColumns = true;
        }
        if (m_row + 1 < m_rows) {
            ++m_row;
            return true;
        }
        // The cursor is left past the end, so columnUtf8() answers empty until the next execution.
        m_row = m_rows;
        return false;
    }
    void reset(bool clearBindings) override
    {
        // Drains any rows still arriving before the result is dropped. Clearing m_result makes the
        // next step() execute or send again. The bindings survive unless clearBindings is set.
        finishStream();
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_rows = 0;
        if (clearBindings) {
            m_nulls.fill(true);
            for (QByteArray& v : m_values)
                v.clear();
        }
    }
    // Before any step() this goes through columns(), which may prepare the statement on the server
    // just to learn its columns.
    int columnCount() const override { return int(columns().field.size()); }
    QString columnName(int column) const override { return columns().names.value(column); }
    QByteArrayView columnUtf8(int column) const override
    {
        // No current row, or a column out of range, gives the same empty view as NULL.
        if (!m_result || m_row < 0 || m_row >= m_rows || column < 0 || column >= m_columns.field.size())
            return {};
        // Visible column indexes skip the identity column, so they are mapped to the result's own
        // field numbers.
        const int f = m_columns.field.at(column);
        // Only an empty value can be NULL: one call less per cell of a large read.
        const int length = PQgetlength(m_result, m_row, f);
        if (length == 0 && PQgetisnull(m_result, m_row, f))
            return {};
        // The view points into the PGresult. It is valid only until the next step() or reset()
        // frees that result.
        return QByteArrayView(PQgetvalue(m_result, m_row, f), length);
    }
    // An empty, NULL or non-numeric value converts to 0.
    qint64 columnInt64(int column) const override { return columnUtf8(column).toLongLong(); }
    QString columnTable(int column) const override
    {
        const Columns& c = columns();
        // Table oid 0 (InvalidOid) marks a computed column, which has no table or origin and gives
        // an empty string.
        if (column < 0 || column >= c.tables.size() || c.tables.at(column) == 0)
            return {};
        return m_engine.tableName(c.tables.at(column));
    }
    QString columnOrigin(int column) const override
    {
        const Columns& c = columns();
        if (column < 0 || column >= c.tables.size() || c.tables.at(column) == 0)
            return {};
        // tables and attributes are always filled together by columnsOf(), so the same index is
        // valid in both. The name comes upper-cased from the engine's catalog cache.
        return m_engine.attributeName(c.tables.at(column), c.attributes.at(column));
    }
    qint64 lastInsertRowId() const override { return m_lastId; }
    int changes() const override { return m_changes; }

private:
    using Columns = PgEngine::Columns;

    // One row per result; the end gives the count and, for no row at all, the columns.
    bool stepRow()
    {
        // The previous row's result is freed first, so views taken from it end here.
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_rows = 0;
        // Sent only once per execution. After Over no new query goes out until finishStream() sets
        // NotSent again.
        if (m_state == Stream::NotSent) {
            m_engine.sendRows(m_t.sql, m_values, m_nulls, this);
            m_state = Stream::Coming;
        }
        for (;;) {
            PGresult* r = nullptr;
            // Results kept during settle() come first, in the order they arrived, before anything
            // still on the connection.
            if (!m_kept.isEmpty())
                r = m_kept.takeFirst();
            else if (m_state == Stream::Coming)
                r = m_engine.nextRow(this);
            if (!r) {
                m_state = Stream::Over;
                return false;
            }
            const ExecStatusType st = PQresultStatus(r);
            // fail() always throws, so nothing below runs for an error. The kept results are freed
            // before it throws.
            if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
                dropKept();
                m_state = Stream::Over;
                m_engine.fail(r); // an error the rows handed over carried
            }
            // The first result gives the columns, so describe() is not needed. For a read with no
            // rows, the final TUPLES_OK result gives them.
            if (!m_haveColumns) {
                m_columns = m_engine.columnsOf(r);
                m_haveColumns = true;
            }
            if (st == PGRES_SINGLE_TUPLE) {
                m_result = r;
                m_row = 0;
                m_rows = 1;
                return true;
            }
            // In single-row mode a TUPLES_OK result with no row closes the read and carries the
            // row count. The loop goes on until a null result marks the end.
            m_changes = QByteArray(PQcmdTuples(r)).toInt();
            PQclear(r);
        }
    }
    // Called from PgEngine::settle(). Setting Over stops stepRow() from asking the connection and
    // makes it read only from m_kept.
    void keep(const QList<PGresult*>& rest) override
    {
        m_kept += rest;
        m_state = Stream::Over;
    }
    void dropKept()
    {
        for (PGresult* r : std::as_const(m_kept))
            PQclear(r);
        m_kept.clear();
    }
    // Reads what is still coming, so the connection is free, and forgets it.
    void finishStream()
    {
        // The connection is drained only while this statement still owns the stream. nextRow()
        // gives null to any other stream. The state is set to Over before draining, so a throw
        // part-way never leaves the statement marked as Coming.
        dropKept();
        if (m_state == Stream::Coming) {
            m_state = Stream::Over;
            while (PGresult* r = m_engine.nextRow(this))
                PQclear(r);
        }
        // NotSent, so the next step() sends the read again from the start.
        m_state = Stream::NotSent;
    }
    // Columns are learned lazily, from the first result or else from describe(). The engine also
    // caches describe() by statement text.
    const Columns& columns() const
    {
        if (!m_haveColumns) {
            m_columns = m_engine.describe(m_t.sql);
            m_haveColumns = true;
        }
        return m_columns;
    }
    void check(int index) const
    {
        if (index < 1 || index > m_t.parameters.size())
            throw StoreError(QStringLiteral("column index out of range"));
    }

    enum class Stream
    {
        NotSent,
        Coming, // rows are arriving on the connection
        Over    // every row is read or kept
    };

    PgEngine& m_engine;
    PgDialect::Translated m_t;
    const bool m_rowsByRow;
    Stream m_state = Stream::NotSent;
    // Owns these results until stepRow() takes them or dropKept() frees them.
    QList<PGresult*> m_kept; // rows handed over while another command needed the connection
    QVector<QByteArray> m_values;
    QVector<bool> m_nulls;
    // Owned. It is freed by stepRow(), reset() and the destructor, whichever comes first.
    PGresult* m_result = nullptr;
    int m_row = -1;
    int m_rows = 0;
    int m_changes = 0;
    qint64 m_lastId = 0;
    // Mutable so that the const column queries can fill the columns on first use.
    mutable Columns m_columns;
    mutable bool m_haveColumns = false;
};

} // namespace

QString PgEngine::lostText(const QString& detail)
{
    // Message for a connection lost in the middle of work, with the server's detail appended.
    return QStringLiteral("A conexão com o servidor de banco de dados foi perdida: %1").arg(detail);
}

QString PgEngine::unreachableText(const ServerSettings& settings, const QString& detail)
{
    // Message for a connection that cannot be opened, naming the server described by the settings.
    return QStringLiteral("Não foi possível abrir a conexão com o servidor de banco de dados %1: %2")
        .arg(settings.describe(), detail);
}

QString PgEngine::busyText()
{
    // Message shown for a lock wait that timed out and for a deadlock.
    return QStringLiteral("O registro está em uso por outro usuário. Aguarde um instante e tente de novo.");
}

// A problem in the settings is reported before any network attempt. open() throws on failure, so
// an engine returned here is always connected. The store's tables are not checked.
std::unique_ptr<PgEngine> PgEngine::connectOnly(const ServerSettings& settings, const PasswordSource& ask)
{
    if (const QString problem = settings.problem(); !problem.isEmpty())
        throw StoreError(problem);
    std::unique_ptr<PgEngine> e(new PgEngine(settings));
    e->open(ask);
    return e;
}

std::unique_ptr<PgEngine> PgEngine::connect(const ServerSettings& settings, const PasswordSource& ask)
{
    // Same as connectOnly(), then makes sure the database holds this program's tables, or creates
    // them.
    std::unique_ptr<PgEngine> e = connectOnly(settings, ask);
    e->ensureStore();
    return e;
}

PgEngine::~PgEngine()
{
    // Hands any pending streamed rows to their statement before the connection closes.
    settle();
    PQfinish(m_conn);
}

void PgEngine::open(const PasswordSource& ask)
{
    // The keyword arrays are rebuilt on each attempt because the password can change between
    // attempts. The QByteArrays live until PQconnectdbParams returns. A null password value leaves
    // that keyword to libpq's defaults.
    const auto attempt = [this](const QString& password) {
        const QByteArray host = utf8(m_settings.host), port = QByteArray::number(m_settings.port),
                         db = utf8(m_settings.database), user = utf8(m_settings.user), pass = utf8(password),
                         ssl = utf8(m_settings.ssl);
        // Time limits: 10 s to connect, 5 s waiting for a lock (as SQLite's busy time); a server that
        // vanishes is noticed by the keepalives instead of a statement waiting for ever.
        const char* keys[] = {"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "sslmode",
                              "connect_timeout",
                              "application_name",
                              "options",
                              "client_encoding",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              nullptr};
        const char* values[] = {host.constData(),
                                port.constData(),
                                db.constData(),
                                user.constData(),
                                password.isEmpty() ? nullptr : pass.constData(),
                                ssl.constData(),
                                "10",
                                "Quelvaris",
                                "-c lock_timeout=5000 -c DateStyle=ISO",
                                "UTF8",
                                "10",
                                "5",
                                "3",
                                nullptr};
        // Frees the connection left by an earlier failed attempt before making a new one.
        PQfinish(m_conn);
        // With expand_dbname set to 0, the database name is never read as a connection string.
        m_conn = PQconnectdbParams(keys, values, 0);
    };
    attempt(m_settings.password);
    // A password the server refused (mistyped, or an old one remembered) is asked again with the
    // server's words, until one is taken or the user gives up.
    while (ask && PQstatus(m_conn) != CONNECTION_OK &&
           (PQconnectionNeedsPassword(m_conn) || PQconnectionUsedPassword(m_conn))) {
        // If the server asked for a password and none was given, there is no refusal text to show.
        // If a password was given and refused, the server's message goes to the prompt. The loop
        // ends on success, on an empty or cancelled answer, or on any failure that is not about
        // the password.
        const QString refusal = PQconnectionNeedsPassword(m_conn)
                                    ? QString()
                                    : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        const std::optional<QString> typed = ask(m_settings, refusal);
        if (!typed || typed->isEmpty())
            break;
        // The accepted password is kept in the settings. PQreset() reconnects with the same
        // parameters.
        m_settings.password = *typed;
        attempt(m_settings.password);
    }
    // Notices are dropped, such as the ones CREATE ... IF NOT EXISTS sends.
    if (PQstatus(m_conn) == CONNECTION_OK)
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr); // "already exists, skipping"
    if (PQstatus(m_conn) != CONNECTION_OK) {
        QString detail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // Nobody to ask (the command line): say where the password goes.
        if (!ask && PQconnectionNeedsPassword(m_conn))
            detail += QStringLiteral("\nO servidor pede a senha do usuário %1: informe-a na variável de "
                                     "ambiente %2.")
                          .arg(m_settings.user, QLatin1String(ServerSettings::kPasswordVariable));
        // Nulled so that a later ensureConnected() reports that there is no connection instead of
        // resetting.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StoreConnectionError(unreachableText(m_settings, detail));
    }
}

// Takes the connection back from a streaming statement: every result still due is read and given
// to it through keep(). m_stream is cleared first, so that statement's nextRow() calls get null
// from then on.
void PgEngine::settle()
{
    if (!m_stream)
        return;
    RowStream* stream = m_stream;
    m_stream = nullptr;
    QList<PGresult*> rest;
    if (m_conn)
        while (PGresult* r = PQgetResult(m_conn))
            rest << r;
    stream->keep(rest);
}

void PgEngine::ensureConnected()
{
    // Any pending stream must be settled first, because libpq sends no new command while results
    // are still due.
    settle();
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    // A unit the lost connection took with it stays failed until it is undone.
    if (m_inTransaction)
        throw StoreConnectionError(lostText(QStringLiteral("a operação em andamento foi desfeita.")));
    if (!m_conn)
        throw StoreConnectionError(unreachableText(m_settings, QStringLiteral("sem conexão")));
    // Reconnects with the parameters of the last successful open, including a password typed at
    // the prompt.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw StoreConnectionError(
            unreachableText(m_settings, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()));
}

// Always throws and takes ownership of the result. SQLSTATE class 08 (connection exception) and
// 57P (operator intervention) count as a lost connection. 55P03 (lock not available) and 40P01
// (deadlock) become the busy message.
void PgEngine::fail(PGresult* result)
{
    const QString sqlState =
        result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    const QString msg = primaryMessage(result, m_conn);
    PQclear(result);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || sqlState.startsWith(QLatin1String("08")) ||
        sqlState.startsWith(QLatin1String("57P")))
        throw StoreConnectionError(lostText(msg));
    if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01"))
        throw StoreError(busyText());
    throw StoreError(msg);
}

// Unparameterised text, so it may hold several statements, as the schema script in ensureStore()
// does. It is never resent after a loss.
void PgEngine::run(const QByteArray& sql)
{
    ensureConnected();
    PGresult* r = PQexec(m_conn, sql.constData());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        fail(r);
    PQclear(r);
}

// Acts only outside a unit, and only when the connection really is down. It frees the failed
// result only when it reconnects; otherwise the caller still owns that result and passes it to
// fail(). ensureConnected() may throw.
bool PgEngine::reconnectAfterLoss(PGresult* failed)
{
    if (m_inTransaction || !m_conn || PQstatus(m_conn) == CONNECTION_OK)
        return false;
    PQclear(failed);
    ensureConnected();
    return true;
}

// All parameters go as text, and the server infers their types. The caller owns the returned
// result, which is always COMMAND_OK or TUPLES_OK.
PGresult* PgEngine::execute(const QString& sql, const QVector<QByteArray>& values, const QVector<bool>& nulls)
{
    ensureConnected();
    QVarLengthArray<const char*, 32> params(values.size());
    for (int i = 0; i < values.size(); ++i)
        params[i] = nulls.at(i) ? nullptr : values.at(i).constData();
    const QByteArray text = sql.toUtf8();
    const auto send = [&] {
        return PQexecParams(m_conn, text.constData(), int(values.size()), nullptr, params.constData(),
                            nullptr, nullptr, 0);
    };
    PGresult* r = send();
    // A read outside a unit found the connection closed since the last action (a restarted server):
    // reading again on a new one changes nothing. A write is never sent twice.
    if (PQresultStatus(r) == PGRES_FATAL_ERROR && PgDialect::isRead(sql) && reconnectAfterLoss(r))
        r = send();
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        fail(r);
    return r;
}

void PgEngine::sendRows(const QString& sql, const QVector<QByteArray>& values, const QVector<bool>& nulls,
                        RowStream* stream)
{
    ensureConnected();
    // The text and values are copied, so that nextRow() can send the same read again after a
    // reconnect. answered records whether any result of it has arrived.
    m_sent = Sent{sql.toUtf8(), values, nulls, false};
    if (!sendStream())
        fail(nullptr);
    // The stream is recorded only after the send has succeeded.
    m_stream = stream;
}

bool PgEngine::sendStream()
{
    QVarLengthArray<const char*, 32> params(m_sent.values.size());
    for (int i = 0; i < m_sent.values.size(); ++i)
        params[i] = m_sent.nulls.at(i) ? nullptr : m_sent.values.at(i).constData();
    if (!PQsendQueryParams(m_conn, m_sent.text.constData(), int(m_sent.values.size()), nullptr,
                           params.constData(), nullptr, nullptr, 0))
        return false;
    // Single-row mode has to be set right after the send, before any result is read. Its answer is
    // not checked.
    PQsetSingleRowMode(m_conn);
    return true;
}

PGresult* PgEngine::nextRow(RowStream* stream)
{
    // A statement that has lost the stream to settle() gets null here and reads the rest from its
    // kept list.
    if (m_stream != stream)
        return nullptr;
    PGresult* r = m_conn ? PQgetResult(m_conn) : nullptr;
    // A null result means the read is over, and ownership of the connection is released.
    if (!r) {
        m_stream = nullptr;
        return nullptr;
    }
    ExecStatusType st = PQresultStatus(r);
    // The first answer of a read outside a unit says the connection closed since the last action (a
    // restarted server): the same read on a new connection changes nothing.
    if (st == PGRES_FATAL_ERROR && !m_sent.answered && !m_inTransaction) {
        m_stream = nullptr;
        m_sent.answered = true;
        // libpq marks the connection closed only once it has read to its end.
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        // If the connection is still up, the error is a real one from the server. r is kept and
        // reaches fail() below.
        if (reconnectAfterLoss(r)) {
            if (!sendStream())
                fail(nullptr);
            m_stream = stream;
            // The first result of the resent read is then checked like any other.
            r = PQgetResult(m_conn);
            if (!r) {
                m_stream = nullptr;
                return nullptr;
            }
            st = PQresultStatus(r);
        }
    }
    // Only the first answer can trigger a resend. Later errors are not retried, because rows may
    // already have been delivered.
    m_sent.answered = true;
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
        m_stream = nullptr;
        // The remaining results are drained so the connection is idle when the exception leaves.
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        fail(r);
    }
    return r;
}

PgEngine::Columns PgEngine::columnsOf(const PGresult* result) const
{
    // field maps each visible column to its result field. For fields (identity, NOME, CPF) it
    // becomes [1, 2], with names, tables and attribute numbers kept in step.
    Columns c;
    const int n = PQnfields(result);
    for (int f = 0; f < n; ++f) {
        const QString name = QString::fromUtf8(PQfname(result, f));
        if (name == QLatin1String(PgDialect::kRowIdColumn))
            continue;
        const Oid table = PQftable(result, f);
        c.field << f;
        // The store's tables were made with upper-case names the server keeps in lower case.
        c.names << (table != InvalidOid ? name.toUpper() : name);
        c.tables << table;
        c.attributes << PQftablecol(result, f);
    }
    return c;
}

const PgEngine::Columns& PgEngine::describe(const QString& sql)
{
    // Cached by statement text until prepare() clears the cache for a schema change.
    const auto found = m_described.constFind(sql);
    if (found != m_described.constEnd())
        return *found;
    ensureConnected();
    // A statement that does not prepare must not take the open unit with it.
    if (m_inTransaction)
        run("SAVEPOINT " + kSavepoint.toLatin1());
    const QByteArray text = sql.toUtf8();
    // The unnamed prepared statement is used, and each prepare replaces it.
    PGresult* r = PQprepare(m_conn, "", text.constData(), 0, nullptr);
    // Preparing outside a unit writes nothing: a connection closed since the last action is renewed.
    if (PQresultStatus(r) != PGRES_COMMAND_OK && reconnectAfterLoss(r))
        r = PQprepare(m_conn, "", text.constData(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const QString sqlState = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        const QString msg = primaryMessage(r, m_conn);
        PQclear(r);
        // Rolling back to the savepoint keeps the open unit usable, because an error inside a
        // PostgreSQL transaction otherwise aborts all of it.
        if (m_inTransaction && PQstatus(m_conn) == CONNECTION_OK)
            run("ROLLBACK TO SAVEPOINT " + kSavepoint.toLatin1());
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw StoreConnectionError(lostText(msg));
        Q_UNUSED(sqlState);
        throw StoreError(msg);
    }
    PQclear(r);
    r = PQdescribePrepared(m_conn, "");
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r);
    Columns c = columnsOf(r);
    PQclear(r);
    // The savepoint is released only after a successful describe.
    if (m_inTransaction)
        run("RELEASE SAVEPOINT " + kSavepoint.toLatin1());
    return *m_described.insert(sql, c);
}

// One catalog query per table oid, cached until a schema change. Names are upper-cased to match
// columnsOf(). An oid with no rows caches an empty table, whose names are empty.
void PgEngine::loadTable(unsigned oid)
{
    if (m_tables.contains(oid))
        return;
    const QByteArray id = QByteArray::number(oid);
    const char* params[] = {id.constData()};
    ensureConnected();
    PGresult* r = PQexecParams(m_conn,
                               "SELECT c.relname, a.attnum, a.attname FROM pg_class c "
                               "JOIN pg_attribute a ON a.attrelid = c.oid "
                               "WHERE c.oid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
                               1, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    Table t;
    for (int i = 0; i < PQntuples(r); ++i) {
        // Every row carries the same table name, so the name is simply set again on each row.
        t.name = QString::fromUtf8(PQgetvalue(r, i, 0)).toUpper();
        t.attributes.insert(QByteArray(PQgetvalue(r, i, 1)).toInt(),
                            QString::fromUtf8(PQgetvalue(r, i, 2)).toUpper());
    }
    PQclear(r);
    m_tables.insert(oid, t);
}

QString PgEngine::tableName(unsigned oid)
{
    loadTable(oid);
    return m_tables.value(oid).name;
}

QString PgEngine::attributeName(unsigned oid, int attribute)
{
    loadTable(oid);
    return m_tables.value(oid).attributes.value(attribute);
}

std::unique_ptr<StatementBackend> PgEngine::prepare(const QString& sql)
{
    // When changesSchema() says so, the column descriptions and catalog names are dropped, so
    // stale oids and layouts are not reused.
    if (changesSchema(sql)) {
        m_described.clear();
        m_tables.clear();
    }
    return std::make_unique<PgStatement>(*this, sql);
}

void PgEngine::begin()
{
    ensureConnected();
    // The text has two statements, and PQexec answers with the last one, the lock's SELECT, hence
    // TUPLES_OK. The transaction-level advisory lock is held until COMMIT or ROLLBACK.
    PGresult* r = PQexec(m_conn, kBeginUnit);
    // The connection was closed since the last unit (a restarted server, a connection the server
    // cut): nothing of this unit was done yet, so it begins on a new one.
    if (PQresultStatus(r) != PGRES_TUPLES_OK && reconnectAfterLoss(r))
        r = PQexec(m_conn, kBeginUnit);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        // If BEGIN worked but the lock did not, a failed transaction is open. It is rolled back
        // before the error is thrown. m_inTransaction stays false.
        const bool open = m_conn && PQstatus(m_conn) == CONNECTION_OK;
        if (open) {
            PGresult* back = PQexec(m_conn, "ROLLBACK");
            PQclear(back);
        }
        fail(r);
    }
    PQclear(r);
    m_inTransaction = true;
}

void PgEngine::commit()
{
    settle();
    // Cleared before sending, so a failed COMMIT does not leave the engine counting a unit as
    // open.
    m_inTransaction = false;
    PGresult* r = PQexec(m_conn, "COMMIT");
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r);
    // A unit that failed on the server answers COMMIT with ROLLBACK, not with an error.
    const bool rolledBack = QByteArray(PQcmdStatus(r)) == "ROLLBACK";
    PQclear(r);
    if (rolledBack)
        throw StoreError(QStringLiteral("A transação foi desfeita."));
}

void PgEngine::rollback()
{
    settle();
    const bool was = m_inTransaction;
    m_inTransaction = false;
    // Does nothing when no unit is open or the connection is down. The answer to ROLLBACK is not
    // inspected.
    if (!was || !m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    PGresult* r = PQexec(m_conn, "ROLLBACK");
    PQclear(r);
}

QString PgEngine::serverVersion() const
{
    const int v = PQserverVersion(m_conn);
    // For example, 160002 gives "16.2".
    return QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000);
}

QStringList PgEngine::tables()
{
    ensureConnected();
    // Relations of kinds r, p, v, m and f outside the system, toast and temp schemas, with names
    // as the server stores them (unquoted names in lower case), sorted.
    PGresult* r =
        PQexec(m_conn, "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                       "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                       "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%' "
                       "ORDER BY 1");
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i)
        out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
}

namespace {

// The functions the statements call: isdate() and format() of the program's stored dates
// (d/m/yyyy, a real day), as the SQLite engine registers them. The day and the 'yyyymmdd' form are
// plain SQL the server folds into the statement: a PL/pgSQL call per row took a second over the
// 10 000 bills of a search. Also a code compared with a number (COD_SACADO = 4), which SQLite's column
// affinity allows; group_concat(), ifnull() and quote() as SQLite names them, for those who query the
// store by hand as they did the file.
const char* const kFunctions = R"SQL(
CREATE FUNCTION quelvaris_valid_day(y int, m int, d int) RETURNS int LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN y >= 1 AND m BETWEEN 1 AND 12 AND d BETWEEN 1 AND CASE WHEN m = 2 THEN
      CASE WHEN y % 4 = 0 AND (y % 100 <> 0 OR y % 400 = 0) THEN 29 ELSE 28 END
      WHEN m IN (4, 6, 9, 11) THEN 30 ELSE 31 END
    THEN y * 10000 + m * 100 + d END
$$;
CREATE FUNCTION quelvaris_day(v text) RETURNS int LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN v ~ '^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}$' THEN quelvaris_valid_day(
    split_part(v, '/', 3)::int, split_part(v, '/', 2)::int, split_part(v, '/', 1)::int) END
$$;
CREATE FUNCTION quelvaris_day_trimmed(v text) RETURNS int LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN v ~ E'^[ \\t\\n\\r\\f\\v]*[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}[ \\t\\n\\r\\f\\v]*$'
    THEN quelvaris_valid_day(split_part(v, '/', 3)::int, split_part(v, '/', 2)::int, split_part(v, '/', 1)::int)
  END
$$;
CREATE FUNCTION quelvaris_date(v text) RETURNS date LANGUAGE sql IMMUTABLE AS $$
  SELECT make_date(n / 10000, n / 100 % 100, n % 100) FROM quelvaris_day(v) AS n
$$;
CREATE FUNCTION quelvaris_text_eq(a text, b bigint) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT a = b::text $$;
CREATE FUNCTION quelvaris_text_ne(a text, b bigint) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT a <> b::text $$;
CREATE OPERATOR = (LEFTARG = text, RIGHTARG = bigint, FUNCTION = quelvaris_text_eq, NEGATOR = <>);
CREATE OPERATOR <> (LEFTARG = text, RIGHTARG = bigint, FUNCTION = quelvaris_text_ne, NEGATOR = =);
CREATE FUNCTION quelvaris_concat(s text, v text, sep text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN v IS NULL THEN s WHEN s IS NULL THEN v ELSE s || sep || v END
$$;
CREATE FUNCTION quelvaris_concat(s text, v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT quelvaris_concat(s, v, ',')
$$;
CREATE AGGREGATE group_concat(text, text) (SFUNC = quelvaris_concat, STYPE = text);
CREATE AGGREGATE group_concat(text) (SFUNC = quelvaris_concat, STYPE = text);
CREATE FUNCTION ifnull(a anyelement, b anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(a, b)
$$;
CREATE FUNCTION quote(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT quote_nullable(v) $$;
CREATE FUNCTION quelvaris_isdate(v text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT quelvaris_day(v) IS NOT NULL
$$;
CREATE FUNCTION quelvaris_format_pattern(v text, pattern text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE dt date; lp text; o text := ''; i int := 1; n int;
BEGIN
  IF v IS NULL THEN RETURN NULL; END IF;
  dt := quelvaris_date(btrim(v, E' \t\n\r\f\x0b'));
  IF dt IS NULL THEN RETURN v; END IF;
  lp := lower(pattern);
  n := length(pattern);
  WHILE i <= n LOOP
    IF substr(lp, i, 4) = 'yyyy' THEN o := o || to_char(dt, 'YYYY'); i := i + 4;
    ELSIF substr(lp, i, 2) = 'yy' THEN o := o || to_char(dt, 'YY'); i := i + 2;
    ELSIF substr(lp, i, 2) = 'mm' THEN o := o || to_char(dt, 'MM'); i := i + 2;
    ELSIF substr(lp, i, 2) = 'dd' THEN o := o || to_char(dt, 'DD'); i := i + 2;
    ELSIF substr(lp, i, 1) = 'm' THEN o := o || extract(month FROM dt)::int::text; i := i + 1;
    ELSIF substr(lp, i, 1) = 'd' THEN o := o || extract(day FROM dt)::int::text; i := i + 1;
    ELSE o := o || substr(pattern, i, 1); i := i + 1;
    END IF;
  END LOOP;
  RETURN o;
END $$;
CREATE FUNCTION quelvaris_format(v text, pattern text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN lower(pattern) = 'yyyymmdd' THEN coalesce(lpad(quelvaris_day_trimmed(v)::text, 8, '0'), v)
    ELSE quelvaris_format_pattern(v, pattern) END
$$;
)SQL";

} // namespace

void PgEngine::ensureStore()
{
    static const QStringList ours{QStringLiteral("parametros"), QStringLiteral("remessa"),
                                  QStringLiteral("sacado"), QStringLiteral("titulo")};
    // Refuses without changing anything. The lambda always throws.
    const auto refuse = [this](const QString& why) {
        throw StoreError(
            QStringLiteral("O banco de dados %1 não é um banco do Quelvaris: %2 Nada foi alterado; "
                           "indique em [Banco] um banco de dados vazio ou o banco do Quelvaris.")
                .arg(m_settings.describe(), why));
    };
    const auto check = [&](const QStringList& present) {
        // Refuses when any of the four tables is absent, listing what is there. Other relations
        // next to the four do not lead to a refusal here.
        for (const QString& t : ours)
            if (!present.contains(t))
                refuse(
                    QStringLiteral("ele contém outras tabelas (%1).").arg(present.join(QLatin1String(", "))));
        // Every table of ours carries the identity column; tables another program made do not.
        PGresult* r =
            PQexec(m_conn, "SELECT count(DISTINCT attrelid) FROM pg_attribute WHERE attname = "
                           "'quelvaris_id' AND attrelid IN ('parametros'::regclass, 'remessa'::regclass, "
                           "'sacado'::regclass, 'titulo'::regclass)");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(r);
        // Counts how many of the four tables carry the identity column. Only 4 passes.
        const int n = QByteArray(PQgetvalue(r, 0, 0)).toInt();
        PQclear(r);
        if (n != 4)
            refuse(QStringLiteral("as suas tabelas não foram criadas pelo Quelvaris."));
    };
    QStringList present = tables();
    if (!present.isEmpty()) {
        check(present);
        return;
    }
    // Two PCs starting on a new database at once: one makes the tables, the other finds them.
    begin();
    try {
        present = tables();
        if (!present.isEmpty()) {
            // The lock is released before checking, because the checks only read.
            rollback();
            check(present);
            return;
        }
        // Numeric ICU ordering, so that '9' sorts before '10'.
        QByteArray ddl = "CREATE COLLATION IF NOT EXISTS quelvaris_numerica "
                         "(provider = icu, locale = 'und-u-kn-true');\n";
        for (const char* table : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"}) {
            QStringList cols{
                QStringLiteral("quelvaris_id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
            // Every column of the store is text. Only the collation differs between code columns
            // and the rest.
            for (const QString& c : Connection::tableColumns(QLatin1String(table)))
                // Codes sort as numbers (SQLite's INTEGER affinity), other texts byte by byte.
                cols << c + (Connection::isCodeColumn(QLatin1String(table), c)
                                 ? QLatin1String(" text COLLATE quelvaris_numerica")
                                 : QLatin1String(" text COLLATE \"C\""));
            ddl += QStringLiteral("CREATE TABLE %1 (%2);\n")
                       .arg(QLatin1String(table), cols.join(QLatin1String(", ")))
                       .toUtf8();
        }
        // A single PARAMETROS row starts both code counters at '0'.
        ddl += "CREATE INDEX idx_titulo_ativos ON TITULO (quelvaris_id) WHERE STATUS = 'A';\n"
               "CREATE INDEX idx_titulo_remessa ON TITULO (REMESSA);\n"
               "CREATE INDEX idx_titulo_cpf_cnpj ON TITULO (CPF_CNPJ);\n"
               "CREATE INDEX idx_sacado_cpf_cnpj ON SACADO (CPF_CNPJ);\n"
               "INSERT INTO PARAMETROS (COD_TITULO, COD_SACADO) VALUES ('0', '0');\n";
        ddl += kFunctions;
        // The whole script runs in one command inside the unit. If any part fails, the catch below
        // rolls all of it back.
        run(ddl);
        commit();
    } catch (...) {
        // Closes the unit and releases the lock before passing the error on.
        rollback();
        throw;
    }
}
