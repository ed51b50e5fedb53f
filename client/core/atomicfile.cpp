/*
 * WriteFileAtomically takes one writer through Open, Write and Commit. The writer wraps QSaveFile.
 * m_written counts the bytes accepted so Commit can compare it with the file size, and m_failed,
 * set by Fail, makes every later Write or Commit return false while the first reason is kept. Each
 * failure cancels the temporary file, as does destroying a writer still open.
 */
#include "core/atomicfile.h"

#include <cerrno>
#include <unistd.h>

namespace quillon {

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFileWriter writer(path);
    if (writer.Open() && writer.Write(bytes) && writer.Commit()) return true;
    if (error) *error = writer.ErrorString();
    return false;
}

AtomicFileWriter::AtomicFileWriter(const QString& path) : m_file(path) {}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_file.isOpen()) m_file.cancelWriting();
}

bool AtomicFileWriter::Fail(const QString& reason)
{
    m_failed = true;
    m_error = reason;
    // cancelWriting stops a later commit from replacing the target; after a failed Open nothing is
    // open to cancel.
    if (m_file.isOpen()) m_file.cancelWriting();
    return false;
}

bool AtomicFileWriter::Open()
{
    if (!m_file.open(QIODevice::WriteOnly)) return Fail(m_file.errorString());
    return true;
}

bool AtomicFileWriter::Write(const char* data, qint64 size)
{
    // A writer that already failed returns false and keeps its first reason; one never opened
    // fails with its own reason.
    if (m_failed || !m_file.isOpen()) return m_failed ? false : Fail(QStringLiteral("the file is not open"));
    if (m_file.write(data, size) != size) {
        return Fail(m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                           : QStringLiteral("the file was cut short"));
    }
    m_written += size;
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (m_failed || !m_file.isOpen()) return m_failed ? false : Fail(QStringLiteral("the file is not open"));
    // QSaveFile renames the temporary file over the old one even when its own
    // last flush fails, and the disk may refuse blocks only when they are
    // synced: every step is checked before the commit.
    if (!m_file.flush()) {
        return Fail(m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                           : QStringLiteral("the file was cut short"));
    }
    // Catches bytes lost without any reported error, for example 10 bytes written but only 8 in
    // the file.
    if (m_file.size() != m_written) return Fail(QStringLiteral("the file was cut short"));
    // Forces the blocks to disk, so a refusal shows up here, before the temporary file replaces
    // the old one.
    if (::fsync(m_file.handle()) != 0) return Fail(qt_error_string(errno));
    if (!m_file.commit()) {
        // Not through Fail: commit has already closed the file, so only the state is recorded.
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

} // namespace quillon
