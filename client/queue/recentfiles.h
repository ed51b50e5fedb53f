#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

// The files that finished last, newest first, for the "recent files" menu.
// Kept in a text file of one UTF-8 path per line, rewritten whole (and
// atomically) after every change.
class RecentFiles
{
public:
    static constexpr int kMaxItems = 10;

    explicit RecentFiles(QString filePath);

    // Reads the file; a missing file is an empty list. False (and an empty
    // list) when the file exists but cannot be read.
    bool Load();
    // Puts the path at the top (an equal entry moves there), keeps the
    // newest kMaxItems and saves. Paths that cannot be one line of the file
    // (empty, or holding a line break) are left out.
    void Add(const QString& path);
    // Empties the list and saves it.
    void Clear();
    QStringList Items() const;

private:
    bool Save() const;

    QString m_filePath;
    QStringList m_items;
};

} // namespace quillon
