#include "offers/offerunits.h"

#include "common/trace.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quillon {

namespace {

bool IsDigit(QChar c)
{
    // Only ASCII '0' to '9' count; other Unicode digits do not start or continue a number.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// ASCII text read as a decimal number without locale; too large gives infinity.
double ToDouble(const std::string& text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return result.ec == std::errc() ? value : 0.0;
}

// The number text of a size: digits with at most one '.' read as a decimal
// number; at a ',' or a second '.' the reading stops, and what was read so far
// counts as a whole number (with a point read before, its digits run together).
double SizeNumber(const QString& number)
{
    std::string digits;
    std::string decimal;
    bool point = false;
    for (const QChar c : number) {
        if (IsDigit(c)) {
            digits.push_back(char(c.unicode()));
            decimal.push_back(char(c.unicode()));
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            decimal.push_back('.');
        } else {
            return ToDouble(digits);
        }
    }
    return ToDouble(decimal);
}

qint64 Truncated(double value)
{
    // Beyond this the conversion to 64 bits is undefined; sizes that large are
    // nonsense anyway and are held at the maximum.
    constexpr double kLimit = 9223372036854775807.0;
    // NaN can arise as 0 times infinity, when an out-of-range number meets an unknown unit letter;
    // that and any non-positive value give 0.
    if (std::isnan(value) || value <= 0) return 0;
    // As a double, kLimit rounds up to 2^63, so this test catches every value that would not fit
    // in a qint64.
    if (value >= kLimit) return std::numeric_limits<qint64>::max();
    return qint64(value);
}

bool ReadDouble(const QString& text, double& value)
{
    bool ok = false;
    // The C locale makes '.' the point whatever the user's locale; a non-finite reading counts as
    // a failure and leaves value untouched.
    const double read = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(read)) return false;
    value = read;
    return true;
}

} // namespace

qint64 GetExactSize(QString& sizeText)
{
    try {
        // A text that is already "?" stays as it is and gives 0.
        if (sizeText == QLatin1String("?")) return 0;
        qsizetype start = 0;
        while (start < sizeText.size() && !IsDigit(sizeText.at(start)))
            ++start;
        // With no digit anywhere, the text becomes "?" and the size is 0.
        if (start == sizeText.size()) {
            sizeText = QStringLiteral("?");
            return 0;
        }
        qsizetype end = start;
        while (end < sizeText.size() && (IsDigit(sizeText.at(end)) || sizeText.at(end) == QLatin1Char(',') ||
                                         sizeText.at(end) == QLatin1Char('.')))
            ++end;
        const QString number = sizeText.mid(start, end - start);
        const double value = SizeNumber(number);

        qsizetype letter = end;
        while (letter < sizeText.size() && !IsAsciiLetter(sizeText.at(letter)))
            ++letter;
        // A number without a unit letter, such as "700", becomes "700b" with size 0.
        if (letter == sizeText.size()) {
            sizeText = number + QLatin1Char('b');
            return 0;
        }
        // Only the first ASCII letter after the number decides the unit, and anything between
        // them, such as a space, is skipped; "GB" and "G" give the same result.
        const QChar unit = sizeText.at(letter);
        double factor = 0;
        // The factors make KiB the result: "1.4 GB" reads 1.4 × 1048576 = 1468006.4, truncated to
        // 1468006, and the text becomes "1.4G". An unknown letter leaves factor 0, so the size is
        // 0.
        switch (unit.toUpper().unicode()) {
        case 'K':
            factor = 1;
            break;
        case 'M':
            factor = 1024;
            break;
        case 'G':
            factor = 1024.0 * 1024;
            break;
        case 'T':
            factor = 1024.0 * 1024 * 1024;
            break;
        default:
            break;
        }
        // Only a text that changes is replaced, so an unchanged one keeps
        // sharing its data.
        const QString normalised = number + unit;
        if (normalised != sizeText) sizeText = normalised;
        return Truncated(value * factor);
    } catch (const std::exception&) {
        // Any std::exception is traced with the text as it stands, and the size is 0.
        Trace(QStringLiteral("[GetExactSize] - S=") + sizeText);
        return 0;
    }
}

double GetExactSpeed(const QString& speedText)
{
    double result = -1.0;
    try {
        // A leading 'n', as in "n/a", gives -1 without a trace.
        if (speedText.startsWith(QLatin1Char('n'))) return result;
        QString text = speedText;
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        // "0,5" has become "0.5" here and is read whole as 0.5.
        if (ReadDouble(text, result)) return result;

        // The first character is taken whatever it is, so a leading sign stays with the number;
        // "12.5KB/s" is cut to "12.5" and gives 12.5.
        qsizetype end = text.isEmpty() ? 0 : 1;
        while (end < text.size() && (IsDigit(text.at(end)) || text.at(end) == QLatin1Char('.')))
            ++end;
        double value = 0;
        if (!ReadDouble(text.left(end), value)) {
            Trace(QStringLiteral("[GetExactSpeed] -> ") + speedText);
            return result;
        }
        result = value;
        // "123456cps" reads 123456 and gives 123.456.
        if (text.contains(QLatin1String("cps"))) result /= 1000;
        return result;
    } catch (const std::exception&) {
        Trace(QStringLiteral("[GetExactSpeed] -> ") + speedText);
        return result;
    }
}

bool ParseInt32(QStringView text, qint32& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // A lone sign or an empty text is refused.
    if (i == text.size()) return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text.at(i))) return false;
        magnitude = magnitude * 10 + (text.at(i).unicode() - '0');
        // The bound is one above the largest qint32 so that "-2147483648" passes; "2147483648" is
        // then refused by the signed check below. Stopping early also keeps long digit runs from
        // overflowing magnitude.
        if (magnitude > qint64(std::numeric_limits<qint32>::max()) + 1) return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<qint32>::max()) return false;
    value = qint32(signedValue);
    return true;
}

} // namespace quillon
