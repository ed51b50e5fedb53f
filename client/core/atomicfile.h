#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace quillon {

// Writes a whole file in one step, the only way the engine replaces a file:
// the bytes go to a temporary file beside it, which takes the file's place
// only when every byte was written and flushed to the disk. A full disk, a
// file size limit or a folder that cannot be written leaves the old file
// (or no file) exactly as it was; *error then says why. The folder must exist.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same replacement for a file written piece by piece, so that a large
// file never has to be held in memory whole. Nothing is replaced until
// Commit succeeds; a writer destroyed before that leaves the old file (or no
// file) as it was.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open();
    // After the first failure every further write is refused and Commit fails.
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    bool Commit();
    // Why the last step failed.
    QString ErrorString() const { return m_error; }

private:
    bool Fail(const QString& reason);

    QSaveFile m_file;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace quillon
