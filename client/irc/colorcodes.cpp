#include "irc/colorcodes.h"

#include "common/trace.h"

namespace quillon {

namespace {

// Digits of colour codes are ASCII only: \d would take any Unicode digit.
const QString kColorCodePattern =
    QStringLiteral("(\\x03[0-9]{1,2},[0-9]{1,2})|(\\x03[0-9]{1,2})|(\\x03)|(\\x0F)|(\\x02)|(\\x16)|(\\x1F)");

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Skips up to `most` characters that pass the test, from i.
template <typename Test> qsizetype Skip(const QString& text, qsizetype i, int most, Test test)
{
    for (int n = 0; n < most && i < text.size() && test(text.at(i)); ++n)
        ++i;
    return i;
}

// After the code byte: its digits, then a comma with digits of its own.
template <typename Test> qsizetype SkipCodeArguments(const QString& text, qsizetype i, int most, Test test)
{
    i = Skip(text, i, most, test);
    if (i < text.size() && text.at(i) == QLatin1Char(',')) i = Skip(text, i + 1, most, test);
    return i;
}

} // namespace

ColorCodeStripper::ColorCodeStripper() : m_regex(kColorCodePattern)
{
    m_regex.optimize();
}

QString ColorCodeStripper::StripColorCodes(const QString& text) const
{
    if (!m_regex.isValid()) {
        Trace(QStringLiteral("[TxThread.StripColorCodes] -> ") + text);
        return {};
    }
    QString result = text;
    result.remove(m_regex);
    return result;
}

QString StripTopicCodes(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        switch (text.at(i).unicode()) {
        case 2:
        case 15:
        case 17:
        case 18:
        case 22:
        case 29:
        case 31:
            ++i;
            break;
        case 3:
            i = SkipCodeArguments(text, i + 1, 2, IsDigit);
            break;
        case 4:
            i = SkipCodeArguments(text, i + 1, 6, IsHexDigit);
            break;
        default:
            result.append(text.at(i));
            ++i;
            break;
        }
    }
    return result;
}

} // namespace quillon
