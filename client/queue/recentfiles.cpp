/*
 * Keeps the recent-files list in memory and mirrors it to its text file. Load fills the list from
 * the file. Add and Clear change the list and call Save, which creates the folder if needed and
 * writes the whole list again through WriteFileAtomically.
 */
#include "queue/recentfiles.h"

#include "common/trace.h"
#include "core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillon {

RecentFiles::RecentFiles(QString filePath) : m_filePath(std::move(filePath)) {}

bool RecentFiles::Load()
{
    // The list is cleared first, so a failed open returns false with an empty list.
    m_items.clear();
    if (!QFileInfo::exists(m_filePath)) return true;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Trace(QStringLiteral("[RecentFiles.Load] -> ") + m_filePath + QStringLiteral(": ") +
              file.errorString());
        return false;
    }
    // Bounded: a damaged or foreign file is read only as far as the list goes.
    while (m_items.size() < kMaxItems && !file.atEnd()) {
        // A line longer than the cap comes back in pieces, and each piece is taken as a path. Both
        // line endings are chopped, so a CRLF file reads the same.
        QByteArray line = file.readLine(64 * 1024);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) continue;
        const QString path = QString::fromUtf8(line);
        // The first copy of a path wins, which is the newest one; later duplicates are skipped.
        if (!m_items.contains(path)) m_items.append(path);
    }
    return true;
}

void RecentFiles::Add(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        Trace(QStringLiteral("[RecentFiles.Add] -> not one line: ") + path);
        return;
    }
    m_items.removeAll(path);
    m_items.prepend(path);
    // The list is trimmed after the prepend, so on a full list the eleventh, oldest entry is
    // dropped.
    while (m_items.size() > kMaxItems)
        m_items.removeLast();
    Save();
}

void RecentFiles::Clear()
{
    m_items.clear();
    Save();
}

QStringList RecentFiles::Items() const
{
    return m_items;
}

bool RecentFiles::Save() const
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QByteArray text;
    for (const QString& item : m_items)
        text += item.toUtf8() + '\n';
    QString error;
    if (!WriteFileAtomically(m_filePath, text, &error)) {
        Trace(QStringLiteral("[RecentFiles.Save] -> ") + m_filePath + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

} // namespace quillon
