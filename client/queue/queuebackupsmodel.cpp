/*
 * Lists the back_*.qvl files of one folder as a two-column table model, newest first, and deletes
 * them on request. Refresh rebuilds the whole list inside a model reset. Delete removes the file
 * first and then only that row, so attached views stay in step. Paths are stored absolute, as is
 * the current back-up from construction on. This lets comparisons in data, IsCurrent and RowOf
 * match however a path was spelled.
 */
#include "queue/queuebackupsmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace quillon {

QueueBackupsModel::QueueBackupsModel(const QString& folder, const QString& currentBackup, QObject* parent)
    : QAbstractTableModel(parent), m_folder(folder), m_current(QFileInfo(currentBackup).absoluteFilePath())
{
    // The list is filled at construction, so the model is usable at once.
    Refresh();
}

int QueueBackupsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_backups.size());
}

int QueueBackupsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueBackupsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Backup& backup = m_backups[size_t(index.row())];
    const bool current = backup.path == m_current;
    switch (role) {
    case Qt::DisplayRole:
        // The Saved column shows the last-write time in the short locale format. Any other column
        // shows the file name, with " (this run)" added for the current back-up.
        if (index.column() == SavedColumn) return QLocale().toString(backup.saved, QLocale::ShortFormat);
        return current ? QFileInfo(backup.path).fileName() + QStringLiteral(" (this run)")
                       : QFileInfo(backup.path).fileName();
    case Qt::ToolTipRole:
        return backup.path;
    case PathRole:
        return backup.path;
    case CurrentRole:
        return current;
    default:
        return {};
    }
}

QVariant QueueBackupsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == SavedColumn ? QStringLiteral("Saved") : QStringLiteral("File");
}

void QueueBackupsModel::Refresh()
{
    beginResetModel();
    m_backups.clear();
    const QFileInfoList files =
        QDir(m_folder).entryInfoList({QStringLiteral("back_*.qvl")}, QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QFileInfo& file : files)
        m_backups.push_back({file.absoluteFilePath(), file.lastModified()});
    std::stable_sort(m_backups.begin(), m_backups.end(), [](const Backup& a, const Backup& b) {
        // Equal times fall back to the path, compared in descending order, so the order never
        // depends on how the folder was listed.
        return a.saved != b.saved ? a.saved > b.saved : a.path > b.path;
    });
    endResetModel();
}

QString QueueBackupsModel::PathAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_backups[size_t(row)].path : QString();
}

bool QueueBackupsModel::IsCurrent(int row) const
{
    return row >= 0 && row < rowCount() && m_backups[size_t(row)].path == m_current;
}

int QueueBackupsModel::RowOf(const QString& path) const
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (size_t row = 0; row < m_backups.size(); ++row)
        if (m_backups[row].path == wanted) return int(row);
    return -1;
}

bool QueueBackupsModel::Delete(int row)
{
    if (row < 0 || row >= rowCount() || IsCurrent(row)) return false;
    // When the file cannot be removed the row stays, so the list keeps showing a back-up still on
    // disk.
    if (!QFile::remove(m_backups[size_t(row)].path)) return false;
    beginRemoveRows({}, row, row);
    m_backups.erase(m_backups.begin() + row);
    endRemoveRows();
    return true;
}

int QueueBackupsModel::DeleteAll()
{
    int deleted = 0;
    // Walking backwards means each removal leaves the rows still to visit at their numbers. The
    // current back-up and files that cannot be removed add nothing to the count.
    for (int row = rowCount() - 1; row >= 0; --row)
        deleted += Delete(row) ? 1 : 0;
    return deleted;
}

} // namespace quillon
