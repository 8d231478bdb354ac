/*
 * Turns the bytes of one XML file into a Result. gather walks the document once with a stream
 * reader, keeping a slash-joined path from the root. It stores only the leaf texts listed in
 * wantedLeaves, plus the cobr/dup instalments, and skips bulky subtrees whole. read rejects
 * oversized input, checks the bytes as UTF-8 and then hands the gathered data to readEvent or
 * readInvoice according to the root element. Those readers apply their checks in a fixed order:
 * the first failure wins and becomes a LeftOut with its reason and, once it is known, the access
 * key.
 */
#include "nfe/NfeReader.h"

#include "core/DocumentNumber.h"
#include "core/Locale.h"
#include "nfe/AccessKey.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace NfeReader {

namespace {

// Each prefix ends with "/" so a leaf name appends straight to it; kDup alone has none, since it
// is compared with a whole element path and then extended by "/nDup", "/dVenc" or "/vDup".
const QLatin1String kInvoice("nfeProc/NFe/infNFe/");
const QLatin1String kProtocol("nfeProc/protNFe/infProt/");
const QLatin1String kEvent("procEventoNFe/evento/infEvento/");
const QLatin1String kEventReply("procEventoNFe/retEvento/infEvento/");
const QLatin1String kDup("nfeProc/NFe/infNFe/cobr/dup");

// The leaves read, by their path from the root; everything else (items, taxes, signature) is passed.
const QSet<QString>& wantedLeaves()
{
    // A function-local static, built once on the first call and shared by every later read.
    static const QSet<QString> paths = [] {
        QSet<QString> s;
        // For example "ide/nNF" becomes "nfeProc/NFe/infNFe/ide/nNF", the exact path gather holds
        // when that element closes.
        for (const char* leaf : {"ide/cUF",
                                 "ide/cNF",
                                 "ide/mod",
                                 "ide/serie",
                                 "ide/nNF",
                                 "ide/dhEmi",
                                 "ide/dEmi",
                                 "ide/tpNF",
                                 "ide/tpEmis",
                                 "ide/cDV",
                                 "ide/tpAmb",
                                 "ide/finNFe",
                                 "emit/CNPJ",
                                 "emit/CPF",
                                 "dest/CNPJ",
                                 "dest/CPF",
                                 "dest/idEstrangeiro",
                                 "dest/xNome",
                                 "dest/email",
                                 "dest/enderDest/xLgr",
                                 "dest/enderDest/nro",
                                 "dest/enderDest/xCpl",
                                 "dest/enderDest/xBairro",
                                 "dest/enderDest/xMun",
                                 "dest/enderDest/UF",
                                 "dest/enderDest/CEP",
                                 "dest/enderDest/fone",
                                 "total/ICMSTot/vNF",
                                 "cobr/fat/vLiq"})
            s.insert(kInvoice + QLatin1String(leaf));
        for (const char* leaf : {"tpAmb", "chNFe", "cStat", "xMotivo"})
            s.insert(kProtocol + QLatin1String(leaf));
        // chNFe is kept under both the event and its reply so readEvent can check that the reply
        // belongs to the same invoice.
        for (const char* leaf : {"chNFe", "tpEvento", "tpAmb"})
            s.insert(kEvent + QLatin1String(leaf));
        for (const char* leaf : {"chNFe", "tpEvento", "cStat"})
            s.insert(kEventReply + QLatin1String(leaf));
        return s;
    }();
    return paths;
}

// Subtrees of the invoice with nothing the import reads.
bool isSkipped(QStringView name, const QString& parentPath)
{
    // These names are skipped only as direct children of infNFe; the same names deeper in the tree
    // are walked.
    static const QSet<QString> invoiceParts = {
        QStringLiteral("det"),      QStringLiteral("transp"),  QStringLiteral("pag"),
        QStringLiteral("infAdic"),  QStringLiteral("autXML"),  QStringLiteral("infRespTec"),
        QStringLiteral("exporta"),  QStringLiteral("compra"),  QStringLiteral("cana"),
        QStringLiteral("retirada"), QStringLiteral("entrega"), QStringLiteral("infIntermed")};
    // The signature is skipped at any depth, inside or outside the invoice.
    if (name == QLatin1String("Signature"))
        return true;
    // parentPath is the path before the child's name is appended, so this matches children of
    // infNFe only.
    return parentPath == QLatin1String("nfeProc/NFe/infNFe") && invoiceParts.contains(name.toString());
}

// What the walk over the file gathered.
struct Gathered
{
    // The first element's name as written, even when the path is rewritten for a bare NFe root.
    QString root;
    bool foreignEncoding = false; // declared in the prolog as something else than UTF-8
    // Keyed by full path; a leaf that repeats keeps its last text, since insert replaces.
    QHash<QString, QString> leaves;
    // Empty when infNFe lacks the attribute.
    QString id, version; // infNFe's attributes
    bool hasInvoice = false, hasProtocol = false, hasDest = false;
    struct Dup
    {
        QString number, due, amount;
    };
    // One Dup per cobr/dup element in document order; a field stays empty when its leaf is absent
    // or blank.
    QList<Dup> dups;
};

// key stays empty for failures found before the Id has been read.
Result leftOut(const QString& reason, const QString& key = {})
{
    Result r;
    r.kind = Result::Kind::LeftOut;
    r.reason = reason;
    r.key = key;
    return r;
}

// An amount of the layout (up to 13 digits, "." and up to 2 decimals) in cents; -1 when it is none.
qint64 cents(const QString& text)
{
    // "1234.5" captures "1234" and "5", the fraction is padded to "50", giving 123450; "12" gives
    // 1200; "1,00", "-1" and "1.234" do not match and give -1. Thirteen digits times 100 fits in
    // qint64.
    static const QRegularExpression amount(QStringLiteral("^(\\d{1,13})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = amount.match(text);
    if (!m.hasMatch())
        return -1;
    QString fraction = m.captured(2);
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    return m.captured(1).toLongLong() * 100 + fraction.toLongLong();
}

// Walks the document; answers a reason when it cannot be read.
QString gather(const QByteArray& xml, Gathered& g)
{
    QXmlStreamReader reader(xml);
    QString path;
    QString text;
    // True until the first element starts; it marks the root and tells a non-XML file from a
    // malformed one.
    bool first = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument: {
            // A prolog without an encoding gives an empty text, which is taken as UTF-8.
            const QString encoding = reader.documentEncoding().toString();
            g.foreignEncoding =
                !encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0;
            if (g.foreignEncoding)
                return QStringLiteral("Codificação %1 não aceita: a NF-e é gravada em UTF-8").arg(encoding);
            break;
        }
        case QXmlStreamReader::DTD:
            // An NF-e has no DTD; one here can only declare entities, the stuff of expansion bombs.
            return QStringLiteral("XML com DTD ou entidades: não lido");
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            if (first) {
                first = false;
                g.root = name;
                // An NF-e given without its protocol reads as if it were inside nfeProc.
                path = name == QLatin1String("NFe") ? QStringLiteral("nfeProc/NFe") : name;
                // root is set before this test, so an event root passes and read dispatches on it.
                if (name != QLatin1String("nfeProc") && name != QLatin1String("NFe") &&
                    name != QLatin1String("procEventoNFe"))
                    return QStringLiteral("Não é uma NF-e");
            } else {
                // The items, the signature and the like hold most of a file and nothing read here:
                // the reader still checks them for well-formedness, without our bookkeeping.
                if (isSkipped(name, path)) {
                    // skipCurrentElement consumes up to the matching end tag, so no EndElement for
                    // it reaches the switch; that is why the path is not extended first.
                    reader.skipCurrentElement();
                    break;
                }
                path += QLatin1Char('/') + name;
            }
            // Text is reset at every start and end tag, so at an EndElement it holds only what
            // came since the last tag: a leaf's value, or nothing for a container whose last child
            // just closed.
            text.clear();
            if (path == QLatin1String("nfeProc/NFe/infNFe")) {
                g.hasInvoice = true;
                g.id = reader.attributes().value(QLatin1String("Id")).toString();
                g.version = reader.attributes().value(QLatin1String("versao")).toString();
            } else if (path == QLatin1String("nfeProc/protNFe")) {
                g.hasProtocol = true;
            } else if (path == QLatin1String("nfeProc/NFe/infNFe/dest")) {
                g.hasDest = true;
            } else if (path == kDup) {
                // The Dup is appended when the element opens, so the leaves that close inside it
                // fill g.dups.last().
                g.dups.append(Gathered::Dup());
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Whitespace-only runs between tags are dropped so indentation never makes a container
            // look like a leaf; a leaf's text may arrive in several pieces, hence the append.
            if (!reader.isWhitespace())
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (text.isEmpty()) {
                // a container, or an empty leaf: nothing to keep
            } else if (wantedLeaves().contains(path)) {
                g.leaves.insert(path, text.trimmed());
            } else if (path.startsWith(kDup) && !g.dups.isEmpty()) {
                // What follows the dup path, e.g. "/nDup"; only the three known leaves are kept.
                const QStringView leaf = QStringView(path).mid(kDup.size());
                if (leaf == QLatin1String("/nDup"))
                    g.dups.last().number = text.trimmed();
                else if (leaf == QLatin1String("/dVenc"))
                    g.dups.last().due = text.trimmed();
                else if (leaf == QLatin1String("/vDup"))
                    g.dups.last().amount = text.trimmed();
            }
            text.clear();
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // Pops the last segment; a root without a slash leaves an empty path.
            path.truncate(slash < 0 ? 0 : slash);
            break;
        }
        default:
            break;
        }
    }
    // The loop also ends at the first error, so hasError tells a failed parse from a complete one.
    if (reader.hasError()) {
        if (first)
            return QStringLiteral("Não é uma NF-e: não é um arquivo XML");
        return QStringLiteral("XML malformado (linha %1: %2)")
            .arg(reader.lineNumber())
            .arg(reader.errorString());
    }
    // An empty answer means the document was read through.
    return {};
}

Result readEvent(const Gathered& g)
{
    auto leaf = [&g](const QLatin1String& prefix, const char* name) {
        return g.leaves.value(prefix + QLatin1String(name));
    };
    const QString key = leaf(kEvent, "chNFe");
    const QString type = leaf(kEvent, "tpEvento");
    // Only event type 110111 is read as a cancellation; any other type is left out with its key.
    if (type != QLatin1String("110111"))
        return leftOut(QStringLiteral("Evento %1 de NF-e: não é um cancelamento").arg(type), key);
    const QString status = leaf(kEventReply, "cStat");
    // 155 is a cancellation accepted after its usual term: the invoice is just as cancelled.
    if (status != QLatin1String("135") && status != QLatin1String("155"))
        return leftOut(QStringLiteral("Cancelamento não aceito pela SEFAZ (cStat %1)")
                           .arg(status.isEmpty() ? QStringLiteral("ausente") : status),
                       key);
    // The key is checked only after the type and status, so those reasons come first.
    if (!AccessKey::isValid(key))
        return leftOut(QStringLiteral("Chave de acesso %1 inválida").arg(key), key);
    // The reply's key must match the event's, or the accepted status may belong to another
    // invoice.
    if (leaf(kEventReply, "chNFe") != key)
        return leftOut(QStringLiteral("Retorno do evento é de outra NF-e"), key);
    Result r;
    r.kind = Result::Kind::Cancellation;
    r.key = key;
    return r;
}

// The key's fields that do not agree with the invoice, by their tag names.
QStringList disagreements(const QString& key, const QHash<QString, QString>& leaves)
{
    auto ide = [&leaves](const char* name) { return leaves.value(kInvoice + QLatin1String(name)); };
    const AccessKey::Parts parts = AccessKey::split(key);
    QString issued = ide("ide/dhEmi");
    if (issued.isEmpty())
        issued = ide("ide/dEmi");
    // In an ISO issue date, characters 2–3 are the year's last two digits and 5–6 the month,
    // giving the key's YYMM.
    const QString yearMonth = issued.mid(2, 2) + issued.mid(5, 2);
    const QString cnpj = ide("emit/CNPJ");
    // A CPF issuer is padded with three zeros to the key's 14-digit width; with a CNPJ it is used
    // as is.
    const QString issuer = cnpj.isEmpty() ? QStringLiteral("000") + ide("emit/CPF") : cnpj;
    // serie "1" becomes "001" and nNF "123" becomes "000000123", as the key stores them.
    auto padded = [](const QString& v, int width) { return v.rightJustified(width, QLatin1Char('0')); };

    QStringList wrong;
    if (parts.uf != ide("ide/cUF"))
        wrong << QStringLiteral("cUF");
    // A missing or short date is counted as a disagreement instead of comparing a partial YYMM.
    if (issued.size() < 7 || parts.yearMonth != yearMonth)
        wrong << QStringLiteral("dhEmi");
    if (parts.issuer != issuer)
        wrong << QStringLiteral("emitente");
    if (parts.model != ide("ide/mod"))
        wrong << QStringLiteral("mod");
    if (parts.series != padded(ide("ide/serie"), 3))
        wrong << QStringLiteral("serie");
    if (parts.number != padded(ide("ide/nNF"), 9))
        wrong << QStringLiteral("nNF");
    if (parts.issueForm != ide("ide/tpEmis"))
        wrong << QStringLiteral("tpEmis");
    if (parts.code != padded(ide("ide/cNF"), 8))
        wrong << QStringLiteral("cNF");
    if (parts.digit != ide("ide/cDV"))
        wrong << QStringLiteral("cDV");
    return wrong;
}

Result readInvoice(const Gathered& g, const QString& companyCnpj)
{
    auto leaf = [&g](const char* name) { return g.leaves.value(kInvoice + QLatin1String(name)); };
    auto prot = [&g](const char* name) { return g.leaves.value(kProtocol + QLatin1String(name)); };

    if (!g.hasInvoice)
        return leftOut(QStringLiteral("Não é uma NF-e"));
    bool versionRead = false;
    const double version = g.version.toDouble(&versionRead);
    // "4.00" reads as 4.0 and passes; "3.10", an empty text or a non-number is left out.
    if (!versionRead || version < 4.0)
        return leftOut(QStringLiteral("Leiaute %1 anterior ao 4.00")
                           .arg(g.version.isEmpty() ? QStringLiteral("?") : g.version));
    // An Id of "NFe" followed by the key gives the bare key; any other Id is used whole and then
    // fails the key checks.
    const QString key = g.id.startsWith(QLatin1String("NFe")) ? g.id.mid(3) : g.id;
    if (!g.hasProtocol)
        return leftOut(QStringLiteral("NF-e não autorizada: sem protocolo de autorização"), key);
    const QString status = prot("cStat");
    // Only statuses 100 and 150 count as authorised; any other status is reported with the
    // protocol's xMotivo.
    if (status != QLatin1String("100") && status != QLatin1String("150"))
        return leftOut(QStringLiteral("NF-e não autorizada (cStat %1: %2)").arg(status, prot("xMotivo")),
                       key);
    if (!AccessKey::isValid(key))
        return leftOut(QStringLiteral("Chave de acesso %1 inválida").arg(key), key);
    if (prot("chNFe") != key)
        return leftOut(QStringLiteral("Protocolo de outra NF-e (chave %1)").arg(prot("chNFe")), key);
    // The key's agreement is checked before the model and environment, so a mismatched key is the
    // reason reported.
    const QStringList wrong = disagreements(key, g.leaves);
    if (!wrong.isEmpty())
        return leftOut(QStringLiteral("Chave de acesso não confere com a NF-e (%1)")
                           .arg(wrong.join(QStringLiteral(", "))),
                       key);
    if (leaf("ide/mod") != QLatin1String("55"))
        return leftOut(QStringLiteral("Modelo %1: não é NF-e (modelo 55)").arg(leaf("ide/mod")), key);
    if (leaf("ide/tpAmb") != QLatin1String("1") || prot("tpAmb") != QLatin1String("1"))
        return leftOut(QStringLiteral("NF-e de homologação, sem valor fiscal"), key);

    // A CNPJ wins when both are present; the comparison is exact, so companyCnpj must be in the
    // same unpunctuated form.
    const QString issuer = leaf("emit/CNPJ").isEmpty() ? leaf("emit/CPF") : leaf("emit/CNPJ");
    if (issuer != companyCnpj)
        return leftOut(
            QStringLiteral("NF-e emitida por outra empresa (%1 %2)")
                .arg(leaf("emit/CNPJ").isEmpty() ? QStringLiteral("CPF") : QStringLiteral("CNPJ"), issuer),
            key);
    if (leaf("ide/tpNF") != QLatin1String("1"))
        return leftOut(QStringLiteral("NF-e de entrada"), key);
    const QString purpose = leaf("ide/finNFe");
    if (purpose == QLatin1String("2"))
        return leftOut(QStringLiteral("NF-e complementar"), key);
    if (purpose == QLatin1String("3"))
        return leftOut(QStringLiteral("NF-e de ajuste"), key);
    if (purpose == QLatin1String("4"))
        return leftOut(QStringLiteral("NF-e de devolução"), key);
    // Any other value, including an empty one, is refused as not normal.
    if (purpose != QLatin1String("1"))
        return leftOut(QStringLiteral("Finalidade %1 da NF-e não é normal").arg(purpose), key);

    if (!g.hasDest)
        return leftOut(QStringLiteral("NF-e sem destinatário"), key);
    Invoice invoice;
    Buyer& b = invoice.buyer;
    b.document = leaf("dest/CNPJ").isEmpty() ? leaf("dest/CPF") : leaf("dest/CNPJ");
    if (b.document.isEmpty())
        return leftOut(QStringLiteral("Destinatário estrangeiro (sem CPF ou CNPJ): cadastre-o à mão"), key);
    QString bad;
    // A non-empty warning or any std::exception from DocumentNumber leaves the NF-e out.
    try {
        bad = DocumentNumber::warning(b.document);
    } catch (const std::exception&) {
        bad = QStringLiteral("CNPJ ou CPF Inválido");
    }
    if (!bad.isEmpty())
        return leftOut(QStringLiteral("Destinatário com %1").arg(bad), key);
    // Address fields are copied as they are; absent leaves give empty strings.
    b.name = leaf("dest/xNome");
    b.street = leaf("dest/enderDest/xLgr");
    b.number = leaf("dest/enderDest/nro");
    b.complement = leaf("dest/enderDest/xCpl");
    b.district = leaf("dest/enderDest/xBairro");
    b.city = leaf("dest/enderDest/xMun");
    b.state = leaf("dest/enderDest/UF");
    b.cep = leaf("dest/enderDest/CEP");
    b.phone = leaf("dest/enderDest/fone");
    b.email = leaf("dest/email");

    if (g.dups.isEmpty())
        return leftOut(QStringLiteral("NF-e sem duplicatas"), key);
    // The first bad instalment leaves the whole invoice out.
    for (qsizetype i = 0; i < g.dups.size(); ++i) {
        const Gathered::Dup& d = g.dups.at(i);
        Instalment instalment;
        // A dup without nDup is numbered by its position: the third becomes "003".
        instalment.number =
            d.number.isEmpty() ? QString::number(i + 1).rightJustified(3, QLatin1Char('0')) : d.number;
        instalment.due = QDate::fromString(d.due, Qt::ISODate);
        if (!instalment.due.isValid())
            return leftOut(QStringLiteral("Duplicata %1 sem vencimento").arg(instalment.number), key);
        // cents answers -1 for an unreadable amount and 0 for a zero one; both are refused.
        instalment.cents = cents(d.amount);
        if (instalment.cents <= 0)
            return leftOut(QStringLiteral("Duplicata %1 sem valor").arg(instalment.number), key);
        invoice.instalmentTotal += instalment.cents;
        invoice.instalments.append(instalment);
    }
    const QString net = leaf("cobr/fat/vLiq");
    // vLiq is preferred over vNF; when neither parses the total is -1. It is not compared with
    // instalmentTotal here.
    invoice.invoiceTotal = cents(net.isEmpty() ? leaf("total/ICMSTot/vNF") : net);
    invoice.key = key;
    invoice.number = leaf("ide/nNF");

    Result r;
    r.kind = Result::Kind::Invoice;
    r.key = key;
    r.invoice = invoice;
    return r;
}

} // namespace

QString tooLargeReason()
{
    // The size shown is in whole MiB, so kMaxBytes of 1024 * 1024 shows as 1.
    return QStringLiteral("Arquivo com mais de %1 MB: não lido").arg(kMaxBytes / (1024 * 1024));
}

Result read(const QByteArray& xml, const QString& companyCnpj)
{
    // Checked before any parsing, so an oversized text is never walked.
    if (xml.size() > kMaxBytes)
        return leftOut(tooLargeReason());
    Gathered g;
    const QString problem = gather(xml, g);
    // Bytes that are no UTF-8 in a file that says (or lets it be taken) it is.
    if (!g.foreignEncoding) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Only the decoder's error state is used; it runs before the parse problem is reported, so
        // bad bytes are named as an encoding fault rather than malformed XML.
        const QString decoded = utf8.decode(xml);
        Q_UNUSED(decoded);
        if (utf8.hasError())
            return leftOut(QStringLiteral("Codificação inválida: o arquivo não é UTF-8"));
    }
    if (!problem.isEmpty())
        return leftOut(problem);
    // Every other root goes to readInvoice, which leaves the file out when no infNFe was found.
    if (g.root == QLatin1String("procEventoNFe"))
        return readEvent(g);
    return readInvoice(g, companyCnpj);
}

} // namespace NfeReader
