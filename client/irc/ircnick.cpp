/*
 * Accepts a nick only if it has 1 to 30 characters, starts with an ASCII letter or special, and
 * every character is a letter, digit, special or hyphen.
 */
#include "irc/ircnick.h"

namespace quillon {

namespace {

bool IsSpecial(QChar c)
{
    return QStringLiteral("[]\\`_^{|}").contains(c);
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool IsValidIrcNick(const QString& nick)
{
    if (nick.isEmpty() || nick.size() > 30)
        return false;
    if (!IsAsciiLetter(nick[0]) && !IsSpecial(nick[0]))
        return false;
    // This loop checks the first character again; the stricter test above already decided it.
    for (const QChar c : nick) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && !IsSpecial(c) && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

} // namespace quillon
