#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace Gui {

// The shared routines that answer through the interface.

// Shows the picture named by the setting Hambiente/key in image, or clears it when the setting
// names no file. A file that is no readable picture throws AppError (the image stays cleared).
void loadLogoImage(QLabel* image, const QString& key);

// A screen reader announces each control by its caption: the label becomes the control's buddy and
// the control's accessible name is the label's text (without its "&" marks).
void nameAfterLabel(QLabel* label, QWidget* control);
// The same for every label of window that already has a buddy.
void nameControlsAfterLabels(QWidget* window);

} // namespace Gui
