#pragma once

#include <QTreeView>

#include <functional>
#include <memory>


class QMenu;
class QSortFilterProxyModel;

namespace quillon {

class NetworkList;
class NetworkListCommands;
class NetworkListEditor;
class NetworkRegistry;
class NetworkTreeModel;
class TxIrcChannel;
class TxIrcNetwork;

// The network list tree of the main window: networks with their channels,
// an icon by status, the node's hint as tool tip, sorted by name (case
// ignored; a header click reverses the order). Its pop-up menu runs the
// network list commands on the selected node.
class NetworkTreeView : public QTreeView
{
    Q_OBJECT

public:
    NetworkTreeView(NetworkRegistry& registry, NetworkListCommands& commands, NetworkList& list,
                    QWidget* parent = nullptr);
    ~NetworkTreeView() override;

    NetworkTreeModel& Model() { return *m_model; }
    QSortFilterProxyModel& SortModel() { return *m_sort; }
    std::shared_ptr<TxIrcNetwork> SelectedNetwork() const;
    std::shared_ptr<TxIrcChannel> SelectedChannel() const;
    // The network of the selected node (a channel's own network).
    std::shared_ptr<TxIrcNetwork> NetworkOfSelection() const;

    // Selects the first network and expands it.
    void SelectFirstNetwork();
    // The pop-up menu for the selected node, as it would open now.
    QMenu* BuildContextMenu();
    // The editing commands of the pop-up menu (Add, Edit, Remove); without
    // them those items are off.
    void SetEditor(NetworkListEditor* editor) { m_editor = editor; }
    // Selects the network's node and expands it.
    void SelectNetwork(const std::shared_ptr<TxIrcNetwork>& network);
    // Opens a file with the desktop's default program; tests replace it.
    void SetOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }

    // The chat windows behind "Chat" and "Server Messages"; without them
    // those items are off.
    struct ChatHooks
    {
        std::function<void(const std::shared_ptr<TxIrcChannel>&)> openChat;
        std::function<bool(const TxIrcNetwork&)> messagesOpen;
        std::function<void(const std::shared_ptr<TxIrcNetwork>&, bool open)> setMessages;
    };
    void SetChatHooks(ChatHooks hooks) { m_chat = std::move(hooks); }

signals:
    // The status label's text and the first status panel's text of the
    // selected node (empty when there is nothing to say).
    void selectionStatusChanged(const QString& statusName, const QString& details);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ReportSelection();
    void AddNetworkItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network);
    void AddChannelItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network,
                         const std::shared_ptr<TxIrcChannel>& channel);

    void AddEditingItems(QMenu& menu, const std::shared_ptr<TxIrcNetwork>& network,
                         const std::shared_ptr<TxIrcChannel>& channel);

    NetworkListCommands& m_commands;
    NetworkList& m_list;
    NetworkListEditor* m_editor = nullptr;
    NetworkTreeModel* m_model = nullptr;
    QSortFilterProxyModel* m_sort = nullptr;
    std::function<void(const QString&)> m_open;
    ChatHooks m_chat;
};

} // namespace quillon
