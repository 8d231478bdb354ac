#include "gui/WindowPlacement.h"

#include <QEvent>
#include <QMargins>
#include <QMdiArea>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {

// The frame around a top-level window: title bar and borders.
QMargins frameMargins(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

class PlaceOnShow : public QObject
{
public:
    PlaceOnShow(QWidget* window, const QWidget* mainWindow, WindowPlacement::Vertical vertical)
        : QObject(window), m_mainWindow(mainWindow), m_vertical(vertical)
    {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && watched == parent() && m_mainWindow) {
            auto* window = static_cast<QWidget*>(watched);
            const QWidget* area = m_mainWindow->findChild<QMdiArea*>();
            WindowPlacement::fitInto(window, WindowPlacement::clientArea(area ? area : m_mainWindow.data()),
                                     m_vertical, frameMargins(m_mainWindow));
        }
        return false;
    }

private:
    QPointer<const QWidget> m_mainWindow;
    WindowPlacement::Vertical m_vertical;
};

} // namespace

namespace WindowPlacement {

QRect clientArea(const QWidget* area)
{
    if (!area)
        return {};
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

void fitInto(QWidget* window, const QRect& area, Vertical vertical, const QMargins& decoration)
{
    if (!window || !area.isValid())
        return;
    QMargins frame = frameMargins(window);
    if (frame.isNull())
        frame = decoration;
    const int extraWidth = frame.left() + frame.right();
    const int extraHeight = frame.top() + frame.bottom();
    // Smaller rather than over the toolbar or the status bar.
    const QSize room(area.width() - extraWidth, area.height() - extraHeight);
    const QSize size = window->size();
    const QSize fitted(std::max(window->minimumWidth(), std::min(size.width(), room.width())),
                       std::max(window->minimumHeight(), std::min(size.height(), room.height())));
    if (fitted != size)
        window->resize(fitted);
    const QSize outer(fitted.width() + extraWidth, fitted.height() + extraHeight);
    const int left = area.left() + std::max(0, (area.width() - outer.width()) / 2);
    const int top =
        area.top() + (vertical == Vertical::Top ? 0 : std::max(0, (area.height() - outer.height()) / 2));
    // A top-level window's position is that of its frame.
    window->move(left, top);
}

void fitOnShow(QWidget* window, const QWidget* mainWindow, Vertical vertical)
{
    window->installEventFilter(new PlaceOnShow(window, mainWindow, vertical));
}

} // namespace WindowPlacement
