#include "store/Connection.h"

#include "store/Query.h"
#include "store/StoreFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sqlite3.h>

namespace {

struct TableDef
{
    const char* name;
    QStringList columns;
};

// Code columns carry INTEGER affinity so that ORDER BY sorts them as numbers; every value is
// still exchanged as text.
bool isCodeColumn(const QString& table, const QString& column)
{
    if (table == QLatin1String("PARAMETROS"))
        return false; // counters are read as text and converted by the program
    return column == QLatin1String("COD_SACADO") || column == QLatin1String("COD_TITULO") ||
           column == QLatin1String("SEQUENCIAL") ||
           (table == QLatin1String("TITULO") && column == QLatin1String("REMESSA"));
}

const QList<TableDef>& tables()
{
    static const QList<TableDef> defs = {
        {"PARAMETROS",
         {"NOME_EMPRESA", "CNPJ_EMPRESA", "EMAIL", "SERVIDOR_EMAIL", "SENHA_EMAIL", "SERVIDOR_FTP",
          "LOGIN_FTP", "SENHA_FTP", "NOME_FACTORING", "CNPJ_FACTORING", "ENDERECO", "BAIRRO", "CIDADE",
          "ESTADO", "CEP", "COD_TITULO", "COD_SACADO"}},
        {"SACADO",
         {"COD_SACADO", "NOME_SACADO", "CPF_CNPJ", "ENDERECO", "BAIRRO", "CEP", "CIDADE", "ESTADO", "FONE",
          "STATUS", "EMAIL", "FONE2", "COMPLEMENTO", "INSCEST"}},
        {"TITULO",
         {"COD_TITULO", "NUM_TITULO", "TIPO_TITULO", "DATA_ENTRADA", "VENCIMENTO", "VALOR_TITULO",
          "NOTA_FISCAL", "COMP", "BANCO", "AGENCIA", "CHEQUE", "C3", "CONTA", "STATUS", "REMESSA",
          "DATA_REMESSA", "CPF_CNPJ", "COD_SACADO"}},
        {"REMESSA", {"SEQUENCIAL", "TESTE"}},
    };
    return defs;
}

class Statement
{
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_st, nullptr) != SQLITE_OK)
            throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_st); }
    sqlite3_stmt* get() const { return m_st; }
    void bindAll(const QVariantList& params)
    {
        const int n = sqlite3_bind_parameter_count(m_st);
        for (int i = 1; i <= n && i <= params.size(); ++i)
            bindValue(m_db, m_st, i, params.at(i - 1));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

void bindValue(sqlite3* db, sqlite3_stmt* st, int index, const QVariant& v)
{
    int rc;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        const QByteArray utf8 = v.toString().toUtf8();
        rc = sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
}

Connection::~Connection()
{
    close();
    // A query that outlives its connection fails on its next use instead of reaching freed memory.
    for (Query* q : std::as_const(m_queries))
        q->m_conn = nullptr;
}

QStringList Connection::tableColumns(const QString& table)
{
    for (const TableDef& t : tables())
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.columns;
    return {};
}

QStringList Connection::schemaStatements()
{
    QStringList out;
    for (const TableDef& t : tables()) {
        const QString table = QLatin1String(t.name);
        QStringList cols;
        for (const QString& c : t.columns)
            cols << c + (isCodeColumn(table, c) ? QLatin1String(" INTEGER") : QLatin1String(" TEXT"));
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QLatin1String(", ")));
    }
    out << QStringLiteral("INSERT INTO PARAMETROS (COD_TITULO, COD_SACADO) VALUES ('0', '0')");
    return out;
}

void Connection::createStore(const QString& path)
{
    if (QFileInfo::exists(path))
        throw StoreError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(path)));
    // Built beside its final place and renamed when complete, so a failure leaves no store behind.
    // The side file is this start's own: programs started together never build in one file.
    const QString tmp = QStringLiteral("%1.%2-%3.novo")
                            .arg(path)
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        Connection c;
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        c.m_db = db;
        c.m_path = tmp;
        if (rc != SQLITE_OK) {
            const QString msg =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            c.close();
            QFile::remove(tmp);
            throw StoreError(msg);
        }
        try {
            Transaction t(c);
            for (const QString& s : schemaStatements())
                c.exec(s);
            t.commit();
        } catch (...) {
            c.close();
            QFile::remove(tmp);
            throw;
        }
    }
    // The rename never replaces a file: a store another start put in place first is kept.
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        if (QFileInfo::exists(path))
            throw StoreError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(path)));
        throw StoreError(QStringLiteral("Não foi possível criar %1.").arg(QDir::toNativeSeparators(path)));
    }
}

void Connection::open(const QString& path)
{
    close();
    if (!QFileInfo::exists(path)) {
        try {
            createStore(path);
        } catch (const StoreError&) {
            if (!QFileInfo::exists(path)) // made by another start meanwhile: opened below
                throw;
        }
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw StoreError(msg);
    }
    m_db = db;
    m_path = path;
    try {
        sqlite3_busy_timeout(m_db, 5000);
        // Statements write date patterns in double quotes (format(col,"yyyymmdd")).
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
        sqlite3_extended_result_codes(m_db, 0);
        registerStoreFunctions(m_db);
        // Opening is lazy in SQLite: read the schema now so a file that is no store fails here.
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close()
{
    // A copy: a query closed here may be destroyed by whoever listens to it.
    const QList<Query*> queries = m_queries;
    for (Query* q : queries)
        if (m_queries.contains(q))
            q->close();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_depth = 0;
    m_rollbackOnly = false;
}

sqlite3* Connection::handle() const
{
    if (!m_db)
        throw StoreError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return m_db;
}

void Connection::throwError(const QString& context) const
{
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    throw StoreError(msg);
}

void Connection::exec(const QString& sql, const QVariantList& params)
{
    Statement st(handle(), sql);
    st.bindAll(params);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwError();
}

QString Connection::scalar(const QString& sql, const QVariantList& params)
{
    Statement st(handle(), sql);
    st.bindAll(params);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
            return QString();
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        return QString::fromUtf8(text, sqlite3_column_bytes(st.get(), 0));
    }
    if (rc != SQLITE_DONE)
        throwError();
    return QString();
}

void Connection::begin()
{
    if (m_depth == 0) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_rollbackOnly = false;
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth <= 0)
        throw StoreError(QStringLiteral("Nenhuma transação ativa."));
    if (m_depth == 1) {
        if (m_rollbackOnly) {
            m_depth = 0;
            exec(QStringLiteral("ROLLBACK"));
            throw StoreError(QStringLiteral("A transação foi desfeita."));
        }
        exec(QStringLiteral("COMMIT"));
    }
    --m_depth;
}

void Connection::rollback()
{
    if (m_depth <= 0)
        return;
    if (m_depth == 1) {
        m_depth = 0;
        m_rollbackOnly = false;
        if (m_db && !sqlite3_get_autocommit(m_db))
            exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // An inner unit failed: the outer one can only be undone.
    m_rollbackOnly = true;
    --m_depth;
}
