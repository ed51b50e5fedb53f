#pragma once

#include "core/inifile.h"
#include "core/settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace quillon {

class UserPrompt;

struct SettingsReadResult
{
    Settings settings;
    // Texts for the main message log: values that could not be read (with the
    // file, key and value, and the default used instead) and files that could
    // not be read or written.
    QStringList warnings;
};

// The settings file "ini/settings.ini" and its three sections: [settings]
// (options), [positions] (window and column layout) and [ignorelist]. Every
// operation reads the file afresh and writes it back at once, so commands
// that change a single key and people editing the file by hand do not undo
// each other. Reading applies the rules of the key table: defaults for
// missing keys, corrections of out-of-range time-outs and retry delays
// (written back), removal of keys of older versions, the merge of the old
// "nick"/"altnick" keys, the network list file fall-back and the deciphering
// of the proxy password. A value that is not a number takes its default and
// is reported, and stays in the file as the user wrote it.
class SettingsStore
{
public:
    static constexpr const char* kSettingsSection = "settings";
    static constexpr const char* kPositionsSection = "positions";
    static constexpr const char* kIgnoreSection = "ignorelist";

    // The download folder default (a missing "downloaddir") is the folder
    // "downloads" beside the file's folder, as in the data home.
    explicit SettingsStore(const QString& settingsPath,
                           const QString& resolvConfPath = QStringLiteral("/etc/resolv.conf"));

    QString Path() const { return m_path; }
    // The folder of the file, with a trailing "/".
    QString IniFolder() const;
    // The download folder a missing "downloaddir" stands for, with a trailing "/".
    QString DefaultDownloadDir() const;

    // The values of a first start, with "downloaddir" = downloadDir (a "/" is
    // added when missing). Keys already in the file are overwritten.
    bool WriteDefaultSettings(const QString& downloadDir, QString* error = nullptr);

    // The whole [settings] section; asks about missing download and completed
    // folders and tells about missing sound files.
    SettingsReadResult ReadSettings(UserPrompt& prompt);

    // Merges the old "nick"/"altnick" keys into "nicks" (and removes them),
    // then splits "nicks" at ","; never empty ("your_nick").
    QStringList ReadNickList();
    // "dnsservers" split at "," and blanks; when empty the system's servers,
    // else "127.0.0.1". Never empty.
    QStringList ReadDNSServerList();
    // The system's DNS servers split into a list; ["127.0.0.1"] when none
    // is found.
    QStringList DetectDNSServerList() const;

    QStringList ReadIgnoreList();
    // False when the mask is already listed (compared case-insensitively), is
    // empty or holds a ",", or the file cannot be written.
    bool AddToIgnoreList(const QString& mask);
    // False when the mask is not listed or the file cannot be written.
    bool RemoveFromIgnoreList(const QString& mask);

    // [positions]; values that are not numbers take their defaults and are
    // added to warnings.
    Positions ReadPositions(QStringList* warnings = nullptr);
    bool WritePositions(const Positions& positions);

    // Single [settings] keys, written at once; booleans as "1"/"0".
    bool WriteBool(const QString& key, bool value);
    bool WriteInt(const QString& key, int value);
    bool WriteString(const QString& key, const QString& value);
    // Several keys of one section in one write.
    bool WriteValues(const QString& section, const QList<std::pair<QString, QString>>& values);
    // Stores the proxy password enciphered with the passphrase setting.
    bool WriteFirewallPass(const QString& plain);

private:
    bool Load(const char* where);
    bool Save(const char* where, QString* error = nullptr);
    QString Passphrase() const;

    QString m_path;
    QString m_resolvConfPath;
    IniFile m_ini;
};

} // namespace quillon
