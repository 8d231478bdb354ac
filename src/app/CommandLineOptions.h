#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace Cli {

struct ArgumentError
{
    QString message;
};

// Options of a command: "--name value", "--name=value" and flags without a value.
class ParsedOptions
{
public:
    // Reads args against the names that take a value and the flags; throws ArgumentError. An option
    // given twice is refused unless it is repeatable (each value kept, in order).
    ParsedOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  const QStringList& repeatable = {});
    bool has(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name) const { return m_values.value(name); }
    // Every value of an option given more than once, in order.
    QStringList values(const QString& name) const { return m_all.value(name); }
    QString required(const QString& name) const;
    // One of choices (any case), or the default when the option is absent.
    int choice(const QString& name, const QStringList& choices, int byDefault) const;
    QDate date(const QString& name) const;
    // Both dates of a range, or neither.
    void range(const QString& from, const QString& to, QDate& first, QDate& last) const;

private:
    QHash<QString, QString> m_values; // the last value of each option
    QHash<QString, QStringList> m_all;
};

} // namespace Cli
