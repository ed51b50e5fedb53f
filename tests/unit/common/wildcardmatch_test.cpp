/*
 * Checks WildcardMatch against a table of mask and text pairs. '*' matches any run, '?' exactly
 * one character, and every other character is literal and matched without regard to case. The mask
 * must cover the whole text. The Pathological cases pair masks with many stars against texts tens
 * of thousands of characters long, so a matcher that tried every placement of its stars would not
 * finish within the suite.
 */
#include "common/wildcardmatch.h"

#include <gtest/gtest.h>

namespace {

using quillon::WildcardMatch;

struct WildcardCase
{
    const char* label;
    QString mask;
    QString text;
    bool matches;
};

// gtest prints a failing parameter through PrintTo; printing only the label keeps 30000-character
// masks out of the log.
void PrintTo(const WildcardCase& c, std::ostream* os)
{
    *os << c.label;
}

class Wildcard : public ::testing::TestWithParam<WildcardCase>
{
};

TEST_P(Wildcard, MatchesTheWholeText)
{
    const WildcardCase& c = GetParam();
    // The streamed message cuts mask and text to 60 characters each for the same reason.
    EXPECT_EQ(WildcardMatch(c.mask, c.text), c.matches)
        << c.mask.left(60).toStdString() << " / " << c.text.left(60).toStdString();
}

QString Run(char c, int count)
{
    // Builds count copies of c, e.g. Run('a', 3) gives "aaa".
    return QString(count, QLatin1Char(c));
}

// Masks that make trial-and-error matchers try every way to place their
// letters, against texts long enough that such a matcher would never finish.
QString ManyStars(int stars)
{
    QString mask;
    for (int i = 0; i < stars; ++i)
        mask += QStringLiteral("*a");
    // ManyStars(2) gives "*a*a*b", so the text must end in b after at least two a's.
    return mask + QStringLiteral("*b");
}

// In QuestionIsOneCharacterOutsideTheBmp the emoji is two UTF-16 units in the QString, so '?' must
// take a whole code point. StarThenQuestion shows that '?' still needs one character after a star
// has matched nothing.
INSTANTIATE_TEST_SUITE_P(
    Masks, Wildcard,
    ::testing::Values(
        WildcardCase{"Literal", "nick!user@host", "nick!user@host", true},
        WildcardCase{"LiteralIsWhole", "nick", "nick!user@host", false},
        WildcardCase{"CaseIgnored", "LeEcH!*@*.EXAMPLE.org", "leech!u@a.example.ORG", true},
        WildcardCase{"CaseIgnoredBeyondAscii", QString::fromUtf8("ÄRGER*"), QString::fromUtf8("ärger!x@y"),
                     true},
        WildcardCase{"StarMatchesNothing", "a*b", "ab", true},
        WildcardCase{"StarMatchesEverything", "*", "anything at all", true},
        WildcardCase{"StarMatchesTheEmptyText", "*", "", true},
        WildcardCase{"EmptyMaskOnlyEmptyText", "", "x", false},
        WildcardCase{"EmptyMaskEmptyText", "", "", true},
        WildcardCase{"QuestionIsExactlyOne", "a?c", "abc", true},
        WildcardCase{"QuestionIsNotNone", "a?c", "ac", false},
        WildcardCase{"QuestionIsNotTwo", "a?c", "abbc", false},
        WildcardCase{"QuestionIsOneCharacterOutsideTheBmp", "x?y", QString::fromUtf8("x\U0001F600y"), true},
        WildcardCase{"TrailingStars", "ab***", "ab", true}, WildcardCase{"StarThenQuestion", "*?", "", false},
        WildcardCase{"StarLaterRetries", "*ab*ab", "xabyabab", true},
        WildcardCase{"TailMustMatch", "*.org", "host.org.uk", false},
        WildcardCase{"RegexCharactersAreLiteral", "a.b+(c)[d]$^\\", "a.b+(c)[d]$^\\", true},
        WildcardCase{"DotIsNoWildcard", "a.c", "abc", false},
        WildcardCase{"LineBreaksAreCharacters", "a*b", "a\r\nb", true},
        WildcardCase{"TypicalIgnoreMask", "*!*@*.leech.net", "bot|42!~x@dsl-1.pool.leech.net", true},
        WildcardCase{"PathologicalMiss", ManyStars(5), Run('a', 20000), false},
        WildcardCase{"PathologicalHit", ManyStars(5), Run('a', 20000) + "b", true},
        WildcardCase{"PathologicalLateHit", "*a*a*a*a*a*b*c", "aaaaab" + Run('a', 20000) + "c", true},
        WildcardCase{"PathologicalManyStars", ManyStars(200), Run('a', 5000) + "c", false},
        WildcardCase{"PathologicalQuestions", "*" + Run('?', 50) + "b", Run('a', 20000), false},
        WildcardCase{"PathologicalLongMask", Run('*', 30000) + "x", Run('y', 30000) + "x", true}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
