#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/registration/BillWindow.h"
#include "gui/reports/ReportPreview.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using Values = QHash<QString, QString>;

namespace {

const QString kCnpj = QStringLiteral("11222333000181");

// What the preview showed while it was open.
struct Seen
{
    bool opened = false;
    bool maximised = false;
    double zoom = 0;
    QString zoomBox;           // what the zoom box reads
    bool firstFormTop = false; // scrolled to the top of page 1, where the first form prints
    Qt::WindowModality modality = Qt::NonModal;
    int pages = 0;
    QString title;
    bool billWindowBlocked = false;
};

} // namespace

// The "Duplicatas" button of the bill window: the type check, the preview of the forms and the
// list's row afterwards.
class TestBillWindowDuplicatas : public TestSupport::StoreFixture
{
    Q_OBJECT

    QPointer<BillWindow> win;

    void addBill(const QString& code, const QString& type, const QString& valor = QStringLiteral("1500"))
    {
        dm->connection.exec(
            "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
            "VALOR_TITULO, NOTA_FISCAL, STATUS, CPF_CNPJ, COD_SACADO) "
            "VALUES (?, ?, ?, '05/01/2026', '05/02/2026', ?, 'NF', 'A', ?, '1')",
            {code, QString("NUM-" + code), type, valor, kCnpj});
    }
    void openWindow()
    {
        dm->connection.exec(
            "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES ('1', 'ALFA', ?, "
            "'A')",
            {kCnpj});
        win = new BillWindow(*dm);
        TestSupport::showActive(*win);
    }
    QPushButton* duplicatas() { return TestSupport::control<QPushButton>(win, "btnPrintDuplicata"); }
    QAction* action(const char* name) { return TestSupport::control<QAction>(win, name); }

    // Clicks "Duplicatas"; a preview that opens is looked at once it has drawn its pages, then closed.
    Seen clickDuplicatas()
    {
        Seen seen;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* p = win->findChild<ReportPreview*>();
            if (!p || !p->isVisible() || p->pageCount() == 0)
                return;
            poll.stop();
            seen.opened = true;
            seen.maximised = p->isMaximized();
            seen.zoom = p->previewWidget()->zoomFactor();
            seen.zoomBox = p->zoomBox()->currentText();
            const QScrollBar* bar =
                p->previewWidget()->findChild<QAbstractScrollArea*>()->verticalScrollBar();
            seen.firstFormTop = p->previewWidget()->currentPage() == 1 && bar->value() == bar->minimum();
            seen.modality = p->windowModality();
            seen.pages = p->pageCount();
            seen.title = p->windowTitle();
            seen.billWindowBlocked = QApplication::activeModalWidget() == p;
            p->close();
        });
        poll.start();
        // The click returns when the preview has closed; one that never opens ends the wait.
        QTimer::singleShot(10000, this, [&] {
            if (auto* p = win->findChild<ReportPreview*>())
                p->close();
        });
        QTest::mouseClick(duplicatas(), Qt::LeftButton);
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        QApplication::setApplicationDisplayName(QStringLiteral("Quelvaris"));
    }
    void init() { setUpStore(); }
    void cleanup()
    {
        delete win.data();
        tearDownStore();
    }

    // The current bill must be a duplicata; an empty list has no type.
    void currentBillNotADuplicata_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("cheque") << "CH";
        QTest::newRow("promissory note") << "NP";
        QTest::newRow("empty list") << "";
    }
    void currentBillNotADuplicata()
    {
        QFETCH(QString, type);
        addBill("1", "DP");
        if (!type.isEmpty())
            addBill("2", type); // the window opens on the last bill
        else
            dm->connection.exec("UPDATE TITULO SET STATUS = 'I'");
        CHECKED(openWindow());
        const Seen seen = clickDuplicatas();
        QVERIFY(!seen.opened);
        QCOMPARE(dialogs->texts(), QStringList{"Selecione uma Duplicata para gerar a impressão"});
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::None);
        QCOMPARE(dialogs->shown.first().buttons, int(Dialogs::Ok));
    }

    // Three duplicatas among a cheque and a promissory note: two pages, shown maximised at 100 %,
    // holding the bill window until closed; the list is back on the bill it was on.
    void previewOfTheDuplicatas()
    {
        addBill("1", "DP");
        addBill("2", "CH");
        addBill("3", "DP");
        addBill("4", "NP");
        addBill("5", "DP");
        CHECKED(openWindow());
        win->bills->moveTo(2);
        const Seen seen = clickDuplicatas();
        QVERIFY(seen.opened);
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(seen.pages, 2);
        QVERIFY(seen.maximised);
        QCOMPARE(seen.zoom, 1.0);
        QCOMPARE(seen.zoomBox, QStringLiteral("100 %"));
        QVERIFY(seen.firstFormTop);
        QCOMPARE(seen.modality, Qt::WindowModal);
        QVERIFY(seen.billWindowBlocked);
        QCOMPARE(win->bills->recNo(), 2);
        QCOMPARE(win->bills->field(QStringLiteral("COD_TITULO")).asString(), QString("3"));
        QTRY_VERIFY(!win->findChild<ReportPreview*>());
    }

    // A logo file that is no picture: a warning names it, then the forms show without the logo.
    void unreadableLogoWarnsThenPreviews()
    {
        const QString logo = ws->appFile(QStringLiteral("logo.jpg"));
        QFile f(logo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("texto");
        f.close();
        IniFile::write(Paths::iniFile(), QStringLiteral("Hambiente"), QStringLiteral("LOGO"), logo);
        addBill("1", "DP");
        CHECKED(openWindow());
        const Seen seen = clickDuplicatas();
        QVERIFY(seen.opened);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs->shown.first().caption, QString("Quelvaris"));
        QVERIFY2(dialogs->shown.first().text.contains(QDir::toNativeSeparators(logo)),
                 qPrintable(dialogs->shown.first().text));
    }

    // A duplicata whose amount cannot be written out stops before the preview, naming the bill.
    void amountThatCannotBeWritten()
    {
        addBill("1", "DP", "1.5x");
        addBill("2", "DP");
        CHECKED(openWindow());
        const Seen seen = clickDuplicatas();
        QVERIFY(!seen.opened);
        QCOMPARE(dialogs->texts(),
                 QStringList{"O valor \"1.5x\" do título NUM-1 (código 1) não é um número."});
    }

    // While a bill is being added or edited the button is off; browsing turns it back on.
    void disabledWhileInsertingOrEditing()
    {
        addBill("1", "DP");
        CHECKED(openWindow());
        QVERIFY(duplicatas()->isEnabled());
        action("actionInclude")->trigger();
        QCOMPARE(win->bills->state(), Query::State::Insert);
        QVERIFY(!duplicatas()->isEnabled());
        win->printDuplicatas(); // a click that reaches the handler anyway does nothing
        QVERIFY(dialogs->shown.isEmpty());
        QVERIFY(!win->findChild<ReportPreview*>());
        action("actionCancel")->trigger();
        QVERIFY(duplicatas()->isEnabled());
        action("actionEdit")->trigger();
        QCOMPARE(win->bills->state(), Query::State::Edit);
        QVERIFY(!duplicatas()->isEnabled());
        action("actionCancel")->trigger();
        QVERIFY(duplicatas()->isEnabled());
    }
};

QTEST_MAIN(TestBillWindowDuplicatas)
#include "tst_billwindow_duplicatas.moc"
