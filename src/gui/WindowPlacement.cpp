#include "gui/WindowPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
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
    // A window of fixed size (its designed one) may still shrink as far as its layout allows.
    const bool fixed = window->minimumSize() == window->maximumSize();
    const QSize floor = fixed ? window->minimumSizeHint().expandedTo(QSize(0, 0)) : window->minimumSize();
    const QSize fitted(std::max(floor.width(), std::min(size.width(), room.width())),
                       std::max(floor.height(), std::min(size.height(), room.height())));
    if (fitted != size) {
        if (fixed) {
            // A layout that fixes the window to its preferred size would put that size back.
            QLayout* layout = window->layout();
            if (layout && layout->sizeConstraint() == QLayout::SetFixedSize)
                layout->setSizeConstraint(QLayout::SetDefaultConstraint);
            window->setFixedSize(fitted);
        } else {
            window->resize(fitted);
        }
    }
    const QSize outer(fitted.width() + extraWidth, fitted.height() + extraHeight);
    // One that cannot give way enough still overhangs the area evenly, and stays on the screen.
    int left = area.left() + (area.width() - outer.width()) / 2;
    int top =
        area.top() + (vertical == Vertical::Top ? 0 : std::max(0, (area.height() - outer.height()) / 2));
    if (const QScreen* screen = window->screen()) {
        const QRect desk = screen->availableGeometry();
        left = std::max(desk.left(), std::min(left, desk.right() + 1 - outer.width()));
        top = std::max(desk.top(), std::min(top, desk.bottom() + 1 - outer.height()));
    }
    // A top-level window's position is that of its frame.
    window->move(left, top);
}

void fitOnShow(QWidget* window, const QWidget* mainWindow, Vertical vertical)
{
    window->installEventFilter(new PlaceOnShow(window, mainWindow, vertical));
}

} // namespace WindowPlacement
