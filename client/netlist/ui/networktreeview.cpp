/*
 * Shows the network registry as a sorted tree and builds the pop-up menu for the selected node. A
 * NetworkTreeModel over the registry feeds a case-insensitive sort proxy, which also turns each
 * node's icon role into an icon. The view holds only proxy indexes, so every lookup maps the
 * current index back to the source before asking the model for a network or channel. Selection
 * changes, model data changes and a one-second timer all call ReportSelection, which emits the
 * status texts of the selected node. Menu actions keep weak pointers and lock them when triggered,
 * so a node removed while the menu is open is skipped or handed on as null.
 */
#include "netlist/ui/networktreeview.h"

#include "common/ui/icons.h"
#include "irc/ircstatus.h"
#include "irc/networklistcommands.h"
#include "irc/networkregistry.h"
#include "irc/networktreemodel.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "netlist/ui/networklisteditor.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QUrl>

namespace quillon {

namespace {

// Sorts by name ignoring case and gives each node the icon of its status.
class NetworkTreeSortModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Only the decoration role is replaced: the NodeIconRole value is read through the proxy, cast
    // to NodeIcon and mapped to an icon; every other role passes through unchanged.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DecorationRole)
            return QSortFilterProxyModel::data(index, role);
        using NodeIcon = NetworkTreeModel::NodeIcon;
        switch (NodeIcon(QSortFilterProxyModel::data(index, NetworkTreeModel::NodeIconRole).toInt())) {
        case NodeIcon::Disconnected: return Icon(IconId::NetworkDisconnected);
        case NodeIcon::PartlyJoined: return Icon(IconId::NetworkPartlyJoined);
        case NodeIcon::AllJoined: return Icon(IconId::NetworkAllJoined);
        case NodeIcon::ChannelJoined: return Icon(IconId::ChannelJoined);
        case NodeIcon::ChannelNotJoined: return Icon(IconId::ChannelNotJoined);
        }
        // A value outside the five enum cases gives no icon.
        return {};
    }
};

} // namespace

// The default opener hands the path as a file URL to the desktop's default program; SetOpener can
// swap it.
NetworkTreeView::NetworkTreeView(NetworkRegistry& registry, NetworkListCommands& commands, NetworkList& list,
                                 QWidget* parent)
    : QTreeView(parent), m_commands(commands), m_list(list), m_model(new NetworkTreeModel(registry, this)),
      m_sort(new NetworkTreeSortModel(this)),
      m_open([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    setObjectName(QStringLiteral("serverlist"));
    setAccessibleName(QStringLiteral("Network list"));
    m_sort->setSourceModel(m_model);
    m_sort->setSortCaseSensitivity(Qt::CaseInsensitive);
    // The proxy re-sorts when the source rows or names change, so a new or renamed network lands
    // in order without a header click.
    m_sort->setDynamicSortFilter(true);
    setModel(m_sort);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    // Any section click flips the proxy's order on column 0 and sets the indicator to match, so
    // ascending becomes descending and back.
    connect(header(), &QHeaderView::sectionClicked, this, [this] {
        const Qt::SortOrder order =
            m_sort->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sort->sort(0, order);
        header()->setSortIndicator(0, order);
    });
    // The click handler reads sortOrder() back, so starting ascending here makes the first header
    // click give descending.
    m_sort->sort(0, Qt::AscendingOrder);
    header()->setSortIndicator(0, Qt::AscendingOrder);

    // The indexes that currentChanged passes are dropped; ReportSelection reads currentIndex
    // itself.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &NetworkTreeView::ReportSelection);
    // Any data change re-reports, even one on a row that is not selected, so a status change of
    // the selected node shows at once.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &NetworkTreeView::ReportSelection);
    // "Connected for" and "Joined for" count on while a node stays selected.
    auto* clock = new QTimer(this);
    // Each second the durations are worked out again from the current time; with nothing selected
    // it just emits empty texts again.
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, &NetworkTreeView::ReportSelection);
    clock->start();
}

NetworkTreeView::~NetworkTreeView() = default;

std::shared_ptr<TxIrcNetwork> NetworkTreeView::SelectedNetwork() const
{
    // currentIndex is a proxy index; NetworkAt is given the mapped source index.
    return m_model->NetworkAt(m_sort->mapToSource(currentIndex()));
}

std::shared_ptr<TxIrcChannel> NetworkTreeView::SelectedChannel() const
{
    return m_model->ChannelAt(m_sort->mapToSource(currentIndex()));
}

std::shared_ptr<TxIrcNetwork> NetworkTreeView::NetworkOfSelection() const
{
    // Nothing selected gives no network.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return nullptr;
    // Networks are top-level nodes and channels sit under them, so a node with a valid parent is a
    // channel and its parent is its network's node.
    const QModelIndex top = current.parent().isValid() ? current.parent() : current;
    return m_model->NetworkAt(m_sort->mapToSource(top));
}

void NetworkTreeView::SelectFirstNetwork()
{
    // Row 0 of the proxy follows the current sort, so after one header click it is the network
    // whose name comes last; an empty tree leaves the selection as it is.
    const QModelIndex first = m_sort->index(0, 0);
    if (!first.isValid())
        return;
    setCurrentIndex(first);
    expand(first);
}

void NetworkTreeView::ReportSelection()
{
    // One timestamp serves both branches, so every duration in the details is measured against the
    // same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The channel is asked first, so a channel node reports the channel's status; the network is
    // asked only when no channel is selected.
    if (const auto channel = SelectedChannel()) {
        emit selectionStatusChanged(ChannelStatusName(channel->Status()), NetworkTreeModel::Details(*channel, now));
    } else if (const auto network = SelectedNetwork()) {
        emit selectionStatusChanged(NetworkStatusName(network->Status()), NetworkTreeModel::Details(*network, now));
    } else {
        // Nothing selected: both texts empty, which the signal treats as nothing to say.
        emit selectionStatusChanged({}, {});
    }
}

QMenu* NetworkTreeView::BuildContextMenu()
{
    // The menu is parented to the view; contextMenuEvent makes it delete itself on close.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("networkMenu"));
    // On a channel node this is the channel's own network, so the channel items get both; with no
    // channel selected only the network items are added.
    const auto network = NetworkOfSelection();
    const auto channel = SelectedChannel();
    if (channel && network)
        AddChannelItems(*menu, network, channel);
    else if (network)
        AddNetworkItems(*menu, network);
    if (network) {
        // On a channel node it acts on the channel's network.
        QAction* messages = menu->addAction(QStringLiteral("Server Messages"));
        messages->setObjectName(QStringLiteral("serverMessages"));
        messages->setCheckable(true);
        // Disabled without the setMessages hook; ticked only when the messagesOpen hook exists and
        // reports the network's window as open.
        messages->setEnabled(bool(m_chat.setMessages));
        messages->setChecked(m_chat.messagesOpen && m_chat.messagesOpen(*network));
        // The action keeps only a weak pointer; a network gone by the time it is toggled, or a
        // hook that has been cleared, is skipped.
        connect(messages, &QAction::toggled, this, [this, weak = std::weak_ptr(network)](bool on) {
            if (const auto target = weak.lock(); target && m_chat.setMessages) m_chat.setMessages(target, on);
        });
    }

    menu->addSeparator();
    // The editing items are added even with nothing selected; AddEditingItems then disables every
    // one of them except Add > Network.
    AddEditingItems(*menu, network, channel);
    return menu;
}

void NetworkTreeView::AddEditingItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network,
                                      const std::shared_ptr<TxIrcChannel>& channel)
{
    QMenu* add = menu.addMenu(QStringLiteral("Add"));
    QAction* addNetwork = add->addAction(QStringLiteral("Network"));
    QAction* addServer = add->addAction(QStringLiteral("Server"));
    QAction* addChannel = add->addAction(QStringLiteral("Channel"));
    QAction* edit = menu.addAction(QStringLiteral("Edit"));
    QAction* remove = menu.addAction(QStringLiteral("Remove"));
    // Add > Network needs only an editor; the other four also need a node. Example: editor set and
    // nothing selected gives only Network enabled.
    addNetwork->setEnabled(m_editor != nullptr);
    for (QAction* action : {addServer, addChannel, edit, remove})
        action->setEnabled(m_editor != nullptr && network != nullptr);
    // Without an editor every item stays disabled and unconnected.
    if (!m_editor) return;
    // The menu outlives nothing it names: the commands look the nodes up again.
    const std::weak_ptr<TxIrcNetwork> weakNetwork = network;
    const std::weak_ptr<TxIrcChannel> weakChannel = channel;
    // The editor is the connection context, so these connections are dropped if the editor is
    // destroyed before an item fires.
    NetworkListEditor* editor = m_editor;
    connect(addNetwork, &QAction::triggered, editor, [editor] { editor->AddNetworkCommand(); });
    connect(addServer, &QAction::triggered, editor, [editor, weakNetwork] { editor->AddServerCommand(weakNetwork.lock()); });
    connect(addChannel, &QAction::triggered, editor,
            [editor, weakNetwork] { editor->AddChannelCommand(weakNetwork.lock()); });
    // Whether a channel was selected is captured as a bool when the menu is built, so Edit stays a
    // channel edit even if the channel is gone by then, and EditChannelCommand receives a null
    // channel.
    connect(edit, &QAction::triggered, editor, [editor, weakNetwork, weakChannel, channel = channel != nullptr] {
        if (channel)
            editor->EditChannelCommand(weakNetwork.lock(), weakChannel.lock());
        else
            editor->EditNetworkCommand(weakNetwork.lock());
    });
    // Same choice as Edit: a channel node removes the channel, any other node the network, each
    // passed on as whatever lock() yields.
    connect(remove, &QAction::triggered, editor, [editor, weakNetwork, weakChannel, channel = channel != nullptr] {
        if (channel)
            editor->RemoveChannelCommand(weakNetwork.lock(), weakChannel.lock());
        else
            editor->RemoveNetworkCommand(weakNetwork.lock());
    });
}

void NetworkTreeView::SelectNetwork(const std::shared_ptr<TxIrcNetwork>& network)
{
    // IndexOf looks the network up by raw pointer in the source model; when the mapped index is
    // invalid the selection is left as it is.
    const QModelIndex index = m_sort->mapFromSource(m_model->IndexOf(network.get()));
    if (!index.isValid()) return;
    setCurrentIndex(index);
    expand(index);
}

void NetworkTreeView::AddNetworkItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network)
{
    const std::weak_ptr<TxIrcNetwork> weak = network;
    // with wraps an action body so that it runs only while the network still exists, handing it a
    // reference rather than the pointer.
    const auto with = [weak](auto work) {
        return [weak, work] {
            if (const auto target = weak.lock()) work(*target);
        };
    };
    // The label follows the icon the model would show: partly or all joined offers Disconnect,
    // Disconnected offers Connect; both call ConnectOrDisconnect.
    const bool showsConnected = NetworkTreeModel::IconOf(*network) != NetworkTreeModel::NodeIcon::Disconnected;
    menu.addAction(showsConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"), this,
                   with([this](TxIrcNetwork& target) { m_commands.ConnectOrDisconnect(target); }));
    QAction* autoConnect = menu.addAction(QStringLiteral("Autoconnect"));
    autoConnect->setCheckable(true);
    autoConnect->setChecked(network->AutoConnect);
    connect(autoConnect, &QAction::toggled, this,
            [this, weak](bool on) {
                // The setting goes through the list rather than onto the network's field.
                if (const auto target = weak.lock()) m_list.SetAutoConnect(*target, on);
            });
    QAction* reconnect = menu.addAction(QStringLiteral("Reconnect on disconnect"));
    reconnect->setCheckable(true);
    reconnect->setChecked(network->Reconnect);
    reconnect->setStatusTip(QStringLiteral("Enables or disables reconnect on (not forced) disconnect"));
    reconnect->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Join all channels"), this,
                   with([this](TxIrcNetwork& target) { m_commands.JoinAllChannels(target); }));
    menu.addAction(QStringLiteral("Part all channels"), this,
                   with([this](TxIrcNetwork& target) { m_commands.PartAllChannels(target); }));
    menu.addAction(QStringLiteral("Reset invalid servers"), this,
                   with([this](TxIrcNetwork& target) { m_commands.ResetInvalidServers(target); }));
    menu.addAction(QStringLiteral("Detect Lag"), this,
                   with([this](TxIrcNetwork& target) { m_commands.DetectLag(target); }));
    menu.addMenu(QStringLiteral("Server functions"))->setEnabled(false);
    QMenu* logging = menu.addMenu(QStringLiteral("Logging"));
    QAction* enabled = logging->addAction(QStringLiteral("Enabled"));
    enabled->setCheckable(true);
    enabled->setChecked(network->LogEnabled());
    connect(enabled, &QAction::toggled, this, [weak](bool on) {
        // OpenLog's result is cast to void so both branches of the conditional have type void;
        // toggling on opens the log and toggling off closes it.
        if (const auto target = weak.lock()) on ? void(target->OpenLog()) : target->CloseLog();
    });
    logging->addAction(QStringLiteral("Open"), this, [this, weak] {
        // Goes through m_open, so tests see the log path instead of a program starting.
        if (const auto target = weak.lock()) m_open(target->LogPath());
    });
    menu.addAction(QStringLiteral("Show all packs of network"))->setEnabled(false);
}

void NetworkTreeView::AddChannelItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network,
                                      const std::shared_ptr<TxIrcChannel>& channel)
{
    const std::weak_ptr<TxIrcNetwork> weakNetwork = network;
    const std::weak_ptr<TxIrcChannel> weak = channel;
    // Only the ChannelJoined icon offers Part; any other icon offers Join, and both labels call
    // PartOrJoin.
    const bool showsJoined = NetworkTreeModel::IconOf(*channel) == NetworkTreeModel::NodeIcon::ChannelJoined;
    menu.addAction(showsJoined ? QStringLiteral("Part") : QStringLiteral("Join"), this, [this, weak] {
        if (const auto target = weak.lock()) m_commands.PartOrJoin(*target);
    });
    QAction* chat = menu.addAction(QStringLiteral("Chat"), this, [this, weak] {
        if (const auto target = weak.lock(); target && m_chat.openChat) m_chat.openChat(target);
    });
    chat->setObjectName(QStringLiteral("chat"));
    // Chat is disabled without the openChat hook, and the trigger checks the hook again.
    chat->setEnabled(bool(m_chat.openChat));
    QAction* autoJoin = menu.addAction(QStringLiteral("Autojoin"));
    autoJoin->setCheckable(true);
    autoJoin->setChecked(channel->AutoJoin);
    // Autojoin needs both the channel and its network; if either is gone the toggle is dropped.
    connect(autoJoin, &QAction::toggled, this, [this, weakNetwork, weak](bool on) {
        const auto target = weak.lock();
        const auto owner = weakNetwork.lock();
        if (target && owner) m_list.SetAutoJoin(*owner, *target, on);
    });
    menu.addAction(QStringLiteral("Show all packs of channel"))->setEnabled(false);
}

void NetworkTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint where = event->globalPos();
    // From the keyboard the pointer position is ignored and the menu opens at the bottom-left
    // corner of the selected node.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the menu key: the menu of the selected node, beside it.
        where = viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
    } else if (const QModelIndex at = indexAt(event->pos()); at.isValid()) {
        // A right click on a node selects it first, so the menu is built for that node; a click on
        // empty space keeps the current selection and the menu is built for it.
        setCurrentIndex(at);
    }
    QMenu* menu = BuildContextMenu();
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(where);
}

} // namespace quillon
