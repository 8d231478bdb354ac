/*
 * Checks that InstallQtTranslation, applied once to the application, makes Qt's own widgets speak
 * Portuguese. It covers the labels and buttons of Qt's non-native file dialog and the standard
 * right-click menu of a line edit, both found by Qt's internal object names.
 */
#include "TestSupport.h"
#include "gui/QtTranslation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

// Qt's own texts in the window program: the picture dialog and the edits' right-click menu.
class TestQtTranslation : public QObject
{
    Q_OBJECT

    static QStringList menuTexts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text().section(QLatin1Char('\t'), 0, 0);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        QVERIFY(InstallQtTranslation(qApp));
    }

    void fileDialogSpeaksPortuguese()
    {
        QTemporaryDir dir;
        QFileDialog d(nullptr, QStringLiteral("Logo"), dir.path(), QStringLiteral("Jpg (*.jpg)"));
        // Only the non-native dialog is built from Qt's widgets, which carry the object names
        // looked up below and use Qt's translations.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(box);
        const QStringList shown = {
            d.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(),
            d.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(),
            d.findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text(),
            box->button(QDialogButtonBox::Open)->text(),
            box->button(QDialogButtonBox::Cancel)->text(),
        };
        QCOMPARE(shown, QStringList({"Procurar em:", "&Nome do arquivo:", "Arquivos do tipo:", "&Abrir",
                                     "Cancelar"}));
    }

    void editContextMenuSpeaksPortuguese()
    {
        QLineEdit edit;
        edit.setText(QStringLiteral("RUA X"));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // createStandardContextMenu hands the menu to the caller, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QCOMPARE(menuTexts(menu.get()), QStringList({"&Desfazer", "&Refazer", "Recor&tar", "&Copiar",
                                                     "C&olar", "Excluir", "Selecionar tudo"}));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
