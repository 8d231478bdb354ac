#pragma once

#include <QList>

class QLineEdit;
class QWidget;

// A masked date edit ("99/99/9999") that holds something that is no real day ("31/02/2026", a date
// half typed) says "Data inválida" when the user leaves it, and keeps the focus, so a filter or a
// field never takes it without a word. An edit with nothing typed holds no date and passes.
namespace DateEditCheck {

// Watches the edit from now on.
void watch(QLineEdit* edit);
// True when something is typed that is not a date.
bool holdsNoDate(const QLineEdit* edit);
// Before the edits' dates are used: the first that holds no date is reported and takes the focus;
// false then.
bool checkAll(const QList<QLineEdit*>& edits, QWidget* parent);

} // namespace DateEditCheck
