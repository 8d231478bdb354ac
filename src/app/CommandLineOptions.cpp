/*
 * Reads the options of one command into two tables, the last value of each name and every value in
 * order, and checks them as they are asked for. The constructor refuses unknown, repeated or
 * valueless options, and the getters refuse bad values, all by throwing ArgumentError, so a caller
 * catches once around building and reading the options.
 */
#include "app/CommandLineOptions.h"

#include "core/Locale.h"

namespace Cli {

ParsedOptions::ParsedOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                             const QStringList& repeatable)
{
    const auto isOption = [&](const QString& arg) {
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        return valued.contains(name) || flags.contains(name);
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        bool inlineValue = false;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        // Only a "--" option may carry "=value", and only when the '=' comes after its first
        // character.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        // A name passes if it is a flag written without "=value" or a name that takes a value.
        if (!(flags.contains(name) && !inlineValue) && !valued.contains(name))
            throw ArgumentError{QStringLiteral("opção desconhecida: %1").arg(args.at(i))};
        if (m_values.contains(name) && !repeatable.contains(name))
            throw ArgumentError{QStringLiteral("opção repetida: %1").arg(name)};
        if (flags.contains(name) && !inlineValue) {
            m_values.insert(name, QString());
            continue;
        }
        if (!inlineValue) {
            // "--de --ate 31/01/2026": the next option is no value.
            if (i + 1 >= args.size() || isOption(args.at(i + 1)))
                throw ArgumentError{QStringLiteral("falta o valor de %1").arg(name)};
            // The value is consumed here, so the loop skips it.
            value = args.at(++i);
        }
        m_values.insert(name, value);
        m_all[name] << value;
    }
}

// "--pdf=" gives an empty value and is refused like an absent option.
QString ParsedOptions::required(const QString& name) const
{
    if (!has(name) || value(name).isEmpty())
        throw ArgumentError{QStringLiteral("informe %1").arg(name)};
    return value(name);
}

int ParsedOptions::choice(const QString& name, const QStringList& choices, int byDefault) const
{
    if (!has(name))
        return byDefault;
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (value(name).compare(choices.at(i), Qt::CaseInsensitive) == 0)
            return int(i);
    throw ArgumentError{QStringLiteral("valor desconhecido de %1: %2 (use %3)")
                            .arg(name, value(name), choices.join(QLatin1Char('|')))};
}

// Absent gives an invalid QDate; a present value must pass Locale::isValidDate or the command
// stops.
QDate ParsedOptions::date(const QString& name) const
{
    if (!has(name))
        return {};
    if (!Locale::isValidDate(value(name)))
        throw ArgumentError{QStringLiteral("data inválida em %1: %2").arg(name, value(name))};
    return Locale::parseDate(value(name));
}

// The pair check runs first, so "--venc-de" alone reports the missing partner; a reversed pair
// such as a first date after the last is refused as well.
void ParsedOptions::range(const QString& from, const QString& to, QDate& first, QDate& last) const
{
    first = date(from);
    last = date(to);
    if (first.isValid() != last.isValid())
        throw ArgumentError{QStringLiteral("informe %1 e %2 juntas").arg(from, to)};
    // A reversed range finds nothing; saying "nothing found" would hide the typo.
    if (const QString reversed = Locale::reversedRangeError(first, last); !reversed.isEmpty())
        throw ArgumentError{reversed};
}

} // namespace Cli
