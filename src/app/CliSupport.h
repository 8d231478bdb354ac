#pragma once

// What quelvaris-cli and quelvaris-cli-extra share: the exit codes, the usage and help texts, the
// option reading, the error report. The generation runs in quelvaris-cli; enviar and relatorio run
// in quelvaris-cli-extra, which quelvaris-cli hands them to, so the libraries only they need (FTP,
// password store, drawing) are not loaded for a generation. Both speak as quelvaris-cli: that is the
// name users call.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Cli {

enum ExitCode
{
    Done = 0,
    NothingToDo = 1,
    BadArguments = 2,
    Failed = 3
};

extern const char kUsage[];
extern const char kSendUsage[];
extern const char kReportUsage[];
extern const char kHelp[];

QTextStream& out();
QTextStream& err();

// "quelvaris-cli: message" and the usage line on the error output; answers BadArguments.
int usageError(const QString& message, const char* usage = kUsage);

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

// The start of both executables, once the application object exists: names the application
// quelvaris-cli, installs the locale, reads the command line's arguments (without the program) into
// args and answers what needs no command to run: no command, the help, and the arguments of enviar
// (it takes none). Empty when args.first() is a command to run.
std::optional<int> begin(QStringList& args);

// A workbook of an earlier installation becomes the store first, as when the program starts.
void importWorkbookIfNeeded();

// Runs one command; its failures are reported the same way.
int runReported(const std::function<int()>& command);

} // namespace Cli
