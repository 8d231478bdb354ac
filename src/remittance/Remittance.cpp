#include "remittance/Remittance.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/UFuncao.h"
#include "core/WholeFile.h"
#include "remittance/AdoXmlWriter.h"
#include "remittance/CnabWriter.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace {

// The ticked codes of one generation, in selection order; filled through one bound parameter.
const QString kCreateSelection = QStringLiteral(
    "CREATE TEMP TABLE IF NOT EXISTS SELECAO_REMESSA (ORDEM INTEGER PRIMARY KEY, COD_TITULO TEXT)");

// Only bills still active are sent (the list may be older than a change made in the bill window),
// and only those whose CPF_CNPJ names a drawee: the others would reach neither file. A drawee
// whose number was emptied when it was deleted matches no bill.
const QString kWithoutDrawee = QStringLiteral(
    "SELECT T.NUM_TITULO FROM temp.SELECAO_REMESSA X, TITULO T\n"
    "WHERE T.COD_TITULO = X.COD_TITULO AND T.STATUS = 'A'\n"
    "  AND COALESCE(T.CPF_CNPJ, '') NOT IN (SELECT CPF_CNPJ FROM SACADO WHERE CPF_CNPJ <> '')\n"
    "ORDER BY X.ORDEM");

const QString kMark =
    QStringLiteral("UPDATE TITULO SET STATUS = 'E', REMESSA = :REMESSA, DATA_REMESSA = :DATA_REMESSA\n"
                   "WHERE STATUS = 'A' AND COD_TITULO IN (SELECT COD_TITULO FROM temp.SELECAO_REMESSA)\n"
                   "  AND CPF_CNPJ IN (SELECT CPF_CNPJ FROM SACADO WHERE CPF_CNPJ <> '')");

const QString kJoin = QStringLiteral(
    "SELECT S.NOME_SACADO, S.CPF_CNPJ, S.ENDERECO, S.BAIRRO, S.CEP, S.CIDADE, S.ESTADO, S.FONE,\n"
    "  T.NUM_TITULO, T.TIPO_TITULO, T.DATA_ENTRADA, T.VENCIMENTO, T.VALOR_TITULO, T.NOTA_FISCAL,\n"
    "  T.COMP, T.BANCO, T.AGENCIA, T.CHEQUE, T.C3, T.CONTA\n"
    "FROM temp.SELECAO_REMESSA X, TITULO T, SACADO S\n"
    "WHERE T.COD_TITULO = X.COD_TITULO AND T.CPF_CNPJ = S.CPF_CNPJ AND S.CPF_CNPJ <> ''\n"
    "  AND T.STATUS = 'E' AND T.REMESSA = :REMESSA\n"
    "ORDER BY X.ORDEM");

} // namespace

Remittance::Remittance(Connection* connection, QObject* parent)
    : QObject(parent), qyTitulo(new Query(connection, this)), qyRemessa(new Query(connection, this)),
      qyJuncao(new Query(connection, this)), m_conn(connection)
{
    qyTitulo->setSql(QStringLiteral("select  * from titulo\n\n\n\n\n"));
    qyRemessa->setSql(QStringLiteral("SELECT * FROM REMESSA"));
}

Remittance::~Remittance() = default;

QString Remittance::checkDraweeKey(const QString& text)
{
    return DocumentNumberWarning(text);
}

void Remittance::search(const SearchCriteria& criteria, QVector<SelectionRow>& out)
{
    if (!criteria.first.isValid() || !criteria.last.isValid())
        throw AppError(QStringLiteral("Informe o período de entrada."));
    qyTitulo->close();
    qyTitulo->clearParams();
    // Lines 1 to 3 are the filter; the drawee and the dates are bound, never written into the text.
    if (criteria.drawee.isEmpty()) {
        qyTitulo->setLine(1, QStringLiteral(" where 0=0"));
    } else {
        qyTitulo->setLine(1, QStringLiteral(" where CPF_CNPJ = :CPF_CNPJ"));
        qyTitulo->setParam(QStringLiteral("CPF_CNPJ"), criteria.drawee);
    }
    qyTitulo->setLine(2, QStringLiteral("   and status     = 'A' "));
    qyTitulo->setLine(3, QStringLiteral("   and (format(data_entrada,\"yyyymmdd\") >= :DATA_INICIAL and "
                                        "format(data_entrada,\"yyyymmdd\") <= :DATA_FINAL ) "));
    qyTitulo->setLine(4, QString());
    qyTitulo->setLine(5, QString());
    qyTitulo->setParam(QStringLiteral("DATA_INICIAL"), criteria.first.toString(QStringLiteral("yyyyMMdd")));
    qyTitulo->setParam(QStringLiteral("DATA_FINAL"), criteria.last.toString(QStringLiteral("yyyyMMdd")));
    qyTitulo->open();

    const Query& q = *qyTitulo;
    const auto col = [&q](const char* name) { return q.fieldIndex(QLatin1String(name)); };
    const int cCod = col("COD_TITULO"), cNum = col("NUM_TITULO"), cTipo = col("TIPO_TITULO"),
              cEntrada = col("DATA_ENTRADA"), cVenc = col("VENCIMENTO"), cValor = col("VALOR_TITULO"),
              cCpf = col("CPF_CNPJ"), cNota = col("NOTA_FISCAL"), cComp = col("COMP"), cBanco = col("BANCO"),
              cAgencia = col("AGENCIA"), cCheque = col("CHEQUE"), cC3 = col("C3"), cConta = col("CONTA"),
              cStatus = col("STATUS");
    const int n = q.recordCount();
    out.reserve(out.size() + n);
    for (int r = 0; r < n; ++r) {
        const auto v = [&](int c, int width) { return q.value(r, c).left(width); };
        // The row is complete before it is added: a conversion error leaves no half row behind.
        SelectionRow row;
        row.gerar = true;
        row.codTitulo = q.value(r, cCod);
        row.numTitulo = v(cNum, 15);
        row.tipoTitulo = v(cTipo, 2);
        row.dataEntrada = Locale::parseDate(q.value(r, cEntrada));
        row.vencimento = Locale::parseDate(q.value(r, cVenc));
        row.codSacado = v(cCpf, 18);
        row.notaFiscal = v(cNota, 15);
        row.comp = v(cComp, 3);
        row.banco = v(cBanco, 3);
        row.agencia = v(cAgencia, 5);
        row.cheque = v(cCheque, 15);
        row.c3 = v(cC3, 1);
        row.conta = v(cConta, 15);
        row.status = v(cStatus, 1);
        row.valorCents = Locale::parseAmount(q.value(r, cValor));
        out.append(std::move(row));
    }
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
    const QString base = ZeroFill(cnpjEmpresa, 14) + QLatin1Char('_') + number;
    if (model == RemittanceModel::Cnab)
        return QStringLiteral("Remessa") + base + QStringLiteral(".rem");
    return base + QStringLiteral(".xml");
}

QString Remittance::filePath(RemittanceModel model, const QString& cnpjEmpresa, const QString& number)
{
    const QString dir = model == RemittanceModel::Cnab ? Paths::remessaDir() : Paths::pendentesDir();
    return QDir(dir).filePath(fileName(model, cnpjEmpresa, number));
}

GenerationResult Remittance::generate(const QVector<SelectionRow>& selection, RemittanceModel model,
                                      const QDate& today)
{
    QJsonArray codes;
    for (const SelectionRow& r : selection)
        if (r.gerar)
            codes.append(r.codTitulo);
    if (codes.isEmpty())
        throw AppError(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"));

    GenerationResult result;
    qyTitulo->close();
    qyJuncao->close();

    // One unit: nothing below is kept unless the file is in place.
    Transaction t(*m_conn);
    m_conn->exec(kCreateSelection);
    m_conn->exec(QStringLiteral("DELETE FROM temp.SELECAO_REMESSA"));
    m_conn->exec(QStringLiteral("INSERT INTO temp.SELECAO_REMESSA (ORDEM, COD_TITULO) "
                                "SELECT key, value FROM json_each(?)"),
                 {QString::fromUtf8(QJsonDocument(codes).toJson(QJsonDocument::Compact))});

    {
        Query missing(m_conn);
        missing.setSql(kWithoutDrawee);
        missing.open();
        for (int r = 0; r < missing.recordCount(); ++r)
            result.withoutDrawee << missing.value(r, 0);
    }

    // The number: the last REMESSA row advanced, or a first row.
    qyRemessa->open();
    if (qyRemessa->isEmpty()) {
        qyRemessa->append();
        qyRemessa->field(QStringLiteral("SEQUENCIAL")).setValue(QStringLiteral("1"));
    } else {
        qyRemessa->last();
        const QString current = qyRemessa->field(QStringLiteral("SEQUENCIAL")).asString();
        qyRemessa->edit();
        qyRemessa->field(QStringLiteral("SEQUENCIAL")).setValue(nextNumber(current));
    }
    qyRemessa->post();
    const QString number = qyRemessa->field(QStringLiteral("SEQUENCIAL")).asString();

    m_conn->exec(kMark, {number, Locale::formatDate(today)});
    result.billsMarked = m_conn->scalar(QStringLiteral("SELECT changes()")).toInt();
    if (result.billsMarked == 0) {
        qyRemessa->close(); // its row holds the number that the rollback gives back
        return result;
    }

    qyJuncao->setSql(kJoin);
    qyJuncao->clearParams();
    qyJuncao->setParam(QStringLiteral("REMESSA"), number);
    qyJuncao->open();

    const QString cnpj =
        m_conn->scalar(QStringLiteral("SELECT CNPJ_EMPRESA FROM PARAMETROS ORDER BY rowid LIMIT 1"));
    const QString path = filePath(model, cnpj, number);
    if (model == RemittanceModel::Cnab)
        WholeFile::write(path, Cnab::file(*qyJuncao, number, cnpj));
    else
        SaveQueryToFile(*qyJuncao, path);

    try {
        t.commit();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    result.number = number;
    result.filePath = path;
    return result;
}
