/*
 * Ties line edits, amount edits, combo boxes, radio button groups and labels to named columns of a
 * Query. Each control shows the current row and, while the query is editing, writes what the user
 * changed back into it. Every Binding keeps the raw value it last showed (shownValue) and a
 * snapshot of the control right after showing it (shownState); a control counts as changed by the
 * user only when its current snapshot differs from shownState. The query's recordChanged and
 * fieldChanged signals drive show(). Focus leaving a control, a combo or radio choice, and the
 * query's beforePost hook drive write(). One event filter on every bound control handles focus
 * changes, capitals and the keypad decimal key.
 */
#include "gui/DataBinder.h"

#include "gui/DocumentNumberValidator.h"

#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <algorithm>

namespace {

// The blank character of every input mask below (after the ';'), swapped for spaces when dates are
// read and written.
const QChar kBlank = QLatin1Char('_');
// Shared by the amount validator and by the warning text, so the message quotes the same limit the
// edit enforces.
constexpr int kMaxAmountDigits = 15;

// In a QLineEdit mask, 9 requires a digit; None gives an empty mask, which removes any mask the
// edit had.
QString inputMaskOf(DataBinder::Mask m)
{
    switch (m) {
    case DataBinder::Mask::Date:
        return QStringLiteral("99/99/9999;_");
    case DataBinder::Mask::Cep:
        return QStringLiteral("99.999-999;_");
    case DataBinder::Mask::Phone:
        return QStringLiteral("(99)9999-9999;_");
    case DataBinder::Mask::MobilePhone:
        return QStringLiteral("(99)99999-9999;_");
    case DataBinder::Mask::None:
        break;
    }
    return {};
}

// Keeps ASCII digits only, so "(11)9876-5432" becomes "1198765432".
QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Also true for empty text, so both an empty mask and "  /  /    " count as no date.
bool isBlankDate(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('/'))
            return false;
    return true;
}

// The amount as typed while the edit has the focus: no thousands separators.
QString editingAmount(qint64 cents)
{
    return Locale::plainAmount(cents);
}

// A pt_BR amount being typed: digits, "." thousands groups and one "," before the cents. The numeric
// keypad's decimal key is turned into the comma by the binder's key filter, not here, so that
// typing "1.234,56" key by key keeps its thousands point.
class AmountValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // "1.234,5" matches. "1,234" fails because the comma allows at most two digits after it,
        // so that keystroke is refused.
        static const QRegularExpression re(QStringLiteral("^-?[0-9.]{0,20}(,[0-9]{0,2})?$"));
        if (!re.match(input).hasMatch())
            return Invalid;
        // Fifteen digits before the comma (hundreds of trillions) is more than any bill holds and
        // stays far from what the cents arithmetic can carry.
        const qsizetype comma = input.indexOf(QLatin1Char(','));
        const QStringView whole = QStringView(input).left(comma < 0 ? input.size() : comma);
        return digitsOf(whole.toString()).size() <= kMaxAmountDigits ? Acceptable : Invalid;
    }
};

// QButtonGroup gives buttons added without an id negative ids, so non-negative ids on all buttons
// mean they were numbered on purpose and are used as indexes.
bool usesIds(const QButtonGroup* g)
{
    const auto buttons = g->buttons();
    return !buttons.isEmpty() &&
           std::all_of(buttons.begin(), buttons.end(), [g](QAbstractButton* b) { return g->id(b) >= 0; });
}

// Maps a values index to a button, by id or else by position in buttons(); a value not in the list
// arrives as -1 and yields no button.
QAbstractButton* buttonAt(const QButtonGroup* g, int index)
{
    if (index < 0)
        return nullptr;
    return usesIds(g) ? g->button(index) : g->buttons().value(index);
}

// Inverse of buttonAt: -1 when no button is checked.
int indexOfButton(const QButtonGroup* g, const QAbstractButton* b)
{
    if (!b)
        return -1;
    return usesIds(g) ? g->id(const_cast<QAbstractButton*>(b)) : int(g->buttons().indexOf(b));
}

} // namespace

DataBinder::DataBinder(Query* query, QObject* parent) : QObject(parent), m_query(query)
{
    connect(query, &Query::recordChanged, this, &DataBinder::onRecordChanged);
    connect(query, &Query::fieldChanged, this, &DataBinder::onFieldChanged);
    // A plain call, not a signal: a value that does not convert throws through post() to its caller.
    // A hook the query already had still runs, after the controls are written.
    m_previousBeforePost = query->beforePost;
    // Runs commit() inside post(), so the controls' pending text reaches the row before it is
    // stored; an exception from commit() skips the earlier hook as well.
    query->beforePost = [this] {
        // An amount that does not read fails here and stops the post, with the row still pending.
        commit();
        if (m_previousBeforePost)
            m_previousBeforePost();
    };
}

DataBinder::~DataBinder()
{
    // Hands the earlier hook back to the query so it no longer calls into this binder.
    if (m_query)
        m_query->beforePost = std::move(m_previousBeforePost);
}

// A widget holds at most one binding: an earlier one is dropped first. UniqueConnection keeps
// rebinding from connecting destroyed twice. The returned pointer stays owned by m_bindings and is
// valid until that widget is forgotten or bound again.
DataBinder::Binding* DataBinder::add(Kind kind, QWidget* widget, const QString& field)
{
    forget(widget);
    auto b = std::make_unique<Binding>();
    b->kind = kind;
    b->field = field;
    b->widget = widget;
    b->key = widget;
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, &DataBinder::forget, Qt::UniqueConnection);
    m_bindings.push_back(std::move(b));
    return m_bindings.back().get();
}

void DataBinder::forget(QObject* destroyed)
{
    std::erase_if(m_bindings, [destroyed](const std::unique_ptr<Binding>& b) { return b->key == destroyed; });
}

// Radio bindings are keyed by their group, but focus and key events arrive on single buttons, so a
// button of the group also finds the group's binding.
DataBinder::Binding* DataBinder::find(const QObject* control) const
{
    if (!control)
        return nullptr;
    for (const auto& b : m_bindings) {
        if (b->key == control)
            return b.get();
        if (b->kind == Kind::Radio && b->group) {
            const auto buttons = b->group->buttons();
            if (std::find(buttons.begin(), buttons.end(), control) != buttons.end())
                return b.get();
        }
    }
    return nullptr;
}

void DataBinder::bindEdit(QLineEdit* edit, const QString& field, const EditOptions& options)
{
    Binding* b = add(Kind::Edit, edit, field);
    b->options = options;
    // The mask is set even when empty, clearing one left by an earlier binding. Length limits and
    // validators apply only to unmasked edits, and the document-number validator wins over
    // digitsOnly.
    const QString mask = inputMaskOf(options.mask);
    edit->setInputMask(mask);
    if (mask.isEmpty()) {
        if (options.maxLength > 0)
            edit->setMaxLength(options.maxLength);
        if (options.documentNumber)
            edit->setValidator(new DocumentNumberValidator(edit));
        else if (options.digitsOnly)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), edit));
    }
    if (options.readOnly)
        edit->setReadOnly(true);
    show(*b);
}

void DataBinder::bindAmount(QLineEdit* edit, const QString& field)
{
    Binding* b = add(Kind::Amount, edit, field);
    // An input mask would fight the free-form amount text, so any mask is cleared.
    edit->setInputMask(QString());
    edit->setValidator(new AmountValidator(edit));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    show(*b);
}

void DataBinder::bindCombo(QComboBox* combo, const QString& field)
{
    Binding* b = add(Kind::Combo, combo, field);
    // Drops the handler from an earlier binding of the same combo, so one choice runs userChose
    // once. The lambda looks the binding up again, so it does nothing once the combo is forgotten.
    disconnect(combo, &QComboBox::activated, this, nullptr);
    connect(combo, &QComboBox::activated, this, [this, combo](int) {
        if (Binding* x = find(combo))
            userChose(x);
    });
    show(*b);
}

void DataBinder::bindRadio(QButtonGroup* group, const QString& field, const QStringList& values)
{
    // Rebinding a group removes its old binding and every connection from it to this binder.
    forget(group);
    disconnect(group, nullptr, this, nullptr);
    auto owned = std::make_unique<Binding>();
    owned->kind = Kind::Radio;
    owned->field = field;
    owned->group = group;
    owned->key = group;
    owned->values = values;
    m_bindings.push_back(std::move(owned));
    Binding* b = m_bindings.back().get();
    connect(group, &QObject::destroyed, this, &DataBinder::forget);
    for (QAbstractButton* button : group->buttons())
        button->installEventFilter(this);
    connect(group, &QButtonGroup::buttonClicked, this, [this, group](QAbstractButton*) {
        if (Binding* x = find(group))
            userChose(x);
    });
    show(*b);
}

QButtonGroup* DataBinder::bindRadio(const QList<QAbstractButton*>& buttons, const QString& field,
                                    const QStringList& values)
{
    // Owned by the binder; ids 0..n-1 make each button's id its index in values.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < buttons.size(); ++i)
        group->addButton(buttons.at(i), i);
    bindRadio(group, field, values);
    return group;
}

void DataBinder::bindLabel(QLabel* label, const QString& field, Formatter display)
{
    Binding* b = add(Kind::Label, label, field);
    b->options.display = std::move(display);
    show(*b);
}

// Only plain edits take a formatter; for anything else the call does nothing.
void DataBinder::setDisplayFormatter(QLineEdit* edit, Formatter format)
{
    Binding* b = find(edit);
    if (!b || b->kind != Kind::Edit)
        return;
    b->options.display = std::move(format);
    show(*b);
}

QString DataBinder::boundField(const QObject* control) const
{
    const Binding* b = find(control);
    return b ? b->field : QString();
}

int DataBinder::column(const Binding& b) const
{
    // -1 with no query or an unknown field; callers then treat the control as unbound.
    return m_query ? m_query->fieldIndex(b.field) : -1;
}

QString DataBinder::fieldValue(const Binding& b) const
{
    const int col = column(b);
    return col < 0 ? QString() : m_query->value(col);
}

bool DataBinder::hasFocus(const Binding& b) const
{
    // The window's focus widget, not QWidget::hasFocus(): while a message box is up the edit still
    // counts as focused and keeps showing what is being typed.
    return b.widget && b.widget->window()->focusWidget() == b.widget;
}

// Returns the text a control should display for a stored value; focused decides between editing
// and reading form.
QString DataBinder::shownText(const Binding& b, const QString& value, bool focused) const
{
    switch (b.kind) {
    case Kind::Amount:
        if (value.trimmed().isEmpty())
            return QString();
        try {
            const qint64 cents = Locale::parseAmount(value);
            // Focused edits get the plain form without thousands points so typing is not
            // interrupted; otherwise the display form, e.g. "1.234,50".
            return focused ? editingAmount(cents) : Locale::displayAmount(cents);
        } catch (const ConversionError&) {
            return value; // shown as stored, so the user sees what is wrong with it
        }
    case Kind::Edit:
    case Kind::Label:
        // Labels are always formatted; edits only while unfocused, so the user edits the raw
        // value. A formatter that throws falls back to the raw value.
        if (b.options.display && (b.kind == Kind::Label || !focused)) {
            try {
                return b.options.display(value);
            } catch (const std::exception&) {
                return value;
            }
        }
        if (b.kind == Kind::Edit && b.options.mask == Mask::Date) {
            // Blanks are stored as spaces; the mask takes its blank character in their place.
            QString t = value;
            return t.replace(QLatin1Char(' '), kBlank);
        }
        return value;
    case Kind::Combo:
    case Kind::Radio:
        break;
    }
    return value;
}

void DataBinder::show(Binding& b)
{
    // shownValue is recorded before the control changes and shownState after it, so right after
    // show() the control counts as unchanged.
    const QString value = fieldValue(b);
    b.shownValue = value;
    switch (b.kind) {
    case Kind::Edit:
    case Kind::Amount: {
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        if (!e)
            return;
        const bool focused = hasFocus(b);
        const QString text = shownText(b, value, focused);
        const bool masked = !e->inputMask().isEmpty();
        // Compares with what is on screen and writes only on a difference, since setText moves the
        // cursor to the end and would disturb typing.
        if ((masked ? e->displayText() : e->text()) != text) {
            // A formatted number is longer than the digits the edit takes: lift the limit for it.
            const int limit = b.options.maxLength;
            // setText cuts text longer than maxLength. The limit is lifted to write the formatted
            // text, then restored while focused; unfocused it is at least the text's length, so a
            // limit of 11 with a 14-character formatted text becomes 14 and nothing is cut.
            if (b.options.display && limit > 0 && !masked) {
                e->setMaxLength(32767);
                e->setText(text);
                if (focused)
                    e->setMaxLength(limit);
                else
                    e->setMaxLength(std::max(limit, int(text.size())));
            } else {
                e->setText(text);
            }
        }
        break;
    }
    case Kind::Combo: {
        auto* c = static_cast<QComboBox*>(b.widget.data());
        if (!c)
            return;
        // MatchFixedString matches ignoring case. An empty value selects nothing, and an editable
        // combo shows a value missing from its list as edit text.
        const int i = value.isEmpty() ? -1 : c->findText(value, Qt::MatchFixedString);
        if (i < 0 && c->isEditable()) {
            c->setCurrentIndex(-1);
            c->setEditText(value);
        } else {
            c->setCurrentIndex(i);
        }
        break;
    }
    case Kind::Radio: {
        QButtonGroup* g = b.group;
        if (!g)
            return;
        // A value missing from values gives index -1 and no button, which leads to clearing the
        // check.
        QAbstractButton* target = buttonAt(g, int(b.values.indexOf(value)));
        if (target) {
            if (!target->isChecked())
                target->setChecked(true);
        } else if (g->checkedButton()) {
            // An exclusive group never unchecks its last button by itself.
            const bool exclusive = g->exclusive();
            g->setExclusive(false);
            g->checkedButton()->setChecked(false);
            g->setExclusive(exclusive);
        }
        break;
    }
    case Kind::Label: {
        auto* l = static_cast<QLabel*>(b.widget.data());
        if (l)
            l->setText(shownText(b, value, false));
        break;
    }
    }
    b.shownState = stateOf(b);
}

// A text snapshot of what the user can change. A combo gives index and text, so a change of either
// counts; a radio group gives the checked index or -1. A QLabel is not a QLineEdit, so labels give
// an empty snapshot.
QString DataBinder::stateOf(const Binding& b) const
{
    switch (b.kind) {
    case Kind::Edit:
    case Kind::Amount:
    case Kind::Label:
        if (auto* e = qobject_cast<QLineEdit*>(b.widget.data()))
            return e->inputMask().isEmpty() ? e->text() : e->displayText();
        return QString();
    case Kind::Combo:
        if (auto* c = static_cast<QComboBox*>(b.widget.data()))
            return QString::number(c->currentIndex()) + QLatin1Char('\n') + c->currentText();
        return QString();
    case Kind::Radio:
        return b.group ? QString::number(indexOfButton(b.group, b.group->checkedButton())) : QString();
    }
    return QString();
}

bool DataBinder::isModified(const QObject* control) const
{
    const Binding* b = find(control);
    return b && b->kind != Kind::Label && stateOf(*b) != b->shownState;
}

// Turns a control's content into the text stored in the column; for amounts this can throw
// ConversionError.
QString DataBinder::read(const Binding& b) const
{
    switch (b.kind) {
    case Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        if (!e)
            return QString();
        switch (b.options.mask) {
        case Mask::None:
            return e->text();
        case Mask::Date: {
            QString t = e->displayText();
            // The blanks go back to spaces, the form show() expects when it swaps them for the
            // mask's blank.
            return t.replace(kBlank, QLatin1Char(' '));
        }
        case Mask::Cep:
        case Mask::Phone:
        case Mask::MobilePhone:
            // Mask punctuation is not stored: "(11)9876-5432" is stored as "1198765432".
            return digitsOf(e->text());
        }
        return e->text();
    }
    case Kind::Amount: {
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        const QString t = e ? e->text().trimmed() : QString();
        if (t.isEmpty())
            return QString(QLatin1String(""));
        // Throws ConversionError for text that does not read as an amount; in write() that ends
        // the commit or post in progress.
        return Locale::storedAmount(Locale::parseDisplayAmount(t));
    }
    case Kind::Combo: {
        auto* c = static_cast<QComboBox*>(b.widget.data());
        // A non-editable combo with nothing selected is stored as an empty text.
        if (!c || (c->currentIndex() < 0 && !c->isEditable()))
            return QString(QLatin1String(""));
        return c->currentText();
    }
    case Kind::Radio: {
        if (!b.group)
            return QString();
        const int i = indexOfButton(b.group, b.group->checkedButton());
        return i >= 0 && i < b.values.size() ? b.values.at(i) : QString(QLatin1String(""));
    }
    case Kind::Label:
        return b.shownValue;
    }
    return QString();
}

// Same as read(), except that a formatted control the user has not touched returns the value it
// was given, not its screen text.
QString DataBinder::readStored(const Binding& b) const
{
    // What a formatter or the amount format put on screen is not the value: an untouched control
    // still holds the value it was given.
    const bool formatted = b.kind == Kind::Amount || (b.kind == Kind::Edit && b.options.display);
    if (formatted && stateOf(b) == b.shownState)
        return b.shownValue;
    return read(b);
}

QString DataBinder::storedText(const QObject* control) const
{
    const Binding* b = find(control);
    return b ? readStored(*b) : QString();
}

// Decides whether a read value already matches the stored one, so no needless write happens.
static bool sameValue(bool isDate, bool isAmount, const QString& a, const QString& c)
{
    if (a == c) // a null and an empty text are the same value
        return true;
    if (isDate)
        return isBlankDate(a) && isBlankDate(c);
    // Amounts compare as cents: "1234,5" and "1234,50" are the same value. Text that does not
    // parse counts as different, so it is written.
    if (isAmount && !a.trimmed().isEmpty() && !c.trimmed().isEmpty()) {
        try {
            return Locale::parseAmount(a) == Locale::parseAmount(c);
        } catch (const ConversionError&) {
            return false;
        }
    }
    return false;
}

// Returns true only when a value was written. Read-only, label and unbound controls, controls
// outside editing and controls untouched since show() write nothing.
bool DataBinder::write(Binding& b)
{
    if (!m_query || !m_query->isEditing() || b.kind == Kind::Label || b.options.readOnly)
        return false;
    if (!b.widget && !b.group)
        return false;
    if (stateOf(b) == b.shownState)
        return false;
    const int col = column(b);
    if (col < 0)
        return false;
    const bool isDate = b.kind == Kind::Edit && b.options.mask == Mask::Date;
    QString value = readStored(b);
    // A date with only blanks and slashes is stored as an empty text.
    if (isDate && isBlankDate(value))
        value = QString(QLatin1String(""));
    if (sameValue(isDate, b.kind == Kind::Amount, value, m_query->value(col))) {
        if (!hasFocus(b))
            show(b); // back to the stored value's own form ("1234,5" typed shows "1.234,50")
        return false;
    }
    m_query->setValue(col, value);
    // The dataset announces the change and every control of the column shows it; make sure of it
    // for this one all the same.
    if (b.shownValue != value || stateOf(b) != b.shownState)
        show(b);
    return true;
}

void DataBinder::refresh()
{
    for (size_t i = 0; i < m_bindings.size(); ++i)
        show(*m_bindings[i]);
}

void DataBinder::commit()
{
    // Called by the beforePost hook. A write that throws stops the loop, and the remaining
    // controls are left unwritten.
    for (size_t i = 0; i < m_bindings.size(); ++i)
        write(*m_bindings[i]);
}

bool DataBinder::commit(const QObject* control)
{
    Binding* b = find(control);
    return b && write(*b);
}

void DataBinder::userChose(Binding* b)
{
    // ErrorReport::run takes any exception from the write, because this runs from a control's
    // signal.
    if (m_query && m_query->isEditing())
        ErrorReport::run([&] { write(*b); });
    else
        show(*b); // browsing: the control goes back to the row
}

void DataBinder::focusIn(Binding& b, QWidget* w, Qt::FocusReason reason)
{
    const bool formatted = b.kind == Kind::Amount || (b.kind == Kind::Edit && b.options.display);
    // Switches an untouched formatted control to its editing form, e.g. "1.234,50" to "1234,50"; a
    // control the user already changed keeps its text.
    if (formatted && stateOf(b) == b.shownState)
        show(b);
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        Q_EMIT entered(w);
}

// Returns an empty text when the text reads as an amount or is empty; otherwise the message to
// show.
QString DataBinder::amountWarning(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    try {
        Locale::parseDisplayAmount(t);
        return {};
    } catch (const ConversionError&) {
    }
    // A point typed for the cents ("1234.56"): one or two digits after it, and the same digits with
    // a comma read. Anything else gets no guess.
    const qsizetype point = t.lastIndexOf(QLatin1Char('.'));
    const qsizetype cents = t.size() - point - 1;
    // "1.234.56": the last point is at 5 with 2 digits after it, no comma, so the text becomes
    // "1.234,56" and then "1234,56", which is suggested. "12.345" has 3 digits after the point and
    // gets the general message.
    if (point >= 0 && !t.contains(QLatin1Char(',')) && (cents == 1 || cents == 2)) {
        const QString withComma = QString(t).replace(point, 1, QLatin1Char(',')).remove(QLatin1Char('.'));
        try {
            Locale::parseDisplayAmount(withComma);
            return QStringLiteral("Use a vírgula para os centavos: %1").arg(withComma);
        } catch (const ConversionError&) {
        }
    }
    return QStringLiteral("Valor inválido: %1\nDigite o valor com a vírgula para os centavos, até %2 dígitos "
                          "antes dela: 1234,56")
        .arg(t)
        .arg(kMaxAmountDigits);
}

bool DataBinder::acceptInput(QWidget* control)
{
    Binding* b = find(control);
    // Only amount edits the user changed while the query is editing are checked; everything else
    // passes.
    if (!b || b->kind != Kind::Amount || !m_query || !m_query->isEditing() || stateOf(*b) == b->shownState)
        return true;
    const auto* e = static_cast<QLineEdit*>(b->widget.data());
    const QString warning = e ? amountWarning(e->text()) : QString();
    if (warning.isEmpty())
        return true;
    Dialogs::warning(QStringLiteral("Aviso"), warning, control->window());
    // Focus goes back to the edit, so the user stays on the wrong amount until it is put right.
    control->setFocus(Qt::OtherFocusReason);
    return false;
}

void DataBinder::focusOut(Binding& b, QWidget* w)
{
    const bool editing = m_query && m_query->isEditing();
    // The wrong text stays for the user to put right, and nothing else runs on the way out.
    if (editing && !acceptInput(w))
        return;
    if (editing)
        write(b);
    // Switches an untouched formatted control back to its display form.
    const bool formatted = b.kind == Kind::Amount || (b.kind == Kind::Edit && b.options.display);
    if (formatted && stateOf(b) == b.shownState)
        show(b);
    // Last: a handler may move the focus or even close the window.
    if (editing)
        Q_EMIT exited(w);
}

bool DataBinder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        Binding* b = find(watched);
        // Only what is typed becomes capitals; a value the program sets is shown as it is.
        if (b && b->kind == Kind::Edit && b->options.upperCase && !(key->modifiers() & Qt::ControlModifier)) {
            const QString upper = key->text().toUpper();
            if (upper != key->text()) {
                // A copy of the key with the capital text is sent to the control and the original
                // is swallowed.
                QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(),
                                ushort(key->count()));
                QCoreApplication::sendEvent(watched, &typed);
                return true;
            }
        }
        if (b && b->kind == Kind::Amount && (key->modifiers() & Qt::KeypadModifier) &&
            (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma)) {
            // A keypad key that already gives "," passes through; one giving "." becomes an
            // inserted comma.
            if (auto* e = qobject_cast<QLineEdit*>(watched); e && key->text() != QLatin1String(",")) {
                e->insert(QStringLiteral(","));
                return true;
            }
        }
        return false;
    }
    // Every other event passes untouched; focus events also reach the control, since the filter
    // returns false.
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return false;
    Binding* b = find(watched);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!b || !w)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (type == QEvent::FocusIn) {
        // Runs for every focus reason; focusIn leaves out the entered signal itself for window
        // activation and pop-ups.
        ErrorReport::run([&] { focusIn(*b, w, reason); }, w->window());
    } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        // Another window coming up (a message box) or a pop-up is not leaving the control.
        ErrorReport::run([&] { focusOut(*b, w); }, w->window());
    }
    return false;
}

void DataBinder::onRecordChanged()
{
    refresh();
}

void DataBinder::onFieldChanged(int col)
{
    // Only bindings of the changed column are shown again.
    for (size_t i = 0; i < m_bindings.size(); ++i)
        if (column(*m_bindings[i]) == col)
            show(*m_bindings[i]);
}
