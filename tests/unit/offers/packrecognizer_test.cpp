/*
 * Tests that PackRecognizer reads a bot's pack announcement into its pattern number, pack number,
 * size text and description. Match returns an optional result whose Pattern is 1-based, and
 * PackPatterns() exposes the raw expressions 0-based. A table test holds one line per pattern. A
 * second test runs lines as real bots send them. A third checks that an earlier pattern beats a
 * later one. A random mutation test requires Match to agree with MatchExhaustive, which tries
 * every pattern, on acceptance and on the winning pattern.
 */
#include "offers/packrecognizer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quillon;

namespace {

// One row per pattern: a line written for it, the pattern expected to win, the expected groups,
// and a near miss that must be refused.
struct PatternCase
{
    int pattern; // the pattern the line is written for
    const char16_t* line;
    int takenBy; // the pattern that wins (earlier ones shadow some lines)
    // Expected groups, converted from Latin-1 or UTF-16 before they are compared with the QString
    // fields of the result.
    const char* number;
    const char* size;
    const char16_t* description;
    const char16_t* nearMiss; // differs in one detail and matches nothing
};

// Lets gtest name a failing row by its pattern number instead of dumping the struct's raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << "pattern " << c.pattern;
}

class PatternTable : public ::testing::TestWithParam<PatternCase>
{
protected:
    // A function-local static, so every instance of the suite shares one recognizer, built on
    // first use.
    static const PackRecognizer& Recognizer()
    {
        static const PackRecognizer recognizer;
        return recognizer;
    }
};

// Compares the result against takenBy rather than pattern, because a line can be shadowed by an
// earlier pattern. MatchExhaustive need only agree on the pattern, not on the groups.
TEST_P(PatternTable, LineIsTakenWithItsGroups)
{
    const PatternCase& c = GetParam();
    const auto found = Recognizer().Match(QString::fromUtf16(c.line));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Pattern, c.takenBy);
    EXPECT_EQ(found->PackNumber, QString::fromLatin1(c.number));
    EXPECT_EQ(found->SizeText, QString::fromLatin1(c.size));
    EXPECT_EQ(found->Description, QString::fromUtf16(c.description));
    EXPECT_EQ(Recognizer().MatchExhaustive(QString::fromUtf16(c.line))->Pattern, c.takenBy);
}

// Compiles just the row's own expression, at index pattern - 1, to prove that the line fits it
// even when another pattern wins. Row 9, for example, is taken by pattern 2 but must still match
// expression 9.
TEST_P(PatternTable, OwnExpressionMatchesTheLine)
{
    const PatternCase& c = GetParam();
    const QRegularExpression own(PackRecognizer::PackPatterns()[size_t(c.pattern - 1)]);
    EXPECT_TRUE(own.match(QString::fromUtf16(c.line)).hasMatch());
}

// Both the fast path and the exhaustive one must refuse the near miss; the line is streamed so a
// failure shows which one slipped through.
TEST_P(PatternTable, NearMissIsNoAnnouncement)
{
    const PatternCase& c = GetParam();
    const QString line = QString::fromUtf16(c.nearMiss);
    EXPECT_FALSE(Recognizer().Match(line).has_value()) << line.toStdString();
    EXPECT_FALSE(Recognizer().MatchExhaustive(line).has_value());
}

// Each near miss changes a detail its pattern depends on. Row 6 uses single dashes instead of
// "--", row 11 uses "(3 gets)" instead of "(3x)", and row 12 drops the blank after ">".
INSTANTIATE_TEST_SUITE_P(
    PackPatterns, PatternTable,
    ::testing::Values(
        PatternCase{1, u"#5 12x [700M] Some.File.avi", 1, "5", "700M", u"Some.File.avi",
                    u"** #5 3x [700M] x"},
        PatternCase{2, u"\u00AB\u00AB [#7] (10X| 1.2G) - Some File", 2, "7", "1.2G", u"Some File",
                    u"[13] (2x|700M) Name"},
        PatternCase{3, u"% #3 ( 350M:  12 gets) Some.File", 3, "3", "350M", u"Some.File",
                    u"% #3 (350M: 12 gets) Some.File"},
        PatternCase{4, u"#4 \u00AB700M\u00BB Some.File - (12 gets)", 4, "4", "700M", u"Some.File",
                    u"#4 \u00AB700M\u00BB Some.File - (12 downloads)"},
        PatternCase{5, u"[#6] [__700M] - Some.File [3 Gets]", 5, "6", "700M", u"Some.File",
                    u"[#6] [700M] - Some.File [3 downloads]"},
        PatternCase{6, u"#8 -- [1.4G] -- Some.File", 6, "8", "1.4G", u"Some.File",
                    u"#8 - [1.4G] - Some.File"},
        PatternCase{7, u"Xx: List  :. | 9   | [700M] | Some.File", 7, "9", "700M", u"Some.File",
                    u"Xx: List :. | 9   | [700M] | Some.File"},
        PatternCase{8, u"(#10) (700M)  Some.File  (5 gets)", 8, "10", "700M", u"Some.File",
                    u"(#10) (700M) Some.File (5 gets)"},
        // Every line of pattern 9 is a line of pattern 2 as well, which comes first.
        PatternCase{9, u"[13] (2x|700M) - Name", 2, "13", "700M", u"Name", u"[13] (2|700M) - Name"},
        PatternCase{10, u"#11 [4x] \u00AB700M\u00BB Some.File", 10, "11", "700M", u"Some.File",
                    u"#11 [4x] 700M Some.File"},
        PatternCase{11, u"#12 (700M) Some.File - (3x)", 11, "12", "700M", u"Some.File",
                    u"#12 (700M) Some.File - (3 gets)"},
        PatternCase{12, u"#13 <700M> Some.File", 12, "13", "700M", u"Some.File", u"#13 <700M>Some.File"},
        PatternCase{13, u"\u00AB#14\u00BB \u00AB700M\u00BB - Some.File - [3 Gets\u00BB", 13, "14", "700M",
                    u"Some.File", u"\u00AB#14\u00BB \u00AB700M\u00BB - Some.File - [3 Gets]"},
        PatternCase{14, u"#15 [3/700M] Some.File", 14, "15", "700M", u"Some.File", u"#15 [3|700M] Some.File"},
        PatternCase{15, u"(#19) - Name - 700M (3 gets)", 15, "19", "700M", u"Name",
                    u"(#19) - Name - 700M (3 sends)"},
        PatternCase{16, u"[#20] Some.File (700M, 4 Gets)", 16, "20", "700M", u"Some.File",
                    u"[#20] Some.File (700M; 4 Gets)"},
        PatternCase{17, u"(21) [3x] - 700M - Name", 17, "21", "700M", u"Name", u"(21) [3] - 700M - Name"}));

// Lines as real bots write them (colour and bold codes already stripped).
TEST(PackRecognizer, RealBotLines)
{
    const PackRecognizer recognizer;
    // pack says whether any pattern should accept the text; the group fields are only checked when
    // it does.
    struct Line
    {
        const char* text;
        bool pack;
        const char* number;
        const char* size;
        const char* description;
    };
    // Padded sizes such as "[ 10M]" must come out without the blank, leading "**" and "." prefixes
    // must not stop a match, and list headers, footers and the empty line must all be refused.
    const Line lines[] = {
        {"#1  0x [1.0G] peerbench 1GiB random", true, "1", "1.0G", "peerbench 1GiB random"},
        {"#2  15x [ 10M] peerbench 10MiB random", true, "2", "10M", "peerbench 10MiB random"},
        {"**#12 3X [1.4G]  Movie", true, "12", "1.4G", "Movie"},
        {".3 1x [5K] dotted", true, "3", "5K", "dotted"},
        {"** 2 packs **  20 of 20 slots open", false, "", "", ""},
        {"** Bandwidth Usage ** Current: 0.0KB/s,", false, "", "", ""},
        {"** To request a file, type \"/msg BenchBot xdcc send #x\" **", false, "", "", ""},
        {"Total Offered: 1034.0 MB  Total Transferred: 0.00 MB", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Line& line : lines) {
        const auto found = recognizer.Match(QString::fromLatin1(line.text));
        // An assertion, so a wrong acceptance stops the test before found is dereferenced; refused
        // lines skip the group checks.
        ASSERT_EQ(found.has_value(), line.pack) << line.text;
        if (!found) continue;
        EXPECT_EQ(found->PackNumber, QString::fromLatin1(line.number)) << line.text;
        EXPECT_EQ(found->SizeText, QString::fromLatin1(line.size)) << line.text;
        EXPECT_EQ(found->Description, QString::fromLatin1(line.description)) << line.text;
    }
}

TEST(PackRecognizer, SeventhPatternMatchesInTheMiddleOfALine)
{
    const PackRecognizer recognizer;
    // The "<Bot> list" prefix in front shows the match need not begin at the start of the line.
    const auto found = recognizer.Match(QStringLiteral("<Bot> list .: Files  :: | 42   | [1G] | a file"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Pattern, 7);
    EXPECT_EQ(found->PackNumber, "42");
    EXPECT_EQ(found->Description, "a file");
}

TEST(PackRecognizer, EarlierPatternWinsOverLaterOne)
{
    // Patterns 5 and 16 both read this line; 5 is tried first.
    const PackRecognizer recognizer;
    const QString line = QStringLiteral("[#6] [700M] - a (b, c Gets) [3 Gets]");
    // PackPatterns()[15] is pattern 16. This confirms the line really is ambiguous before the test
    // checks that 5 wins.
    ASSERT_TRUE(QRegularExpression(PackRecognizer::PackPatterns()[15]).match(line).hasMatch());
    const auto found = recognizer.Match(line);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Pattern, 5);
    EXPECT_EQ(found->SizeText, "700M");
    // Pattern 5 keeps the parenthesis inside the name, where pattern 16 would have read "(b, c
    // Gets)" as its size and count group.
    EXPECT_EQ(found->Description, "a (b, c Gets)");
}

TEST(PackRecognizer, ShortcutAgreesWithTryingEveryPattern)
{
    const PackRecognizer recognizer;
    // Announcements of every pattern, mutated at random: pieces the patterns
    // look for are inserted, characters dropped or replaced, so that lines
    // fall on both sides of the shortcut on the first character and "  :".
    QStringList seeds;
    // Only the line of each seed is used, so the other fields are left empty. The seeds cover
    // patterns 1, 2, 3, 7, 8, 13 and 17.
    for (const PatternCase& c :
         {PatternCase{1, u"#5 12x [700M] Some.File.avi", 0, "", "", u"", u""},
          PatternCase{2, u"\u00AB [#7] (10X| 1.2G) - Some File", 0, "", "", u"", u""},
          PatternCase{3, u"% #3 ( 350M:  12 gets) Some.File", 0, "", "", u"", u""},
          PatternCase{7, u"Xx: List  :. | 9   | [700M] | Some.File", 0, "", "", u"", u""},
          PatternCase{8, u"(#10) (700M)  Some.File  (5 gets)", 0, "", "", u"", u""},
          PatternCase{13, u"\u00AB#14\u00BB \u00AB700M\u00BB - Some.File - [3 Gets\u00BB", 0, "", "", u"",
                      u""},
          PatternCase{17, u"(21) [3x] - 700M - Name", 0, "", "", u"", u""}})
        seeds << QString::fromUtf16(c.line);
    // Fragments that the patterns look for. A replacement uses only the first character of a
    // piece, so "  :" and ".: " can only be inserted whole.
    const QStringList pieces{QStringLiteral("#"),   QStringLiteral("["),   QStringLiteral("("),
                             QStringLiteral(" "),   QStringLiteral("5"),   QStringLiteral("x"),
                             QStringLiteral("  :"), QStringLiteral("\t"),  QString(QChar(0x00AB)),
                             QStringLiteral("*"),   QStringLiteral(".: "), QStringLiteral("%")};
    // Fixed-seed linear congruential generator with wrapping unsigned arithmetic, so every run
    // mutates the same 20000 lines and a failure can be replayed. The shift drops the weak low
    // bits, and % range gives 0 to range-1; next(3), for example, yields 0, 1 or 2.
    quint32 state = 12345;
    const auto next = [&state](quint32 range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    int matched = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        QString line = seeds[int(next(quint32(seeds.size())))];
        // Between one and three mutations per line.
        for (quint32 m = next(3) + 1; m > 0; --m) {
            // at may equal line.size(), so an insert can append. A removal there removes nothing,
            // and a replacement there is skipped by the guard.
            const int at = int(next(quint32(line.size() + 1)));
            switch (next(3)) {
            case 0:
                line.insert(at, pieces[int(next(quint32(pieces.size())))]);
                break;
            case 1:
                line.remove(at, 1);
                break;
            default:
                if (at < line.size()) line[at] = pieces[int(next(quint32(pieces.size())))].at(0);
                break;
            }
        }
        const auto fast = recognizer.Match(line);
        const auto full = recognizer.MatchExhaustive(line);
        // The shortcut may only skip patterns that could never match, so acceptance and the chosen
        // pattern must both be identical.
        ASSERT_EQ(fast.has_value(), full.has_value()) << line.toStdString();
        if (fast) {
            ASSERT_EQ(fast->Pattern, full->Pattern) << line.toStdString();
            ++matched;
        } else {
            ++refused;
        }
    }
    // Both counts must be large, so the mutations really do land on both sides and the agreement
    // check is not vacuous.
    EXPECT_GT(matched, 1000);
    EXPECT_GT(refused, 1000);
}

} // namespace
