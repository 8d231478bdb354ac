#include "gui/GuiRoutines.h"

#include "core/AppError.h"
#include "core/Picture.h"
#include "core/Settings.h"
#include "gui/Dialogs.h"
#include "store/Counters.h"

#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>

bool GetExists(const QString& table, const QString& column, const QString& value)
{
    try {
        return rowExists(table, column, value);
    } catch (const std::exception& e) {
        Dialogs::showMessage(QStringLiteral("Error: ") + errorText(e) +
                             QStringLiteral("Unidade: Ufuncoes rotina: GetExists"));
    }
    return false;
}

void LoadLogoImage(QLabel* image, const QString& key)
{
    const QString path = Settings::logoFile(key);
    image->clear();
    if (!path.isEmpty())
        image->setPixmap(QPixmap::fromImage(LoadPicture(path)));
    image->update();
}

void NameAfterLabel(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString name = label->text();
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    control->setAccessibleName(name.trimmed());
}

void NameControlsAfterLabels(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        if (QWidget* control = label->buddy())
            NameAfterLabel(label, control);
}
