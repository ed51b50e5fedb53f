/*
 * Each public method takes the one mutex, and the write work lives in FlushLocked, which expects
 * that mutex to be held already. Open resets the buffer and the flush time. AddLine and FlushIfDue
 * compare the clock with that time, and Close flushes before it drops the clock.
 */
#include "common/cachedlinewriter.h"

#include <QFile>
#include <chrono>

namespace quillon {

namespace {

qint64 SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool AppendToFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening in Append mode also creates a missing file, which Open relies on when it calls this
    // with no bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    if (bytes.isEmpty()) return true;
    // A short write or a failed flush both count as failure.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

CachedLineWriter::CachedLineWriter() = default;

CachedLineWriter::~CachedLineWriter()
{
    Close();
}

bool CachedLineWriter::Open(const QString& path, qint64 intervalMs, qint64 thresholdBytes, Clock nowMs)
{
    // Close takes the mutex itself and std::mutex is not recursive, so it must run before the
    // guard is taken.
    Close();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!AppendToFile(path, QByteArray())) return false;
    m_path = path;
    m_intervalMs = intervalMs;
    m_thresholdBytes = thresholdBytes;
    // Calling an empty std::function throws, hence the steady-clock fallback.
    m_nowMs = nowMs ? std::move(nowMs) : Clock(SteadyNowMs);
    m_lastFlushMs = m_nowMs();
    m_held.clear();
    m_open = true;
    return true;
}

void CachedLineWriter::AddLine(const QString& text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open) return;
    m_held.append(text.toUtf8());
    m_held.append("\r\n", 2);
    if (m_held.size() > m_thresholdBytes || m_nowMs() - m_lastFlushMs >= m_intervalMs) FlushLocked();
}

bool CachedLineWriter::FlushIfDue()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open || m_nowMs() - m_lastFlushMs < m_intervalMs) return true;
    return FlushLocked();
}

bool CachedLineWriter::Flush()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open) return true;
    return FlushLocked();
}

bool CachedLineWriter::Close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open) return true;
    const bool ok = FlushLocked();
    m_open = false;
    m_nowMs = nullptr;
    return ok;
}

bool CachedLineWriter::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_open;
}

QString CachedLineWriter::Path() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_path;
}

qint64 CachedLineWriter::HeldBytes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_held.size();
}

bool CachedLineWriter::FlushLocked()
{
    // The time moves on even for an empty buffer or a failed write, so the next timed write is a
    // full interval later.
    m_lastFlushMs = m_nowMs();
    if (m_held.isEmpty()) return true;
    const bool ok = AppendToFile(m_path, m_held);
    m_held.clear();
    return ok;
}

} // namespace quillon
