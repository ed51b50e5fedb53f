// Removal of colour and style codes: the regular expression for received
// lines and the scanner for topics.

#include "irc/colorcodes.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The codes written as "^" and a letter: ^C colour (3), ^H hex colour (4),
// ^B bold (2), ^O plain (15), ^R reverse (22), ^U underline (31),
// ^I italic (29), ^Q and ^S (17 and 18).
QString Codes(const char* text)
{
    QString result = QString::fromUtf8(text);
    const struct
    {
        const char* mark;
        char16_t code;
    } marks[] = {{"^C", 3}, {"^H", 4}, {"^B", 2}, {"^O", 15}, {"^R", 22},
                 {"^U", 31}, {"^I", 29}, {"^Q", 17}, {"^S", 18}};
    for (const auto& m : marks)
        result.replace(QLatin1String(m.mark), QChar(m.code));
    return result;
}

struct StripCase
{
    const char* name;
    QString text;
    QString colorStripped; // StripColorCodes
    QString topicStripped; // StripTopicCodes
};

void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << c.name;
}

class Strip : public ::testing::TestWithParam<StripCase> {};

TEST_P(Strip, RemovesTheCodesOfItsKind)
{
    const ColorCodeStripper stripper;
    EXPECT_EQ(stripper.StripColorCodes(GetParam().text), GetParam().colorStripped);
    EXPECT_EQ(StripTopicCodes(GetParam().text), GetParam().topicStripped);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, Strip,
    ::testing::Values(
        StripCase{"Plain", Codes("no codes, 12,34"), Codes("no codes, 12,34"), Codes("no codes, 12,34")},
        StripCase{"ForegroundAndBackground", Codes("^C04,12red on blue^C"), Codes("red on blue"), Codes("red on blue")},
        StripCase{"OneDigitEach", Codes("^C4,1x"), Codes("x"), Codes("x")},
        // At most two digits belong to the code: the third is text.
        StripCase{"ThreeDigits", Codes("^C123abc"), Codes("3abc"), Codes("3abc")},
        StripCase{"BackgroundOfThreeDigits", Codes("^C1,234"), Codes("4"), Codes("4")},
        // A comma without a digit after it: text for the expression, dropped by the scanner.
        StripCase{"CommaWithoutDigit", Codes("^C5,x"), Codes(",x"), Codes("x")},
        StripCase{"BareColour", Codes("a^Cb"), Codes("ab"), Codes("ab")},
        StripCase{"StyleCodes", Codes("^Bb^B ^Uu^U ^Rr^R ^Op"), Codes("b u r p"), Codes("b u r p")},
        // Codes only the topic scanner knows: italic, 17, 18 and the hex colour.
        StripCase{"TopicOnlyCodes", Codes("^Ii^Q^Sx"), Codes("^Ii^Q^Sx"), Codes("ix")},
        StripCase{"HexColour", Codes("^HFF00aa,00ff00green"), Codes("^HFF00aa,00ff00green"), Codes("green")},
        StripCase{"HexColourStopsAtSixDigits", Codes("^Habcdef0"), Codes("^Habcdef0"), Codes("0")},
        StripCase{"HexColourWithoutDigits", Codes("^Hxyz"), Codes("^Hxyz"), Codes("xyz")},
        // Only ASCII digits count: an Arabic-Indic digit stays.
        StripCase{"UnicodeDigitIsText", Codes("^C\u0664x"), Codes("\u0664x"), Codes("\u0664x")},
        StripCase{"Empty", QString(), QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
