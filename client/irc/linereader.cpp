/*
 * Wraps a BlockingSocket as a ByteSource and splits its bytes into lines inside one fixed buffer
 * sized to the cap plus one read block. ReadLine loops: TakeBufferedLine tries to cut a complete
 * line out of [m_begin, m_end); if there is none, the unfinished tail is moved to the front and
 * one more block is read, within what is left of the deadline. m_skipLf carries a trailing CR into
 * the next read, m_discarding marks an over-long line being dropped, and m_finished makes Closed
 * or Error final.
 */
#include "irc/linereader.h"

#include "common/blockingsocket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

namespace quillon {

namespace {

// Maps the socket's four statuses one to one; only Ok passes on the received count.
class SocketSource : public ByteSource
{
public:
    explicit SocketSource(BlockingSocket& socket) : m_socket(socket) {}

    ReadResult Read(char* buffer, qsizetype max, int timeoutMs) override
    {
        qsizetype received = 0;
        switch (m_socket.Receive(buffer, max, timeoutMs, &received)) {
        case BlockingSocket::Status::Ok:
            return {Status::Data, received};
        case BlockingSocket::Status::Timeout:
            return {Status::Timeout, 0};
        case BlockingSocket::Status::Closed:
            return {Status::Closed, 0};
        case BlockingSocket::Status::Error:
            break;
        }
        return {Status::Error, 0};
    }

private:
    BlockingSocket& m_socket;
};

using Clock = std::chrono::steady_clock;

} // namespace

// A cap below 1 becomes 1; the storage is sized once, to cap plus one block, and never grows.
LineReader::LineReader(ByteSource& source, qsizetype maxLineLength)
    : m_source(source), m_maxLineLength(std::max<qsizetype>(maxLineLength, 1)),
      m_storage(size_t(m_maxLineLength + kReadBlockSize))
{}

LineReader::LineReader(BlockingSocket& socket, qsizetype maxLineLength)
    : m_ownedSource(std::make_unique<SocketSource>(socket)), m_source(*m_ownedSource),
      m_maxLineLength(std::max<qsizetype>(maxLineLength, 1)),
      m_storage(size_t(m_maxLineLength + kReadBlockSize))
{}

LineReader::~LineReader() = default;

bool LineReader::TakeBufferedLine(QByteArray& line, bool& tooLong)
{
    const char* data = m_storage.data();
    for (;;) {
        // The previous line ended with a CR as the last buffered byte: a leading LF belongs to
        // that line end and is skipped, while any other byte just clears the flag.
        if (m_skipLf && m_begin < m_end) {
            if (data[m_begin] == '\n') ++m_begin;
            m_skipLf = false;
        }
        qsizetype at = m_begin;
        while (at < m_end && data[at] != '\r' && data[at] != '\n')
            ++at;

        if (at == m_end) {
            // No line end yet: keep at most the cap of an unfinished line.
            if (m_discarding) {
                // Bytes of a line already reported as too long are dropped as they arrive until
                // its line end shows up.
                m_begin = m_end = 0;
            } else if (m_end - m_begin > m_maxLineLength) {
                m_begin = m_end = 0;
                m_discarding = true;
                tooLong = true;
            }
            return false;
        }

        const qsizetype length = at - m_begin;
        const qsizetype lineStart = m_begin;
        if (data[at] == '\r') {
            // A CR at the very end of the data may be followed by its LF in the next read, so
            // m_skipLf is set instead.
            if (at + 1 < m_end) {
                m_begin = data[at + 1] == '\n' ? at + 2 : at + 1;
            } else {
                m_begin = at + 1;
                m_skipLf = true;
            }
        } else {
            m_begin = at + 1;
        }

        if (m_discarding) {
            // The end of the over-long line already reported; go on with the next.
            m_discarding = false;
            continue;
        }
        // The whole over-long line arrived before the cap check could catch it: its bytes are
        // already consumed, so TooLong is reported without entering m_discarding.
        if (length > m_maxLineLength) {
            tooLong = true;
            return false;
        }
        line = QByteArray(data + lineStart, length);
        return true;
    }
}

LineReader::Result LineReader::ReadLine(QByteArray& line, int timeoutMs)
{
    // One deadline covers every read needed for the line, so several short reads cannot stretch
    // the wait beyond timeoutMs.
    const std::optional<Clock::time_point> deadline =
        timeoutMs < 0 ? std::nullopt : std::optional(Clock::now() + std::chrono::milliseconds(timeoutMs));
    for (;;) {
        bool tooLong = false;
        if (TakeBufferedLine(line, tooLong)) return Result::Line;
        if (tooLong) return Result::TooLong;
        if (m_finished) return m_finalResult;

        // Move the unfinished line to the front so a whole block fits after it.
        if (m_begin > 0) {
            std::memmove(m_storage.data(), m_storage.data() + m_begin, size_t(m_end - m_begin));
            m_end -= m_begin;
            m_begin = 0;
        }
        int remaining = -1;
        if (deadline) {
            // Rounded up so that a fraction of a millisecond left does not become 0; once the
            // deadline has passed, the source is asked with 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            remaining = int(std::clamp<long long>(left, 0, INT_MAX));
        }
        // Here at most cap bytes are buffered, or TakeBufferedLine would have dropped them, so
        // after the move room is always one whole block.
        const qsizetype room = std::min<qsizetype>(kReadBlockSize, Capacity() - m_end);
        const ByteSource::ReadResult read = m_source.Read(m_storage.data() + m_end, room, remaining);
        switch (read.status) {
        case ByteSource::Status::Data:
            if (read.bytes <= 0) return Result::Timeout; // nothing arrived after all
            // Clamped to room so that a source reporting more bytes than it was given cannot move
            // m_end past the buffer.
            m_end += std::min(read.bytes, room);
            break;
        case ByteSource::Status::Timeout:
            return Result::Timeout;
        case ByteSource::Status::Closed:
        case ByteSource::Status::Error:
            // Kept so that every later call returns this same result at once, without reading
            // again.
            m_finished = true;
            m_finalResult = read.status == ByteSource::Status::Closed ? Result::Closed : Result::Error;
            // The unfinished line never got its line end: it is dropped.
            m_begin = m_end = 0;
            return m_finalResult;
        }
    }
}

} // namespace quillon
