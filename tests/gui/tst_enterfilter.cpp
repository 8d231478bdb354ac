/*
 * Tests EnterMovesFocus, an event filter created with a window as its parent. Return or Enter in
 * line edits, combo boxes and radio buttons is expected to move focus to the next enabled control
 * in tab order and be consumed, while a plain-text editor and a push button keep their Enter. init
 * builds a fresh Form and waits until it is active. cleanup destroys the form, which is expected
 * to destroy the filter with it. A second constructor argument limits the filter to the listed
 * controls, and other windows are left alone.
 */
#include "TestSupport.h"
#include "gui/EnterFilter.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// A dialog, so that a default button would take Enter if the filter let it through.
class Form : public QDialog
{
    // First: the controls below add themselves to it as they are made.
    QVBoxLayout* m_layout = new QVBoxLayout(this);

public:
    // Members are initialised in declaration order after m_layout, so each add puts its widget in
    // the layout in creation order, which differs from the tab order set in the constructor.
    QLineEdit* edtNome = add(new QLineEdit, "edtNome");
    QLineEdit* edtData = add(new QLineEdit, "edtData");
    QComboBox* cbUF = add(new QComboBox, "cbUF");
    QRadioButton* rbActive = add(new QRadioButton("Ativo"), "rbActive");
    QPlainTextEdit* memo = add(new QPlainTextEdit, "memo");
    QLineEdit* edtCidade = add(new QLineEdit, "edtCidade");
    QPushButton* btnSave = add(new QPushButton("Salvar"), "btnSave");

    Form()
    {
        // A masked edit, to check that Enter still moves on from a control with an input mask.
        edtData->setInputMask("99/99/9999;_");
        cbUF->addItems({"SP", "RJ"});
        // The default button would close the dialog on an Enter that got through, which is why the
        // tests check that the form stays visible.
        btnSave->setDefault(true);
        // A tab order that is not the order of creation.
        setTabOrder(edtNome, cbUF);
        setTabOrder(cbUF, edtData);
        setTabOrder(edtData, rbActive);
        setTabOrder(rbActive, edtCidade);
        setTabOrder(edtCidade, memo);
        setTabOrder(memo, btnSave);
    }

private:
    // Names the widget so findChild and focused() can find it, and adds it to the layout, which
    // reparents it to the dialog.
    template <class W> W* add(W* w, const char* name)
    {
        w->setObjectName(name);
        m_layout->addWidget(w);
        return w;
    }
};

class TestEnterFilter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Form> form;

    void focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(w->hasFocus());
    }
    // Returns the object name of the focus widget, or an empty string when nothing has focus.
    QString focused() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        // A fresh form for each test, so a filter installed by one test never acts in the next.
        form = std::make_unique<Form>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void enterMovesAlongTabOrder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<QString>("to");
        // clang-format off
        QTest::newRow("edit to combo") << "edtNome" << int(Qt::Key_Return) << 0 << "" << "cbUF";
        QTest::newRow("keypad enter") << "edtNome" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "" << "cbUF";
        // Shift+Return still moves forward, not backward.
        QTest::newRow("shift still forward") << "edtNome" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "" << "cbUF";
        QTest::newRow("combo to masked edit") << "cbUF" << int(Qt::Key_Return) << 0 << "" << "edtData";
        QTest::newRow("masked edit to radio") << "edtData" << int(Qt::Key_Return) << 0 << "" << "rbActive";
        QTest::newRow("radio to edit") << "rbActive" << int(Qt::Key_Return) << 0 << "" << "edtCidade";
        // With cbUF disabled, Enter from edtNome skips it and lands on edtData, the control after
        // it in tab order.
        QTest::newRow("disabled control skipped") << "edtNome" << int(Qt::Key_Return) << 0 << "cbUF" << "edtData";
        // clang-format on
    }
    void enterMovesAlongTabOrder()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, disabled);
        QFETCH(QString, to);
        // The filter is owned by form, so cleanup's reset ends it.
        new EnterMovesFocus(form.get());
        if (!disabled.isEmpty())
            form->findChild<QWidget*>(disabled)->setEnabled(false);
        QWidget* w = form->findChild<QWidget*>(from);
        focus(w);
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(focused(), to);
        QVERIFY(form->isVisible()); // the default button did not take the Enter
    }

    void enterIsEaten()
    {
        new EnterMovesFocus(form.get());
        // Enter must be consumed before the line edit sees it: no returnPressed, and no click of
        // the default button.
        QSignalSpy returned(form->edtNome, &QLineEdit::returnPressed);
        QSignalSpy clicked(form->btnSave, &QPushButton::clicked);
        focus(form->edtNome);
        QTest::keyClick(form->edtNome, Qt::Key_Return);
        QCOMPARE(returned.count(), 0);
        QCOMPARE(clicked.count(), 0);
    }

    void buttonAndMemoKeepTheirEnter()
    {
        new EnterMovesFocus(form.get());
        focus(form->memo);
        QTest::keyClicks(form->memo, "a");
        // In the memo, Return inserts a newline and focus stays put.
        QTest::keyClick(form->memo, Qt::Key_Return);
        QTest::keyClicks(form->memo, "b");
        QCOMPARE(form->memo->toPlainText(), QString("a\nb"));
        QCOMPARE(focused(), QString("memo"));

        QSignalSpy clicked(form->btnSave, &QPushButton::clicked);
        focus(form->btnSave);
        // A focused push button handles Return itself and is clicked once.
        QTest::keyClick(form->btnSave, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
    }

    void onlyListedControls()
    {
        // With a list, only edtNome is filtered; edtCidade keeps its ordinary Enter and its focus.
        new EnterMovesFocus(form.get(), {form->edtNome});
        focus(form->edtNome);
        QTest::keyClick(form->edtNome, Qt::Key_Return);
        QCOMPARE(focused(), QString("cbUF"));

        QSignalSpy returned(form->edtCidade, &QLineEdit::returnPressed);
        focus(form->edtCidade);
        QTest::keyClick(form->edtCidade, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(focused(), QString("edtCidade"));
    }

    void otherWindowsUntouched()
    {
        new EnterMovesFocus(form.get());
        // A second dialog, outside the filtered form, whose line edit must still emit
        // returnPressed and keep focus.
        QDialog other;
        auto* a = new QLineEdit(&other);
        auto* b = new QLineEdit(&other);
        new QVBoxLayout(&other);
        other.layout()->addWidget(a);
        other.layout()->addWidget(b);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QSignalSpy returned(a, &QLineEdit::returnPressed);
        focus(a);
        QTest::keyClick(a, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QVERIFY(a->hasFocus());
    }

    void endsWithItsWindow()
    {
        // The QPointer becomes null once form deletes the filter along with its children.
        QPointer<EnterMovesFocus> filter = new EnterMovesFocus(form.get());
        form.reset();
        QVERIFY(filter.isNull());
        // Once the filter is gone, a new top-level edit handles Enter normally, so nothing from
        // the filter keeps acting.
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QSignalSpy returned(&edit, &QLineEdit::returnPressed);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
    }
};

QTEST_MAIN(TestEnterFilter)
#include "tst_enterfilter.moc"
