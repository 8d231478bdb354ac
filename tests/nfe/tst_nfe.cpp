// The NF-e import: the access key, the reading of each kind of file and why it is left out, the
// files given (folders, .zip), and the plan and registration on a real store.
#include "TestSupport.h"
#include "core/AppError.h"
#include "nfe/AccessKey.h"
#include "nfe/NfeFixture.h"
#include "nfe/NfeImport.h"
#include "nfe/NfeReader.h"
#include "nfe/NfeSources.h"
#include "store/Connection.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <minizip/zip.h>

using NfeFixture::Edits;
using NfeImport::DraweeState;
using NfeImport::Entry;

Q_DECLARE_METATYPE(NfeFixture::Edits)
Q_DECLARE_METATYPE(NfeReader::Result::Kind)

namespace {

// Digits only, the form NfeReader::read is given here. init() stores the same CNPJ with
// punctuation in PARAMETROS, so the tests that go through NfeImport::build run with the punctuated
// form.
const QString kCompany = QStringLiteral("11222333000181");
// The access key that nfe-1234.xml carries as given. It is also the literal
// NfeFixture::cancellation replaces, and the Cancellation rows of read() expect it as r.key.
const QString kBaseKey = QStringLiteral("35260311222333000181550010000012341123456785");
// A macro that expands to the test data folder; NfeFixture::file adds "/nfe/" and the file name to
// it.
const QString kData = QStringLiteral(QUELVARIS_TEST_DATA);

// Read again on every call, so each test can edit its own copy. A missing file stops the whole run
// through qFatal in NfeFixture::file.
QByteArray base()
{
    return NfeFixture::file(kData, QStringLiteral("nfe-1234.xml"));
}

// The cancellation event of NF-e 1234. Unedited, it refers to kBaseKey.
QByteArray cancellationEvent()
{
    return NfeFixture::file(kData, QStringLiteral("cancelamento-1234.xml"));
}

// A failing QVERIFY or QCOMPARE in this helper returns only from the helper, not from the test,
// which is why callers wrap it in CHECKED.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates every missing parent folder, e.g. both 2026 and 03 for notas/2026/03/A.XML.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Comparing the count written with the size makes a short write fail the test instead of
    // leaving a truncated fixture.
    QCOMPARE(f.write(bytes), bytes.size());
}

// A .zip holding the members as named (UTF-8 names), written through minizip.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& members)
{
    // QFile::encodeName gives the path in the local 8-bit encoding the C API takes.
    // APPEND_STATUS_CREATE starts a new archive rather than adding to one.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const auto& [name, bytes] : members) {
        // Zero-initialised, so no dates or file attributes are stored for the member.
        zip_fileinfo info{};
        // -MAX_WBITS asks zlib for raw deflate, the form a .zip stores. The flag base 0x800 sets
        // the general-purpose bit that marks the member name as UTF-8.
        QCOMPARE(zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                         DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x800, 0),
                 ZIP_OK);
        // minizip takes an unsigned length; the largest member written here, 64 MB, fits.
        QCOMPARE(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        // Each member is closed before the next is opened, since minizip writes one member at a
        // time.
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    // zipClose writes the central directory; without it the archive cannot be listed. The nullptr
    // means no archive comment.
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// One item as NfeSources::read reported it: its name, its reason (empty when it was read) and its
// byte count, 0 for every refusal the tests expect. The defaulted == lets QCOMPARE compare whole
// lists field by field.
struct Seen
{
    QString name, reason;
    qsizetype bytes;
    bool operator==(const Seen&) const = default;
};

// Items are appended in callback order, so comparisons with these lists also fix the order
// NfeSources reports in.
QList<Seen> readSources(const QStringList& paths)
{
    QList<Seen> seen;
    NfeSources::read(paths, [&](const NfeSources::Item& item) {
        seen.append({item.name, item.reason, item.bytes.size()});
    });
    return seen;
}

} // namespace

// Each test function gets a fresh store from init() and loses it in cleanup(); dm and ws come from
// StoreFixture.
class TestNfe : public TestSupport::StoreFixture
{
    Q_OBJECT

    Connection& store() { return dm->connection; }
    // The tests compare its text, e.g. a count(*) of zero as "0".
    QString scalar(const QString& sql) { return store().scalar(sql); }

    // Writes CNPJ_EMPRESA, then closes and reopens dm->parameters so that dataset reads the row
    // again and later calls see the new company.
    void setCompany(const QString& cnpj)
    {
        store().exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = ?"), {cnpj});
        dm->parameters->close();
        dm->parameters->open();
    }
    // Only builds a path inside the workspace; nothing is created until writeFile or writeZip.
    QString folder(const QString& name) { return ws->workFile(name); }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // Every test starts with an empty store and the company set to the punctuated CNPJ of the
    // fixture's issuer.
    void init()
    {
        setUpStore();
        setCompany(QStringLiteral("11.222.333/0001-81"));
    }
    // Qt calls this after each test function, failed ones included, so no store outlives its test.
    void cleanup() { tearDownStore(); }

    // Each row is a 44-character key and whether AccessKey::isValid must accept it.
    void keyCheckDigit_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        // The example of the taxpayers' manual (an older key shape: the rule is the same).
        QTest::newRow("manual's example") << "52060433009911002506550120000007800267301615" << true;
        QTest::newRow("manual's example, digit changed")
            << "52060433009911002506550120000007800267301614" << false;
        QTest::newRow("fixture") << kBaseKey << true;
        QTest::newRow("two digits swapped") << "35260311222333000181550010000021341123456785" << false;
        // These rows are named after the modulo-11 remainder, as keyDigit in the fixture computes
        // it: a remainder of 0 or 1 gives digit 0, any other gives 11 minus the remainder, so a
        // remainder of 10 gives 1 and never 0.
        QTest::newRow("rest 1 gives 0") << "35260311222333000181550010000012341100000050" << true;
        QTest::newRow("rest 0 gives 0") << "35260311222333000181550010000012341100000130" << true;
        QTest::newRow("rest 10 gives 1") << "35260311222333000181550010000012341100000041" << true;
        QTest::newRow("rest 10 is not 0") << "35260311222333000181550010000012341100000040" << false;
        // "A" counts 17 as in the CNPJ rule, not 10 nor its position in the alphabet.
        QTest::newRow("alphanumeric CNPJ") << "35260312ABC34501DE35550010000012341123456786" << true;
        QTest::newRow("alphanumeric CNPJ, lower case")
            << "35260312abc34501de35550010000012341123456786" << false;
        // Letters are accepted only in the issuer's CNPJ positions; here one stands in cNF.
        QTest::newRow("letter outside the CNPJ") << "35260311222333000181550010000012341A23456785" << false;
        // Length must be exactly 44: one character short or one too many is refused even when the
        // digits agree.
        QTest::newRow("43 characters") << "3526031122233300018155001000001234112345678" << false;
        QTest::newRow("45 characters") << "352603112223330001815500100000123411234567850" << false;
    }
    void keyCheckDigit()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(AccessKey::isValid(key), valid);
    }

    // Each row names a fixture, the byte edits applied to it, whether the key is then recomputed,
    // the company passed to the reader, and the kind and reason NfeReader::read must return.
    void read_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<bool>("rekey");
        QTest::addColumn<QString>("company");
        QTest::addColumn<NfeReader::Result::Kind>("kind");
        QTest::addColumn<QString>("reason");

        const QString nfe = QStringLiteral("nfe-1234.xml");
        const QString cancel = QStringLiteral("cancelamento-1234.xml");
        const auto invoice = NfeReader::Result::Kind::Invoice;
        const auto out = NfeReader::Result::Kind::LeftOut;
        const auto cancelled = NfeReader::Result::Kind::Cancellation;
        // company defaults to kCompany; only the alphanumeric-CNPJ row passes another.
        auto row = [&](const char* name, const QString& fixture, const Edits& edits, bool rekey,
                       NfeReader::Result::Kind kind, const QString& reason,
                       const QString& company = kCompany) {
            QTest::newRow(name) << fixture << edits << rekey << company << kind << reason;
        };

        row("authorised", nfe, {}, false, invoice, {});
        // cStat 150 is read as an invoice, the same as 100.
        row("authorised late (150)", nfe, {{"<cStat>100</cStat>", "<cStat>150</cStat>"}}, false, invoice, {});
        row("buyer with a CPF", nfe, {{"<CNPJ>44333222000100</CNPJ>", "<CPF>52998224725</CPF>"}}, false,
            invoice, {});
        // Rekeyed because the issuer's CNPJ is part of the key. The company passed is the new
        // CNPJ, so the invoice is not "issued by another company".
        row("company with an alphanumeric CNPJ", nfe,
            {{"<CNPJ>11222333000181</CNPJ>", "<CNPJ>12ABC34501DE35</CNPJ>"}}, true, invoice, {},
            QStringLiteral("12ABC34501DE35"));
        // QByteArray::replace replaces every occurrence, so both the opening and the closing root
        // tag are renamed.
        row("not an NF-e", nfe, {{"nfeProc", "pedidoVenda"}}, false, out, "Não é uma NF-e");
        row("not XML", nfe, {{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "%PDF-1.4 %"}}, false, out,
            "Não é uma NF-e: não é um arquivo XML");
        // The line number in the reason depends on the fixture's layout: an edit that adds or
        // removes lines above </dest> changes it.
        row("not well-formed", nfe, {{"</dest>", "</destino>"}}, false, out,
            "XML malformado (linha 60: Opening and ending tag mismatch.)");
        row("encoding other than UTF-8", nfe, {{"encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""}}, false, out,
            "Codificação ISO-8859-1 não aceita: a NF-e é gravada em UTF-8");
        // The two-byte UTF-8 letter becomes a single Latin-1 byte, which is not valid UTF-8, while
        // the declaration still says UTF-8.
        row("Latin-1 bytes in a UTF-8 file", nfe, {{"Com\xc3\xa9rcio", "Com\xe9rcio"}}, false, out,
            "Codificação inválida: o arquivo não é UTF-8");
        row("entity expansion", "entidades.xml", {}, false, out, "XML com DTD ou entidades: não lido");
        // The edit includes the following <ide> so only infNFe's versao changes; the versao="4.00"
        // of nfeProc and protNFe stays.
        row("layout 3.10", nfe, {{"versao=\"4.00\">\n      <ide>", "versao=\"3.10\">\n      <ide>"}}, false,
            out, "Leiaute 3.10 anterior ao 4.00");
        // Drops the nfeProc wrapper and comments out protNFe, leaving a bare NFe with no protocol.
        row("no protocol", nfe,
            {{"<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">", ""},
             {"</nfeProc>", ""},
             {"<protNFe versao=\"4.00\">", "<!--"},
             {"</protNFe>", "-->"}},
            false, out, "NF-e não autorizada: sem protocolo de autorização");
        row("denied", nfe,
            {{"<cStat>100</cStat>", "<cStat>302</cStat>"}, {"Autorizado o uso da NF-e", "Uso Denegado"}},
            false, out, "NF-e não autorizada (cStat 302: Uso Denegado)");
        // The last digit changes both in the Id (followed by a quote) and in chNFe, so key and
        // protocol still agree and only the check digit is wrong.
        row("wrong check digit", nfe,
            {{"123456785\"", "123456784\""}, {"123456785</chNFe>", "123456784</chNFe>"}}, false, out,
            "Chave de acesso 35260311222333000181550010000012341123456784 inválida");
        // The protocol gets another key that passes the check digit (the "rest 1 gives 0" key), so
        // the reader must compare the keys, not just validate them.
        row("protocol of another NF-e", nfe,
            {{"<chNFe>35260311222333000181550010000012341123456785</chNFe>",
              "<chNFe>35260311222333000181550010000012341100000050</chNFe>"}},
            false, out, "Protocolo de outra NF-e (chave 35260311222333000181550010000012341100000050)");
        // No rekey: the field changes but the key keeps the old number, and the reason names the
        // field that disagrees.
        row("key of another number", nfe, {{"<nNF>1234</nNF>", "<nNF>1235</nNF>"}}, false, out,
            "Chave de acesso não confere com a NF-e (nNF)");
        row("key of another month", nfe, {{"2026-03-10T09:15:00", "2026-04-01T09:15:00"}}, false, out,
            "Chave de acesso não confere com a NF-e (dhEmi)");
        // When several fields disagree, the reason lists them comma-separated.
        row("key of another state and series", nfe,
            {{"<cUF>35</cUF>", "<cUF>41</cUF>"}, {"<serie>1</serie>", "<serie>2</serie>"}}, false, out,
            "Chave de acesso não confere com a NF-e (cUF, serie)");
        row("key of another issuer", nfe, {{"<CNPJ>11222333000181</CNPJ>", "<CNPJ>99888777000100</CNPJ>"}},
            false, out, "Chave de acesso não confere com a NF-e (emitente)");
        row("key of another model", nfe, {{"<mod>55</mod>", "<mod>65</mod>"}}, false, out,
            "Chave de acesso não confere com a NF-e (mod)");
        // Same edit as the row above, but rekeyed: the key now agrees, so the reader reaches the
        // model check instead.
        row("NFC-e", nfe, {{"<mod>55</mod>", "<mod>65</mod>"}}, true, out,
            "Modelo 65: não é NF-e (modelo 55)");
        row("test environment", nfe, {{"<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"}}, false, out,
            "NF-e de homologação, sem valor fiscal");
        // Rekeyed, unlike "key of another issuer", so the key agrees and only the company check
        // fails.
        row("issued by another company", nfe,
            {{"<CNPJ>11222333000181</CNPJ>", "<CNPJ>99888777000100</CNPJ>"}}, true, out,
            "NF-e emitida por outra empresa (CNPJ 99888777000100)");
        row("inbound", nfe, {{"<tpNF>1</tpNF>", "<tpNF>0</tpNF>"}}, false, out, "NF-e de entrada");
        row("complementary", nfe, {{"<finNFe>1</finNFe>", "<finNFe>2</finNFe>"}}, false, out,
            "NF-e complementar");
        row("adjustment", nfe, {{"<finNFe>1</finNFe>", "<finNFe>3</finNFe>"}}, false, out, "NF-e de ajuste");
        row("return", nfe, {{"<finNFe>1</finNFe>", "<finNFe>4</finNFe>"}}, false, out, "NF-e de devolução");
        row("foreign buyer", nfe,
            {{"<CNPJ>44333222000100</CNPJ>", "<idEstrangeiro>AR30712345</idEstrangeiro>"}}, false, out,
            "Destinatário estrangeiro (sem CPF ou CNPJ): cadastre-o à mão");
        row("buyer's CNPJ invalid", nfe, {{"<CNPJ>44333222000100</CNPJ>", "<CNPJ>44333222000199</CNPJ>"}},
            false, out, "Destinatário com CNPJ Inválido");
        // Commenting out cobr removes every duplicata.
        row("paid at sight", nfe, {{"<cobr>", "<!--"}, {"</cobr>", "-->"}}, false, out,
            "NF-e sem duplicatas");
        // Removes only the second duplicata's due date, the one readsTheInvoice expects on
        // 09/05/2026, so the reason names 002.
        row("instalment without due date", nfe, {{"<dVenc>2026-05-09</dVenc>", ""}}, false, out,
            "Duplicata 002 sem vencimento");
        // The match runs up to </cobr>, so only the last vDup changes; the same pattern is used in
        // instalmentsNotAddingUpWaitForATick.
        row("instalment without amount", nfe,
            {{"<vDup>617.25</vDup>\n        </dup>\n      </cobr>", "<vDup>0.00</vDup></dup></cobr>"}}, false,
            out, "Duplicata 002 sem valor");
        row("cancellation", cancel, {}, false, cancelled, {});
        row("cancellation refused", cancel, {{"<cStat>135</cStat>", "<cStat>573</cStat>"}}, false, out,
            "Cancelamento não aceito pela SEFAZ (cStat 573)");
        // Another NF-e event type in the same file is refused as not being a cancellation.
        row("correction letter", cancel, {{"<tpEvento>110111</tpEvento>", "<tpEvento>110110</tpEvento>"}},
            false, out, "Evento 110110 de NF-e: não é um cancelamento");
    }
    // Edits are applied before rekey, so the recomputed key reflects them. The key is checked only
    // for the invoice and cancellation kinds.
    void read()
    {
        QFETCH(QString, fixture);
        QFETCH(Edits, edits);
        QFETCH(bool, rekey);
        QFETCH(QString, company);
        QFETCH(NfeReader::Result::Kind, kind);
        QFETCH(QString, reason);
        QByteArray xml = NfeFixture::edited(NfeFixture::file(kData, fixture), edits);
        if (rekey)
            xml = NfeFixture::rekey(xml);
        const NfeReader::Result r = NfeReader::read(xml, company);
        QCOMPARE(r.reason, reason);
        QCOMPARE(r.kind, kind);
        if (kind == NfeReader::Result::Kind::Invoice)
            QCOMPARE(r.key, QString::fromLatin1(NfeFixture::keyOf(xml)));
        if (kind == NfeReader::Result::Kind::Cancellation)
            QCOMPARE(r.key, kBaseKey);
    }

    // Amounts come back in cents: each duplicata of 617,25 is 61725, and the two add up to 123450.
    void readsTheInvoice()
    {
        const NfeReader::Result r = NfeReader::read(base(), kCompany);
        QCOMPARE(r.kind, NfeReader::Result::Kind::Invoice);
        const NfeReader::Invoice& i = r.invoice;
        QCOMPARE(i.key, kBaseKey);
        QCOMPARE(i.number, QStringLiteral("1234"));
        QCOMPARE(i.buyer.document, QStringLiteral("44333222000100"));
        QCOMPARE(i.buyer.name, QStringLiteral("Comércio de Peças Araújo Ltda"));
        QCOMPARE(i.buyer.cep, QStringLiteral("13010-000"));
        QCOMPARE(i.instalments.size(), 2);
        QCOMPARE(i.instalments[1].number, QStringLiteral("002"));
        QCOMPARE(i.instalments[1].due, QDate(2026, 5, 9));
        QCOMPARE(i.instalments[1].cents, 61725);
        QCOMPARE(i.instalmentTotal, 123450);
        QCOMPARE(i.invoiceTotal, 123450);
        // Without fat, the invoice's total stands for it.
        const QByteArray noFat = NfeFixture::edited(
            base(), {{"<vLiq>1234.50</vLiq>", ""}, {"<vNF>1234.50</vNF>", "<vNF>1300.00</vNF>"}});
        // 130000 cents is the edited vNF of 1300.00, so with vLiq removed the total comes from
        // vNF.
        QCOMPARE(NfeReader::read(noFat, kCompany).invoice.invoiceTotal, 130000);
    }

    // Qt's reader would expand internal entities up to its own limit; the DTD stops the reading
    // before any expansion, whatever the limit.
    void entityBombIsNotExpanded()
    {
        const NfeReader::Result r = NfeReader::read(NfeFixture::file(kData, "entidades.xml"), kCompany);
        QCOMPARE(r.reason, QStringLiteral("XML com DTD ou entidades: não lido"));
        // The reading stops before any key is taken, so r.key stays empty.
        QVERIFY(r.key.isEmpty());
    }

    void tooLargeIsNotRead()
    {
        QByteArray xml = base();
        // Inserting kMaxBytes spaces makes the file exceed the limit by at least its own size.
        xml.insert(xml.indexOf("<nfeProc"), QByteArray(NfeReader::kMaxBytes, ' '));
        QCOMPARE(NfeReader::read(xml, kCompany).reason, QStringLiteral("Arquivo com mais de 1 MB: não lido"));
        // A 2 GB file on disk (sparse) is refused by its size.
        const QString huge = folder("grande/nfe.xml");
        QDir().mkpath(folder("grande"));
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The qint64 cast keeps 2 × 1024³ = 2147483648 from overflowing int, whose maximum is
        // 2147483647. Resizing without writing leaves the file sparse.
        QVERIFY(f.resize(qint64(2) * 1024 * 1024 * 1024));
        f.close();
        // A byte count of 0 shows the content was never read; the refusal comes from the size
        // alone.
        QCOMPARE(readSources({folder("grande")}),
                 (QList<Seen>{{QDir::toNativeSeparators(huge), "Arquivo com mais de 1 MB: não lido", 0}}));
    }

    void foldersAndZips()
    {
        const QByteArray nfe = base();
        CHECKED(writeFile(folder("notas/b.xml"), nfe));
        CHECKED(writeFile(folder("notas/2026/03/A.XML"), nfe));
        // Neither this .txt nor the .pdf inside the zip appears in the expected list: files that
        // are not XML are skipped without a report.
        CHECKED(writeFile(folder("notas/leia-me.txt"), "not read"));
        // A member that inflates far past the limit, from a few kilobytes.
        CHECKED(writeZip(folder("notas/contador.zip"), {{"marco/nfe.xml", nfe},
                                                        {"marco/danfe.pdf", "%PDF"},
                                                        {"../../fora.xml", nfe},
                                                        {"/etc/cron.d/x.xml", nfe},
                                                        {"antigas.zip", "PK"},
                                                        {"bomba.xml", QByteArray(64 * 1024 * 1024, '\0')}}));
        // Zip members are reported as the zip's path, a colon and the member's name as stored.
        const QString zip = QDir::toNativeSeparators(folder("notas/contador.zip"));
        // Files in folders come in sorted path order (2026/03/A.XML before b.xml, uppercase
        // extension included), then the members of contador.zip in the order written, then the
        // missing path.
        const QList<Seen> expected = {
            {QDir::toNativeSeparators(folder("notas/2026/03/A.XML")), {}, nfe.size()},
            {QDir::toNativeSeparators(folder("notas/b.xml")), {}, nfe.size()},
            {zip + ":marco/nfe.xml", {}, nfe.size()},
            {zip + ":../../fora.xml", "Caminho inseguro dentro do .zip: não lido", 0},
            {zip + ":/etc/cron.d/x.xml", "Caminho inseguro dentro do .zip: não lido", 0},
            {zip + ":antigas.zip", "Arquivo .zip dentro de .zip: não lido", 0},
            {zip + ":bomba.xml", "Arquivo com mais de 1 MB: não lido", 0},
            {QDir::toNativeSeparators(folder("falta.xml")), "Arquivo ou pasta não encontrado", 0},
        };
        // The missing path is reported after everything found in the folder given before it.
        QCOMPARE(readSources({folder("notas"), folder("falta.xml")}), expected);
    }

    // The size a .zip's directory gives is the writer's word: a member that says 100 bytes and
    // inflates to megabytes is still read only up to the limit.
    void zipMemberLyingAboutItsSize()
    {
        const QString path = folder("mentira.zip");
        // 8 MB of one repeated byte deflates to a few kilobytes, so the archive stays small while
        // the member is far over the limit.
        CHECKED(writeZip(path, {{"nfe.xml", QByteArray(8 * 1024 * 1024, 'a')}}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Four bytes, least significant first, as the zip format stores sizes.
        const QByteArray small("\x64\x00\x00\x00", 4);
        // The signatures of the member's local header and of its central directory entry.
        const qsizetype local = bytes.indexOf("PK\x03\x04");
        const qsizetype central = bytes.indexOf("PK\x01\x02");
        QVERIFY(local >= 0 && central > local);
        // Offset 22 of the local header and offset 24 of the central entry hold the uncompressed
        // size. Both are changed so that the two records agree on the false size.
        bytes.replace(local + 22, 4, small);
        bytes.replace(central + 24, 4, small);
        // Written back over the same length, so the file's size is unchanged.
        f.seek(0);
        f.write(bytes);
        f.close();
        const QList<Seen> seen = readSources({path});
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].bytes <= NfeReader::kMaxBytes, qPrintable(QString::number(seen[0].bytes)));
        // The reason is the read failure, not the size refusal.
        QCOMPARE(seen[0].reason,
                 QStringLiteral("Não foi possível ler do .zip (protegido por senha ou danificado)"));
    }

    // Unsafe names are those with a ".." segment under either separator, a leading / or \, or a
    // drive prefix. Dots inside a name are not a parent segment.
    void unsafeMemberNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("plain") << "nfe.xml" << false;
        QTest::newRow("in a folder") << "2026/03/nfe.xml" << false;
        QTest::newRow("dots in a name") << "a..b/nfe..xml" << false;
        QTest::newRow("parent") << "../nfe.xml" << true;
        QTest::newRow("parent inside") << "a/../../nfe.xml" << true;
        QTest::newRow("backslash parent") << "a\\..\\..\\nfe.xml" << true;
        QTest::newRow("absolute") << "/tmp/nfe.xml" << true;
        QTest::newRow("windows absolute") << "\\Windows\\nfe.xml" << true;
        QTest::newRow("drive") << "C:nfe.xml" << true;
    }
    void unsafeMemberNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QCOMPARE(NfeSources::isUnsafeMemberName(name), unsafe);
    }

    // The columns are the path, the result, the number, the drawee, the bills and the total. The
    // buyer's name is upper-cased, bills are numbered nNF/nDup, and amounts use the Brazilian
    // format.
    void planOfANewDrawee()
    {
        CHECKED(writeFile(folder("n/nfe.xml"), base()));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        QCOMPARE(plan.entries.size(), 1);
        const Entry& e = plan.entries[0];
        QCOMPARE(e.draweeState, DraweeState::New);
        QVERIFY(e.ticked);
        QCOMPARE(NfeImport::columns(e),
                 (QStringList{QDir::toNativeSeparators(folder("n/nfe.xml")), "Importar", "1234",
                              "novo: COMÉRCIO DE PEÇAS ARAÚJO LTDA (44333222000100)",
                              "1234/001 09/04/2026 617,25; 1234/002 09/05/2026 617,25", "1.234,50"}));
        QCOMPARE(plan.totals(), QStringLiteral("Total: 1 NF-e a importar, 2 títulos, R$ 1.234,50; 0 fora."));
        // Nothing is written by listing.
        QCOMPARE(scalar("SELECT count(*) FROM SACADO"), QStringLiteral("0"));
    }

    void registersDraweeAndBills()
    {
        CHECKED(writeFile(folder("n/nfe.xml"), base()));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        // The date given becomes each bill's DATA_ENTRADA and the NFE_IMPORTADA date, 12/03/2026.
        const NfeImport::Summary s = NfeImport::registerTicked(*dm, plan, QDate(2026, 3, 12));
        QCOMPARE(s.text(), QStringLiteral("Importadas 1 NF-e: 2 títulos, 1 sacados novos."));
        Query drawee(&store());
        drawee.setSql("SELECT * FROM SACADO");
        drawee.open();
        QCOMPARE(drawee.recordCount(), 1);
        const QStringList columns = {"COD_SACADO",  "NOME_SACADO", "CPF_CNPJ", "ENDERECO",
                                     "COMPLEMENTO", "BAIRRO",      "CEP",      "CIDADE",
                                     "ESTADO",      "FONE",        "EMAIL",    "STATUS"};
        QStringList values;
        for (const QString& c : columns)
            values << drawee.field(c).asString();
        // The CEP is stored without its hyphen ("13010000", though the reader gives "13010-000").
        // The name is upper-cased; the e-mail is not.
        QCOMPARE(values, (QStringList{"1", "COMÉRCIO DE PEÇAS ARAÚJO LTDA", "44333222000100",
                                      "RUA DAS FLORES, 123", "SALA 4", "CENTRO", "13010000", "CAMPINAS", "SP",
                                      "1932345678", "compras@araujo.com.br", "A"}));
        Query bills(&store());
        bills.setSql("SELECT COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, VALOR_TITULO, "
                     "NOTA_FISCAL, STATUS, CPF_CNPJ, COD_SACADO FROM TITULO ORDER BY COD_TITULO");
        bills.open();
        QStringList rows;
        for (bills.first(); !bills.eof(); bills.next()) {
            QStringList row;
            for (int i = 0; i < bills.fieldCount(); ++i)
                row << bills.value(i);
            rows << row.join('|');
        }
        // COD_TITULO 1 and 2 and COD_SACADO 1 follow from counters that start at 0 in a fresh
        // store.
        QCOMPARE(rows, (QStringList{"1|1234/001|DP|12/03/2026|09/04/2026|617,25|1234|A|44333222000100|1",
                                    "2|1234/002|DP|12/03/2026|09/05/2026|617,25|1234|A|44333222000100|1"}));
        // NFE_IMPORTADA keeps the key, the date and the drawee; the later build reports that date.
        QCOMPARE(scalar("SELECT CHAVE || ' ' || DATA_IMPORTACAO || ' ' || COD_SACADO FROM NFE_IMPORTADA"),
                 kBaseKey + " 12/03/2026 1");
        // The counters went forward as for bills typed in the windows, and the shared row shows it.
        QCOMPARE(scalar("SELECT COD_TITULO || ' ' || COD_SACADO FROM PARAMETROS"), QStringLiteral("2 1"));
        // dm->parameter shows the new counter with no reopen, unlike setCompany's edit made
        // straight in SQL.
        QCOMPARE(dm->parameter("COD_TITULO").asString(), QStringLiteral("2"));

        // The same NF-e again, in a .zip this time: never twice.
        CHECKED(writeZip(folder("z.zip"), {{"a.xml", base()}}));
        // Same NF-e by another path and inside a .zip: it is refused by its key, not its file
        // name.
        const NfeImport::Plan again = NfeImport::build(*dm, {folder("z.zip")});
        QCOMPARE(NfeImport::resultText(again.entries[0]),
                 QStringLiteral("Fora: NF-e já importada em 12/03/2026"));
        QCOMPARE(again.importable(), 0);
    }

    // The loose file and the copy inside the .zip carry the same key. The second entry is refused
    // as a repeat of the first, and registering imports one.
    void sameInvoiceTwiceInOneRunCountsOnce()
    {
        CHECKED(writeFile(folder("n/a.xml"), base()));
        CHECKED(writeZip(folder("n/b.zip"), {{"copia.xml", base()}}));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        QCOMPARE(plan.entries.size(), 2);
        QCOMPARE(plan.entries[1].reason,
                 "NF-e repetida: a mesma de " + QDir::toNativeSeparators(folder("n/a.xml")));
        QCOMPARE(NfeImport::registerTicked(*dm, plan).text(),
                 QStringLiteral("Importadas 1 NF-e: 2 títulos, 1 sacados novos."));
    }

    void cancellationAnywhereLeavesTheInvoiceOut()
    {
        // The event sorts before its NF-e and sits in another folder: found all the same.
        CHECKED(writeFile(folder("n/a/evento.xml"), cancellationEvent()));
        CHECKED(writeFile(folder("n/b/nfe.xml"), base()));
        // NF-e 1300 with its own key; the cancellation of 1234 does not touch it.
        CHECKED(writeFile(folder("n/b/outra.xml"), NfeFixture::invoice(base(), 1300)));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        // The order follows the paths: a/evento.xml, b/nfe.xml, b/outra.xml. The event still
        // leaves the NF-e read after it out.
        QCOMPARE(plan.entries.size(), 3);
        QCOMPARE(NfeImport::resultText(plan.entries[0]), QStringLiteral("Cancelamento da NF-e 1234"));
        QCOMPARE(NfeImport::resultText(plan.entries[1]), QStringLiteral("Fora: NF-e cancelada"));
        QCOMPARE(NfeImport::resultText(plan.entries[2]), QStringLiteral("Importar"));
        QCOMPARE(NfeImport::registerTicked(*dm, plan).text(),
                 QStringLiteral("Importadas 1 NF-e: 2 títulos, 1 sacados novos."));
        // The cancellation is kept: the NF-e given alone later stays out.
        const NfeImport::Plan later = NfeImport::build(*dm, {folder("n/b/nfe.xml")});
        QCOMPARE(later.entries[0].reason, QStringLiteral("NF-e cancelada"));
    }

    void existingDraweeIsKeptAndItsDifferencesShown()
    {
        store().exec(
            "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, ENDERECO, CIDADE, ESTADO, STATUS) "
            "VALUES ('7', 'ARAUJO PECAS', '44333222000100', 'RUA DAS FLORES, 123', 'CAMPINAS', 'SP', 'A')");
        // The counter is set to 7 and the parameters reopened, so the counters agree with the
        // inserted drawee 7.
        store().exec("UPDATE PARAMETROS SET COD_SACADO = '7'");
        dm->parameters->close();
        dm->parameters->open();
        CHECKED(writeFile(folder("n/nfe.xml"), base()));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        const Entry& e = plan.entries[0];
        QCOMPARE(e.draweeState, DraweeState::Existing);
        QVERIFY(e.ticked);
        // Each field that differs is listed as the stored value, or "vazio" when empty, then the
        // NF-e's value; the CEP is compared without its hyphen.
        QCOMPARE(NfeImport::draweeText(e),
                 QStringLiteral(
                     "cadastrado: ARAUJO PECAS; difere da NF-e: Nome: ARAUJO PECAS (NF-e: COMÉRCIO DE PEÇAS "
                     "ARAÚJO LTDA); Complemento: vazio (NF-e: SALA 4); Bairro: vazio (NF-e: CENTRO); CEP: "
                     "vazio (NF-e: 13010000); Fone: vazio (NF-e: 1932345678); E-mail: vazio (NF-e: "
                     "compras@araujo.com.br)"));
        QCOMPARE(NfeImport::registerTicked(*dm, plan).text(),
                 QStringLiteral("Importadas 1 NF-e: 2 títulos, 0 sacados novos."));
        // The stored drawee is not updated from the NF-e: its name stays and BAIRRO stays empty.
        QCOMPARE(scalar("SELECT NOME_SACADO || '|' || coalesce(BAIRRO, '') FROM SACADO"),
                 QStringLiteral("ARAUJO PECAS|"));
        // Both bills point to the existing drawee 7.
        QCOMPARE(scalar("SELECT group_concat(COD_SACADO) FROM TITULO"), QStringLiteral("7,7"));
    }

    // An inactive drawee leaves its entry unticked. Registering the same plan unticked imports
    // nothing and keeps STATUS 'I'; after ticking, registering again reactivates it.
    void inactiveDraweeIsReactivatedOnlyWhenTicked()
    {
        store().exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) "
                     "VALUES ('3', 'ARAUJO', '44333222000100', 'I')");
        CHECKED(writeFile(folder("n/nfe.xml"), base()));
        NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        Entry& e = plan.entries[0];
        QCOMPARE(e.draweeState, DraweeState::Reactivate);
        QVERIFY(!e.ticked);
        QVERIFY(NfeImport::draweeText(e).startsWith(QStringLiteral("inativo, reativar: ARAUJO;")));
        QCOMPARE(NfeImport::registerTicked(*dm, plan).text(),
                 QStringLiteral("Importadas 0 NF-e: 0 títulos, 0 sacados novos."));
        QCOMPARE(scalar("SELECT STATUS FROM SACADO"), QStringLiteral("I"));
        // e is a reference into plan, so ticking here changes the plan registered next.
        e.ticked = true;
        QCOMPARE(NfeImport::registerTicked(*dm, plan).text(),
                 QStringLiteral("Importadas 1 NF-e: 2 títulos, 0 sacados novos."));
        QCOMPARE(scalar("SELECT STATUS FROM SACADO"), QStringLiteral("A"));
    }

    void instalmentsNotAddingUpWaitForATick()
    {
        // The last duplicata becomes 600.00: 617.25 + 600.00 = 1217.25 against the 1234.50 of the
        // invoice.
        CHECKED(writeFile(folder("n/nfe.xml"),
                          NfeFixture::edited(base(), {{"<vDup>617.25</vDup>\n        </dup>\n      </cobr>",
                                                       "<vDup>600.00</vDup></dup></cobr>"}})));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        const Entry& e = plan.entries[0];
        QVERIFY(!e.ticked);
        QCOMPARE(NfeImport::resultText(e),
                 QStringLiteral("Importar só se marcada: as duplicatas somam 1.217,25 e a fatura, 1.234,50"));
        // An unticked entry counts neither among the NF-e to import nor in the total.
        QCOMPARE(plan.totals(), QStringLiteral("Total: 0 NF-e a importar, 0 títulos, R$ 0,00; 0 fora."));
    }

    void valuesWiderThanTheirFieldsAreCut()
    {
        const QByteArray longStreet(60, 'X');
        CHECKED(writeFile(
            folder("n/nfe.xml"),
            NfeFixture::edited(base(), {{"<xLgr>Rua das Flores</xLgr>", "<xLgr>" + longStreet + "</xLgr>"},
                                        {"<nro>123</nro>", "<nro>" + QByteArray(50, '9') + "</nro>"},
                                        {"<fone>1932345678</fone>", "<fone>551932345678</fone>"},
                                        {"<nDup>002</nDup>", "<nDup>0000000002</nDup>"}})));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        const Entry& e = plan.entries[0];
        // Street and number joined make 60 + 2 + 50 = 112 characters; the first 100 are kept, the
        // 60 X, ", " and 38 nines.
        QCOMPARE(e.drawee.value("ENDERECO"), QString(longStreet + ", " + QByteArray(38, '9')));
        // The phone keeps its last ten digits, dropping the leading 55, yet it is not listed in
        // cut.
        QCOMPARE(e.drawee.value("FONE"), QStringLiteral("1932345678"));
        // The bill number keeps the whole nDup, leading zeros included.
        QCOMPARE(e.bills[1].number, QStringLiteral("1234/0000000002"));
        QCOMPARE(e.cut, QStringList{"Endereço"});
        QVERIFY(NfeImport::draweeText(e).endsWith(QStringLiteral("; cortado: Endereço")));
    }

    // One refused bill undoes the whole import: drawees, bills, keys and counters.
    void allOrNothing()
    {
        CHECKED(writeFile(folder("n/a.xml"), base()));
        // A second invoice, number 1300, to a buyer with a CPF, so both entries are importable.
        CHECKED(writeFile(folder("n/b.xml"), NfeFixture::invoice(base(), 1300, "52998224725")));
        NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        QCOMPARE(plan.importable(), 2);
        plan.entries[1].bills[1].due = QDate(); // as if the NF-e had an impossible date
        try {
            NfeImport::registerTicked(*dm, plan);
            QFAIL("the refused bill was not reported");
        } catch (const AppError& e) {
            // The message names the NF-e, its file and the bill, then states that nothing was
            // imported.
            QCOMPARE(e.message(), "NF-e 1300 (" + QDir::toNativeSeparators(folder("n/b.xml")) +
                                      "): título 1300/002: Informe o Vencimento do Título!\n"
                                      "Nenhuma NF-e foi importada.");
        }
        QCOMPARE(scalar("SELECT count(*) FROM SACADO"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT count(*) FROM TITULO"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT count(*) FROM NFE_IMPORTADA"), QStringLiteral("0"));
        // The counters in PARAMETROS and in dm->parameter both return to 0.
        QCOMPARE(scalar("SELECT COD_TITULO || ' ' || COD_SACADO FROM PARAMETROS"), QStringLiteral("0 0"));
        QCOMPARE(dm->parameter("COD_TITULO").asString(), QStringLiteral("0"));
        // No transaction is left open after the failure.
        QVERIFY(!store().inTransaction());
    }

    // Another program holding the write lock (a remittance being generated) keeps the import out
    // until it ends; the import then fails whole rather than writing half.
    void waitsForTheWriteLock()
    {
        CHECKED(writeFile(folder("n/a.xml"), base()));
        const NfeImport::Plan plan = NfeImport::build(*dm, {folder("n")});
        // A second connection to the same database file stands in for the other program.
        Connection other;
        other.open(ws->workFile("Quelvaris.db"));
        other.begin();
        // While that transaction is open, registering throws StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, NfeImport::registerTicked(*dm, plan));
        other.rollback();
        QCOMPARE(scalar("SELECT count(*) FROM TITULO"), QStringLiteral("0"));
        // Once the other transaction ends, the same plan registers both bills.
        QCOMPARE(NfeImport::registerTicked(*dm, plan).bills, 2);
    }

    void companyNotConfigured()
    {
        setCompany(QString());
        // The folder n is never created. The failure is an AppError thrown, rather than a "not
        // found" entry as in foldersAndZips.
        QVERIFY_THROWS_EXCEPTION(AppError, NfeImport::build(*dm, {folder("n")}));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestNfe)
#include "tst_nfe.moc"
