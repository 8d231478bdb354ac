/*
 * Checks IniFile::read and IniFile::write against settings files that writeBytes copies byte for
 * byte into a fresh TestSupport::Workspace. Each data row either compares the text read back, or
 * the exact bytes that readBytes finds on disk after a write. Every write row also reads its key
 * back, so what write stores must round-trip through read. The other slots cover a missing file, a
 * file created from nothing, and a folder that does not exist.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/IniFile.h"

#include <QFile>
#include <QTest>

namespace {
// Replaces the whole file with the given bytes. A failed open is recorded as a test failure, but
// only this helper returns; the calling slot goes on and fails again at its own comparison.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unopenable or missing file yields an empty array, so it compares equal to empty expected
// content.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A settings file as a user keeps it: comments, another section, a key before the one we use.
const QByteArray kSettings = "; Quelvaris\r\n"
                             "[Janela]\r\n"
                             "Largura=800\r\n"
                             "LOGO=da janela\r\n"
                             "\r\n"
                             "[Hambiente]\r\n"
                             "; caminho do logotipo\r\n"
                             "Tema=claro\r\n"
                             "LOGO=C:\\Imagens\\logo.jpg\r\n"
                             "\r\n"
                             "[Outra]\r\n"
                             "x=1\r\n";
} // namespace

// Every slot builds its own Workspace, so no file carries over from one row to the next.
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // The rows pin down the lookup rules. Section and key match in any case, and the key is taken
    // only from its own section. Any miss gives empty text. Blanks are trimmed and surrounding
    // quotes removed. Only the first '=' splits a line. A final line may lack its newline. Three
    // encodings must give the same text.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("exact") << kSettings << "Hambiente"
                               << "LOGO"
                               << "C:\\Imagens\\logo.jpg";
        QTest::newRow("any case") << kSettings << "HAMBIENTE"
                                  << "logo"
                                  << "C:\\Imagens\\logo.jpg";
        // LOGO appears first in [Janela], so this row shows that the match is bound to the
        // requested section and is not just the first LOGO in the file.
        QTest::newRow("same key in another section") << kSettings << "Janela"
                                                     << "LOGO"
                                                     << "da janela";
        // Largura exists, but only in [Janela], so it does not count for [Hambiente].
        QTest::newRow("key missing") << kSettings << "Hambiente"
                                     << "Largura"
                                     << "";
        QTest::newRow("section missing") << kSettings << "Nenhuma"
                                         << "LOGO"
                                         << "";
        // The lookup key itself starts with ';', so a plain line match would find it; read must
        // skip the whole line as a comment.
        QTest::newRow("comment is no key") << QByteArray("[S]\n;LOGO=x\n") << "S"
                                           << ";LOGO"
                                           << "";
        // Blanks go around the section name inside the brackets, and around key and value, while
        // the blank between 'a' and 'b' stays.
        QTest::newRow("blanks around") << QByteArray("[ S ]\n  LOGO =  a b  \n") << "S"
                                       << "LOGO"
                                       << "a b";
        // The quotes are stripped, but the space inside them is kept.
        QTest::newRow("quoted value") << QByteArray("[S]\nLOGO=\"C:\\Meus Logos\\a.jpg\"\n") << "S"
                                      << "LOGO"
                                      << "C:\\Meus Logos\\a.jpg";
        // Only the first '=' splits the line, so the value keeps the second one.
        QTest::newRow("equals in value") << QByteArray("[S]\nK=a=b\n") << "S"
                                         << "K"
                                         << "a=b";
        // A present key with nothing after '=' reads the same as a missing key, so read's result
        // cannot tell the two apart.
        QTest::newRow("empty value") << QByteArray("[S]\nLOGO=\n") << "S"
                                     << "LOGO"
                                     << "";
        QTest::newRow("last line without newline") << QByteArray("[S]\nLOGO=x") << "S"
                                                   << "LOGO"
                                                   << "x";
        QTest::newRow("utf-8") << QByteArray("[S]\nLOGO=C:\\Imagens\\logotipo_\xc3\xa9.jpg\n") << "S"
                               << "LOGO" << QStringLiteral("C:\\Imagens\\logotipo_\u00e9.jpg");
        // The leading bytes are a UTF-8 byte-order mark; they must not become part of the first
        // section name.
        QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf[S]\nLOGO=x\n") << "S"
                                         << "LOGO"
                                         << "x";
        // The same file name, held in a single-byte code page with CR LF endings, must read to the
        // same string as the utf-8 row.
        QTest::newRow("windows code page")
            << QByteArray("[S]\r\nLOGO=C:\\Imagens\\logotipo_\xe9.jpg\r\n") << "S"
            << "LOGO" << QStringLiteral("C:\\Imagens\\logotipo_\u00e9.jpg");
    }
    // QCOMPARE treats a null and an empty QString as equal, so rows expecting "" pass whichever of
    // the two read returns.
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TestSupport::Workspace ws;
        const QString path = ws.appFile(QStringLiteral("Quelvaris.ini"));
        writeBytes(path, content);
        QCOMPARE(IniFile::read(path, section, key), value);
    }

    // No file is written here; read must return empty text instead of throwing, since an exception
    // would fail the slot.
    void readMissingFile()
    {
        TestSupport::Workspace ws;
        QCOMPARE(IniFile::read(ws.appFile(QStringLiteral("nada.ini")), QStringLiteral("Hambiente"),
                               QStringLiteral("LOGO")),
                 QString());
    }

    // Each write changes one line (or adds one) and leaves every other byte where it was.
    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // Expected bytes come from kSettings by one byte replace, so every other byte, CR LF
        // endings included, must come out identical.
        QByteArray replaced = kSettings;
        replaced.replace("LOGO=C:\\Imagens\\logo.jpg", "LOGO=D:\\novo logo.bmp");
        QTest::newRow("replace, CR LF kept") << kSettings << "Hambiente"
                                             << "LOGO"
                                             << "D:\\novo logo.bmp" << replaced;

        // Section and key are given in another case; the stored line keeps its spelling 'LOGO',
        // and only its value is emptied, not the line removed.
        QByteArray anyCase = kSettings;
        anyCase.replace("LOGO=C:\\Imagens\\logo.jpg", "LOGO=");
        QTest::newRow("any case, cleared") << kSettings << "hambiente"
                                           << "Logo"
                                           << "" << anyCase;

        // The new key goes right after the last key of its section, before the blank line that
        // precedes [Outra].
        QByteArray added = kSettings;
        added.replace("LOGO=C:\\Imagens\\logo.jpg\r\n", "LOGO=C:\\Imagens\\logo.jpg\r\nNovo=1\r\n");
        QTest::newRow("key added at end of its section") << kSettings << "Hambiente"
                                                         << "Novo"
                                                         << "1" << added;

        // A missing section is appended after one blank line, with the file's LF endings.
        QTest::newRow("section added")
            << QByteArray("[A]\nk=v\n") << "Hambiente"
            << "LOGO"
            << "/tmp/l.png" << QByteArray("[A]\nk=v\n\n[Hambiente]\nLOGO=/tmp/l.png\n");
        // An LF-only file gets no CR added to the changed line.
        QTest::newRow("line feeds kept") << QByteArray("[Hambiente]\nLOGO=a\n[B]\nc=d\n") << "Hambiente"
                                         << "LOGO"
                                         << "b" << QByteArray("[Hambiente]\nLOGO=b\n[B]\nc=d\n");
        // Quotes, ';' and '=' are written raw, with no quoting or escaping. The read-back in
        // write() then expects this same text, so read must leave it unchanged.
        QTest::newRow("value as given") << QByteArray("[S]\r\nK=1\r\n") << "S"
                                        << "K"
                                        << "\"a\" ; b=c" << QByteArray("[S]\r\nK=\"a\" ; b=c\r\n");
        // The missing newline is supplied before the new key, and both lines end in the file's CR
        // LF.
        QTest::newRow("added to last line without newline") << QByteArray("[S]\r\nK=1") << "S"
                                                            << "L"
                                                            << "2" << QByteArray("[S]\r\nK=1\r\nL=2\r\n");
        // This file is not UTF-8. The untouched lines keep their single-byte form, and the new
        // value is written in that same code page.
        QTest::newRow("windows code page kept, value in it")
            << QByteArray("[S]\r\nA=\xe9\r\n[T]\r\nB=\xe3o\r\nK=1\r\n") << "T"
            << "K" << QStringLiteral("\u00e7") << QByteArray("[S]\r\nA=\xe9\r\n[T]\r\nB=\xe3o\r\nK=\xe7\r\n");
        // Adding an unrelated section still leaves the existing single-byte text alone.
        QTest::newRow("windows code page, unrelated key added")
            << QByteArray("[S]\r\nA=Jo\xe3o\r\n") << "FTP"
            << "Porta"
            << "21" << QByteArray("[S]\r\nA=Jo\xe3o\r\n\r\n[FTP]\r\nPorta=21\r\n");
        // Losing characters of the new value would be worse than re-encoding the file.
        QTest::newRow("value the code page cannot hold turns the file to utf-8")
            << QByteArray("[S]\r\nA=\xe9\r\nK=1\r\n") << "S"
            << "K" << QStringLiteral("\u20ac") << QByteArray("[S]\r\nA=\xc3\xa9\r\nK=\xe2\x82\xac\r\n");
        // A UTF-8 file gets the new value in UTF-8 as well.
        QTest::newRow("utf-8 stays utf-8")
            << QByteArray("[S]\nA=\xc3\xa9\nK=1\n") << "S"
            << "K" << QStringLiteral("\u00e7") << QByteArray("[S]\nA=\xc3\xa9\nK=\xc3\xa7\n");
        // The byte-order mark stays at the front after a rewrite.
        QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbf[S]\nK=1\n") << "S"
                                              << "K"
                                              << "2" << QByteArray("\xef\xbb\xbf[S]\nK=2\n");
    }
    // The last comparison ties the two functions together: whatever write stores must read back as
    // exactly the given value.
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        TestSupport::Workspace ws;
        const QString path = ws.appFile(QStringLiteral("Quelvaris.ini"));
        writeBytes(path, before);
        IniFile::write(path, section, key, value);
        QCOMPARE(readBytes(path), after);
        QCOMPARE(IniFile::read(path, section, key), value);
    }

    // With no file present, write creates one with CR LF endings and no leading blank line.
    // Writing an empty value afterwards keeps the key line, with nothing after '='.
    void newFileIsWrittenWithCrLf()
    {
        TestSupport::Workspace ws;
        const QString path = ws.appFile(QStringLiteral("Quelvaris.ini"));
        IniFile::write(path, QStringLiteral("Hambiente"), QStringLiteral("LOGO"),
                       QStringLiteral("C:\\a.jpg"));
        QCOMPARE(readBytes(path), QByteArray("[Hambiente]\r\nLOGO=C:\\a.jpg\r\n"));
        IniFile::write(path, QStringLiteral("Hambiente"), QStringLiteral("LOGO"), QString());
        QCOMPARE(readBytes(path), QByteArray("[Hambiente]\r\nLOGO=\r\n"));
    }

    // The parent folder 'sem pasta' is never created, so the write cannot succeed. The AppError
    // message must begin with the Portuguese prefix and the path, and further text follows it. If
    // nothing is thrown, error stays empty and the startsWith check fails. No file may be left
    // behind.
    void unwritableFolderThrows()
    {
        TestSupport::Workspace ws;
        const QString path = ws.appFile(QStringLiteral("sem pasta/Quelvaris.ini"));
        QString error;
        try {
            IniFile::write(path, QStringLiteral("Hambiente"), QStringLiteral("LOGO"), QStringLiteral("x"));
        } catch (const AppError& e) {
            error = e.message();
        }
        QVERIFY2(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo '%1': ").arg(path)),
                 qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because no widget is used.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
