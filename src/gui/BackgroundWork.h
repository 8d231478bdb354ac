#pragma once

#include <functional>

class QWidget;

// Long work (a CEP look-up, a remittance generation) runs on a worker thread while the user
// interface keeps painting. Meanwhile the scope — one window and its controls, or every window when
// scope is null — takes no user input (keys, shortcuts, clicks, close requests) and the wait
// cursor shows. An exception thrown by the work is thrown again here, on the calling thread.
namespace BackgroundWork {
void run(QWidget* scope, const std::function<void()>& work);
} // namespace BackgroundWork
