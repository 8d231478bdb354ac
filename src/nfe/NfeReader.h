#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// Reading one authorised NF-e (layout 4.00) or one cancellation event from its XML, and every check
// that needs no store: well-formed UTF-8 without a DTD, the protocol, the access key and its
// agreement with the invoice, the kind of invoice, the issuer, the buyer and the instalments.
namespace NfeReader {

// No NF-e comes near this size (the authorities refuse messages of 500 kB); a larger file is not
// read at all.
constexpr qint64 kMaxBytes = 1024 * 1024;

// The buyer (dest) as the file gives it.
struct Buyer
{
    QString document; // CNPJ or CPF
    QString name, street, number, complement, district, city, state, cep, phone, email;
};

// One cobr/dup.
struct Instalment
{
    QString number; // nDup
    QDate due;      // dVenc
    qint64 cents = 0;
};

struct Invoice
{
    QString key;
    QString number; // nNF, as written
    Buyer buyer;
    QList<Instalment> instalments;
    qint64 instalmentTotal = 0; // cents
    qint64 invoiceTotal = 0;    // fat/vLiq, or total/ICMSTot/vNF when there is no fat
};

struct Result
{
    enum class Kind
    {
        Invoice,      // an NF-e of the company that may become bills
        Cancellation, // an accepted cancellation event of key
        LeftOut       // reason says why
    };
    Kind kind = Kind::LeftOut;
    QString reason;
    QString key; // of the invoice or of the cancelled invoice, when it was read
    Invoice invoice;
};

// Reads xml (at most kMaxBytes; a longer text is left out unread) against the company's CNPJ
// (digits and capitals, no punctuation).
Result read(const QByteArray& xml, const QString& companyCnpj);

// "Arquivo com mais de 1 MB: não lido", for whoever finds the size before reading.
QString tooLargeReason();

} // namespace NfeReader
