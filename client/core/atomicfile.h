#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// Writes a whole file in one step, the only way the engine replaces a file:
// the bytes go to a temporary file beside it, which takes the file's place
// only when every byte was written and flushed to the disk. A full disk, a
// file size limit or a folder that cannot be written leaves the old file
// (or no file) exactly as it was; *error then says why. The folder must exist.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quillon
