// The XML record-set writer: values, column names, the document's bytes, and saving a query.
#include "TestSupport.h"
#include "core/AppError.h"
#include "remittance/AdoXmlWriter.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QtTest>

using namespace RemittanceFixture;

// Tests AdoXml's escaping, attribute naming and document layout, and saveQueryResult writing a
// Query's rows to a file. head and tail hold the fixed bytes before and after the column
// definitions, so expected documents can be spelled out in full.
class TstAdoXml : public QObject
{
    Q_OBJECT

    static QByteArray head()
    {
        // The fixed start of every document: namespace declarations, the schema, and the opening
        // of the row type. Lines end in CRLF and are indented with tabs.
        return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
               "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
               "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
               "\txmlns:z='#RowsetSchema'>\r\n"
               "<s:Schema id='RowsetSchema'>\r\n"
               "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";
    }
    static QByteArray tail()
    {
        // Closes the row type and the schema and opens the data section; rows and closing tags
        // follow.
        return "\t\t<s:extends type='rs:rowbase'/>\r\n"
               "\t</s:ElementType>\r\n"
               "</s:Schema>\r\n"
               "<rs:data>\r\n";
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void escapesValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "ACME LTDA" << QByteArray("ACME LTDA");
        // Each of the five reserved characters becomes a hexadecimal character reference, so a
        // value can sit inside a single-quoted attribute.
        QTest::newRow("reserved characters")
            << "a'b\"c&d<e>f" << QByteArray("a&#x27;b&#x22;c&#x26;d&#x3c;e&#x3e;f");
        // TAB, CR and LF are kept as references; written raw, XML attribute normalisation would
        // turn them into spaces when read.
        QTest::newRow("TAB, CR and LF") << "a\tb\rc\nd" << QByteArray("a&#x9;b&#xD;c&#xA;d");
        // Characters above ASCII are written as their UTF-8 bytes, not as references.
        QTest::newRow("non-ASCII written raw in UTF-8")
            << "JOSÉ ÇÃO €" << QByteArray("JOS\xC3\x89 \xC3\x87\xC3\x83O \xE2\x82\xAC");
        // A surrogate pair becomes one four-byte UTF-8 sequence.
        QTest::newRow("outside the BMP")
            << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80");
        // Controls that XML cannot carry, NUL included, are each replaced by one space rather than
        // dropped.
        QTest::newRow("other control characters become spaces")
            << QString("a") + QChar(0x01) + "b" + QChar(0x1F) + "c" + QChar(0x00) + "d"
            << QByteArray("a b c d");
        // U+FFFE and U+FFFF are not XML characters, and each becomes one space.
        QTest::newRow("non-characters become spaces")
            << QString("x") + QChar(0xFFFE) + QChar(0xFFFF) << QByteArray("x  ");
        // An unpaired high surrogate cannot be encoded and becomes one space; the y after it is
        // kept.
        QTest::newRow("a broken surrogate becomes a space")
            << QString("x") + QChar(0xD800) + "y" << QByteArray("x y");
        // Values are never trimmed.
        QTest::newRow("leading and trailing spaces kept") << "  x  " << QByteArray("  x  ");
        QTest::newRow("empty") << "" << QByteArray("");
    }
    void escapesValues()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(AdoXml::escape(value), expected);
    }

    // The file is written from the stored bytes: whatever they hold, the result is what escape()
    // makes of the text Query would have read from them.
    void escapesStoredBytesAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QByteArray("NF-100");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("markup and quotes") << QByteArray("A&B <1> 'x' \"y\"");
        // The literal is split so each hex escape ends where intended, since \x01e would read as
        // one escape. 12 is its byte count.
        QTest::newRow("tab, CR, LF and other controls") << QByteArray("a\tb\rc\nd\x01"
                                                                      "e\x1f"
                                                                      "f\x7f",
                                                                      12);
        // The explicit length keeps the bytes after the NUL, which a plain char* constructor would
        // cut off.
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
        QTest::newRow("accents") << QByteArray("SÃO JOSÉ, AÇÚCAR");
        QTest::newRow("C1 control U+0085") << QByteArray("a\xc2\x85z");
        QTest::newRow("three bytes: euro sign") << QByteArray("\xe2\x82\xac 10");
        QTest::newRow("four bytes: emoji") << QByteArray("ok \xf0\x9f\x98\x80");
        QTest::newRow("U+FFFE and U+FFFF") << QByteArray("a\xef\xbf\xbe"
                                                         "b\xef\xbf\xbf"
                                                         "c");
        // U+FFFD is a real character, unlike U+FFFE and U+FFFF, so it is kept.
        QTest::newRow("U+FFFD kept") << QByteArray("\xef\xbf\xbd");
        // Here and below the bytes are not valid UTF-8, and the expected text is whatever
        // QString::fromUtf8 makes of them, replacement characters included, so the byte path must
        // decode them the same way.
        QTest::newRow("Latin-1 byte, not UTF-8") << QByteArray("S\xc3O PAULO \xe9");
        QTest::newRow("lone continuation byte") << QByteArray("a\x80z");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80x");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("cut at the end") << QByteArray("abc\xe2\x82");
        QTest::newRow("F5 lead byte") << QByteArray("\xf5\x80\x80\x80");
    }
    void escapesStoredBytesAsTheirText()
    {
        QFETCH(QByteArray, bytes);
        // Starting from "x" shows that the function appends to out rather than replacing it.
        QByteArray out("x");
        AdoXml::appendEscapedUtf8(out, bytes.constData(), bytes.size());
        QCOMPARE(out, "x" + AdoXml::escape(QString::fromUtf8(bytes)));
        // As a row's value: after its attribute, closed by the quote.
        QByteArray row("\t<z:row");
        // appendValue writes its prefix, then the escaped bytes, then the closing quote.
        AdoXml::appendValue(row, " NOME='", bytes.constData(), bytes.size());
        QCOMPARE(row, "\t<z:row NOME='" + AdoXml::escape(QString::fromUtf8(bytes)) + '\'');
    }

    void namesColumns_data()
    {
        QTest::addColumn<QStringList>("names");
        // An empty string means the column keeps its own name as attribute; otherwise the
        // attribute is cN, where N is the column's index.
        QTest::addColumn<QStringList>("renamed");
        // Names of letters, digits and underscores that do not start with a digit are kept.
        QTest::newRow("plain names") << QStringList{"NOME", "CPF_CNPJ", "_X9"} << QStringList{"", "", ""};
        QTest::newRow("space") << QStringList{"A B"} << QStringList{"c0"};
        QTest::newRow("leading digit") << QStringList{"X", "1X"} << QStringList{"", "c1"};
        QTest::newRow("dash") << QStringList{"X-Y"} << QStringList{"c0"};
        QTest::newRow("reserved characters")
            << QStringList{"A<B", "A'B", "A:B"} << QStringList{"c0", "c1", "c2"};
        // A dot forces a generated name too, so the two STATUS columns of a join get distinct
        // attributes.
        QTest::newRow("table-qualified names")
            << QStringList{"SACADO.STATUS", "TITULO.STATUS"} << QStringList{"c0", "c1"};
        // Names are compared without case, so the later of NOME and nome is renamed.
        QTest::newRow("repeated in another case")
            << QStringList{"NOME", "CPF", "nome"} << QStringList{"", "", "c2"};
        // An empty name cannot be an attribute, so it is renamed.
        QTest::newRow("empty name") << QStringList{""} << QStringList{"c0"};
        // Regression: a plain "c0" beside a renamed first column wrote the attribute c0 twice.
        QTest::newRow("plain name equal to a generated one")
            << QStringList{"A B", "c0"} << QStringList{"c0", "c1"};
        // A kept name must not equal any generated name, whatever its case, so C0 becomes c1.
        QTest::newRow("plain name equal to a generated one in another case")
            << QStringList{"A B", "C0"} << QStringList{"c0", "c1"};
        // Each cN that meets a generated name is renamed in turn, pushing the next one on; X keeps
        // its name.
        QTest::newRow("renaming one plain name uncovers the next")
            << QStringList{"A B", "c0", "c1", "X"} << QStringList{"c0", "c1", "c2", ""};
        // c5 meets no generated name, so it stays as it is.
        QTest::newRow("a cN name nothing else uses stays") << QStringList{"c5", "X"} << QStringList{"", ""};
    }
    void namesColumns()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, renamed);
        QCOMPARE(AdoXml::attributeNames(names), renamed);
    }

    void writesEveryAttributeOnce()
    {
        // Duplicate attributes make the row unreadable: the loader rejects the whole document.
        const QVector<AdoXml::Column> cols = {{"A B", QString(), QString()}, {"c0", QString(), QString()}};
        // A column renamed to c0 and a column really named c0 must come out as c0 and c1.
        const QByteArray xml = AdoXml::document(cols, {{"1", "2"}});
        QVERIFY2(xml.contains("\t<z:row c0='1' c1='2'/>\r\n"), xml.constData());
        // rs:name keeps the column's own text, and rs:number counts from 1.
        QVERIFY(xml.contains("<s:AttributeType name='c1' rs:name='c0' rs:number='2' "));
    }

    void writesTheWholeDocument()
    {
        // Three columns: one with a base table and column, one renamed with no base, and one
        // renamed because it repeats NOME in another case.
        const QVector<AdoXml::Column> cols = {
            {"NOME", "SACADO", "NOME_SACADO"}, {"A B", QString(), QString()}, {"nome", "TITULO", "NOME"}};
        // A null QString is left out of its row, while an empty one is written as an empty
        // attribute.
        const QVector<QVector<QString>> rows = {{"Zé & Cia", QString(), ""}, {QString(), "x\ty", "'"}};
        // rs:basetable and rs:basecolumn appear only for columns that have them, and renamed
        // columns add rs:name.
        const QByteArray expected = head() +
                                    "\t\t<s:AttributeType name='NOME' rs:number='1' rs:nullable='true' "
                                    "rs:maydefer='true' rs:write='true' "
                                    "rs:basetable='SACADO' rs:basecolumn='NOME_SACADO'>\r\n"
                                    "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\r\n"
                                    "\t\t</s:AttributeType>\r\n"
                                    "\t\t<s:AttributeType name='c1' rs:name='A B' rs:number='2' "
                                    "rs:nullable='true' rs:maydefer='true' "
                                    "rs:write='true'>\r\n"
                                    "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\r\n"
                                    "\t\t</s:AttributeType>\r\n"
                                    "\t\t<s:AttributeType name='c2' rs:name='nome' rs:number='3' "
                                    "rs:nullable='true' rs:maydefer='true' "
                                    "rs:write='true' rs:basetable='TITULO' rs:basecolumn='NOME'>\r\n"
                                    "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\r\n"
                                    "\t\t</s:AttributeType>\r\n" +
                                    tail() +
                                    "\t<z:row NOME='Z\xC3\xA9 &#x26; Cia' c2=''/>\r\n"
                                    "\t<z:row c1='x&#x9;y' c2='&#x27;'/>\r\n"
                                    "</rs:data>\r\n"
                                    "</xml>";
        QCOMPARE(AdoXml::document(cols, rows), expected);
    }

    void writesAnEmptyRecordSet()
    {
        const QByteArray expected =
            head() +
            "\t\t<s:AttributeType name='X' rs:number='1' rs:nullable='true' rs:maydefer='true' "
            "rs:write='true'>\r\n"
            "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\r\n"
            "\t\t</s:AttributeType>\r\n" +
            tail() + "</rs:data>\r\n</xml>";
        // With no rows, the data section is opened and closed straight after the single column's
        // schema.
        QCOMPARE(AdoXml::document({{"X", QString(), QString()}}, {}), expected);
    }

    void savesAQueryWithItsBaseTables()
    {
        TestSupport::Workspace ws;
        Connection c;
        TestSupport::openStore(c, ws.workFile("Quelvaris.db"));
        // Stores a drawee with a NULL FONE and an empty BAIRRO, and a bill for the same number,
        // then saves a join of the two.
        drawee(c, "1", "ANA", "12345678909", {{"FONE", QVariant()}, {"BAIRRO", ""}});
        bill(c, "1", "10", "01/03/2024", "12345678909");
        Query q(&c);
        q.setSql(
            "SELECT S.NOME_SACADO, S.FONE, S.BAIRRO, T.NUM_TITULO, 'x' AS \"CALC ADO\", S.STATUS, T.STATUS\n"
            "FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ");
        q.open();
        // fieldNames qualifies only the repeated STATUS with its table; the others keep their bare
        // names.
        QCOMPARE(q.fieldNames(), QStringList({"NOME_SACADO", "FONE", "BAIRRO", "NUM_TITULO", "CALC ADO",
                                              "SACADO.STATUS", "TITULO.STATUS"}));
        const QString path = ws.appFile("saida.xml");
        saveQueryResult(q, path);
        const QByteArray xml = readAll(path);
        QVERIFY(xml.contains(
            "<s:AttributeType name='NOME_SACADO' rs:number='1' rs:nullable='true' rs:maydefer='true' "
            "rs:write='true' rs:basetable='SACADO' rs:basecolumn='NOME_SACADO'>"));
        QVERIFY(xml.contains(
            "<s:AttributeType name='NUM_TITULO' rs:number='4' rs:nullable='true' rs:maydefer='true' "
            "rs:write='true' rs:basetable='TITULO' rs:basecolumn='NUM_TITULO'>"));
        // The alias with a space is renamed to c4 and, being computed, has no base table.
        QVERIFY(xml.contains("<s:AttributeType name='c4' rs:name='CALC ADO' rs:number='5' rs:nullable='true' "
                             "rs:maydefer='true' rs:write='true'>"));
        // The qualified STATUS names are renamed, yet they keep their base table and bare column.
        QVERIFY(xml.contains(
            "<s:AttributeType name='c5' rs:name='SACADO.STATUS' rs:number='6' rs:nullable='true' "
            "rs:maydefer='true' rs:write='true' rs:basetable='SACADO' rs:basecolumn='STATUS'>"));
        QVERIFY(xml.contains("<s:AttributeType name='c6' rs:name='TITULO.STATUS' rs:number='7'"));
        // FONE is NULL (absent), BAIRRO an empty text.
        QVERIFY(
            xml.contains("\t<z:row NOME_SACADO='ANA' BAIRRO='' NUM_TITULO='10' c4='x' c5='A' c6='A'/>\r\n"));
        // The document ends without a line break after the closing tag.
        QVERIFY(xml.endsWith("</rs:data>\r\n</xml>"));
    }

    void replacesTheFileOnlyForXmlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow(".xml") << "a.xml" << true;
        // The extension is matched whatever its case.
        QTest::newRow(".XML") << "a.XML" << true;
        QTest::newRow(".Xml") << "a.Xml" << true;
        QTest::newRow(".txt") << "a.txt" << false;
        // Only a name ending in ".xml" is accepted.
        QTest::newRow("xml without the dot") << "axml" << false;
    }
    void replacesTheFileOnlyForXmlNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, written);
        TestSupport::Workspace ws;
        Connection c;
        TestSupport::openStore(c, ws.workFile("Quelvaris.db"));
        Query q(&c);
        q.setSql("SELECT SEQUENCIAL FROM REMESSA");
        q.open();
        const QString path = ws.appFile(name);
        {
            // An older and longer file is put at the path first, so any leftover bytes would show
            // if the new document did not replace it entirely.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older and much longer file that must go away entirely");
        }
        if (written) {
            saveQueryResult(q, path);
            const QByteArray xml = readAll(path);
            QVERIFY(xml.startsWith("<xml xmlns:s="));
            // A fresh store has no REMESSA row, so the data section is empty.
            QVERIFY(xml.endsWith("<rs:data>\r\n</rs:data>\r\n</xml>"));
        } else {
            // Any other name throws AppError, and the old file keeps its bytes.
            QVERIFY_THROWS_EXCEPTION(AppError, saveQueryResult(q, path));
            QCOMPARE(readAll(path), QByteArray("an older and much longer file that must go away entirely"));
        }
        // Exactly one file remains, so nothing temporary is left beside it.
        QCOMPARE(filesIn(ws.appDir()), QStringList{name});
    }

    void failsWithoutLeavingAFile()
    {
        TestSupport::Workspace ws;
        Connection c;
        TestSupport::openStore(c, ws.workFile("Quelvaris.db"));
        Query q(&c);
        q.setSql("SELECT SEQUENCIAL FROM REMESSA");
        q.open();
        // A file in the place of the folder: nobody can write under it.
        QFile blocker(ws.appFile("Pendentes"));
        // A plain file named Pendentes makes the folder part of the target path unusable.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = ws.appFile("Pendentes/a.xml");
        try {
            saveQueryResult(q, path);
            QFAIL("saved under a file");
        } catch (const AppError& e) {
            // The message names the path with native separators, then a colon and the reason.
            QVERIFY2(e.message().startsWith("Não foi possível gravar o arquivo " +
                                            QDir::toNativeSeparators(path) + ": "),
                     qPrintable(e.message()));
        }
        // Only the blocking file remains, so a failed save leaves no partial file behind.
        QCOMPARE(filesIn(ws.appDir()), QStringList{"Pendentes"});
        Query closed(&c);
        // A Query never given SQL or opened must also be refused with AppError, and no file may be
        // created.
        QVERIFY_THROWS_EXCEPTION(AppError, saveQueryResult(closed, ws.appFile("b.xml")));
        QVERIFY(!QFile::exists(ws.appFile("b.xml")));
    }
};

QTEST_GUILESS_MAIN(TstAdoXml)
#include "tst_adoxml.moc"
