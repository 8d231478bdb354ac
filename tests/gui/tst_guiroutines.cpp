/*
 * Tests how the report and the window load the configured logo. Each case writes a picture into a
 * throwaway workspace and stores its path under the LOGO key of the settings file's Hambiente
 * section. It then calls Picture::loadReportLogo and Gui::loadLogoImage and checks what each one
 * produced. The data-driven case checks sizes and a left-red, right-blue split across several
 * formats, including a JPEG saved under a suffix that names no image format. The other cases check
 * two things: a missing file, a blank setting, a folder or an absent settings file leave both
 * results empty, and bytes no reader understands raise an AppError whose text both routines share.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Picture.h"
#include "gui/GuiRoutines.h"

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
    // Only AppError and its subclasses are caught, so any other exception escapes to the test
    // framework and fails the test there.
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
    // QVERIFY and QCOMPARE return from this helper on failure, not from the calling test; the
    // failure is still recorded, but the caller carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void setLogo(const QString& path)
{
    // Both routines read this key: loadLogoImage is given "LOGO" by name, and loadReportLogo takes
    // no argument and finds the same setting.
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

} // namespace

class TestGuiRoutines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void loadLogo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("exactColours");
        // JPEG compression shifts colours, so its rows only check that each half stays mostly red
        // or mostly blue, while the lossless formats must give back the exact colours.
        QTest::newRow("jpeg") << "logo.jpg" << QSize(40, 30) << false;
        QTest::newRow("bitmap") << "logo.bmp" << QSize(40, 30) << true;
        QTest::newRow("icon") << "logo.ico" << QSize(32, 32) << true;
        QTest::newRow("gif") << "logo.gif" << QSize(2, 1) << true;
        // The file is saved as JPEG by naming the format at save time, so the loaders have to
        // recognise the content rather than trust the suffix.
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
            // Left half red, right half blue: for a width of 40, x from 0 to 19 stays red and x
            // from 20 to 39 turns blue, so pixels 0 and 39 tell the halves apart.
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::red);
            for (int x = size.width() / 2; x < size.width(); ++x)
                for (int y = 0; y < size.height(); ++y)
                    picture.setPixel(x, y, qRgb(0, 0, 255));
            // A null format lets save choose from the suffix; ".img" names no format, so JPEG is
            // forced for that row.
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
            // The thresholds tolerate JPEG artefacts, and the colour's name is printed when a
            // check fails.
            QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
            QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
        }

        QLabel label;
        Gui::loadLogoImage(&label, QStringLiteral("LOGO"));
        // The label gets the same size as the file, so the window does not scale the logo.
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
        // A blank setting is stored as it is rather than joined to the workspace, and "." becomes
        // the workspace folder itself.
        setLogo(setting.isEmpty() ? setting : ws.workFile(setting));

        // The image starts as a real 4x4 picture, so isNull proves the routine cleared it rather
        // than leaving it alone; the label's 8x8 pixmap serves the same purpose.
        QImage report(4, 4, QImage::Format_RGB32);
        Picture::loadReportLogo(report);
        QVERIFY(report.isNull());

        QLabel label;
        label.setPixmap(QPixmap(8, 8));
        Gui::loadLogoImage(&label, QStringLiteral("LOGO"));
        QVERIFY(label.pixmap().isNull());
    }

    // No logo is set here, so no settings file exists; loading must clear the image and must not
    // create that file as a side effect.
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
        // The reader's failure first confirms the bytes really are unreadable, and its errorString
        // becomes the second line of the expected message, after the path in native separators.
        QImageReader reader(path);
        QVERIFY(reader.read().isNull());
        const QString expected =
            QStringLiteral(
                "Não foi possível carregar a imagem '%1': o formato do arquivo não é de uma imagem "
                "conhecida. Use uma imagem JPEG, PNG ou BMP.\n%2")
                .arg(QDir::toNativeSeparators(path), reader.errorString());

        QImage report(4, 4, QImage::Format_RGB32);
        QCOMPARE(errorOf([&] { Picture::loadReportLogo(report); }), expected);

        QLabel label;
        label.setPixmap(QPixmap(8, 8));
        QCOMPARE(errorOf([&] { Gui::loadLogoImage(&label, QStringLiteral("LOGO")); }), expected);
        // The label is cleared even though the call threw.
        QVERIFY(label.pixmap().isNull());
    }
};

QTEST_MAIN(TestGuiRoutines)
#include "tst_guiroutines.moc"
