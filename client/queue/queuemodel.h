#pragma once

#include "queue/idrowtable.h"
#include "queue/txircrequest.h"

namespace quillon {

class DownloadQueue;
struct Settings;

// The queue list: one row per request, in the order the requests were made,
// with the columns the queue list shows. The texts come from the request's
// raw figures; SortRole gives each column's sort key (numbers and times as
// numbers), so a sorting proxy orders by value, not by text. It follows the
// queue's batched announcements: rows are inserted and repainted once per
// batch and removed before their requests go. QtCore only; the window paints
// the "%" bar from ProgressRole and the high-priority background from
// HighPriorityRole.
class QueueModel : public IdRowTable<TXiRCRequest>
{
    Q_OBJECT

public:
    enum Column {
        BotColumn,
        NoColumn,
        NetworkColumn,
        ChannelColumn,
        StatusColumn,
        PercentColumn,
        SizeColumn,
        ReceivedColumn,
        EstimatedColumn,
        DescriptionColumn,
        AttemptsColumn,
        LastRequestColumn,
        QueuePositionColumn,
        SpeedColumn,
        ColumnCount
    };
    enum Role {
        SortRole = Qt::UserRole + 1,
        // Progress 0..1, or -1 when no bar is drawn.
        ProgressRole,
        HighPriorityRole,
        RequestIdRole,
        MessageRole,
    };

    explicit QueueModel(DownloadQueue& queue, QObject* parent = nullptr);
    ~QueueModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a cell; the key it sorts by.
    static QString Text(const TXiRCRequest& request, int column);
    static QVariant SortKey(const TXiRCRequest& request, int column);
    // The settings key that shows or hides a column, and its value.
    static QString VisibilityKey(int column);
    static bool Visible(const Settings& settings, int column);

private:
    void Add(const QList<quint64>& ids);

    DownloadQueue& m_queue;
};

} // namespace quillon
