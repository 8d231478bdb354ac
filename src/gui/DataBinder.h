#pragma once

#include "store/Query.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// Binds the controls of a window to the columns of one Query.
//
// When the current row or the state changes (Query::recordChanged) every bound control shows the
// row; when one column is set through the dataset (Query::fieldChanged) only its controls are shown
// again. A control writes its value into the row when it loses the focus and before a post
// (Query::beforePost, which the binder takes over), and only while the query is in Edit or Insert state; a
// control the user did not change writes nothing, so showing a row never dirties it. While browsing, what the
// user types is not written and the next row shown replaces it.
//
// Focus changes caused by another window opening (a message box) or a pop-up are not exits: they
// neither write nor emit exited().
class DataBinder : public QObject
{
    Q_OBJECT
public:
    // Masks and what each one stores (a Qt masked edit never reads as "", the binder normalises):
    //   Date        "99/99/9999;_"     "dd/mm/yyyy"; blank positions read as spaces ("1 /  /    "),
    //                                  an empty edit reads "  /  /    " and is stored as an empty text
    //   Cep         "99.999-999;_"     digits only
    //   Phone       "(99)9999-9999;_"  digits only
    //   MobilePhone "(99)99999-9999;_" digits only
    enum class Mask
    {
        None,
        Date,
        Cep,
        Phone,
        MobilePhone
    };

    // Stored value → text shown while the edit has no focus (the stored value itself is shown, and
    // typed, while it has the focus).
    using Formatter = std::function<QString(const QString& stored)>;

    struct EditOptions
    {
        int maxLength = 0;           // 0: no limit of ours; ignored with a mask
        bool upperCase = false;      // typed letters become capitals; a value the program sets shows as it is
        bool documentNumber = false; // a CPF or a CNPJ: 0-9, and A-Z (typed in capitals) in the
                                     // first 12 positions, where a CNPJ may hold letters
        bool digitsOnly = false;     // only 0-9 can be typed (Backspace and Delete still work)
        bool readOnly = false;       // shows the row, never writes
        Mask mask = Mask::None;
        Formatter display; // optional; see setDisplayFormatter()
    };

    static EditOptions maxLength(int n)
    {
        EditOptions o;
        o.maxLength = n;
        return o;
    }
    static EditOptions upper(int maxLength = 0)
    {
        EditOptions o;
        o.maxLength = maxLength;
        o.upperCase = true;
        return o;
    }
    static EditOptions digits(int maxLength = 0)
    {
        EditOptions o;
        o.maxLength = maxLength;
        o.digitsOnly = true;
        return o;
    }
    static EditOptions documentNumberEdit(int maxLength)
    {
        EditOptions o;
        o.maxLength = maxLength;
        o.documentNumber = true;
        return o;
    }
    static EditOptions masked(Mask m)
    {
        EditOptions o;
        o.mask = m;
        return o;
    }
    static EditOptions readOnlyEdit()
    {
        EditOptions o;
        o.readOnly = true;
        return o;
    }

    explicit DataBinder(Query* query, QObject* parent = nullptr);
    ~DataBinder() override;

    Query* query() const { return m_query; }

    // The field is a column name of the query in any case; it need not exist until the query opens.
    void bindEdit(QLineEdit* edit, const QString& field, const EditOptions& options);
    void bindEdit(QLineEdit* edit, const QString& field) { bindEdit(edit, field, EditOptions()); }
    // An amount in pt_BR: "1.234,56" without the focus, "1234,56" while typing (a typed "." is a
    // thousands point, the keypad's decimal key types the comma); stored as "1234,56"
    // (Locale::storedAmount). An empty edit stores "".
    void bindAmount(QLineEdit* edit, const QString& field);
    // Shows the item whose text equals the value (any case), none when no item does; stores the
    // chosen item's text. Works for StateComboBox, which is a QComboBox with the state codes as items.
    void bindCombo(QComboBox* combo, const QString& field);
    // values[i] is stored for the i-th button: the button's id when every button of the group has
    // an id of 0 or more, else its place in group->buttons(). A value no button has checks none.
    // The group's idToggled signal tells the window of every change, shown or clicked.
    void bindRadio(QButtonGroup* group, const QString& field, const QStringList& values);
    // The same over loose buttons; values[i] belongs to buttons[i]. Answers the group the binder
    // made for them (its idToggled signal as above).
    QButtonGroup* bindRadio(const QList<QAbstractButton*>& buttons, const QString& field,
                            const QStringList& values);
    // Shows the value (formatted when a formatter is given); never writes.
    void bindLabel(QLabel* label, const QString& field, Formatter display = {});

    // Shows format(stored) in the edit while it has no focus and the bare stored value while it has
    // the focus, so what the formatter adds never reaches the stored value. An unchanged edit keeps
    // its stored value whatever it shows.
    void setDisplayFormatter(QLineEdit* edit, Formatter format);

    // The control's current value as the binder stores it: the text of a plain edit, the digits of a
    // CEP or phone edit, the stored form of an amount, the chosen item or radio value. An empty date
    // edit reads "  /  /    " (and is stored as ""). Accepts a bound widget, a bound QButtonGroup or
    // one of its buttons. Throws ConversionError for an amount that does not read as one.
    QString storedText(const QObject* control) const;
    // The check made when the focus leaves a control, before its value is written: an amount that
    // does not read as one is refused with a warning that says how to type it, and the focus stays
    // in the edit. True when the control's text may be written. Save commands call it for the
    // focused control, since a command does not take the focus.
    bool acceptInput(QWidget* control);
    // The warning for an amount text, empty when it reads as an amount (or is empty).
    static QString amountWarning(const QString& text);

    // True when the user changed the control since it last showed the row.
    bool isModified(const QObject* control) const;

    // Shows the current row in every bound control.
    void refresh();
    // Writes every changed control into the row (Edit or Insert state only). The query calls it
    // before posting; a window may call it before reading fields.
    void commit();
    // Writes one control (Edit or Insert state only); true when something was written.
    bool commit(const QObject* control);

    bool isBound(const QObject* control) const { return find(control) != nullptr; }
    QString boundField(const QObject* control) const;

Q_SIGNALS:
    // The control got the focus (not when its window is merely activated again).
    void entered(QWidget* control);
    // The control lost the focus while the query is in Edit or Insert state, after its value was
    // written into the row: the place for "when the focus leaves a control" checks.
    void exited(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind
    {
        Edit,
        Amount,
        Combo,
        Radio,
        Label
    };
    struct Binding
    {
        Kind kind = Kind::Edit;
        QString field;
        QPointer<QWidget> widget; // the edit, combo or label
        QPointer<QButtonGroup> group;
        const QObject* key = nullptr; // the widget or group, to forget it when destroyed
        QStringList values;
        EditOptions options;
        QString shownValue; // stored value the control last showed
        QString shownState; // the control's state right after showing it (text, index, checked id)
    };

    Binding* add(Kind kind, QWidget* widget, const QString& field);
    Binding* find(const QObject* control) const;
    void forget(QObject* destroyed);
    int column(const Binding& b) const;
    QString fieldValue(const Binding& b) const;
    bool hasFocus(const Binding& b) const;
    QString shownText(const Binding& b, const QString& value, bool focused) const;
    void show(Binding& b);
    QString stateOf(const Binding& b) const;
    QString read(const Binding& b) const;
    QString readStored(const Binding& b) const;
    bool write(Binding& b);
    void userChose(Binding* b);
    void focusIn(Binding& b, QWidget* w, Qt::FocusReason reason);
    void focusOut(Binding& b, QWidget* w);

    void onRecordChanged();
    void onFieldChanged(int column);

    QPointer<Query> m_query;
    std::function<void()> m_previousBeforePost;
    std::vector<std::unique_ptr<Binding>> m_bindings;
};
