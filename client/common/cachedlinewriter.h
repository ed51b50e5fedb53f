#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <mutex>

namespace quillon {

// Buffered appender of text lines to one file, used for the debug log and the
// per-network logs. Lines are held in memory and appended to the file, each as
// UTF-8 followed by CR LF, when more than the threshold of bytes is held, when
// the interval has passed since the last write (checked on every AddLine and by
// FlushIfDue, which the owner calls from its timer), and when the writer is
// closed. The file is reopened for appending on every write, so nothing stays
// open between writes. Thread-safe. It writes no traces itself: it is the sink
// of the traces, and a failed write is reported by the return value only.
class CachedLineWriter
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 DefaultIntervalMs = 30000;
    static constexpr qint64 DefaultThresholdBytes = 20480;

    CachedLineWriter();
    ~CachedLineWriter();
    CachedLineWriter(const CachedLineWriter&) = delete;
    CachedLineWriter& operator=(const CachedLineWriter&) = delete;

    // Closes any file open before, then creates the file when missing. An empty
    // clock means the steady clock. False when the file cannot be opened for
    // appending; the writer then stays closed.
    bool Open(const QString& path, qint64 intervalMs = DefaultIntervalMs,
              qint64 thresholdBytes = DefaultThresholdBytes, Clock nowMs = {});
    // Ignored while closed.
    void AddLine(const QString& text);
    // Writes the held lines when the interval has passed since the last write.
    // False only when a write was due and failed.
    bool FlushIfDue();
    // Writes the held lines now. Lines of a failed write are dropped, so a
    // broken disk cannot make the memory grow without end.
    bool Flush();
    // Flushes and closes; the writer can be opened again.
    bool Close();

    bool IsOpen() const;
    QString Path() const;
    // Bytes held in memory (the UTF-8 lines with their CR LF).
    qint64 HeldBytes() const;

private:
    bool FlushLocked();

    mutable std::mutex m_mutex;
    QString m_path;
    bool m_open = false;
    qint64 m_intervalMs = DefaultIntervalMs;
    qint64 m_thresholdBytes = DefaultThresholdBytes;
    Clock m_nowMs;
    qint64 m_lastFlushMs = 0;
    QByteArray m_held;
};

} // namespace quillon
