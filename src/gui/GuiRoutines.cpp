/*
 * Small interface helpers: one shows a configured logo picture, and the others tie labels to their
 * controls so that each control takes its label's text as its accessible name.
 */
#include "gui/GuiRoutines.h"

#include "core/AppError.h"
#include "core/Picture.h"
#include "core/Settings.h"

#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>

namespace Gui {

void loadLogoImage(QLabel* image, const QString& key)
{
    const QString path = Settings::logoFile(key);
    image->clear();
    if (!path.isEmpty())
        image->setPixmap(QPixmap::fromImage(Picture::load(path)));
    image->update();
}

void nameAfterLabel(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString name = label->text();
    // Drops each "&" not followed by another, so "&Nome" becomes "Nome" and "&&" becomes "&".
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    control->setAccessibleName(name.trimmed());
}

void nameControlsAfterLabels(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        if (QWidget* control = label->buddy())
            nameAfterLabel(label, control);
}

} // namespace Gui
