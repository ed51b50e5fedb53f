/*
 * Reads and writes the mIRC codes in message lines. The two colour readers share one digit scanner
 * that parses decimal or hexadecimal arguments after a code byte. StripIrcCodes walks a line and
 * uses the decimal reader to skip colour arguments. The other functions are small helpers that
 * build coded text, pad numbers, and check for digits or line breaks.
 */
#include "common/irctext.h"

#include <limits>

namespace quillon {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of a digit in the base (10 or 16), -1 for no digit.
int DigitValue(QChar c, int base)
{
    // Decimal digits count in both bases, and a–f in either case count only in base 16, so 'B'
    // gives 11 in base 16 and -1 in base 10.
    if (IsDigit(c)) return c.unicode() - '0';
    if (base == 16) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    }
    return -1;
}

// Reads up to `most` digits from i into value (-1 when there are none);
// returns the index after them.
qsizetype ReadDigits(const QString& text, qsizetype i, int base, int most, int& value)
{
    value = -1;
    // The count limit ends the read early: "123" read with most 2 stops after "12" and leaves "3"
    // as text.
    for (int n = 0; n < most && i < text.size(); ++n, ++i) {
        const int digit = DigitValue(text.at(i), base);
        if (digit < 0) break;
        // value starts at -1 so that reading no digits differs from reading "0". The first digit
        // replaces the -1 and each later digit shifts by the base, so "12" gives 1 and then 1*10+2
        // = 12.
        value = (value < 0 ? 0 : value * base) + digit;
    }
    return i;
}

IrcColourCode ReadColourArguments(const QString& text, qsizetype at, int base, int most)
{
    IrcColourCode code;
    // Digits start after the code byte; with none, end is at + 1, so only the code byte itself is
    // consumed.
    code.end = ReadDigits(text, at + 1, base, most, code.foreground);
    // A comma belongs to the code only between a foreground and a background digit.
    if (code.foreground >= 0 && code.end + 1 < text.size() && text.at(code.end) == QLatin1Char(',') &&
        DigitValue(text.at(code.end + 1), base) >= 0)
        code.end = ReadDigits(text, code.end + 1, base, most, code.background);
    // For "\x03" "4,12" at 0, the foreground is 4 and end is 2. A digit follows the comma there,
    // so the background is 12 and end is 5.
    return code;
}

} // namespace

IrcColourCode ReadIrcColourCode(const QString& text, qsizetype at)
{
    // Two decimal digits on each side, so a number is at most 99.
    return ReadColourArguments(text, at, 10, 2);
}

IrcColourCode ReadIrcHexColourCode(const QString& text, qsizetype at)
{
    // Six hexadecimal digits on each side, each side one RGB value.
    return ReadColourArguments(text, at, 16, 6);
}

bool IsAllDigits(QStringView text)
{
    // An empty view holds no digits, so it is not a number.
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString PadNumber(qint64 n, int width)
{
    if (n < 0) {
        // -n overflows for the smallest value; its digits are already wide enough.
        if (n == std::numeric_limits<qint64>::min()) return QString::number(n);
        // The sign goes before the padded magnitude, so -5 with width 3 gives "-005" rather than
        // "0-5".
        return QLatin1Char('-') + QString::number(-n).rightJustified(width, QLatin1Char('0'));
    }
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

QString Col(int colour, const QString& text)
{
    const QString number = QString::number(colour);
    QString coloured;
    // The two extra characters are the opening and closing code bytes.
    coloured.reserve(text.size() + number.size() + 2);
    coloured.append(QChar(IrcColour)).append(number).append(text).append(QChar(IrcColour));
    return coloured;
}

QString Bold(const QString& text)
{
    QString bold;
    bold.reserve(text.size() + 2);
    bold.append(QChar(IrcBold)).append(text).append(QChar(IrcBold));
    return bold;
}

QString StripIrcCodes(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case IrcBold:
        case IrcReset:
        case IrcReverse:
        case IrcItalic:
        case IrcUnderline:
            ++i;
            break;
        case IrcColour:
            // The reader returns the index after the code byte and its digits, so the loop resumes
            // at the text. A comma not followed by a digit stays in the output.
            i = ReadIrcColourCode(text, i).end;
            break;
        default:
            plain.append(text.at(i));
            ++i;
            break;
        }
    }
    return plain;
}

bool BreaksIrcLine(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return true;
    }
    return false;
}

} // namespace quillon
