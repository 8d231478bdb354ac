#include "gui/EnterFilter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

EnterMovesFocus::EnterMovesFocus(QWidget* window) : QObject(window), m_window(window)
{
    // The application sees a key before the focused control does, like a form's key preview, and
    // controls added to the window later are covered too.
    qApp->installEventFilter(this);
}

EnterMovesFocus::EnterMovesFocus(QWidget* window, const QList<QWidget*>& controls) : EnterMovesFocus(window)
{
    m_onlyListed = true;
    for (QWidget* w : controls)
        m_controls.append(w);
}

bool EnterMovesFocus::movesOnEnter(const QWidget* control)
{
    if (qobject_cast<const QTextEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
        qobject_cast<const QAbstractItemView*>(control))
        return false;
    if (qobject_cast<const QAbstractButton*>(control))
        return qobject_cast<const QRadioButton*>(control) || qobject_cast<const QCheckBox*>(control);
    return true;
}

bool EnterMovesFocus::applies(QWidget* w) const
{
    if (!m_window || w != QApplication::focusWidget())
        return false;
    if (w != m_window && !m_window->isAncestorOf(w))
        return false;
    if (m_onlyListed) {
        for (const QPointer<QWidget>& c : m_controls)
            if (c == w)
                return true;
        return false;
    }
    return movesOnEnter(w);
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !applies(w))
        return false;
    // A Tab lets Qt pick the next control (focus proxies, hidden and disabled controls) and tells
    // the control it is left by the keyboard.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &tab);
    return true;
}
