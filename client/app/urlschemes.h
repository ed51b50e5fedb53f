#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QProcess;

namespace quillon {

// Makes this program the desktop's handler of irc:// and xdcc:// links: a
// hidden desktop entry in "$XDG_DATA_HOME/applications" whose command hands
// the link to the running instance ("<program> -irchyperlink <link>"), made
// the default for both schemes through the XDG MIME database (xdg-mime,
// which writes "$XDG_CONFIG_HOME/mimeapps.list"). The desktop works without
// it, so failures are only reported to the caller.
class UrlSchemes
{
public:
    static constexpr const char* kDesktopFileName = "quillon-links.desktop";
    static constexpr const char* kSchemes[] = {"x-scheme-handler/irc", "x-scheme-handler/xdcc"};

    // The entry's text for the program at that path.
    static QByteArray DesktopEntry(const QString& programPath);
    // "$XDG_DATA_HOME/applications/quillon-links.desktop" (or under ~/.local/share).
    static QString DesktopFilePath();

    // Writes the entry (only when it differs) and starts xdg-mime, which
    // runs on while the caller goes on; the process is the parent's child
    // and deletes itself when done. Null with the reason when the entry
    // cannot be written or xdg-mime cannot be found.
    static QProcess* Register(const QString& programPath, QObject* parent, QString* error = nullptr);
};

} // namespace quillon
