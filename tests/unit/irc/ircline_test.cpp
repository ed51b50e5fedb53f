/*
 * Tests IrcLine::Split, which turns a raw server line into a code, a prefix nick and user-host, a
 * command word, a target and parameters, or into nothing for lines it ignores. One table of cases
 * fixes how prefixes, blanks and colons are handled, which words get the command codes (1001 and
 * up), and when numerics keep their own value. A second table checks ShownParams, the text a
 * person reads. A last test compares CommandCode with the table of words, and these two cases with
 * the constants the connection uses for its own ends.
 */
#include "irc/ircline.h"

#include <gtest/gtest.h>
#include <string>

using quillon::IrcLine;

namespace {

// One expected split. Empty strings stand for fields Split leaves empty, and code -1 marks a
// command outside the table.
struct SplitCase
{
    const char* name;
    const char* line;
    bool ignored;
    int code;
    const char* prefixNick;
    const char* prefixUserHost;
    const char* command;
    const char* target;
    const char* params;
};

class IrcLineSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(IrcLineSplitTest, Splits)
{
    const SplitCase& c = GetParam();
    const std::optional<IrcLine> line = IrcLine::Split(QString::fromUtf8(c.line));
    // Ignored lines come back as an empty optional, so the remaining fields are only compared for
    // lines that are kept.
    ASSERT_EQ(!line.has_value(), c.ignored);
    if (!line) return;
    EXPECT_EQ(line->Code, c.code);
    EXPECT_EQ(line->PrefixNick, QString::fromUtf8(c.prefixNick));
    EXPECT_EQ(line->PrefixUserHost, QString::fromUtf8(c.prefixUserHost));
    EXPECT_EQ(line->Command, QString::fromUtf8(c.command));
    EXPECT_EQ(line->Target, QString::fromUtf8(c.target));
    EXPECT_EQ(line->Params, QString::fromUtf8(c.params));
}

// Target is filled only for numerics. For named commands it stays empty and Params holds
// everything after the command, losing a leading ":" only when the parameters start with one, as
// in ERROR :Closing link. The nine-character PING :abc is kept while the eight-character PING :ab
// is ignored. Unknown words and numbers beyond three digits get -1 and empty parameters.
INSTANTIATE_TEST_SUITE_P(
    Lines, IrcLineSplitTest,
    ::testing::Values(
        // Only the leading ":" of the parameters goes; the one before "hi" stays.
        SplitCase{"privmsgWithFullPrefix", ":nick!user@host PRIVMSG #chan :hi", false, 1001, "nick",
                  "user@host", "PRIVMSG", "", "#chan :hi"},
        SplitCase{"numericWithServerPrefix", ":server 001 me :Welcome", false, 1, "", "server", "001", "me",
                  "Welcome"},
        SplitCase{"exactlyEightIgnored", "PING :ab", true, 0, "", "", "", "", ""},
        SplitCase{"nineProcessed", "PING :abc", false, 1013, "", "", "PING", "", "abc"},
        SplitCase{"emptyIgnored", "", true, 0, "", "", "", "", ""},
        // Not in the table: reported with the word, parameters left for nobody.
        SplitCase{"unknownWord", "CAP * LS :multi-prefix", false, -1, "", "", "CAP", "", ""},
        SplitCase{"commandsAreCaseSensitive", ":a!b@c privmsg #chan :hi", false, -1, "a", "b@c", "privmsg",
                  "", ""},
        SplitCase{"onlyAPrefix", ":irc.example.net", false, -1, "", "irc.example.net", "", "", ""},
        SplitCase{"colonThenBlanks", ":         ", false, -1, "", "", "        ", "", ""},
        SplitCase{"onlyBlanks", "            ", false, -1, "", "", "            ", "", ""},
        SplitCase{"leadingZerosNumeric", ":srv 0001 me :x", false, 1, "", "srv", "0001", "me", "x"},
        // Past three digits a number would collide with the command codes.
        SplitCase{"hugeNumberIsUnknown", ":srv 99999999999 me :x", false, -1, "", "srv", "99999999999", "",
                  ""},
        SplitCase{"fourDigitNumberIsUnknown", ":srv 1011 me :fake end", false, -1, "", "srv", "1011", "", ""},
        SplitCase{"signedNumberIsUnknown", ":srv -001 me :x", false, -1, "", "srv", "-001", "", ""},
        SplitCase{"tabIsNoSeparator", "PING\t:abc123", false, -1, "", "", "PING\t:abc123", "", ""},
        SplitCase{"trailingBlanksKept", "PING :abc123   ", false, 1013, "", "", "PING", "", "abc123   "},
        SplitCase{"runsOfBlanksBetweenWords", ":n!u@h   NOTICE    me  :hello", false, 1002, "n", "u@h",
                  "NOTICE", "", "me  :hello"},
        SplitCase{"numericWithoutParams", ":server.example 376", false, 376, "", "server.example", "376", "",
                  ""},
        SplitCase{"numericBlanksBeforeTarget", ":s 433  *  nick :in use", false, 433, "", "s", "433", "*",
                  "nick :in use"},
        SplitCase{"onlyOneColonRemoved", ":n!u@h PRIVMSG me ::)", false, 1001, "n", "u@h", "PRIVMSG", "",
                  "me ::)"},
        SplitCase{"paramsColonAtStartRemoved", "ERROR :Closing link", false, 1009, "", "", "ERROR", "",
                  "Closing link"},
        SplitCase{"bangSplitsAtFirst", ":a!b!c@d JOIN :#chan", false, 1003, "a", "b!c@d", "JOIN", "",
                  "#chan"},
        SplitCase{"emptyNickBeforeBang", ":!user@host QUIT :bye", false, 1007, "", "user@host", "QUIT", "",
                  "bye"},
        SplitCase{"leadingBlanksBeforePrefix", "  :n!u@h MODE #c +o n", false, 1014, "n", "u@h", "MODE", "",
                  "#c +o n"},
        SplitCase{"nonAscii", ":n\xC3\xA9!u@h PRIVMSG #c :\xC3\xA9t\xC3\xA9", false, 1001, "n\xC3\xA9", "u@h",
                  "PRIVMSG", "", "#c :\xC3\xA9t\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a person reads of the parameters: the ":" that opens the trailing
// parameter goes, every other character stays.
struct ShownCase
{
    const char* name;
    const char* line;
    const char* shown;
};

class IrcLineShownTest : public ::testing::TestWithParam<ShownCase>
{
};

TEST_P(IrcLineShownTest, DropsOnlyTheColonBeforeTheTrailingParameter)
{
    const ShownCase& c = GetParam();
    const std::optional<IrcLine> line = IrcLine::Split(QString::fromUtf8(c.line));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->ShownParams, QString::fromUtf8(c.shown));
}

// ShownParams starts after the target. Counts stay, and the ":" opening the trailing parameter
// goes, while colons inside a word or within the trailing text stay. For ":srv 254 me 0 :" this
// leaves "0 " with its blank. NOTICE has no target, so "me" is part of the shown text.
INSTANTIATE_TEST_SUITE_P(
    Lines, IrcLineShownTest,
    ::testing::Values(
        ShownCase{"operators252", ":srv 252 me 2 :operator(s) online", "2 operator(s) online"},
        ShownCase{"unknown253", ":srv 253 me 1 :unknown connection(s)", "1 unknown connection(s)"},
        ShownCase{"channels254", ":srv 254 me 1 :channels formed", "1 channels formed"},
        ShownCase{"localUsers265", ":srv 265 me 3 10 :Current local users: 3, Max: 10",
                  "3 10 Current local users: 3, Max: 10"},
        ShownCase{"globalUsers266", ":srv 266 me 3 10 :Current global users: 3, Max: 10",
                  "3 10 Current global users: 3, Max: 10"},
        ShownCase{"onlyTrailing", ":srv 372 me :- day: sunny :)", "- day: sunny :)"},
        ShownCase{"noTrailing", ":srv 004 me irc.test ngircd-26 abc def", "irc.test ngircd-26 abc def"},
        ShownCase{"colonInsideAMiddleWordStays", ":srv 333 me #c nick!u@h:x 1700000000", "#c nick!u@h:x 1700000000"},
        ShownCase{"emptyTrailing", ":srv 254 me 0 :", "0 "},
        ShownCase{"blanksBeforeTrailing", ":n!u@h NOTICE me   :hi", "me   hi"},
        ShownCase{"noParams", ":server.example 376", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each word goes through CommandCode and through a whole split line, so the table and Split must
// agree. PONG and PRIVMSGX show that neither a reply word nor a longer word that starts like a
// command gets a code.
TEST(IrcLineTest, EveryCommandOfTheTableHasItsCode)
{
    const std::pair<const char*, int> table[] = {
        {"PRIVMSG", 1001}, {"NOTICE", 1002}, {"JOIN", 1003}, {"PART", 1004},   {"KICK", 1005},
        {"NICK", 1006},    {"QUIT", 1007},   {"KILL", 1008}, {"ERROR", 1009},  {"WALLOPS", 1010},
        {"PING", 1013},    {"MODE", 1014},   {"PONG", -1},   {"PRIVMSGX", -1}, {"", -1}};
    for (const auto& [word, code] : table) {
        EXPECT_EQ(IrcLine::CommandCode(QString::fromLatin1(word)), code) << word;
        const auto line = IrcLine::Split(QStringLiteral(":n!u@h %1 #chan :x").arg(QString::fromLatin1(word)));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->Code, code) << word;
    }
    // These two codes sit in the gap between WALLOPS (1010) and PING (1013) without a word. The
    // fourDigitNumberIsUnknown case shows that a numeric 1011 sent by a server does not turn into
    // them.
    EXPECT_EQ(quillon::kCodeSocketError, 1011);
    EXPECT_EQ(quillon::kCodeEndNoError, 1012);
}

} // namespace
