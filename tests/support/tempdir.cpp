/*
 * Wraps a QTemporaryDir named with a quillon-test prefix, and resolves names inside it for
 * whole-file writes and reads.
 */
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillon::test {

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/quillon-test-XXXXXX")) {}

QString TempDir::path() const { return m_dir.path(); }

QString TempDir::filePath(const QString& name) const { return m_dir.filePath(name); }

QString TempDir::write(const QString& name, const QByteArray& bytes) const
{
    const QString file = filePath(name);
    // Parents are made first, so a name like "home/ini/settings.ini" works on an empty folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // If opening fails, nothing is written, yet the path is still returned.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return file;
}

QByteArray TempDir::read(const QString& name) const
{
    QFile f(filePath(name));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace quillon::test
