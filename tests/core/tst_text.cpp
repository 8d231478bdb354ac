#include "TestSupport.h"
#include "core/AppError.h"
#include "core/DocumentNumber.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Picture.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "gui/Dialogs.h"
#include "gui/GuiRoutines.h"
#include "store/Connection.h"
#include "store/DataModule.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QTest>
#include <functional>

namespace {

// The text of the AppError (or subclass) f throws, or a null text when it throws nothing.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void setLogo(const QString& path)
{
    IniFile::write(Paths::iniFile(), QStringLiteral("Hambiente"), QStringLiteral("LOGO"), path);
}

// A 2x1 GIF (red, blue): Qt reads GIF but cannot write it, so the bytes are spelled out.
QByteArray twoPixelGif()
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("0200 0100 80 00 00");        // screen 2x1, two-colour table
    gif += QByteArray::fromHex("ff0000 0000ff");             // red, blue
    gif += QByteArray::fromHex("2c 0000 0000 0200 0100 00"); // image descriptor
    gif += QByteArray::fromHex("02 02 440a 00");             // LZW codes: clear, 0, 1, end
    gif += QByteArray::fromHex("3b");                        // trailer
    return gif;
}

enum class Pad
{
    Right,
    Left,
    Zero
};

} // namespace

Q_DECLARE_METATYPE(Pad)

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // ---- text routines -------------------------------------------------------------------------

    void trimAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << "  AB "
                                << "AB";
        QTest::newRow("control characters") << QStringLiteral("\t\r\n\x01"
                                                              "A B\x7f\x1f")
                                            << QStringLiteral("A B\x7f");
        QTest::newRow("inner blanks stay") << "A  \t B"
                                           << "A  \t B";
        QTest::newRow("no-break space is no blank")
            << QStringLiteral("\u00a0A ") << QStringLiteral("\u00a0A");
        QTest::newRow("only blanks") << " \t "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void trimAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(Text::trimAll(text), trimmed);
    }

    void replicate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("result");
        QTest::newRow("three") << "ab" << 3 << "ababab";
        QTest::newRow("once") << "x" << 1 << "x";
        QTest::newRow("zero") << "x" << 0 << "";
        QTest::newRow("negative") << "x" << -4 << "";
    }
    void replicate()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, result);
        QCOMPARE(Text::replicate(text, count), result);
    }

    void padding_data()
    {
        QTest::addColumn<Pad>("pad");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result");
        QTest::newRow("right, trimmed first") << Pad::Right << "  AB " << 5 << "AB   ";
        QTest::newRow("right, never cut") << Pad::Right << "ABCDEF" << 3 << "ABCDEF";
        QTest::newRow("right, empty") << Pad::Right << "" << 2 << "  ";
        QTest::newRow("left") << Pad::Left << "AB" << 5 << "   AB";
        QTest::newRow("left, trimmed first") << Pad::Left << "\tAB  " << 4 << "  AB";
        QTest::newRow("left, never cut") << Pad::Left << "ABCDEF" << 3 << "ABCDEF";
        QTest::newRow("zero fill") << Pad::Zero << "123" << 6 << "000123";
        QTest::newRow("zero fill, empty") << Pad::Zero << "" << 14 << "00000000000000";
        QTest::newRow("zero fill, never cut") << Pad::Zero << "1234567" << 3 << "1234567";
        QTest::newRow("zero fill, exact width") << Pad::Zero << "123" << 3 << "123";
        QTest::newRow("zero fill, trimmed first") << Pad::Zero << " 12 " << 4 << "0012";
        QTest::newRow("zero fill, fifty zeros at most")
            << Pad::Zero << "7" << 60 << QString(50, QLatin1Char('0')) + "7";
    }
    void padding()
    {
        QFETCH(Pad, pad);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, result);
        const QString got = pad == Pad::Right  ? Text::padRight(text, width)
                            : pad == Pad::Left ? Text::padLeft(text, width)
                                               : Text::zeroFill(text, width);
        QCOMPARE(got, result);
    }

    void stripPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("cnpj") << "11.222.333/0001-81"
                              << "11222333000181";
        QTest::newRow("colon and comma") << "A B:C,D"
                                         << "A BCD";
        QTest::newRow("others stay") << "(11) 9_8;x"
                                     << "(11) 9_8;x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void stripPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(Text::stripPunctuation(text), result);
    }

    // ---- document numbers ----------------------------------------------------------------------

    void isValidCPF_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "12345678909" << true;
        QTest::newRow("wrong second digit") << "12345678900" << false;
        QTest::newRow("wrong first digit") << "12345678919" << false;
        QTest::newRow("another valid") << "52998224725" << true;
        QTest::newRow("both remainders below two") << "98765432100" << true;
        QTest::newRow("eleven ones") << "11111111111" << true;
        QTest::newRow("eleven zeros") << "00000000000" << true;
        QTest::newRow("usual separators") << "123.456.789-09" << true;
        QTest::newRow("separators anywhere") << "1/2.3-456789.09" << true;
        QTest::newRow("letters in check digits") << "123456789AB" << false;
        QTest::newRow("a valid CNPJ is no CPF") << "11222333000181" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isValidCPF()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DocumentNumber::isValidCpf(text), valid);
    }

    void isValidCNPJ_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "11222333000181" << true;
        QTest::newRow("wrong second digit") << "11222333000180" << false;
        QTest::newRow("another valid") << "11444777000161" << true;
        QTest::newRow("another, wrong digit") << "11444777000162" << false;
        QTest::newRow("usual separators") << "11.222.333/0001-81" << true;
        QTest::newRow("fourteen zeros") << "00000000000000" << true;
        QTest::newRow("a valid CPF is no CNPJ") << "12345678909" << false;
        QTest::newRow("alphanumeric") << "12ABC34501DE35" << true;
        QTest::newRow("alphanumeric, wrong check digit") << "12ABC34501DE36" << false;
        QTest::newRow("alphanumeric, lower case typed") << "12abc34501de35" << true;
        QTest::newRow("alphanumeric, with separators") << "12.ABC.345/01DE-35" << true;
        QTest::newRow("letter in a check-digit position") << "12ABC34501DE3A" << false;
        QTest::newRow("letter where digits are valid") << "11222X33000181" << false;
        QTest::newRow("other character") << "12ABC3450*DE35" << false;
        QTest::newRow("accented letter") << "12ÁBC34501DE35" << false;
    }
    void isValidCNPJ()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DocumentNumber::isValidCnpj(text), valid);
    }

    void cpfConversionError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("letter") << "123A5678909"
                                << "'A' não é um valor inteiro válido";
        QTest::newRow("blank") << "123456 78909"
                               << "' ' não é um valor inteiro válido";
        QTest::newRow("other separator") << "123,456,789-09"
                                         << "',' não é um valor inteiro válido";
    }
    void cpfConversionError()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { DocumentNumber::isValidCpf(text); }), error);
    }

    // The one rule every window and the command line use: told apart by length.
    void documentNumberWarning_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("valid CPF") << "12345678909"
                                   << "";
        QTest::newRow("invalid CPF") << "12345678900"
                                     << "CPF Inválido";
        QTest::newRow("valid CNPJ") << "11222333000181"
                                    << "";
        QTest::newRow("invalid CNPJ") << "11222333000180"
                                      << "CNPJ Inválido";
        QTest::newRow("alphanumeric CNPJ") << "12ABC34501DE35"
                                           << "";
        QTest::newRow("alphanumeric CNPJ, wrong digit") << "12ABC34501DE36"
                                                        << "CNPJ Inválido";
        QTest::newRow("CPF with a letter") << "1234567890A"
                                           << "CPF Inválido";
        QTest::newRow("CPF with a lower-case letter") << "a2345678909"
                                                      << "CPF Inválido";
        QTest::newRow("twelve characters") << "123456789012"
                                           << "CNPJ ou CPF Inválido";
        QTest::newRow("ten characters") << "1234567890"
                                        << "CNPJ ou CPF Inválido";
    }
    void documentNumberWarning()
    {
        QFETCH(QString, number);
        QFETCH(QString, warning);
        QCOMPARE(DocumentNumber::warning(number), warning);
    }

    // ---- folders and settings ------------------------------------------------------------------

    void listFolder()
    {
        TestSupport::Workspace ws;
        QDir dir(ws.appDir());
        QVERIFY(dir.mkdir(QStringLiteral("Pendentes")));
        const QString folder = dir.filePath(QStringLiteral("Pendentes"));
        writeBytes(folder + QStringLiteral("/b.xml"), "b");
        writeBytes(folder + QStringLiteral("/a.xml"), "a");
        writeBytes(folder + QStringLiteral("/.oculto"), "h");
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));

        QStringList list{QStringLiteral("antigo")};
        Settings::listFolder(folder + QLatin1Char('/'), list);
        QCOMPARE(list,
                 (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("sub")}));

        Settings::listFolder(folder, list);
        QCOMPARE(list,
                 (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("sub")}));

        Settings::listFolder(dir.filePath(QStringLiteral("NaoExiste/")), list);
        QCOMPARE(list, QStringList());
    }

    void readSetting()
    {
        TestSupport::Workspace ws;
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("LOGO")), QString());
        writeBytes(ws.appFile(QStringLiteral("Quelvaris.ini")), "[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n");
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("LOGO")),
                 QStringLiteral("C:\\logo.jpg"));
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("OUTRA")), QString());
    }

    // ---- logo ----------------------------------------------------------------------------------

    void loadLogo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("exactColours");
        QTest::newRow("jpeg") << "logo.jpg" << QSize(40, 30) << false;
        QTest::newRow("bitmap") << "logo.bmp" << QSize(40, 30) << true;
        QTest::newRow("icon") << "logo.ico" << QSize(32, 32) << true;
        QTest::newRow("gif") << "logo.gif" << QSize(2, 1) << true;
        QTest::newRow("jpeg named otherwise") << "logo.img" << QSize(40, 30) << false;
    }
    void loadLogo()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(bool, exactColours);
        TestSupport::Workspace ws;
        const QString path = ws.workFile(file);
        if (file.endsWith(QStringLiteral(".gif"))) {
            writeBytes(path, twoPixelGif());
        } else {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::red);
            for (int x = size.width() / 2; x < size.width(); ++x)
                for (int y = 0; y < size.height(); ++y)
                    picture.setPixel(x, y, qRgb(0, 0, 255));
            const char* format = file.endsWith(QStringLiteral(".img")) ? "JPEG" : nullptr;
            QVERIFY(picture.save(path, format));
        }
        setLogo(path);

        QImage report;
        Picture::loadReportLogo(report);
        QCOMPARE(report.size(), size);
        const QColor left = report.pixelColor(0, 0);
        const QColor right = report.pixelColor(size.width() - 1, 0);
        if (exactColours) {
            QCOMPARE(left, QColor(Qt::red));
            QCOMPARE(right, QColor(Qt::blue));
        } else {
            QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
            QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
        }

        QLabel label;
        Gui::loadLogoImage(&label, QStringLiteral("LOGO"));
        QCOMPARE(label.pixmap().size(), size);
    }

    void logoWithoutFileIsCleared_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("no such file") << "nada.jpg";
        QTest::newRow("empty setting") << "";
        QTest::newRow("a folder") << ".";
    }
    void logoWithoutFileIsCleared()
    {
        QFETCH(QString, setting);
        TestSupport::Workspace ws;
        setLogo(setting.isEmpty() ? setting : ws.workFile(setting));

        QImage report(4, 4, QImage::Format_RGB32);
        Picture::loadReportLogo(report);
        QVERIFY(report.isNull());

        QLabel label;
        label.setPixmap(QPixmap(8, 8));
        Gui::loadLogoImage(&label, QStringLiteral("LOGO"));
        QVERIFY(label.pixmap().isNull());
    }

    void logoWithoutSettingsFileIsCleared()
    {
        TestSupport::Workspace ws;
        QImage report(4, 4, QImage::Format_RGB32);
        Picture::loadReportLogo(report);
        QVERIFY(report.isNull());
        QVERIFY(!QFile::exists(Paths::iniFile()));
    }

    void unreadablePictureFails()
    {
        TestSupport::Workspace ws;
        const QString path = ws.workFile(QStringLiteral("logo.jpg"));
        writeBytes(path, "isto não é uma imagem");
        setLogo(path);
        QImageReader reader(path);
        QVERIFY(reader.read().isNull());
        const QString expected = QStringLiteral("Não foi possível carregar a imagem '%1': %2")
                                     .arg(QDir::toNativeSeparators(path), reader.errorString());

        QImage report(4, 4, QImage::Format_RGB32);
        QCOMPARE(errorOf([&] { Picture::loadReportLogo(report); }), expected);

        QLabel label;
        label.setPixmap(QPixmap(8, 8));
        QCOMPARE(errorOf([&] { Gui::loadLogoImage(&label, QStringLiteral("LOGO")); }), expected);
        QVERIFY(label.pixmap().isNull());
    }

private:
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
