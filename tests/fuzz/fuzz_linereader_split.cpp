// Received bytes go through the line reader, the code-page decoding and the
// IRC line splitting before anything else sees them. Driven by random bytes:
// the first bytes choose the line-length cap, the seed of the read sizes and
// how the stream ends; the rest is the stream. The reader must give the same
// lines however the stream is cut into reads (compared against a plain
// one-pass splitter), and every line must split into fields of the shape
// message processing relies on.

#include "common/codepage.h"
#include "fuzzcheck.h"
#include "irc/ircline.h"
#include "irc/linereader.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using quillon::ByteSource;
using quillon::IrcLine;
using quillon::LineReader;

// Hands the stream out in reads of pseudo-random sizes (xorshift), with a
// time-out now and then, and ends it with Closed or Error.
class ChunkedSource : public ByteSource
{
public:
    ChunkedSource(const uint8_t* data, size_t size, uint32_t seed, bool endWithError)
        : m_data(data), m_size(size), m_state(seed | 1), m_endWithError(endWithError)
    {}

    ReadResult Read(char* buffer, qsizetype max, int /*timeoutMs*/) override
    {
        FUZZ_REQUIRE(max > 0);
        if (m_at == m_size) return {m_endWithError ? Status::Error : Status::Closed, 0};
        const uint32_t r = Next();
        if (r % 7 == 0) return {Status::Timeout, 0};
        // Mostly short reads, sometimes long ones.
        const size_t want = (r & 0x100) != 0 ? 1 + (r >> 12) % 4096 : 1 + (r >> 12) % 9;
        const size_t count = std::min({want, size_t(max), m_size - m_at});
        std::copy_n(m_data + m_at, count, buffer);
        m_at += count;
        return {Status::Data, qsizetype(count)};
    }

private:
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    uint32_t m_state;
    bool m_endWithError;
};

struct Expected
{
    bool tooLong;
    QByteArray line;
};

// CR LF, LF or CR end a line; an unfinished last line is not a line.
std::vector<Expected> SplitInOnePass(const QByteArray& stream, qsizetype cap)
{
    std::vector<Expected> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] != '\r' && stream[i] != '\n') continue;
        const QByteArray line = stream.mid(start, i - start);
        lines.push_back(line.size() > cap ? Expected{true, {}} : Expected{false, line});
        if (stream[i] == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // An unfinished line past the cap is still reported once.
    if (stream.size() - start > cap) lines.push_back(Expected{true, {}});
    return lines;
}

bool AllDigits(const QString& text)
{
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

void CheckSplit(const QByteArray& bytes)
{
    const QString text = quillon::DecodeIrcLine(bytes);
    const std::optional<IrcLine> line = IrcLine::Split(text);
    if (!line) {
        FUZZ_REQUIRE(text.size() <= IrcLine::kMaxIgnoredLength);
        return;
    }
    FUZZ_REQUIRE(text.size() > IrcLine::kMaxIgnoredLength);
    FUZZ_REQUIRE(!line->PrefixNick.contains(QLatin1Char('!')));
    const bool numeric = line->Code >= 0 && line->Code <= IrcLine::kMaxNumericReply;
    FUZZ_REQUIRE(numeric == (IrcLine::NumericCode(line->Command) >= 0));
    if (numeric) {
        FUZZ_REQUIRE(AllDigits(line->Command) && IrcLine::NumericCode(line->Command) == line->Code);
    } else {
        FUZZ_REQUIRE(line->Code == IrcLine::CommandCode(line->Command));
        FUZZ_REQUIRE(line->Target.isEmpty());
        // The end codes come only from the thread itself, never from a line.
        FUZZ_REQUIRE(line->Code != quillon::kCodeSocketError && line->Code != quillon::kCodeEndNoError);
    }
    if (line->Code == quillon::kCodeUnknown) FUZZ_REQUIRE(line->Params.isEmpty());
    // Every field is a piece of the line.
    for (const QString* field :
         {&line->PrefixNick, &line->PrefixUserHost, &line->Command, &line->Target, &line->Params})
        FUZZ_REQUIRE(field->size() <= text.size() && text.contains(*field));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const qsizetype cap = 1 + data[0] % 64;
    const uint32_t seed = uint32_t(data[1]) << 8 | data[2];
    const bool endWithError = (data[0] & 0x80) != 0;
    data += 3;
    size -= 3;

    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<Expected> expected = SplitInOnePass(stream, cap);

    ChunkedSource source(data, size, seed, endWithError);
    LineReader reader(source, cap);
    size_t next = 0;
    // Each call takes bytes, reports a time-out or ends, so this bounds the loop.
    for (size_t calls = 0; calls < 4 * size + 16; ++calls) {
        QByteArray line;
        const LineReader::Result result = reader.ReadLine(line, 1000);
        FUZZ_REQUIRE(reader.BufferedBytes() <= reader.Capacity());
        if (result == LineReader::Result::Timeout) continue;
        if (result == LineReader::Result::Closed || result == LineReader::Result::Error) {
            FUZZ_REQUIRE(result == (endWithError ? LineReader::Result::Error : LineReader::Result::Closed));
            FUZZ_REQUIRE(next == expected.size());
            QByteArray again;
            FUZZ_REQUIRE(reader.ReadLine(again, 0) == result); // stays ended
            return 0;
        }
        FUZZ_REQUIRE(next < expected.size());
        const Expected& want = expected[next++];
        if (result == LineReader::Result::TooLong) {
            FUZZ_REQUIRE(want.tooLong);
            continue;
        }
        FUZZ_REQUIRE(!want.tooLong && line == want.line);
        FUZZ_REQUIRE(!line.contains('\r') && !line.contains('\n') && line.size() <= cap);
        CheckSplit(line);
    }
    FUZZ_REQUIRE(false); // the stream never ended
    return 0;
}
