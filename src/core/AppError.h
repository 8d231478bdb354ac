#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// The one exception type of the program: its text is what the top-level error report shows.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A stored text that does not convert to the number or date a reader expects.
class ConversionError : public AppError
{
public:
    using AppError::AppError;
};

// An error reported by the store engine, carrying SQLite's own text.
class StoreError : public AppError
{
public:
    using AppError::AppError;
};

// The text of any exception the program catches: ours carry their message, the standard library's
// their UTF-8 what().
inline QString errorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}
