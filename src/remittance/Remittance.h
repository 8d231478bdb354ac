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
    qint64 rowId = 0;  // the bill's row in TITULO: the generation finds the bill by it
    QString codTitulo; // kept whole: finds the bill when rowId is 0 (a list not made by the search)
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

// Moved as plain memory when the list grows (QString and QDate allow it).
Q_DECLARE_TYPEINFO(SelectionRow, Q_RELOCATABLE_TYPE);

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
    QString fileName; // its name without the folder
    int billsMarked = 0;
    // Ticked bills whose CPF_CNPJ matches no drawee: each by its number, or "código N" when it has
    // none.
    QStringList withoutDrawee;

    // "Remessa 13 gerada com 3 títulos:" ("1 título:" for one bill).
    QString headline() const;
    // The headline and the file's path, as the command line prints it.
    QString summary() const;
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

    // Finishes or undoes what a generation that was killed left in Pendentes and Remessa: a staged
    // file whose number marks bills in TITULO is put in place, any other is deleted. Runs at every
    // start and inside every generation; a store it cannot lock (a generation running elsewhere)
    // is left alone. Answers the files put in place.
    static QStringList recoverStagedFiles(Connection* connection);
    // The hidden name a file is written under until its remittance is committed.
    static QString stagedPath(const QString& finalPath);

    // The active bills whose entry date lies in the range (both ends included), for one drawee or
    // all; rows are appended to out whole, in the store's order. A bill whose dates or amount do not
    // convert stops the search with ConversionError; the rows before it stay in out.
    void search(const SearchCriteria& criteria, QVector<SelectionRow>& out);

    // Generates one remittance from the ticked rows, as one unit: takes the next number from
    // REMESSA, marks the ticked bills that have a drawee as sent (STATUS "E", the number, today),
    // joins them with their drawees and writes the file of the model under a hidden staged name;
    // the store work commits once the file is complete, and the file is then renamed into place (a
    // kill in between is finished by recoverStagedFiles). Any failure throws and leaves no file, no
    // mark and the number unspent. When no ticked bill can be sent, nothing is done and the result
    // has no number. Throws AppError when no row is ticked or the company has no CNPJ.
    GenerationResult generate(const QVector<SelectionRow>& selection, RemittanceModel model,
                              const QDate& today = QDate::currentDate());

    // The command line's search and generation, which send every bill found: the same rows and
    // checks as search(), kept as their row ids only, and generate() of those bills.
    void searchIds(const SearchCriteria& criteria, QVector<qint64>& out);
    GenerationResult generateBills(const QVector<qint64>& rowIds, RemittanceModel model,
                                   const QDate& today = QDate::currentDate());

    static QString fileName(RemittanceModel model, const QString& cnpjEmpresa, const QString& number);
    static QString filePath(RemittanceModel model, const QString& cnpjEmpresa, const QString& number);
    // The number that follows a stored SEQUENCIAL; a text that is no integer counts as 0.
    static QString nextNumber(const QString& sequencial);

private:
    // ids: a JSON array of row ids (or codes) of the ticked bills, at least one.
    GenerationResult generateSelected(const QByteArray& ids, RemittanceModel model, const QDate& today);

    Query* m_remittances; // "SELECT * FROM REMESSA": its last row holds the last number given
    Connection* m_conn;
};
