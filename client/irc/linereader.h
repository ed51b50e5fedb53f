#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace quillon {

class BlockingSocket;

// Where a LineReader gets its bytes: a connected socket, or a scripted source
// in tests and fuzz targets.
class ByteSource
{
public:
    enum class Status {
        Data,
        Timeout,
        Closed,
        Error,
    };
    struct ReadResult
    {
        Status status = Status::Error;
        qsizetype bytes = 0; // for Data: how many bytes were written to the buffer (> 0)
    };

    virtual ~ByteSource() = default;
    // Up to `max` bytes into `buffer`, waiting at most timeoutMs (-1: no limit).
    virtual ReadResult Read(char* buffer, qsizetype max, int timeoutMs) = 0;
};

// Splits a byte stream into lines. CR LF, LF and CR alone each end a line; a
// CR LF pair is one line end even when the CR and the LF arrive in different
// reads. Empty lines are delivered as lines. Bytes are read in blocks of
// kReadBlockSize and the rest stays buffered for the next call.
//
// Lines are capped at kMaxLineLength bytes by default (64 KiB): an IRC line is
// at most 512 bytes, but some servers and bots send longer ones, and the cap
// only has to keep a broken or hostile peer from growing the buffer without
// bound. A longer line gives TooLong once, as soon as the cap is passed; its
// bytes are dropped up to its line end and the next call goes on with the line
// after it. The buffer never holds more than the cap plus one read block.
//
// When the connection closes (or fails) in the middle of a line, that partial
// line is dropped: it never had its line end, so it is not a line. Closed and
// Error stay the answer of every later call; Timeout keeps the partial line
// buffered, and the next call goes on with it.
class LineReader
{
public:
    enum class Result {
        Line,
        Timeout,
        Closed,
        Error,
        TooLong,
    };

    static constexpr qsizetype kMaxLineLength = 64 * 1024;
    static constexpr qsizetype kReadBlockSize = 16 * 1024;

    explicit LineReader(ByteSource& source, qsizetype maxLineLength = kMaxLineLength);
    explicit LineReader(BlockingSocket& socket, qsizetype maxLineLength = kMaxLineLength);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end, waiting at most timeoutMs for it as
    // a whole (-1: no limit). `line` is set only for Result::Line.
    Result ReadLine(QByteArray& line, int timeoutMs);

    // Bytes held right now (the unfinished line and what follows it).
    qsizetype BufferedBytes() const { return m_end - m_begin; }
    // What the reader may hold at most: the cap plus one read block.
    qsizetype Capacity() const { return qsizetype(m_storage.size()); }

private:
    // Takes the next complete line from the buffer, if there is one.
    bool TakeBufferedLine(QByteArray& line, bool& tooLong);

    std::unique_ptr<ByteSource> m_ownedSource;
    ByteSource& m_source;
    qsizetype m_maxLineLength;
    std::vector<char> m_storage;
    qsizetype m_begin = 0;     // first unconsumed byte
    qsizetype m_end = 0;       // one past the last buffered byte
    bool m_skipLf = false;     // the last line ended with a CR at the end of a read
    bool m_discarding = false; // dropping the rest of an over-long line
    bool m_finished = false;
    Result m_finalResult = Result::Closed;
};

} // namespace quillon
