/*
 * Table-driven checks of how TokenReader splits a line into words. Each case names a sequence of
 * read calls, and the test compares the collected words and what is left in the buffer afterwards.
 * The cases pin down how blanks are handled, the quoted first word read by GetNextTokenSpecial,
 * and reads past the end, which return empty text. SetAndTake swaps in a new line before reading
 * its first word.
 */
#include "common/tokenreader.h"

#include <QStringList>
#include <gtest/gtest.h>

using quillon::TokenReader;

namespace {

// Runs one reader over the text: 'N' = GetNextToken, 'S' = GetNextTokenSpecial,
// 'R' = GetRemainingTokens; expects the words in order and the buffer left.
struct ReadCase
{
    // Returned as the test's name by the generator at the end of the suite, so it may hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // Any character other than N or S falls to the default branch and reads the rest, so 'R' is a
    // convention rather than a checked code.
    const char* ops;
    QStringList words;
    // Compared with Buffer() after all ops have run, decoded from UTF-8.
    const char* left;
};

class TokenReaderTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(TokenReaderTest, Reads)
{
    const ReadCase& c = GetParam();
    // One reader per case; the ops share its buffer, so each read sees only what the earlier reads
    // left.
    TokenReader reader(QString::fromUtf8(c.text));
    QStringList words;
    for (const char* op = c.ops; *op != '\0'; ++op) {
        switch (*op) {
        case 'N':
            words.append(reader.GetNextToken());
            break;
        case 'S':
            words.append(reader.GetNextTokenSpecial());
            break;
        default:
            words.append(reader.GetRemainingTokens());
            break;
        }
    }
    // The lists compare element by element, so one extra or missing empty word from a read past
    // the end fails the case.
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(reader.Buffer(), QString::fromUtf8(c.left));
}

INSTANTIATE_TEST_SUITE_P(
    Words, TokenReaderTest,
    ::testing::Values(ReadCase{"singleSpaces", "PRIVMSG #chan :hello", "NN", {"PRIVMSG", "#chan"}, ":hello"},
                      ReadCase{"lastWord", "abc", "NN", {"abc", ""}, ""},
                      // Only the one space after a word goes with it; the rest stays in the buffer.
                      ReadCase{"runOfBlanksKept", "a   b", "N", {"a"}, "  b"},
                      ReadCase{"leadingBlanksSkipped", "   a  b ", "NN", {"a", "b"}, ""},
                      ReadCase{"onlyBlanksAreTheWord", "a   ", "NN", {"a", "  "}, ""},
                      ReadCase{"emptyBuffer", "", "NR", {"", ""}, ""},
                      ReadCase{
                          "remainingWithoutLeadingBlanks", "x   two  words ", "NR", {"x", "two  words "}, ""},
                      ReadCase{"remainingOnlyBlanks", "   ", "R", {"   "}, ""},
                      ReadCase{"quotedName",
                               "\"my file.txt\" 3232235777 5000 1024",
                               "SNNN",
                               {"my file.txt", "3232235777", "5000", "1024"},
                               ""},
                      ReadCase{"quotedAfterBlanks", "  \"a b\"  c", "S", {"a b"}, " c"},
                      ReadCase{"plainNameUnderSpecial", "file.bin 1 2", "SN", {"file.bin", "1"}, "2"},
                      ReadCase{"emptyQuotes", "\"\" 5", "SN", {"", "5"}, ""},
                      ReadCase{"unterminatedQuote", "\"half a name 1", "SN", {"half a name 1", ""}, ""},
                      ReadCase{"textAfterClosingQuote", "\"a\"b c", "S", {"a"}, "b c"},
                      ReadCase{"quoteInsideWordIsPlain", "a\"b c\" d", "SS", {"a\"b", "c\""}, "d"},
                      ReadCase{"specialOnlyBlanks", "  ", "S", {"  "}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept outside the table because it starts from other text: the old words are dropped, and the
// leading blank of the new text is skipped just as in leadingBlanksSkipped.
TEST(TokenReaderTest, SetAndTakeReplacesBuffer)
{
    TokenReader reader(QStringLiteral("old words"));
    EXPECT_EQ(reader.SetAndTake(QStringLiteral(" SEND x")), QStringLiteral("SEND"));
    EXPECT_EQ(reader.Buffer(), QStringLiteral("x"));
}

} // namespace
