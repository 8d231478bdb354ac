#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class Connection;
class Query;

// The file model a remittance is written in: the standard export (XML record set, in Pendentes) or
// the CNAB-style text file (in Remessa).
enum class RemittanceModel
{
    Padrao = 0,
    Cnab = 1
};

// One row of the selection table: a bill that the last search found, with its tick.
struct SelectionRow
{
    bool gerar = true;
    QString codTitulo; // kept whole: the generation finds the bill by it
    QString numTitulo;
    QString tipoTitulo;
    QDate dataEntrada;
    QDate vencimento;
    QString codSacado; // the bill's CPF_CNPJ
    QString notaFiscal;
    QString comp;
    QString banco;
    QString agencia;
    QString cheque;
    QString c3;
    QString conta;
    QString status;
    qint64 valorCents = 0;
};

struct SearchCriteria
{
    QDate first;
    QDate last;
    QString drawee; // CPF_CNPJ of the bills; empty for every drawee
};

struct GenerationResult
{
    QString number;   // the remittance number; empty when nothing could be sent (nothing was spent)
    QString filePath; // the file written
    int billsMarked = 0;
    QStringList withoutDrawee; // numbers of ticked bills whose CPF_CNPJ matches no drawee
};

// The search for bills to send and the generation of a remittance, shared by the selection window
// and the command line. Works on the store through the given connection.
class Remittance : public QObject
{
    Q_OBJECT
public:
    explicit Remittance(Connection* connection, QObject* parent = nullptr);
    ~Remittance() override;

    // The drawee key check of the selection window: "" when the text is empty or a valid CPF (11
    // characters) or CNPJ (14), otherwise the warning to show. A non-digit among the leading
    // digits throws ConversionError, as the validators do.
    static QString checkDraweeKey(const QString& text);

    // The active bills whose entry date lies in the range (both ends included), for one drawee or
    // all; rows are appended to out whole, in the store's order. A bill whose dates or amount do not
    // convert stops the search with ConversionError; the rows before it stay in out.
    void search(const SearchCriteria& criteria, QVector<SelectionRow>& out);

    // Generates one remittance from the ticked rows, as one unit: takes the next number from
    // REMESSA, marks the ticked bills that have a drawee as sent (STATUS "E", the number, today),
    // joins them with their drawees and writes the file of the model; the store work commits only
    // once the file is in place. Any failure throws and leaves no file, no mark and the number
    // unspent. When no ticked bill can be sent, nothing is done and the result has no number.
    // Throws AppError when no row is ticked.
    GenerationResult generate(const QVector<SelectionRow>& selection, RemittanceModel model,
                              const QDate& today = QDate::currentDate());

    static QString fileName(RemittanceModel model, const QString& cnpjEmpresa, const QString& number);
    static QString filePath(RemittanceModel model, const QString& cnpjEmpresa, const QString& number);
    // The number that follows a stored SEQUENCIAL; a text that is no integer counts as 0.
    static QString nextNumber(const QString& sequencial);

    Query* qyTitulo;  // the six-line search
    Query* qyRemessa; // "SELECT * FROM REMESSA"
    Query* qyJuncao;  // the ticked bills joined with their drawees

private:
    Connection* m_conn;
};
