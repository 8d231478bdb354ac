#include "remittance/Remittance.h"

#include "core/AppError.h"
#include "core/BillType.h"
#include "core/DocumentNumber.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "core/WholeFile.h"
#include "remittance/AdoXmlWriter.h"
#include "remittance/CnabWriter.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/RowCursor.h"
#include "store/SqlShape.h"
#include "store/Statement.h"
#include "store/StoreFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The ticked bills of one generation by their row in TITULO, in selection order, each once; filled
// through one bound parameter (a JSON array of row ids, or of codes for rows without one).
const QString kCreateSelection = QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS SELECAO_TITULOS "
                                                "(ORDEM INTEGER PRIMARY KEY, ID_TITULO INTEGER UNIQUE)");
const QString kFillSelection =
    QStringLiteral("INSERT OR IGNORE INTO temp.SELECAO_TITULOS (ORDEM, ID_TITULO)\n"
                   "SELECT J.key, CASE WHEN J.type = 'integer' THEN J.value\n"
                   "  ELSE (SELECT rowid FROM TITULO WHERE COD_TITULO = J.value ORDER BY rowid LIMIT 1) END\n"
                   "FROM json_each(?) J");
// The same on the server, whose JSON functions are its own. Its temporary table has no index: the
// server's upkeep of two on a temporary table cost more than the rest of the fill, so each bill is
// kept once by the grouping, at its first place.
const QString kCreateSelectionServer =
    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS SELECAO_TITULOS (ORDEM BIGINT, ID_TITULO BIGINT)");
const QString kFillSelectionServer = QStringLiteral(
    "INSERT INTO temp.SELECAO_TITULOS (ORDEM, ID_TITULO)\n"
    "SELECT min(J.ordem) - 1, J.id FROM (\n"
    "  SELECT J.ordem, CASE WHEN json_typeof(J.valor) = 'number' THEN (J.valor #>> '{}')::bigint\n"
    "    ELSE (SELECT rowid FROM TITULO WHERE COD_TITULO = J.valor #>> '{}' ORDER BY rowid LIMIT 1)\n"
    "    END AS id\n"
    "  FROM json_array_elements(?::json) WITH ORDINALITY J(valor, ordem)) J\n"
    "WHERE J.id IS NOT NULL GROUP BY J.id");

// The join finds each bill's drawee through it; SQLite would otherwise build one every time.
const QString kDraweeIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_SACADO_CPF_CNPJ ON SACADO (CPF_CNPJ)");

// The unary + on STATUS here and in kMark: the bills are found by their rows, not by walking
// every active bill in the index of the active ones.
// Only bills still active are sent (the list may be older than a change made in the bill window),
// and only those whose CPF_CNPJ names a drawee: the others would reach neither file. A drawee
// whose number was emptied when it was deleted matches no bill.
const QString kWithoutDrawee = QStringLiteral(
    "SELECT T.NUM_TITULO, T.COD_TITULO FROM temp.SELECAO_TITULOS X, TITULO T\n"
    "WHERE T.rowid = X.ID_TITULO AND +T.STATUS = 'A'\n"
    "  AND COALESCE(T.CPF_CNPJ, '') NOT IN (SELECT CPF_CNPJ FROM SACADO WHERE CPF_CNPJ <> '')\n"
    "ORDER BY X.ORDEM");

const QString kMark =
    QStringLiteral("UPDATE TITULO SET STATUS = 'E', REMESSA = :REMESSA, DATA_REMESSA = :DATA_REMESSA\n"
                   "WHERE +STATUS = 'A' AND rowid IN (SELECT ID_TITULO FROM temp.SELECAO_TITULOS)\n"
                   "  AND CPF_CNPJ IN (SELECT CPF_CNPJ FROM SACADO WHERE CPF_CNPJ <> '')");

// The twenty columns the files carry, then what names a bill in an error.
constexpr int kFileColumns = 20;
const QString kJoin = QStringLiteral(
    "SELECT S.NOME_SACADO, S.CPF_CNPJ, S.ENDERECO, S.BAIRRO, S.CEP, S.CIDADE, S.ESTADO, S.FONE,\n"
    "  T.NUM_TITULO, T.TIPO_TITULO, T.DATA_ENTRADA, T.VENCIMENTO, T.VALOR_TITULO, T.NOTA_FISCAL,\n"
    "  T.COMP, T.BANCO, T.AGENCIA, T.CHEQUE, T.C3, T.CONTA, T.COD_TITULO\n"
    "FROM temp.SELECAO_TITULOS X, TITULO T, SACADO S\n"
    "WHERE T.rowid = X.ID_TITULO AND T.CPF_CNPJ = S.CPF_CNPJ AND S.CPF_CNPJ <> ''\n"
    "  AND T.STATUS = 'E' AND T.REMESSA = :REMESSA\n"
    "ORDER BY X.ORDEM");

// Staged files: hidden (the folder listings skip them) and in the folder of the file, so the
// rename that puts one in place never crosses file systems.
const QString kStagedPrefix = QStringLiteral(".");
const QString kStagedSuffix = QStringLiteral(".parcial");

QString billLabel(const QString& num, const QString& cod)
{
    return BillType::label(num, cod);
}

// The active bills of the criteria, read row by row with their rowid in front: the selection finds
// each bill by it, and the rows are not kept twice (a query's and the list's). The drawee is bound,
// never written into the text. The period is tested in the program (EntryPeriod): a server would
// run the date test row by row in SQL, several times slower than reading the rows it rejects.
RowCursor searchCursor(Connection& conn, const SearchCriteria& criteria, const QString& columns)
{
    if (!criteria.first.isValid() || !criteria.last.isValid())
        throw AppError(QStringLiteral("Informe o período de entrada."));
    QString sql =
        QStringLiteral("SELECT rowid, ") + columns + QStringLiteral(" FROM TITULO WHERE STATUS = 'A'");
    if (!criteria.drawee.isEmpty())
        sql += QStringLiteral(" AND CPF_CNPJ = :CPF_CNPJ");
    RowCursor c(conn, sql);
    c.bindNamed(QStringLiteral(":CPF_CNPJ"), criteria.drawee);
    return c;
}

// A bill whose entry date is no date is kept in: its conversion error stops the search.
class EntryPeriod
{
public:
    explicit EntryPeriod(const SearchCriteria& criteria)
        : m_first(dayNumber(criteria.first)), m_last(dayNumber(criteria.last))
    {}
    bool keeps(QByteArrayView entryDate) const
    {
        const int day = storedDayNumber(entryDate);
        return day == 0 || (day >= m_first && day <= m_last);
    }

private:
    static int dayNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
    int m_first;
    int m_last;
};

// The search reads the active bills through their index, in its order; the list and its first
// conversion error are those of the table's order (rowid), as they were when the table was read.
bool byRowId(const SelectionRow& a, const SelectionRow& b)
{
    return a.rowId < b.rowId;
}

class FirstBadBill
{
public:
    void note(qint64 rowId, const QString& message)
    {
        if (m_message.isNull() || rowId < m_rowId) {
            m_rowId = rowId;
            m_message = message;
        }
    }
    bool found() const { return !m_message.isNull(); }
    qint64 rowId() const { return m_rowId; }
    void raise() const
    {
        if (!m_message.isNull())
            throw ConversionError(m_message);
    }

private:
    qint64 m_rowId = 0;
    QString m_message;
};

// The file columns as an open Query would name them (a name two tables share as TABLE.COLUMN),
// with the table and column each comes from.
QVector<AdoXml::Column> fileColumns(const RowCursor& c)
{
    QVector<AdoXml::Column> cols;
    for (const ResultColumn& r : SqlShape::resultColumns(c.statement(), kFileColumns))
        cols.append({r.name, r.table, r.origin});
    return cols;
}

// The staged files of both folders; the number is the text between the last "_" and the extension.
struct Staged
{
    QString path;
    QString finalPath;
    QString number;
};

QList<Staged> stagedFiles()
{
    QList<Staged> out;
    for (const QString& dirPath : {Paths::pendentesDir(), Paths::remessaDir()}) {
        const QDir dir(dirPath);
        const QStringList names =
            dir.entryList({kStagedPrefix + QLatin1Char('*') + kStagedSuffix}, QDir::Files | QDir::Hidden);
        for (const QString& n : names) {
            const QString finalName =
                n.mid(kStagedPrefix.size(), n.size() - kStagedPrefix.size() - kStagedSuffix.size());
            const qsizetype us = finalName.lastIndexOf(QLatin1Char('_'));
            const qsizetype dot = finalName.lastIndexOf(QLatin1Char('.'));
            Staged s{dir.filePath(n), dir.filePath(finalName), QString()};
            if (us >= 0 && dot > us)
                s.number = finalName.mid(us + 1, dot - us - 1);
            out << s;
        }
    }
    return out;
}

// Needs the store's write lock: no generation is between its file and its commit meanwhile.
QStringList recoverLocked(Connection& conn)
{
    QStringList placed;
    for (const Staged& s : stagedFiles()) {
        bool committed = false;
        if (!s.number.isEmpty())
            committed =
                !conn.scalar(QStringLiteral("SELECT 1 FROM TITULO WHERE REMESSA = ? LIMIT 1"), {s.number})
                     .isEmpty();
        if (!committed)
            QFile::remove(s.path);
        else if (WholeFile::putInPlace(s.path, s.finalPath))
            placed << s.finalPath;
        // A committed file that cannot be renamed now stays staged: the next start tries again.
    }
    return placed;
}

// The joined rows of the remittance written into the file as they are read: the memory used does
// not grow with the number of bills.
void writeFile(WholeFile::Writer& file, Connection& conn, RemittanceModel model, const QString& number,
               const QString& cnpj)
{
    RowCursor c(conn, kJoin, {number});
    QByteArray& out = file.buffer();
    if (model == RemittanceModel::Padrao) {
        QVector<QByteArray> attributes;
        out += AdoXml::head(fileColumns(c), attributes);
        while (c.next()) {
            AdoXml::appendRowStart(out);
            for (int i = 0; i < kFileColumns; ++i) {
                const QByteArrayView value = c.utf8(i);
                if (value.isNull())
                    continue;
                AdoXml::appendValue(out, attributes.at(i), value.data(), value.size());
            }
            AdoXml::appendRowEnd(out);
            file.maybeFlush();
        }
        out += AdoXml::tail();
        return;
    }
    // Column positions of kJoin.
    enum
    {
        Nome,
        Cpf,
        Endereco,
        Bairro,
        Cep,
        Cidade,
        Estado,
        Fone,
        Num,
        Tipo,
        Entrada,
        Venc,
        Valor,
        Cod = kFileColumns
    };
    const QByteArray header = Cnab::headerLine(number) + "\r\n";
    const QByteArray cnpjField = Cnab::left(cnpj, 14);
    const auto f = [&c](int column) {
        const QByteArrayView value = c.utf8(column);
        return Cnab::Utf8{value.data(), value.size()};
    };
    while (c.next()) {
        out += header;
        try {
            Cnab::appendPLine(out, f(Num), f(Venc), f(Valor), f(Entrada));
        } catch (const ConversionError& e) {
            throw ConversionError(billLabel(c.text(Num), c.text(Cod)) + QStringLiteral(": ") + e.message());
        }
        out += "\r\n";
        Cnab::appendQLine(out, f(Cpf), f(Nome), f(Endereco), f(Bairro), f(Cep), f(Cidade), f(Estado),
                          cnpjField);
        out += "\r\n";
        file.maybeFlush();
    }
}

} // namespace

QString GenerationResult::headline() const
{
    return QStringLiteral("Remessa %1 gerada com %2 %3:")
        .arg(number)
        .arg(billsMarked)
        .arg(billsMarked == 1 ? QStringLiteral("título") : QStringLiteral("títulos"));
}

QString GenerationResult::summary() const
{
    return headline() + QLatin1Char(' ') + QDir::toNativeSeparators(filePath);
}

Remittance::Remittance(Connection* connection, QObject* parent)
    : QObject(parent), m_remittances(new Query(connection, this)), m_conn(connection)
{
    m_remittances->setSql(QStringLiteral("SELECT * FROM REMESSA"));
}

Remittance::~Remittance() = default;

QString Remittance::checkDraweeKey(const QString& text)
{
    return DocumentNumber::warning(text);
}

void Remittance::search(const SearchCriteria& criteria, QVector<SelectionRow>& out)
{
    RowCursor c = searchCursor(*m_conn, criteria, QStringLiteral("*"));
    const auto col = [&c](const char* name) {
        const int i = c.columnIndex(name);
        if (i < 0)
            throw AppError(QStringLiteral("Campo '%1' não encontrado").arg(QLatin1String(name)));
        return i;
    };
    const int cCod = col("COD_TITULO"), cNum = col("NUM_TITULO"), cTipo = col("TIPO_TITULO"),
              cEntrada = col("DATA_ENTRADA"), cVenc = col("VENCIMENTO"), cValor = col("VALOR_TITULO"),
              cCpf = col("CPF_CNPJ"), cNota = col("NOTA_FISCAL"), cComp = col("COMP"), cBanco = col("BANCO"),
              cAgencia = col("AGENCIA"), cCheque = col("CHEQUE"), cC3 = col("C3"), cConta = col("CONTA"),
              cStatus = col("STATUS");
    const EntryPeriod period(criteria);
    FirstBadBill bad;
    const qsizetype start = out.size();
    while (c.next()) {
        if (!period.keeps(c.utf8(cEntrada)))
            continue;
        const auto v = [&](int column, int width) { return c.text(column).left(width); };
        // The row is complete before it is added: a conversion error leaves no half row behind.
        SelectionRow row;
        row.gerar = true;
        row.rowId = c.statement().columnInt64(0);
        row.codTitulo = c.text(cCod);
        row.numTitulo = v(cNum, 15);
        row.tipoTitulo = v(cTipo, 2);
        try {
            row.dataEntrada = Locale::parseDate(c.text(cEntrada));
            row.vencimento = Locale::parseDate(c.text(cVenc));
            row.valorCents = Locale::parseAmount(c.text(cValor));
        } catch (const ConversionError& e) {
            bad.note(row.rowId, billLabel(c.text(cNum), row.codTitulo) + QStringLiteral(": ") + e.message());
            continue;
        }
        row.codSacado = v(cCpf, 18);
        row.notaFiscal = v(cNota, 15);
        row.comp = v(cComp, 3);
        row.banco = v(cBanco, 3);
        row.agencia = v(cAgencia, 5);
        row.cheque = v(cCheque, 15);
        row.c3 = v(cC3, 1);
        row.conta = v(cConta, 15);
        row.status = v(cStatus, 1);
        out.append(std::move(row));
    }
    if (!std::is_sorted(out.cbegin() + start, out.cend(), byRowId))
        std::stable_sort(out.begin() + start, out.end(), byRowId);
    // The bills before the one that stops the search stay listed, as a read in table order leaves them.
    if (bad.found())
        out.erase(std::find_if(out.begin() + start, out.end(),
                               [&bad](const SelectionRow& r) { return r.rowId > bad.rowId(); }),
                  out.end());
    bad.raise();
}

void Remittance::searchIds(const SearchCriteria& criteria, QVector<qint64>& out)
{
    // Only the columns checked below: the other columns of each bill are not read.
    RowCursor c = searchCursor(
        *m_conn, criteria, QStringLiteral("COD_TITULO, NUM_TITULO, DATA_ENTRADA, VENCIMENTO, VALOR_TITULO"));
    enum
    {
        cCod = 1,
        cNum,
        cEntrada,
        cVenc,
        cValor
    };
    const EntryPeriod period(criteria);
    FirstBadBill bad;
    const qsizetype start = out.size();
    while (c.next()) {
        if (!period.keeps(c.utf8(cEntrada)))
            continue;
        const qint64 rowId = c.statement().columnInt64(0);
        // The conversions of search(): a bill that would stop the list stops this search too.
        try {
            Locale::parseStoredDate(c.utf8(cEntrada));
            Locale::parseStoredDate(c.utf8(cVenc));
            Locale::parseStoredAmount(c.utf8(cValor));
        } catch (const ConversionError& e) {
            bad.note(rowId, billLabel(c.text(cNum), c.text(cCod)) + QStringLiteral(": ") + e.message());
            continue;
        }
        out.append(rowId);
    }
    if (!std::is_sorted(out.cbegin() + start, out.cend()))
        std::sort(out.begin() + start, out.end());
    if (bad.found())
        out.erase(std::upper_bound(out.begin() + start, out.end(), bad.rowId()), out.end());
    bad.raise();
}

GenerationResult Remittance::generateBills(const QVector<qint64>& rowIds, RemittanceModel model,
                                           const QDate& today)
{
    if (rowIds.isEmpty())
        throw AppError(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"));
    QByteArray ids("[");
    ids.reserve(rowIds.size() * 8 + 2);
    for (qsizetype i = 0; i < rowIds.size(); ++i) {
        if (i > 0)
            ids += ',';
        ids += QByteArray::number(rowIds.at(i));
    }
    ids += ']';
    return generateSelected(ids, model, today);
}

QString Remittance::nextNumber(const QString& sequencial)
{
    qint64 v = 0;
    try {
        v = Locale::toInteger(sequencial.trimmed());
    } catch (const ConversionError&) {
        v = 0;
    }
    if (v == std::numeric_limits<qint64>::max())
        throw AppError(QStringLiteral("O número da remessa não pode passar de %1.").arg(v));
    return QString::number(v + 1);
}

QString Remittance::fileName(RemittanceModel model, const QString& cnpjEmpresa, const QString& number)
{
    const QString base = Text::zeroFill(cnpjEmpresa, 14) + QLatin1Char('_') + number;
    if (model == RemittanceModel::Cnab)
        return QStringLiteral("Remessa") + base + QStringLiteral(".rem");
    return base + QStringLiteral(".xml");
}

QString Remittance::filePath(RemittanceModel model, const QString& cnpjEmpresa, const QString& number)
{
    const QString dir = model == RemittanceModel::Cnab ? Paths::remessaDir() : Paths::pendentesDir();
    return QDir(dir).filePath(fileName(model, cnpjEmpresa, number));
}

QString Remittance::stagedPath(const QString& finalPath)
{
    const QFileInfo fi(finalPath);
    return fi.dir().filePath(kStagedPrefix + fi.fileName() + kStagedSuffix);
}

QStringList Remittance::recoverStagedFiles(Connection* connection)
{
    if (stagedFiles().isEmpty())
        return {}; // the usual start: no lock taken, a read-only store is fine
    try {
        Transaction t(*connection);
        QStringList placed = recoverLocked(*connection);
        t.commit();
        return placed;
    } catch (const AppError&) {
        // Locked by a generation running elsewhere, which owns its staged file: left for later.
        return {};
    }
}

GenerationResult Remittance::generate(const QVector<SelectionRow>& selection, RemittanceModel model,
                                      const QDate& today)
{
    // A JSON array: the row ids, and the codes (as JSON texts) of rows that have none.
    QByteArray ids("[");
    ids.reserve(selection.size() * 8 + 2);
    int ticked = 0;
    for (const SelectionRow& r : selection) {
        if (!r.gerar)
            continue;
        if (ticked++ > 0)
            ids += ',';
        if (r.rowId > 0)
            ids += QByteArray::number(r.rowId);
        else
            ids += QJsonDocument(QJsonArray{r.codTitulo}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    }
    ids += ']';
    if (ticked == 0)
        throw AppError(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"));
    return generateSelected(ids, model, today);
}

GenerationResult Remittance::generateSelected(const QByteArray& ids, RemittanceModel model,
                                              const QDate& today)
{
    GenerationResult result;
    // One unit: nothing below is kept unless the file is complete on disk.
    std::optional<Transaction> unit(std::in_place, *m_conn);
    Transaction& t = *unit;
    recoverLocked(*m_conn); // a killed generation's file, before its number can be taken again
    // The server's index is made with its tables, and making it there would wait for every clerk.
    if (!m_conn->isServer())
        m_conn->exec(kDraweeIndex);
    m_conn->exec(m_conn->isServer() ? kCreateSelectionServer : kCreateSelection);
    m_conn->exec(QStringLiteral("DELETE FROM temp.SELECAO_TITULOS"));
    const int selected =
        m_conn->exec(m_conn->isServer() ? kFillSelectionServer : kFillSelection, {QString::fromUtf8(ids)});

    // The number: the last REMESSA row advanced, or a first row.
    m_remittances->open();
    if (m_remittances->isEmpty()) {
        m_remittances->append();
        m_remittances->field(QStringLiteral("SEQUENCIAL")).setValue(QStringLiteral("1"));
    } else {
        m_remittances->last();
        const QString current = m_remittances->field(QStringLiteral("SEQUENCIAL")).asString();
        m_remittances->edit();
        m_remittances->field(QStringLiteral("SEQUENCIAL")).setValue(nextNumber(current));
    }
    m_remittances->post();
    const QString number = m_remittances->field(QStringLiteral("SEQUENCIAL")).asString();
    m_remittances->close(); // its row holds the number that a rollback gives back

    result.billsMarked = m_conn->exec(kMark, {number, Locale::formatDate(today)});
    // The ticked bills the mark left active are those without a drawee; when every one was marked
    // there is none to look for.
    if (result.billsMarked < selected) {
        RowCursor missing(*m_conn, kWithoutDrawee, {});
        while (missing.next()) {
            const QString num = missing.text(0);
            // A number of blanks names nothing either.
            result.withoutDrawee << (num.trimmed().isEmpty()
                                         ? QStringLiteral("código %1").arg(missing.text(1))
                                         : num);
        }
    }
    if (result.billsMarked == 0)
        return result;

    // The file name and the CNAB lines carry it; a file without it cannot be placed. Thrown inside
    // the transaction, so the number and the marks go back.
    const QString cnpj =
        m_conn->scalar(QStringLiteral("SELECT CNPJ_EMPRESA FROM PARAMETROS ORDER BY rowid LIMIT 1"));
    if (cnpj.trimmed().isEmpty())
        throw AppError(QStringLiteral("Informe o CNPJ da Empresa em Configurações!"));

    const QString path = filePath(model, cnpj, number);
    const QString staged = stagedPath(path);
    {
        WholeFile::Writer file(staged, path);
        writeFile(file, *m_conn, model, number, cnpj);
        file.finish();
    }
    try {
        t.commit();
    } catch (const StoreConnectionError&) {
        // The connection went during the commit: whether the server took it is not known here. The
        // staged file is kept or removed by the recovery, which looks at the store on a new
        // connection; when the server cannot be reached it stays for the next start to decide.
        unit.reset();
        if (!recoverStagedFiles(m_conn).contains(path))
            throw;
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
    // Committed: from here the file belongs to the remittance. Should the rename fail, the next
    // start puts it in place.
    if (!WholeFile::putInPlace(staged, path) && !QFileInfo::exists(path))
        throw AppError(QStringLiteral("Remessa %1 gerada, mas o arquivo %2 não pôde ser colocado no lugar.")
                           .arg(number, QDir::toNativeSeparators(path)));
    result.number = number;
    result.filePath = path;
    result.fileName = QFileInfo(path).fileName();
    return result;
}
