#include "store/Connection.h"

#include "core/WholeFile.h"
#include "store/PgEngine.h"
#include "store/Query.h"
#include "store/SqliteEngine.h"
#include "store/Statement.h"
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

} // namespace

// Code columns carry INTEGER affinity so that ORDER BY sorts them as numbers; every value is
// still exchanged as text.
bool Connection::isCodeColumn(const QString& table, const QString& column)
{
    if (table == QLatin1String("PARAMETROS"))
        return false; // counters are read as text and converted by the program
    return column == QLatin1String("COD_SACADO") || column == QLatin1String("COD_TITULO") ||
           column == QLatin1String("SEQUENCIAL") ||
           (table == QLatin1String("TITULO") && column == QLatin1String("REMESSA"));
}

const char* const Connection::kActiveBillsIndex = "IDX_TITULO_ATIVOS_COMPLETO";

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
        const int rc = SqliteEngine::openHandle(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
        c.m_engine = std::make_unique<SqliteEngine>(db);
        c.m_path = tmp;
        if (rc != SQLITE_OK) {
            const QString msg = SqliteEngine::openError(db, rc);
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
    if (!WholeFile::placeNew(tmp, path)) {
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
    const int rc = SqliteEngine::openHandle(path, SQLITE_OPEN_READWRITE, &db);
    if (rc != SQLITE_OK) {
        const QString msg = SqliteEngine::openError(db, rc);
        sqlite3_close(db);
        throw StoreError(msg);
    }
    m_engine = std::make_unique<SqliteEngine>(db);
    m_path = path;
    try {
        sqlite3_busy_timeout(db, 5000);
        // Statements write date patterns in double quotes (format(col,"yyyymmdd")).
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
        sqlite3_extended_result_codes(db, 0);
        registerStoreFunctions(db);
        // Opening is lazy in SQLite: read the schema now so a file that is no store fails here.
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        close();
        throw;
    }
    makeReadingIndexes();
}

void Connection::openServer(const ServerSettings& settings, const ServerPasswordSource& password)
{
    close();
    m_engine = PgEngine::connect(settings, password);
    m_path = settings.describe();
}

bool Connection::isServer() const
{
    return m_engine && m_engine->kind() == StoreEngine::Kind::Postgres;
}

StoreEngine& Connection::engine() const
{
    if (!m_engine)
        throw StoreError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return *m_engine;
}

void Connection::makeReadingIndexes()
{
    // The server's indexes are made with its tables.
    if (isServer())
        return;
    // The bill window and the remittance's search read only the active bills. This index holds
    // them whole (every column of TITULO after STATUS), so they are read from its pages alone,
    // side by side, however many sent and deleted bills lie between them in the table; it holds
    // nothing for the others, and marking a bill sent only takes it out. It replaces an index of
    // the active bills' rows of earlier versions. The remittance finds each bill's drawee by its
    // number. Only speed-ups: a store that cannot take them now (another start writing, a file
    // without these tables) is used as it is, and a store busy elsewhere is waited for once.
    try {
        QStringList columns{QStringLiteral("STATUS")};
        for (const QString& c : tableColumns(QStringLiteral("TITULO")))
            if (c != QLatin1String("STATUS"))
                columns << c;
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON TITULO (%2) WHERE STATUS = 'A'")
                 .arg(QLatin1String(kActiveBillsIndex), columns.join(QLatin1String(", "))));
        if (!scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                    {QStringLiteral("IDX_TITULO_ATIVOS")})
                 .isEmpty())
            exec(QStringLiteral("DROP INDEX IDX_TITULO_ATIVOS"));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_SACADO_CPF_CNPJ ON SACADO (CPF_CNPJ)"));
    } catch (const StoreError&) {
    }
}

void Connection::dropReadingIndexes()
{
    if (isServer())
        return;
    exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(kActiveBillsIndex)));
    exec(QStringLiteral("DROP INDEX IF EXISTS IDX_SACADO_CPF_CNPJ"));
}

void Connection::close()
{
    // A copy: a query closed here may be destroyed by whoever listens to it.
    const QList<Query*> queries = m_queries;
    for (Query* q : queries)
        if (m_queries.contains(q))
            q->close();
    m_engine.reset();
    m_depth = 0;
    m_rollbackOnly = false;
}

sqlite3* Connection::handle() const
{
    auto* sqlite = dynamic_cast<SqliteEngine*>(&engine());
    if (!sqlite)
        throw StoreError(QStringLiteral("O banco de dados está no servidor, não num arquivo."));
    return sqlite->handle();
}

int Connection::exec(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    st.run();
    return st.changes();
}

QString Connection::scalar(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    return st.step() ? st.columnText(0) : QString();
}

void Connection::begin()
{
    if (m_depth == 0) {
        engine().begin();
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
            engine().rollback();
            throw StoreError(QStringLiteral("A transação foi desfeita."));
        }
        engine().commit();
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
        if (m_engine && m_engine->inTransaction())
            m_engine->rollback();
        return;
    }
    // An inner unit failed: the outer one can only be undone.
    m_rollbackOnly = true;
    --m_depth;
}
