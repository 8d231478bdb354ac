#pragma once

#include <QIcon>

// The program's icon: the one the menu entry shows, on every window of the program.
namespace AppIcon {
// The drawings at 48 and 256 pixels (drawn from the scalable one the theme gets), scaled for others.
QIcon icon();
// Makes it the icon of every window that sets none of its own (the report windows inside the main
// window included).
void install();
} // namespace AppIcon
