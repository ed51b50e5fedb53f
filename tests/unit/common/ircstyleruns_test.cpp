#include "common/ircstyleruns.h"
#include "common/irctext.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace quillon;

namespace {

// A run as text{attributes}: foreground/background numbers, then b, i, u, r
// for bold, italic, underline and reverse; runs joined by "|".
QString Describe(const QList<IrcStyleRun>& runs)
{
    QStringList parts;
    for (const IrcStyleRun& run : runs) {
        const IrcStyle& s = run.style;
        QString attributes;
        if (s.foreground >= 0) attributes += QString::number(s.foreground);
        if (s.background >= 0) attributes += QLatin1Char('/') + QString::number(s.background);
        if (s.bold) attributes += QLatin1Char('b');
        if (s.italic) attributes += QLatin1Char('i');
        if (s.underline) attributes += QLatin1Char('u');
        if (s.reverse) attributes += QLatin1Char('r');
        parts << run.text + QLatin1Char('{') + attributes + QLatin1Char('}');
    }
    return parts.join(QLatin1Char('|'));
}

struct RunCase
{
    const char* in;
    const char* runs;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.in));
}

class IrcStyleRunsTest : public testing::TestWithParam<RunCase>
{
};

TEST_P(IrcStyleRunsTest, SplitsIntoStyledRuns)
{
    const QString line = QString::fromLatin1(GetParam().in);
    const QList<IrcStyleRun> runs = ParseIrcStyleRuns(line);
    EXPECT_EQ(Describe(runs).toStdString(), GetParam().runs);

    // The text shown is the text the console prints (which keeps byte 4 codes).
    if (!line.contains(QChar(IrcHexColour))) {
        QString joined;
        for (const IrcStyleRun& run : runs)
            joined += run.text;
        EXPECT_EQ(joined, StripIrcCodes(line));
    }
}

// Adjacent literals keep the digits after a code apart from it: "\x03" "4" is
// colour 4, "\x03" "4," "x" is colour 4 and the text ",x".
INSTANTIATE_TEST_SUITE_P(
    Codes, IrcStyleRunsTest,
    testing::Values(RunCase{"", ""}, RunCase{"plain", "plain{}"},
                    // Styles nest and overlap; each switch toggles only its own.
                    RunCase{"\x02"
                            "b\x1F"
                            "bu\x02"
                            "u\x1F"
                            "n",
                            "b{b}|bu{bu}|u{u}|n{}"},
                    RunCase{"\x1D"
                            "i\x16"
                            "ir\x1D"
                            "r\x16",
                            "i{i}|ir{ir}|r{r}"},
                    // Switching on and off again leaves one run.
                    RunCase{"a\x02\x02"
                            "b",
                            "ab{}"},
                    RunCase{"\x03"
                            "4red\x03"
                            "plain",
                            "red{4}|plain{}"},
                    RunCase{"\x03"
                            "04,12x",
                            "x{4/12}"},
                    // A foreground alone keeps the background.
                    RunCase{"\x03"
                            "4,2a\x03"
                            "7b",
                            "a{4/2}|b{7/2}"},
                    // Byte 3 alone ends both colours but not bold.
                    RunCase{"\x02\x03"
                            "4,2a\x03"
                            "b",
                            "a{4/2b}|b{b}"},
                    // The comma is text when no background digit follows, or no foreground came before.
                    RunCase{"\x03"
                            "4,text",
                            ",text{4}"},
                    RunCase{"\x03"
                            ",5x",
                            ",5x{}"},
                    // Two digits at most.
                    RunCase{"\x03"
                            "123",
                            "3{12}"},
                    RunCase{"\x03"
                            "4,123",
                            "3{4/12}"},
                    // 99 is the default colour, and so is the extended palette 16-98.
                    RunCase{"\x03"
                            "4a\x03"
                            "99b",
                            "a{4}|b{}"},
                    RunCase{"\x03"
                            "99,4x",
                            "x{/4}"},
                    RunCase{"\x03"
                            "4a\x03"
                            "52,88b",
                            "a{4}|b{}"},
                    // Reset ends every style and colour at once.
                    RunCase{"\x02\x1D\x03"
                            "4,1abc\x0F"
                            "def",
                            "abc{4/1bi}|def{}"},
                    // Codes at the end leave no empty run; a comma there is text.
                    RunCase{"text\x02\x03"
                            "4\x0F",
                            "text{}"},
                    RunCase{"end\x03"
                            "4,",
                            "end{}|,{4}"},
                    RunCase{"\x02\x03"
                            "4\x1F",
                            ""},
                    // Hexadecimal colours are removed and change nothing.
                    RunCase{"\x04"
                            "FF0000red\x04"
                            " x",
                            "red x{}"},
                    RunCase{"\x03"
                            "4a\x04"
                            "ff0000,00ff00b",
                            "ab{4}"},
                    RunCase{"\x04"
                            "12g",
                            "g{}"}));

TEST(IrcStyleRunsLongTest, VeryLongLines)
{
    // Many codes: one run per code, alternating, nothing lost.
    QString toggles;
    for (int i = 0; i < 50000; ++i)
        toggles += QChar(IrcBold) + QString::number(i % 10);
    const QList<IrcStyleRun> runs = ParseIrcStyleRuns(toggles);
    ASSERT_EQ(runs.size(), 50000);
    EXPECT_TRUE(runs.first().style.bold);
    EXPECT_FALSE(runs.at(1).style.bold);
    EXPECT_EQ(runs.last().text, QStringLiteral("9"));

    // No codes: one run of all of it.
    const QString plain(1'000'000, QLatin1Char('x'));
    const QList<IrcStyleRun> one = ParseIrcStyleRuns(QChar(IrcColour) + QStringLiteral("3") + plain);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().text, plain);
    EXPECT_EQ(one.first().style.foreground, 3);
}

} // namespace
