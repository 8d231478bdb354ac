#pragma once

#include <QApplication>
#include <exception>
#include <utility>

class QWidget;

// The top-level error report: shows an error nobody handled with its own text, and the program goes on.
namespace ErrorReport {
void show(const std::exception& e, QWidget* parent = nullptr);
void showText(const QString& text, QWidget* parent = nullptr);

// Runs f; an exception ends it and is reported. Answers false when one was.
template <class F> bool run(F&& f, QWidget* parent = nullptr)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        show(e, parent);
    } catch (...) {
        showText(QStringLiteral("Erro desconhecido"), parent);
    }
    return false;
}

// Wraps a slot so no exception crosses a Qt frame: connect(b, &X::clicked, w, ErrorReport::guard([..]{..})).
template <class F> auto guard(F f)
{
    return [f = std::move(f)](auto&&...) { run(f); };
}
} // namespace ErrorReport

// QApplication that reports exceptions escaping event handlers instead of aborting.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
