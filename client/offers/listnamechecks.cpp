/*
 * Checks whether a name read from a file or typed by the user may be placed into an IRC command
 * line, plus one helper that makes text fit for display. Most checks reduce to HasAny, which scans
 * a text for any unit of a small set, or to IsControlCharacter. The stricter checks build on the
 * looser ones: IsSafeWord on IsSafeText, and IsChannelName and IsNick on IsIrcWord.
 */
#include "offers/listnamechecks.h"

#include <algorithm>
#include <string_view>

namespace quillon {

namespace {

// Linear in text length times set size; the sets hold at most six units.
bool HasAny(const QString& text, std::u16string_view characters)
{
    for (QChar c : text) {
        if (characters.find(c.unicode()) != std::u16string_view::npos) return true;
    }
    return false;
}

// Characters that would split or end an IRC command line, or its parameters.
// (Spelled with their length: the NUL would end a plain literal.)
constexpr std::u16string_view LineBreakers(u"\r\n\0", 3);
// Adds blank, comma and tab to the line breakers, since each would split a parameter.
constexpr std::u16string_view ParameterBreakers(u"\r\n\0 ,\t", 6);

} // namespace

bool HasLineBreaker(const QString& text)
{
    return HasAny(text, LineBreakers);
}

bool IsControlCharacter(QChar c)
{
    // Below 0x20 covers NUL, tab, CR and LF. The Qt categories add the C1 controls and
    // U+2028/U+2029.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

bool IsSafeText(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), IsControlCharacter);
}

bool IsSafeWord(const QString& text)
{
    return IsSafeText(text) && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char(','));
}

bool IsIrcWord(const QString& text)
{
    // Empty is rejected. So is a leading ':', which in an IRC line marks the trailing parameter.
    return !text.isEmpty() && !text.startsWith(QLatin1Char(':')) && !HasAny(text, ParameterBreakers);
}

bool IsHostName(const QString& text)
{
    // Unlike IsIrcWord, a leading ':' passes here, so "::1" is accepted.
    return !text.isEmpty() && !HasAny(text, ParameterBreakers);
}

bool IsChannelName(const QString& text)
{
    static const QString prefixes = QStringLiteral("#&+!");
    // front() is only reached for a non-empty text, because IsIrcWord rejects empty text first.
    // BEL is excluded as IRC forbids it in channel names.
    return IsIrcWord(text) && prefixes.contains(text.front()) && !text.contains(QChar(7));
}

bool IsNick(const QString& text)
{
    static const QString forbiddenFirst = QStringLiteral("#&+!$0123456789-");
    // '!', '@', '*' and '?' are the separators and wildcards of IRC masks.
    return IsIrcWord(text) && !forbiddenFirst.contains(text.front()) && !HasAny(text, u"!@*?");
}

bool IsPackNo(const QString& text)
{
    // "#123" and "123" pass; "#", "" and a ten-digit text fail. Nine digits keep the value below
    // 10^9, within a 32-bit int.
    const QStringView digits = QStringView(text).mid(text.startsWith(QLatin1Char('#')) ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 9) return false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

QString Displayable(QString text)
{
    for (QChar& c : text) {
        // Only units below 0x20 are replaced; DEL and the other characters that IsControlCharacter
        // rejects are left as they are.
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    }
    return text;
}

} // namespace quillon
