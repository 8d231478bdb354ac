#include "gui/registration/RecordCommands.h"

#include "gui/DataBinder.h"

#include <QWidget>

QWidget* BoundControl(const DataBinder& binder, QWidget* window, const QString& field)
{
    for (QWidget* control : window->findChildren<QWidget*>())
        if (binder.isBound(control) && binder.boundField(control).compare(field, Qt::CaseInsensitive) == 0)
            return control;
    return window;
}
