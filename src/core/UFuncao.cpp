#include "core/UFuncao.h"

#include "core/IniFile.h"
#include "core/Locale.h"
#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

int checkDigit(int sum)
{
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// The walk both validators share: digits before the last two characters, separators skipped, each
// digit weighted by its rank k (from 1) among the digits; then the two check digits compared.
template <class Weight1, class Weight2> bool checkDigitsMatch(const QString& text, Weight1 w1, Weight2 w2)
{
    const qsizetype n = text.size() - 2;
    int sum1 = 0;
    int sum2 = 0;
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (isSeparator(c))
            continue;
        const int digit = int(Locale::toInteger(QString(c)));
        ++k;
        sum1 += digit * w1(k);
        sum2 += digit * w2(k);
    }
    const int check1 = checkDigit(sum1);
    sum2 += 2 * check1;
    const int check2 = checkDigit(sum2);
    return QString::number(check1) + QString::number(check2) == text.right(2);
}

QString logoPathOf(const QString& key)
{
    return ReadSetting(QStringLiteral("Hambiente"), key);
}

bool namesFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

QString LogoFile(const QString& key)
{
    const QString path = logoPathOf(key);
    return namesFile(path) ? path : QString();
}

QString TrimAll(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString Replicate(const QString& text, int count)
{
    return count <= 0 ? QString() : text.repeated(count);
}

QString PadRight(const QString& text, int width)
{
    const QString t = TrimAll(text);
    return t + Replicate(QStringLiteral(" "), width - int(t.size()));
}

QString PadLeft(const QString& text, int width)
{
    const QString t = TrimAll(text);
    return Replicate(QStringLiteral(" "), width - int(t.size())) + t;
}

QString ZeroFill(const QString& text, int width)
{
    const QString t = TrimAll(text);
    const int missing = width - int(t.size());
    // Never more zeros than the run of fifty the routine has always used.
    return (missing > 0 ? Replicate(QStringLiteral("0"), 50).left(missing) : QString()) + t;
}

QString StripPunctuation(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') &&
            c != QLatin1Char('/') && c != QLatin1Char(':'))
            out += c;
    }
    return out;
}

bool IsValidCPF(const QString& text)
{
    return checkDigitsMatch(
        text, [](int k) { return 11 - k; }, [](int k) { return 12 - k; });
}

QString BillTypeName(const QString& code)
{
    if (code == QLatin1String("CH"))
        return QStringLiteral("Cheque");
    if (code == QLatin1String("DP"))
        return QStringLiteral("Duplicata");
    if (code == QLatin1String("NP"))
        return QStringLiteral("Nota Promissória");
    return code;
}

QString DecodeText(const QByteArray& bytes, bool* wasUtf8)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    const bool ok = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = ok;
    return ok ? text : QString::fromLatin1(bytes);
}

QString DocumentNumberWarning(const QString& number)
{
    if (number.isEmpty())
        return {};
    if (number.size() == 11) {
        // Letters belong to a CNPJ only: in a CPF they are an invalid number, not a conversion error.
        if (std::any_of(number.begin(), number.end(), [](QChar c) { return c.isLetter(); }))
            return QStringLiteral("CPF Inválido");
        return IsValidCPF(number) ? QString() : QStringLiteral("CPF Inválido");
    }
    if (number.size() == 14)
        return IsValidCNPJ(number) ? QString() : QStringLiteral("CNPJ Inválido");
    return QStringLiteral("CNPJ ou CPF Inválido");
}

bool IsValidCNPJ(const QString& text)
{
    // Since 2026 the root and branch may hold capital letters; each character counts as its code
    // minus 48 ("0" is 0, "A" 17), which leaves the rule for all-digit numbers as it always was.
    // The check digits stay digits. Any other character makes the number invalid, not an error.
    const QString upper = text.toUpper();
    const qsizetype n = upper.size() - 2;
    if (n < 0)
        return false;
    int sum1 = 0;
    int sum2 = 0;
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = upper[i];
        if (isSeparator(c))
            continue;
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!digit && !letter)
            return false;
        const int value = c.unicode() - '0';
        ++k;
        sum1 += value * (k < 5 ? 6 - k : 14 - k);
        sum2 += value * (k < 6 ? 7 - k : 15 - k);
    }
    const int check1 = checkDigit(sum1);
    sum2 += 2 * check1;
    const int check2 = checkDigit(sum2);
    return QString::number(check1) + QString::number(check2) == upper.right(2);
}

void ListFolder(const QString& folder, QStringList& list)
{
    list.clear();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // No QDir::Hidden and no QDir::System: those entries are not offered for transfer.
    list = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString ReadSetting(const QString& section, const QString& key)
{
    return IniFile::read(Paths::iniFile(), section, key);
}

QString LayIntoPattern(const QString& value, const QString& pattern)
{
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('0'))
            out += next < value.size() ? value.at(next++) : QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}
