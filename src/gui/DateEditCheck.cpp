#include "gui/DateEditCheck.h"

#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

const QString kMessage = QStringLiteral("Data inválida");

void refuse(QLineEdit* edit, QWidget* parent)
{
    Dialogs::warning(QStringLiteral("Aviso"), kMessage, parent);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

class LeaveFilter : public QObject
{
public:
    explicit LeaveFilter(QLineEdit* edit) : QObject(edit), m_edit(edit) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_edit || e->type() != QEvent::FocusOut)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // A message box or a pop-up (the calendar) coming up is not leaving the edit.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // Checked once the event that moved the focus is over: a click on a button that checks the
        // dates itself ("Imprimir") says it once, and one that closes the window says nothing.
        QPointer<QLineEdit> edit = m_edit;
        QTimer::singleShot(0, m_edit, [edit] {
            if (edit && edit->isVisible() && !edit->hasFocus() && DateEditCheck::holdsNoDate(edit))
                ErrorReport::run([&] { refuse(edit, edit->window()); }, edit->window());
        });
        return false;
    }

private:
    QLineEdit* m_edit;
};

} // namespace

namespace DateEditCheck {

void watch(QLineEdit* edit)
{
    edit->installEventFilter(new LeaveFilter(edit));
}

bool holdsNoDate(const QLineEdit* edit)
{
    QString digits = edit->text();
    digits.remove(QLatin1Char('/'));
    if (digits.trimmed().isEmpty())
        return false;
    // Blank positions read as spaces, as in the stored form "dd/mm/yyyy".
    QString text = edit->displayText();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return !Locale::isValidDate(text);
}

bool checkAll(const QList<QLineEdit*>& edits, QWidget* parent)
{
    for (QLineEdit* edit : edits) {
        if (edit && holdsNoDate(edit)) {
            refuse(edit, parent);
            return false;
        }
    }
    return true;
}

} // namespace DateEditCheck
