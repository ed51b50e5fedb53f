/*
 * Tests the IRC text helpers: zero-padding of numbers, wrapping text in colour and bold codes, and
 * removing control codes from a line.
 */
#include "common/irctext.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The width counts digits only. -7 at width 3 gives "-007", and 123456 at width 5 is not cut.
TEST(IrcTextTest, PadNumber)
{
    struct
    {
        qint64 n;
        int width;
        const char* text;
    } const cases[] = {{0, 5, "00000"}, {7, 3, "007"},         {42, 4, "0042"},
                       {999, 3, "999"}, {123456, 5, "123456"}, {-7, 3, "-007"}};
    for (const auto& c : cases)
        EXPECT_EQ(PadNumber(c.n, c.width), QLatin1String(c.text)) << c.n << " " << c.width;
}

// Col puts byte 3 and the colour number before the text and a bare byte 3 after it. Bold wraps the
// text in byte 2.
TEST(IrcTextTest, ColourAndBoldCodes)
{
    EXPECT_EQ(Col(4, QStringLiteral("*** Error")), QStringLiteral("\x03"
                                                                  "4*** Error\x03"));
    EXPECT_EQ(Bold(QStringLiteral("bot")), QStringLiteral("\x02"
                                                          "bot\x02"));
    EXPECT_EQ(StripIrcCodes(Col(12, Bold(QStringLiteral("x")))), QStringLiteral("x"));
}

// A colour takes at most two digits. A comma belongs to the code only when a background digit
// follows it and a foreground came before.
TEST(IrcTextTest, StripIrcCodes)
{
    struct
    {
        const char* in;
        const char* out;
    } const cases[] = {
        {"plain", "plain"},
        {"\x02"
         "b\x0F"
         "r\x16"
         "v\x1D"
         "i\x1F"
         "u",
         "brviu"},
        {"\x03"
         "04red",
         "red"},
        {"\x03"
         "4,12on blue",
         "on blue"},
        {"\x03"
         "123",
         "3"}, // two digits at most
        {"\x03"
         "4,123",
         "3"}, // also for the background
        {"\x03"
         "4,x",
         ",x"}, // a comma without a digit after it is text
        {"\x03"
         ",5x",
         ",5x"}, // no background without a foreground
        {"#1 \x03"
         "3 1x\x03 [1.2G]",
         "#1  1x [1.2G]"},
        {"end\x03", "end"},
        {"end\x03"
         "4,",
         "end,"},
    };
    // Latin-1 maps each byte to one character, so control bytes reach StripIrcCodes unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(StripIrcCodes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

} // namespace
