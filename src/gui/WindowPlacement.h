#pragma once

#include <QRect>

class QWidget;

// Where the program's own windows open: inside the main window's client area (between its toolbar
// and its status bar), never over the status bar or off the screen.
namespace WindowPlacement {

enum class Vertical
{
    Top,   // at the top of the area (just below the toolbar)
    Centre // in the middle of the area
};

// Moves the top-level window so that its frame lies inside area (global coordinates), centred
// across it; a window larger than the area is made smaller, never below its minimum size (for a
// window of fixed size: below what its layout needs); one that still does not fit overhangs the
// area evenly, inside the screen. The
// frame's decoration is the window's own once it is known, else decoration (the main window's).
void fitInto(QWidget* window, const QRect& area, Vertical vertical, const QMargins& decoration = {});

// Places the window with fitInto each time it is shown, whatever shows it (show, exec).
void fitOnShow(QWidget* window, const QWidget* mainWindow, Vertical vertical);

// The client area of a main window: the global rectangle of the widget that holds its child windows.
QRect clientArea(const QWidget* area);

} // namespace WindowPlacement
