// The main window's part in chat: the chat and message windows in the child
// area, what opens them from the network list, and the child tab bar's menu.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "core/userprompt.h"
#include "irc/ignorelist.h"
#include "irc/networkregistry.h"
#include "irc/ui/chatwindows.h"
#include "irc/ui/manualignoredialog.h"
#include "netlist/ui/networktreeview.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTabBar>

namespace quillon {

// Every hook reads the engine, the prompt or m_runDialog at call time, so settings changes and
// test runners take effect without rebuilding ChatWindows. m_mdi, m_tree and m_childTabs are
// dereferenced here, so they must already exist.
void Tmainform::BuildChatWindows()
{
    ChatWindows::Hooks hooks;
    hooks.timestampFormat = [this] { return m_engine.CurrentSettings().timestampsformat; };
    hooks.queuePack = [this](const std::shared_ptr<TxIrcChannel>& channel, const QString& bot, const QString& pack) {
        return m_engine.QueueFromChat(channel, bot, pack);
    };
    hooks.ignore.add = [this](const QString& mask) { return m_engine.Ignored().Add(mask); };
    hooks.ignore.inform = [this](const QString& text) { m_prompt.tell(UserPrompt::Kind::Information, text); };
    hooks.ignore.confirm = [this](const QString& question) {
        return m_prompt.askYesNo(UserPrompt::Kind::Confirmation, question, false);
    };
    // The dialog goes through m_runDialog when a test set one, else exec(). Any result other than
    // Accepted gives no mask, so nothing is added to the ignore list.
    hooks.ignore.manual = [this](const QString& nick, const QString& user,
                                 const QString& host) -> std::optional<QString> {
        ManualIgnoreDialog dialog(nick, user, host, this);
        const int result = m_runDialog ? m_runDialog(dialog) : dialog.exec();
        if (result != QDialog::Accepted) return std::nullopt;
        return dialog.Mask();
    };
    m_chat = new ChatWindows(*m_mdi, std::move(hooks), this);
    m_chat->Follow(m_engine.Networks());
    // The engine gets the same ChatWindows object that the tree hooks below use, so windows the
    // engine opens and windows opened from the network list are kept in one place.
    m_engine.SetIrcWindows(m_chat);

    NetworkTreeView::ChatHooks tree;
    tree.openChat = [this](const std::shared_ptr<TxIrcChannel>& channel) { m_chat->OpenChannelChat(channel); };
    tree.messagesOpen = [this](const TxIrcNetwork& network) { return m_chat->MessagesWindowOpen(network); };
    tree.setMessages = [this](const std::shared_ptr<TxIrcNetwork>& network, bool open) {
        m_chat->SetMessagesWindow(network, open);
    };
    m_tree->SetChatHooks(std::move(tree));

    m_childTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh menu is built for each request and deletes itself once closed. tabAt gives -1
    // outside any tab, which yields a menu whose Close item is disabled.
    connect(m_childTabs, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = CreateChildTabMenu(m_childTabs->tabAt(at));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_childTabs->mapToGlobal(at));
    });
}

// The tab index is used as a position in subWindowList()'s default order. For example, tab 2
// closes the third sub-window there, and tab 5 with three windows gives a disabled Close. The
// caller owns the returned menu.
QMenu* Tmainform::CreateChildTabMenu(int tab)
{
    auto* menu = new QMenu(this);
    const auto windows = m_mdi->subWindowList();
    QMdiSubWindow* window = tab >= 0 && tab < windows.size() ? windows[tab] : nullptr;
    // QPointer turns null if the window is destroyed before the item is chosen, so Close then does
    // nothing.
    QAction* close = menu->addAction(QStringLiteral("Close"), this, [window = QPointer(window)] {
        if (window) window->close();
    });
    close->setObjectName(QStringLiteral("closeTab"));
    close->setEnabled(window != nullptr);
    QAction* closePrivate = menu->addAction(QStringLiteral("Close all PM windows"), this,
                                            [this] { m_chat->CloseAllConversations(); });
    closePrivate->setObjectName(QStringLiteral("closeAllPrivate"));
    return menu;
}

} // namespace quillon
