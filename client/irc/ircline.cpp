/*
 * Splits raw IRC lines. Split reads the prefix and command word with a TokenReader and turns the
 * word into a code, through NumericCode for digit commands or CommandCode for the fixed word
 * table. It then keeps the parameters twice: once for processing and once in the form shown to the
 * user.
 */
#include "irc/ircline.h"

#include "common/tokenreader.h"

namespace quillon {

int IrcLine::CommandCode(const QString& command)
{
    struct Entry
    {
        QLatin1StringView word;
        int code;
    };
    // A linear scan of twelve words; the comparison is exact, so "privmsg" in lower case is
    // unknown.
    static constexpr Entry kTable[] = {
        {QLatin1StringView("PRIVMSG"), kCodePrivmsg}, {QLatin1StringView("NOTICE"), kCodeNotice},
        {QLatin1StringView("JOIN"), kCodeJoin},       {QLatin1StringView("PART"), kCodePart},
        {QLatin1StringView("KICK"), kCodeKick},       {QLatin1StringView("NICK"), kCodeNick},
        {QLatin1StringView("QUIT"), kCodeQuit},       {QLatin1StringView("KILL"), kCodeKill},
        {QLatin1StringView("ERROR"), kCodeError},     {QLatin1StringView("WALLOPS"), kCodeWallops},
        {QLatin1StringView("PING"), kCodePing},       {QLatin1StringView("MODE"), kCodeMode},
    };
    for (const Entry& entry : kTable) {
        if (command == entry.word) return entry.code;
    }
    return kCodeUnknown;
}

int IrcLine::NumericCode(const QString& command)
{
    // An empty word is not a number.
    if (command.isEmpty()) return -1;
    int value = 0;
    for (const QChar c : command) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
        // Checked at each digit, so a long digit string stops before the int can overflow; "1000"
        // gives -1, and CommandCode then makes the line unknown.
        if (value > kMaxNumericReply) return -1;
    }
    return value;
}

std::optional<IrcLine> IrcLine::Split(const QString& line)
{
    if (line.size() <= kMaxIgnoredLength) return std::nullopt;

    IrcLine result;
    TokenReader reader;
    QString word = reader.SetAndTake(line);
    if (word.startsWith(QLatin1Char(':'))) {
        const QString prefix = word.mid(1);
        const qsizetype bang = prefix.indexOf(QLatin1Char('!'));
        if (bang < 0) {
            result.PrefixUserHost = prefix;
        } else {
            result.PrefixNick = prefix.left(bang);
            result.PrefixUserHost = prefix.mid(bang + 1);
        }
        // After a prefix, the command is the next token.
        word = reader.GetNextToken();
    }
    result.Command = word;

    const int numeric = NumericCode(word);
    // For numerics the first parameter, usually our nick, goes to Target and is not part of
    // Params.
    if (numeric >= 0) {
        result.Code = numeric;
        result.Target = reader.GetNextToken();
    } else {
        result.Code = CommandCode(word);
        if (result.Code == kCodeUnknown) return result;
    }
    const QString params = reader.GetRemainingTokens();
    result.Params = params;
    if (result.Params.startsWith(QLatin1Char(':'))) result.Params.remove(0, 1);
    // trailing is 0 when the parameters start with ":", otherwise the index of the first " :" or
    // -1 when there is none.
    const qsizetype trailing = params.startsWith(QLatin1Char(':')) ? 0 : params.indexOf(QLatin1String(" :"));
    // Only the colon that opens the trailing parameter is removed: "1 :channels formed" has
    // trailing 1 and loses index 2, giving "1 channels formed"; ":hi" loses index 0; "a b" stays
    // as it is.
    result.ShownParams = trailing < 0 ? params : QString(params).remove(trailing == 0 ? 0 : trailing + 1, 1);
    return result;
}

} // namespace quillon
