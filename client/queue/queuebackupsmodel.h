#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <vector>

namespace quillon {

// The automatic back-ups in the back-up folder ("back_*.qvl"), newest first,
// with the time each was last written. The back-up of the running program
// is marked and can never be deleted through this model. QtCore only.
class QueueBackupsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SavedColumn, FileColumn, ColumnCount };
    enum Role { PathRole = Qt::UserRole + 1, CurrentRole };

    // currentBackup: this run's back-up (it may not exist yet).
    QueueBackupsModel(const QString& folder, const QString& currentBackup, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the folder again.
    void Refresh();
    QString PathAt(int row) const;
    bool IsCurrent(int row) const;
    int RowOf(const QString& path) const;
    // Deletes the back-up of the row unless it is this run's; false when kept.
    bool Delete(int row);
    // Deletes every back-up but this run's; gives how many went.
    int DeleteAll();

private:
    struct Backup
    {
        QString path;
        QDateTime saved;
    };

    QString m_folder;
    QString m_current;
    std::vector<Backup> m_backups;
};

} // namespace quillon
