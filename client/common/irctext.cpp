#include "common/irctext.h"

#include <limits>

namespace quillon {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Skips up to two digits from i; returns the index after them.
qsizetype SkipDigits(const QString& text, qsizetype i)
{
    for (int n = 0; n < 2 && i < text.size() && IsDigit(text.at(i)); ++n)
        ++i;
    return i;
}

} // namespace

QString PadNumber(qint64 n, int width)
{
    if (n < 0) {
        // -n overflows for the smallest value; its digits are already wide enough.
        if (n == std::numeric_limits<qint64>::min()) return QString::number(n);
        return QLatin1Char('-') + QString::number(-n).rightJustified(width, QLatin1Char('0'));
    }
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

QString Col(int colour, const QString& text)
{
    return QChar(IrcColour) + QString::number(colour) + text + QChar(IrcColour);
}

QString Bold(const QString& text)
{
    return QChar(IrcBold) + text + QChar(IrcBold);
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
        case IrcColour: {
            const qsizetype foreground = i + 1;
            i = SkipDigits(text, foreground);
            // A comma belongs to the code only between a foreground and a background digit.
            if (i > foreground && i + 1 < text.size() && text.at(i) == QLatin1Char(',') &&
                IsDigit(text.at(i + 1)))
                i = SkipDigits(text, i + 1);
            break;
        }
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
