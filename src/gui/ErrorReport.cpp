#include "gui/ErrorReport.h"

#include "core/AppError.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "gui/Dialogs.h"

namespace ErrorReport {

void show(const std::exception& e, QWidget* parent)
{
    // The windows open no store but this one, so a store error always names it.
    showText(StoreMessages::userErrorText(e, Paths::storeFile()), parent);
}

void showText(const QString& text, QWidget* parent)
{
    Dialogs::instance().message(parent, QStringLiteral("Quelvaris"), text, Dialogs::Icon::Critical,
                                Dialogs::Ok, Dialogs::Ok);
}

} // namespace ErrorReport

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // The event in progress ends here; the program goes on with the next one.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorReport::show(e, QApplication::activeWindow());
    } catch (...) {
        ErrorReport::showText(QStringLiteral("Erro desconhecido"), QApplication::activeWindow());
    }
    return false;
}
