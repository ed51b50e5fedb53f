/*
 * Drives LineReader against a ScriptedSource, which hands out scripted data chunks, time-outs,
 * closes and errors, and checks the sequence of results. ReadAll turns each ReadLine result into a
 * short word, so a whole stream can be compared with one vector. The parameterized cases cover CR,
 * LF and CR LF line ends, line ends split across reads, partial lines at a close or error, and the
 * length cap. Separate tests check three more things: the split of the bytes into reads never
 * changes the results, a huge line keeps the buffer bounded, and the wait given to ReadLine
 * reaches the source.
 */
#include "irc/linereader.h"
#include "scriptedsource.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;
using quillon::LineReader;
using quillon::test::ScriptedSource;
using Step = ScriptedSource::Step;

namespace {

// Reads until Closed or Error (bounded) and writes each result as a word:
// "L:<line>", "T" (time-out), "X" (too long), "C" (closed), "E" (error).
std::vector<std::string> ReadAll(LineReader& reader, int maxCalls = 1000)
{
    std::vector<std::string> results;
    // maxCalls bounds the loop, so a reader that never reports Closed or Error ends with a wrong
    // vector instead of hanging the test.
    for (int i = 0; i < maxCalls; ++i) {
        QByteArray line;
        switch (reader.ReadLine(line, 5000)) {
        case LineReader::Result::Line:
            results.push_back("L:" + line.toStdString());
            continue;
        case LineReader::Result::Timeout:
            results.push_back("T");
            continue;
        case LineReader::Result::TooLong:
            results.push_back("X");
            continue;
        case LineReader::Result::Closed:
            results.push_back("C");
            break;
        case LineReader::Result::Error:
            results.push_back("E");
            break;
        }
        // Only Closed and Error get here: their break leaves the switch and this one leaves the
        // loop, so "C" or "E" is always the last word.
        break;
    }
    return results;
}

struct ReadCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
    // The cap defaults to the reader's real maximum; the cap cases set 8, so short strings can
    // cross it.
    qsizetype cap = LineReader::kMaxLineLength;
};

Step D(std::string bytes)
{
    return ScriptedSource::Data(std::move(bytes));
}

class LineReaderTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(LineReaderTest, Reads)
{
    const ReadCase& c = GetParam();
    ScriptedSource source(c.steps);
    // The reader keeps a reference to the source, which is declared first and so outlives it.
    LineReader reader(source, c.cap);
    EXPECT_EQ(ReadAll(reader), c.expected);
}

// Shared steps reused by the case table, next to D for data.
const Step T = ScriptedSource::TimedOut();
const Step C = ScriptedSource::Closed();
const Step E = ScriptedSource::Failed();

// The lambda names each instance after its case. With cap 8, "12345678\n" is returned whole, while
// "123456789\nok\n" gives "X" and then "L:ok". The reader drops the rest of the long line up to
// its line end and resumes after it, even when the CR and LF of that end come in different reads.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineReaderTest,
    ::testing::Values(
        ReadCase{"threeLineEnds", {D("a\r\nb\nc\rd\n")}, {"L:a", "L:b", "L:c", "L:d", "C"}},
        ReadCase{"crLfSplitAcrossReads", {D("abc\r"), D("\ndef\n")}, {"L:abc", "L:def", "C"}},
        ReadCase{"crLfSplitByATimeout", {D("abc\r"), T, D("\ndef\n")}, {"L:abc", "T", "L:def", "C"}},
        ReadCase{"crAtEndThenOtherText", {D("abc\r"), D("def\n")}, {"L:abc", "L:def", "C"}},
        // CR CR LF: the first CR ends the line, CR LF then ends an empty one.
        ReadCase{"crCrLf", {D("a\r\r\nb\n")}, {"L:a", "L:", "L:b", "C"}},
        // LF CR is two line ends, not one.
        ReadCase{"lfCr", {D("a\n\rb\n")}, {"L:a", "L:", "L:b", "C"}},
        ReadCase{"emptyLines", {D("\n\r\n\r")}, {"L:", "L:", "L:", "C"}},
        ReadCase{"lineInPieces", {D("PI"), D("NG :x"), D("yz\r"), D("\n")}, {"L:PING :xyz", "C"}},
        ReadCase{"timeoutKeepsThePartialLine", {D("abc"), T, D("def\n")}, {"T", "L:abcdef", "C"}},
        ReadCase{"manyLinesInOneRead", {D("1\n2\r\n3\r4\n")}, {"L:1", "L:2", "L:3", "L:4", "C"}},
        ReadCase{"closedMidLineDropsIt", {D("abc\ndef"), C}, {"L:abc", "C"}},
        ReadCase{"errorMidLineDropsIt", {D("abc\ndef"), E, D("ghi\n")}, {"L:abc", "E"}},
        ReadCase{"closedAfterCr", {D("abc\r"), C}, {"L:abc", "C"}},
        ReadCase{"binaryBytesKept", {D("a\0b\xff\x01\n"s)}, {"L:a\0b\xff\x01"s, "C"}},
        ReadCase{"lineAtTheCap", {D("12345678\n")}, {"L:12345678", "C"}, 8},
        ReadCase{"lineOneOverTheCap", {D("123456789\nok\n")}, {"X", "L:ok", "C"}, 8},
        ReadCase{"longLineAcrossReads",
                 {D("12345"), D("6789"), D("0123"), D("\r"), D("\nok\n")},
                 {"X", "L:ok", "C"},
                 8},
        ReadCase{"longLineEndsWithCrAtReadEnd", {D("1234567890123\r"), D("\nok\n")}, {"X", "L:ok", "C"}, 8},
        ReadCase{"longLineThenClosed", {D("1234567890"), C}, {"X", "C"}, 8},
        ReadCase{
            "twoLongLinesInARow", {D("1234567890\n"), D("abcdefghijk\rok\n")}, {"X", "X", "L:ok", "C"}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReaderChunkingTest, HowTheBytesAreSplitIntoReadsChangesNothing)
{
    // With cap 16, "NOTICE AUTH :x" (14 bytes) fits and ":a!b@c PRIVMSG #q :hi" (21) does not. Its
    // CR ends it as "X", and the following CR LF, LF and CR each end an empty line, which gives
    // three "L:". The unterminated "tail" is dropped at the close.
    const std::string stream = "NOTICE AUTH :x\r\n:a!b@c PRIVMSG #q :hi\r\r\n\n\rPING :1\r\n"
                               "way too long a line for the cap\nshort\r"s +
                               std::string("\0\xfe\n", 3) + "tail";
    ScriptedSource whole({D(stream)});
    LineReader wholeReader(whole, 16);
    const std::vector<std::string> expected = ReadAll(wholeReader);
    // This fixes the reference by hand, so the split loops below compare against a known result
    // and not just against themselves.
    ASSERT_EQ(expected, (std::vector<std::string>{"L:NOTICE AUTH :x", "X", "L:", "L:", "L:", "L:PING :1", "X",
                                                  "L:short", "L:\0\xfe"s, "C"}));

    // Every cut point is tried, including the one between a CR and its LF. The time-out between
    // the two parts only marks the cut, so its "T" is erased before comparing.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        ScriptedSource twoParts({D(stream.substr(0, cut)), T, D(stream.substr(cut))});
        LineReader reader(twoParts, 16);
        std::vector<std::string> results = ReadAll(reader);
        std::erase(results, "T");
        EXPECT_EQ(results, expected) << "cut at " << cut;
    }
    ScriptedSource bytes;
    // The extreme split is one byte per read.
    for (const char c : stream)
        bytes.Add(D(std::string(1, c)));
    LineReader reader(bytes, 16);
    EXPECT_EQ(ReadAll(reader), expected);
}

TEST(LineReaderCapTest, AMultiMegabyteLineNeverGrowsTheBufferPastCapAndOneBlock)
{
    // A 4 MiB line with its CR and LF in separate reads, then a normal line that must still come
    // through.
    ScriptedSource source({D(std::string(4 * 1024 * 1024, 'x')), D("\r"), D("\n:s 001 me :hi\r\n")});
    LineReader reader(source);
    qsizetype mostBuffered = 0;
    // The hook samples the buffered byte count at every read of the source, so the peak is
    // measured while the long line streams in.
    source.OnRead([&] { mostBuffered = std::max(mostBuffered, reader.BufferedBytes()); });

    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"X", "L::s 001 me :hi", "C"}));
    EXPECT_EQ(reader.Capacity(), LineReader::kMaxLineLength + LineReader::kReadBlockSize);
    // The buffer never holds more than one line at the cap plus one read block, however long the
    // discarded line is.
    EXPECT_LE(mostBuffered, LineReader::kMaxLineLength + LineReader::kReadBlockSize);
    // Reads of whole blocks, not byte by byte.
    EXPECT_LE(source.Reads(), 4 * 1024 * 1024 / LineReader::kReadBlockSize + 8);
}

TEST(LineReaderTimeoutTest, TheWaitIsHandedToTheSource)
{
    // Two time-outs and then data, one step for each of the three ReadLine calls.
    ScriptedSource source({T, T, D("x\n")});
    LineReader reader(source);
    QByteArray line;
    EXPECT_EQ(reader.ReadLine(line, -1), LineReader::Result::Timeout);
    EXPECT_EQ(reader.ReadLine(line, 0), LineReader::Result::Timeout);
    EXPECT_EQ(reader.ReadLine(line, 360000), LineReader::Result::Line);
    EXPECT_EQ(line, "x");
    ASSERT_EQ(source.Timeouts().size(), 3u);
    EXPECT_EQ(source.Timeouts()[0], -1);
    EXPECT_EQ(source.Timeouts()[1], 0);
    // The third wait is only checked to lie between 1 and 360000, so the reader may pass on a
    // smaller wait than it was given; -1 and 0 must reach the source unchanged.
    EXPECT_GT(source.Timeouts()[2], 0);
    EXPECT_LE(source.Timeouts()[2], 360000);
}

} // namespace
