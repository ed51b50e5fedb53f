/*
 * Lists the requests of a queue file in a four-column table without queuing them. Show resets the
 * model, lets a QueueFileLoad walk the file into a PreviewSink, and keeps the load's result
 * message as Outcome. The sink receives the file's contents as callbacks and turns each pack into
 * one Row that carries the network, channel and bot it was given most recently, so rows come out
 * in file order.
 */
#include "queue/queuepreviewmodel.h"

#include "offers/packtree.h"
#include "queue/queuefile.h"


namespace quillon {

namespace {

// Collects the rows; names are taken as the file gives them.
class PreviewSink : public PackTreeSink
{
public:
    explicit PreviewSink(std::vector<QueuePreviewModel::Row>& rows) : m_rows(rows) {}

    bool Network(const PackListNetwork& network) override
    {
        m_row.network = network.Name;
        return true;
    }
    void Server(const QString&, int) override {}
    bool Channel(const PackListChannel& channel) override
    {
        m_row.channel = channel.Name;
        return true;
    }
    bool Bot(const QString& nick) override
    {
        m_row.bot = nick;
        return true;
    }
    // The row starts as a copy of the network, channel and bot last set, so a pack takes those of
    // the entries before it; priority 0 marks it high.
    bool Pack(const QString& packNo, const QString&, const QString& description, quint8 priority) override
    {
        QueuePreviewModel::Row row = m_row;
        row.packNo = packNo;
        row.description = description;
        row.high = priority == 0;
        m_rows.push_back(std::move(row));
        return true;
    }

private:
    std::vector<QueuePreviewModel::Row>& m_rows;
    QueuePreviewModel::Row m_row;
};

} // namespace

QueuePreviewModel::QueuePreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

int QueuePreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueuePreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueuePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = m_rows[size_t(index.row())];
    // The tooltip is the same in every column: bot "xbot" and pack "12" give "xbot 12". It is
    // checked before the display role, so it never reaches the column switch.
    if (role == Qt::ToolTipRole) return QStringLiteral("%1 %2").arg(row.bot, row.packNo);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case NetworkColumn:
        return row.network;
    case ChannelColumn:
        return row.channel;
    case BotColumn:
        return row.bot;
    case DescriptionColumn:
        return row.description;
    default:
        return {};
    }
}

QVariant QueuePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The names are in Column order, so section 2 is "Bot"; ColumnCount bounds the index.
    static const char* const names[] = {"Network", "Channel", "Bot", "Description"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void QueuePreviewModel::Show(const QString& path, const QString& passphrase)
{
    // The reset brackets both the clearing and the refilling, so views re-read every row. An empty
    // path leaves both the rows and Outcome empty.
    beginResetModel();
    m_rows.clear();
    m_outcome.clear();
    if (!path.isEmpty()) {
        PreviewSink sink(m_rows);
        QueueFileLoad load(path, sink, passphrase);
        load.Run();
        m_outcome = load.Result(int(m_rows.size())).Message;
    }
    endResetModel();
}

} // namespace quillon
