#include "core/atomicfile.h"

#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace quillon {

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // QSaveFile renames the temporary file over the old one even when its own
    // last flush fails, and the disk may refuse blocks only when they are
    // synced: every step is checked before the commit.
    QString reason;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                      : QStringLiteral("the file was cut short");
    } else if (file.size() != bytes.size()) {
        reason = QStringLiteral("the file was cut short");
    } else if (::fsync(file.handle()) != 0) {
        reason = qt_error_string(errno);
    }
    if (!reason.isEmpty()) {
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

} // namespace quillon
