/*
 * Tests the hand-over frame. HandOverFrame::Encode turns a list of texts into a four-byte
 * big-endian length field followed by a payload, and HandOverReader takes the bytes in slices of
 * any size. The reader reports Incomplete, Complete, TooLarge or Malformed, and Wanted gives how
 * many more bytes it needs. The hand-built payloads show their layout: a version byte of 1, then a
 * four-byte length and the UTF-8 bytes for each text. Frames are also assembled by hand with
 * FrameLengthField, to reach limits and faults that Encode never produces.
 */
#include "app/handoverframe.h"
#include "framelengthfield.h"

#include <QtEndian>
#include <gtest/gtest.h>

using quillon::HandOverFrame;
using quillon::HandOverReader;

namespace {

// A frame around a payload written by hand.
QByteArray Framed(const QByteArray& payload)
{
    // The length field counts only the payload, not its own four bytes.
    return FrameLengthField(quint32(payload.size())) + payload;
}

struct RoundTrip
{
    const char* name;
    QStringList texts;
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class HandOverFrameRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(HandOverFrameRoundTrip, ReadsBackWhatWasWrittenWholeAndByteByByte)
{
    // Encode returns an empty array when it refuses its input, so a valid list must give bytes.
    const QByteArray frame = HandOverFrame::Encode(GetParam().texts);
    ASSERT_FALSE(frame.isEmpty());

    HandOverReader whole;
    EXPECT_EQ(whole.Feed(frame), HandOverReader::Status::Complete) << whole.Error().toStdString();
    EXPECT_EQ(whole.Texts(), GetParam().texts);

    HandOverReader pieces;
    // Fed one byte at a time, the reader stays Incomplete and asks for at least one byte until the
    // last byte is fed. At that point Wanted drops to 0.
    for (qsizetype i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(pieces.CurrentStatus(), HandOverReader::Status::Incomplete) << "at byte " << i;
        ASSERT_GE(pieces.Wanted(), 1);
        pieces.Feed(frame.mid(i, 1));
    }
    EXPECT_EQ(pieces.CurrentStatus(), HandOverReader::Status::Complete);
    EXPECT_EQ(pieces.Texts(), GetParam().texts);
    EXPECT_EQ(pieces.Wanted(), 0);
}

// The cases are an empty list, which still encodes to a non-empty frame; a link with a queue file;
// and an empty text next to one with multi-byte UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Texts, HandOverFrameRoundTrip,
    ::testing::Values(
        RoundTrip{"nothingOnlyRaise", {}},
        RoundTrip{"linkAndQueueFile", {"xdcc://irc.example.net/chan/SomeBot/12/movie.avi", "/home/u/q.qvl"}},
        RoundTrip{"emptyAndNonAscii",
                  {"", QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.qvl")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandOverFrame, APayloadOfExactlyTheLimitIsTakenAndOneByteMoreIsNot)
{
    // Version byte + length of the text + the text = the limit.
    const QString fits(HandOverFrame::kMaxPayloadBytes - 1 - 4, QLatin1Char('a'));
    const QByteArray frame = HandOverFrame::Encode({fits});
    ASSERT_EQ(frame.size(), HandOverFrame::kHeaderBytes + HandOverFrame::kMaxPayloadBytes);
    HandOverReader reader;
    EXPECT_EQ(reader.Feed(frame), HandOverReader::Status::Complete);
    EXPECT_EQ(reader.Texts(), QStringList{fits});

    EXPECT_TRUE(HandOverFrame::Encode({fits + QLatin1Char('a')}).isEmpty());
}

TEST(HandOverFrame, AnOversizeFrameIsRefusedFromItsHeaderAlone)
{
    HandOverReader reader;
    // Only the header arrives: the reader must not wait for (or keep) a payload it will not take.
    EXPECT_EQ(reader.Feed(FrameLengthField(quint32(HandOverFrame::kMaxPayloadBytes) + 1)),
              HandOverReader::Status::TooLarge);
    EXPECT_EQ(reader.Wanted(), 0);
    EXPECT_FALSE(reader.Error().isEmpty());
    EXPECT_EQ(reader.Feed(QByteArray(16, 'x')), HandOverReader::Status::TooLarge);

    HandOverReader huge;
    // The largest length the four bytes can hold is refused the same way.
    EXPECT_EQ(huge.Feed(FrameLengthField(0xFFFFFFFFu)), HandOverReader::Status::TooLarge);
}

TEST(HandOverFrame, TheReaderNeverAsksBeyondItsFrame)
{
    const QByteArray frame = HandOverFrame::Encode({"irc://irc.example.net/chan"});
    HandOverReader reader;
    // Before any input, the reader wants just the header. After the header, it wants exactly the
    // declared payload size.
    EXPECT_EQ(reader.Wanted(), HandOverFrame::kHeaderBytes);
    reader.Feed(frame.left(HandOverFrame::kHeaderBytes));
    EXPECT_EQ(reader.Wanted(), frame.size() - HandOverFrame::kHeaderBytes);
    // Whatever follows the frame is not part of it.
    EXPECT_EQ(reader.Feed(frame.mid(HandOverFrame::kHeaderBytes) + "trailing junk"),
              HandOverReader::Status::Complete);
    EXPECT_EQ(reader.Texts(), QStringList{"irc://irc.example.net/chan"});
}

struct Malformed
{
    const char* name;
    QByteArray payload;
};

void PrintTo(const Malformed& c, std::ostream* os)
{
    *os << c.name;
}

class HandOverFrameMalformed : public ::testing::TestWithParam<Malformed>
{
};

TEST_P(HandOverFrameMalformed, IsRefusedWithAReason)
{
    HandOverReader reader;
    // Framed sets a correct outer length, so the refusal must come from the payload's contents.
    EXPECT_EQ(reader.Feed(Framed(GetParam().payload)), HandOverReader::Status::Malformed);
    EXPECT_TRUE(reader.Texts().isEmpty());
    EXPECT_FALSE(reader.Error().isEmpty());
    EXPECT_EQ(reader.Wanted(), 0);
}

// Each case breaks one rule. An empty payload has no version byte, "otherVersion" has version 2,
// and "cutLength" has only two of a text's four length bytes. In two cases the declared text
// length runs past the three bytes present. "notUtf8" holds invalid UTF-8 and "nul" has an
// embedded NUL byte.
INSTANTIATE_TEST_SUITE_P(
    Payloads, HandOverFrameMalformed,
    ::testing::Values(Malformed{"empty", QByteArray()},
                      Malformed{"otherVersion", QByteArray("\x02", 1) + FrameLengthField(1) + "a"},
                      Malformed{"cutLength", QByteArray("\x01\x00\x00", 3)},
                      Malformed{"lengthPastTheEnd", QByteArray("\x01", 1) + FrameLengthField(10) + "abc"},
                      Malformed{"hugeLength", QByteArray("\x01", 1) + FrameLengthField(0xFFFFFFF0u) + "abc"},
                      Malformed{"notUtf8", QByteArray("\x01", 1) + FrameLengthField(2) + QByteArray("\xff\xfe", 2)},
                      Malformed{"nul", QByteArray("\x01", 1) + FrameLengthField(3) + QByteArray("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
