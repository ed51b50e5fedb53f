#pragma once

#include <QString>

namespace quillon {

// The folder that holds everything the client keeps between runs: "ini/"
// (settings, network list, recent files), "logs/", "qvl/" (queue back-ups)
// and "downloads/". Chosen by --home, else $QUILLON_HOME, else
// $XDG_DATA_HOME/quillon (~/.local/share/quillon).
class DataHome
{
public:
    // Picks the folder by the rule above; homeOption is the --home value or "".
    static DataHome Resolve(const QString& homeOption);
    explicit DataHome(const QString& root);

    // Absolute path of the home, without a trailing "/".
    QString Root() const { return m_root; }
    // Absolute path of a sub-folder ("ini", "logs", …), with a trailing "/".
    QString Folder(const QString& name) const;
    QString IniFolder() const { return Folder(QStringLiteral("ini")); }
    QString LogsFolder() const { return Folder(QStringLiteral("logs")); }
    QString BackupFolder() const { return Folder(QStringLiteral("qvl")); }
    QString DownloadsFolder() const { return Folder(QStringLiteral("downloads")); }
    QString SettingsPath() const { return IniFolder() + QStringLiteral("settings.ini"); }

    // Creates the home and "ini", "logs" and "qvl" (with missing parents).
    // Returns false with a reason when one cannot be created.
    bool EnsureFolders(QString* error) const;

private:
    QString m_root;
};

// Creates a folder with all missing parents; "" and existing folders are fine.
bool MakeFolders(const QString& path);

} // namespace quillon
