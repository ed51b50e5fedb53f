/*
 * Turns a home choice into an absolute, cleaned root and builds sub-folder paths under it. Resolve
 * picks the root in priority order. EnsureFolders creates the three folders Start needs, through
 * MakeFolders.
 */
#include "core/datahome.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillon {

DataHome DataHome::Resolve(const QString& homeOption)
{
    if (!homeOption.isEmpty())
        return DataHome(homeOption);
    const QString fromEnv = qEnvironmentVariable("QUILLON_HOME");
    if (!fromEnv.isEmpty())
        return DataHome(fromEnv);
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is passed over, so this branch always yields a path under
    // an absolute base.
    if (xdg.isEmpty() || !QDir::isAbsolutePath(xdg))
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return DataHome(xdg + QStringLiteral("/quillon"));
}

// Relative roots are resolved against the working directory, then cleaned. For example
// "data/../q/" under /home/u becomes "/home/u/q", so Root carries no trailing "/" that Folder
// would double.
DataHome::DataHome(const QString& root) : m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath())) {}

QString DataHome::Folder(const QString& name) const
{
    return m_root + QLatin1Char('/') + name + QLatin1Char('/');
}

bool DataHome::EnsureFolders(QString* error) const
{
    for (const char* name : {"ini", "logs", "qvl"}) {
        const QString folder = Folder(QLatin1String(name));
        if (!MakeFolders(folder)) {
            if (error)
                *error = QStringLiteral("Can't create the folder %1.").arg(folder);
            return false;
        }
    }
    return true;
}

bool MakeFolders(const QString& path)
{
    if (path.isEmpty())
        return true;
    // A plain file already at the path fails the isDir test, so it counts as failure even when
    // mkpath reports success.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

} // namespace quillon
