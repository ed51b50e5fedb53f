#pragma once

#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>

#include <memory>
#include <vector>

namespace quillon {

class NetworkRegistry;
class TxIrcChannel;
class TxIrcNetwork;

// The network list tree: networks at the top, in the order they were made,
// their channels below them in the same way. One column, the node's name.
// The window sorts it (a proxy) and paints the icon that the NodeIconRole
// names; the model itself needs only QtCore. It follows the registry's
// signals, so rows come and go with the networks and channels, and status,
// user and bot changes repaint the rows they concern.
class NetworkTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class NodeKind { Network, Channel };
    // What the node's icon shows.
    enum class NodeIcon { Disconnected, PartlyJoined, AllJoined, ChannelJoined, ChannelNotJoined };
    enum Role {
        NodeKindRole = Qt::UserRole + 1,
        NodeIconRole,
        // "Disconnected", "Loggedin", … / "Joined", "Left", …
        StatusNameRole,
        // Networks: bots over the channels that are or were joined; channels: their own.
        BotCountRole,
        UserCountRole,
    };

    explicit NetworkTreeModel(NetworkRegistry& registry, QObject* parent = nullptr);
    ~NetworkTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The object behind a node, or null (a channel index gives no network).
    std::shared_ptr<TxIrcNetwork> NetworkAt(const QModelIndex& index) const;
    std::shared_ptr<TxIrcChannel> ChannelAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TxIrcNetwork* network) const;
    QModelIndex IndexOf(const TxIrcChannel* channel) const;

    // The node's hint: name + " has 1 bot" / " has n bots" for a logged-in
    // network or a channel that is or was joined; empty otherwise.
    static QString Hint(const TxIrcNetwork& network);
    static QString Hint(const TxIrcChannel& channel);
    // The first status panel for a selected node: "[name] Bots: …;
    // Connected for: hh:mm:ss; Total bytes received: …" for a connected or
    // logged-in network, "[#chan] Bots: …; Users: …; Joined for: hh:mm:ss"
    // for a joined channel; empty otherwise.
    static QString Details(const TxIrcNetwork& network, const QDateTime& now);
    static QString Details(const TxIrcChannel& channel, const QDateTime& now);
    static NodeIcon IconOf(const TxIrcNetwork& network);
    static NodeIcon IconOf(const TxIrcChannel& channel);

private:
    struct NetworkNode
    {
        std::shared_ptr<TxIrcNetwork> network;
        std::vector<std::shared_ptr<TxIrcChannel>> channels;
        // Its row among the networks: a channel's parent() is asked for
        // every row the view lays out, so it must not search for it.
        int row = 0;
    };

    void AddNetwork(const std::shared_ptr<TxIrcNetwork>& network);
    void RemoveNetwork(const std::shared_ptr<TxIrcNetwork>& network);
    void AddChannel(TxIrcNetwork* network, TxIrcChannel* channel);
    void RemoveChannel(TxIrcNetwork* network, TxIrcChannel* channel);
    void NetworksChanged(const QList<std::shared_ptr<TxIrcNetwork>>& networks);
    void ChannelsChanged(const QList<std::shared_ptr<TxIrcChannel>>& channels);
    int RowOf(const TxIrcNetwork* network) const;
    NetworkNode* NodeOf(const QModelIndex& index) const;

    std::vector<std::unique_ptr<NetworkNode>> m_nodes;
};

} // namespace quillon
