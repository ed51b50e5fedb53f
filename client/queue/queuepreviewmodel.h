#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace quillon {

// What a queue file holds, one row per request (network, channel, bot,
// description), read without queuing anything or adding a network. The
// rows a checked file would skip are left out. QtCore only.
class QueuePreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NetworkColumn, ChannelColumn, BotColumn, DescriptionColumn, ColumnCount };

    explicit QueuePreviewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows the requests of the file ("" empties the list). The line a load
    // of the file would log says how the reading went.
    void Show(const QString& path, const QString& passphrase);
    const QString& Outcome() const { return m_outcome; }

    struct Row
    {
        QString network;
        QString channel;
        QString bot;
        QString description;
        QString packNo;
        bool high = false;
    };
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
    QString m_outcome;
};

} // namespace quillon
