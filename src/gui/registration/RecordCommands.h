#pragma once

#include <QString>

class DataBinder;
class QWidget;

// The control of window that binder binds to field, where a refused record puts the focus; the
// window itself when none is.
QWidget* BoundControl(const DataBinder& binder, QWidget* window, const QString& field);
