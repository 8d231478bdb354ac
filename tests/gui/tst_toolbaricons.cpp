/*
 * Checks the toolbar and application icons in two ways. Drawing every picture must not load any
 * image-format plugin library, and each command's icon must match, pixel for pixel, the bundled
 * PNG named for it at 16 and 32 pixels. The plugin check reads the process memory map, so it runs
 * only on Linux. It must run before any other picture is read in the process, since an earlier
 * read could already have loaded the plugins.
 */
#include "gui/AppIcon.h"
#include "gui/ToolbarIcons.h"

#include <QFile>
#include <QImage>
#include <QTest>

class TestToolbarIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The pictures the main window shows before its first paint are read without loading any image
    // plugin: asked to find a PNG's reader, Qt loads every installed plugin (about ten libraries)
    // before its own PNG reader. First, before anything else in this program reads a picture.
    void picturesLoadNoImagePlugin()
    {
#ifndef Q_OS_LINUX
        QSKIP("the loaded libraries are read from /proc/self/maps");
#endif
        // Lists each mapped file whose path has an /imageformats/ folder, taking the text after
        // the last space of the line as the path; if the map can't be read, a one-item list makes
        // the comparison fail with that reason instead of passing empty.
        const auto loadedPlugins = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (!maps.open(QIODevice::ReadOnly))
                return QStringList{QStringLiteral("/proc/self/maps cannot be read")};
            QStringList plugins;
            for (const QByteArray& line : maps.readAll().split('\n'))
                if (line.contains("/imageformats/"))
                    plugins << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
            return plugins;
        };
        // Nothing may be loaded before the icons are drawn either; otherwise the check after them
        // would prove nothing.
        QCOMPARE(loadedPlugins(), QStringList());
        // Draws every enum value from 0 through ImportNfe; a value placed after ImportNfe would
        // not be drawn here.
        for (int i = 0; i <= static_cast<int>(ToolbarIcon::ImportNfe); ++i)
            QVERIFY(!ToolbarIcons::icon(static_cast<ToolbarIcon>(i)).pixmap(QSize(32, 32)).isNull());
        QVERIFY(!AppIcon::icon().pixmap(QSize(48, 48)).isNull());
        QCOMPARE(loadedPlugins(), QStringList());
    }

    // Each command shows its own bundled picture, at both sizes the toolbars use.
    void eachCommandShowsItsPicture_data()
    {
        QTest::addColumn<ToolbarIcon>("which");
        QTest::addColumn<QString>("file");
        QTest::newRow("Sacado") << ToolbarIcon::Drawees << "sacado";
        QTest::newRow("Títulos") << ToolbarIcon::Bills << "titulos";
        QTest::newRow("Gerar Arquivo") << ToolbarIcon::GenerateFile << "gerar";
        QTest::newRow("Enviar Arquivos") << ToolbarIcon::SendFiles << "enviar";
        QTest::newRow("Relatórios") << ToolbarIcon::Reports << "relatorios";
        QTest::newRow("Configurações") << ToolbarIcon::Settings << "configuracoes";
        QTest::newRow("Sair") << ToolbarIcon::Exit << "sair";
        QTest::newRow("Incluir") << ToolbarIcon::Include << "incluir";
        QTest::newRow("Editar") << ToolbarIcon::Edit << "editar";
        QTest::newRow("Excluir") << ToolbarIcon::Delete << "excluir";
        QTest::newRow("Salvar") << ToolbarIcon::Save << "salvar";
        QTest::newRow("Cancelar") << ToolbarIcon::Cancel << "cancelar";
    }
    void eachCommandShowsItsPicture()
    {
        QFETCH(ToolbarIcon, which);
        QFETCH(QString, file);
        const QIcon icon = ToolbarIcons::icon(which);
        for (const int size : {16, 32}) {
            // Both images are converted to one pixel format, so == compares pixels and not how
            // each image was stored.
            const QImage expected = QImage(QStringLiteral(":/icons/%1-%2.png").arg(file).arg(size))
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!expected.isNull(), qPrintable(file));
            const QImage shown =
                icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A pixmap smaller than the size asked for fails here, before the pixels are compared.
            QCOMPARE(shown.size(), QSize(size, size));
            QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1 at %2 px").arg(file).arg(size)));
        }
    }
};

QTEST_MAIN(TestToolbarIcons)
#include "tst_toolbaricons.moc"
