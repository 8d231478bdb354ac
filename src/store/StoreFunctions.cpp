#include "store/StoreFunctions.h"

#include <QDate>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

QDate parseStored(const QString& value)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = re.match(value);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

void formatFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    const QByteArray out = formatStoredDate(text(argv[0]), text(argv[1])).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

QString formatStoredDate(const QString& value, const QString& pattern)
{
    const QDate d = parseStored(value);
    if (!d.isValid())
        return value;
    QString out;
    const QString p = pattern.toLower();
    for (int i = 0; i < p.size();) {
        if (p.mid(i, 4) == QLatin1String("yyyy")) {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (p.mid(i, 2) == QLatin1String("yy")) {
            out += QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
            i += 2;
        } else if (p.mid(i, 2) == QLatin1String("mm")) {
            out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
            i += 2;
        } else if (p.mid(i, 2) == QLatin1String("dd")) {
            out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
            i += 2;
        } else if (p.at(i) == QLatin1Char('m')) {
            out += QString::number(d.month());
            ++i;
        } else if (p.at(i) == QLatin1Char('d')) {
            out += QString::number(d.day());
            ++i;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

void registerStoreFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "format", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, formatFunction,
                               nullptr, nullptr, nullptr);
}
