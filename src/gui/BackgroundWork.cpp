#include "gui/BackgroundWork.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <exception>
#include <memory>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

class InputBlocker : public QObject
{
public:
    explicit InputBlocker(QWidget* scope) : m_scope(scope), m_everywhere(scope == nullptr)
    {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlocker() override
    {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isUserInput(event->type()) || !inScope(watched))
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept(); // taken by the focused control: no shortcut fires
        else
            event->ignore(); // a refused close request leaves the window open
        return true;
    }

private:
    bool inScope(QObject* o) const
    {
        if (m_everywhere)
            return true;
        if (auto* action = qobject_cast<QAction*>(o))
            o = action->parent();
        // The system's mouse and keys reach a window first; a click let through to the widget
        // would already have moved the focus (and run the leaving checks) before any widget
        // filter saw it.
        if (auto* window = qobject_cast<QWindow*>(o))
            return m_scope && window == m_scope->window()->windowHandle();
        auto* w = qobject_cast<QWidget*>(o);
        return w && m_scope && (w == m_scope || m_scope->isAncestorOf(w));
    }

    QPointer<QWidget> m_scope;
    bool m_everywhere;
};

} // namespace

void BackgroundWork::run(QWidget* scope, const std::function<void()>& work)
{
    const InputBlocker blocker(scope);
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Queued from the worker: also ends the loop when the thread finishes before exec() starts.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}
