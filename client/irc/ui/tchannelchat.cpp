/*
 * Builds a channel's chat window around a ChatPanel and wires up its display and side list. The
 * list shows ChannelUsersModel rows for the channel. Its menu and double click turn the selected
 * nick into queryRequested, a raw WHOIS line, or a CTCP query sent through the channel's network.
 * The channel is held weakly, so each action locks it first and does nothing once the channel or
 * its network is gone. Destruction stops the model watching and empties the channel's user table.
 */
#include "irc/ui/tchannelchat.h"

#include "common/irctext.h"
#include "irc/channelusersmodel.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/ui/chatpanel.h"
#include "irc/ui/messageview.h"

#include <QColorDialog>
#include <QDateTime>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

namespace quillon {

Tchannelchat::Tchannelchat(const std::shared_ptr<TxIrcChannel>& channel, std::unique_ptr<ChatPanel> panel,
                           QWidget* parent)
    : QWidget(parent), m_channel(channel), m_panel(panel.release())
{
    setObjectName(QStringLiteral("channelChat"));
    setWindowTitle(channel->Name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_panel->setParent(this);
    layout->addWidget(m_panel);
    // Focusing the window, as bringing it to the front does, focuses the panel instead.
    setFocusProxy(m_panel);

    m_model = new ChannelUsersModel(this);
    m_users = new QListView;
    m_users->setObjectName(QStringLiteral("userList"));
    m_users->setAccessibleName(QStringLiteral("Users"));
    m_users->setUniformItemSizes(true);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_users->setModel(m_model);
    m_users->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_users, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click on a row selects it first, so the menu acts on that nick; on empty space
        // the current row stays.
        if (const QModelIndex index = m_users->indexAt(at); index.isValid()) m_users->setCurrentIndex(index);
        QMenu* menu = CreateUserMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_users->viewport()->mapToGlobal(at));
    });
    connect(m_users, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString nick = index.data(ChannelUsersModel::NickRole).toString();
        if (!nick.isEmpty()) emit queryRequested(nick);
    });
    m_panel->SetSidePanel(m_users);
    m_model->Watch(channel);

    MessageView& display = m_panel->Display();
    display.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&display, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = CreateDisplayMenu(at);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_panel->Display().viewport()->mapToGlobal(at));
    });
    // Default chooser; it gives an invalid colour on Cancel, which the menu action checks.
    m_chooseColour = [this](const QColor& initial) {
        return QColorDialog::getColor(initial, this, QStringLiteral("Change background color"));
    };
}

Tchannelchat::~Tchannelchat()
{
    // The user table lives only while its window is open.
    m_model->Watch(nullptr);
    // An expired channel has no table left to clear.
    if (const auto channel = m_channel.lock()) channel->ClearUsers();
}

QString Tchannelchat::SelectedNick() const
{
    // The current row can be unselected, so it counts only while it is selected; otherwise the
    // nick is empty.
    const QModelIndex index = m_users->currentIndex();
    return index.isValid() && m_users->selectionModel()->isSelected(index)
               ? index.data(ChannelUsersModel::NickRole).toString()
               : QString();
}

QMenu* Tchannelchat::CreateUserMenu()
{
    auto* menu = new QMenu(this);
    const QString nick = SelectedNick();
    const bool selected = !nick.isEmpty();
    // Query and Whois capture the nick when the menu is built; the CTCP items read the selection
    // again when triggered.
    QAction* query = menu->addAction(QStringLiteral("Query"), this, [this, nick] { emit queryRequested(nick); });
    query->setObjectName(QStringLiteral("query"));
    QAction* whois = menu->addAction(QStringLiteral("Whois"), this, [this, nick] {
        const auto channel = m_channel.lock();
        if (channel && channel->Network) channel->Network->Raw(QStringLiteral("WHOIS ") + nick);
    });
    whois->setObjectName(QStringLiteral("whois"));
    QMenu* ctcp = menu->addMenu(QStringLiteral("CTCP"));
    ctcp->setObjectName(QStringLiteral("ctcp"));
    for (const char* command : {"PING", "TIME", "VERSION"}) {
        const QString name = QString::fromLatin1(command);
        QAction* item = ctcp->addAction(name, this, [this, name] { Ctcp(name); });
        item->setObjectName(QStringLiteral("ctcp") + name);
    }
    // Disabling the submenu's action turns off all three CTCP items at once.
    for (QAction* item : {query, whois, ctcp->menuAction()})
        item->setEnabled(selected);
    return menu;
}

void Tchannelchat::Ctcp(const QString& command)
{
    const QString nick = SelectedNick();
    const auto channel = m_channel.lock();
    if (nick.isEmpty() || !channel || !channel->Network) return;
    QString argument;
    if (command == QLatin1String("PING"))
        argument = QString::number(m_nowSeconds ? m_nowSeconds() : QDateTime::currentSecsSinceEpoch());
    channel->Network->CTCPQuery(nick, command, argument);
    // A local echo in palette colour 12: nick "bob" and TIME give "-> {bob} CTCP TIME".
    m_panel->Display().AddLine(Col(12, QStringLiteral("-> {") + nick + QStringLiteral("} CTCP ") + command));
}

QMenu* Tchannelchat::CreateDisplayMenu(const QPoint& position)
{
    MessageView& display = m_panel->Display();
    QMenu* menu = display.CreateMenu(position);
    // Passing the window flags keeps the menu a pop-up; a plain setParent would reset them.
    menu->setParent(this, menu->windowFlags());
    QAction* colour = menu->addAction(QStringLiteral("Change background color"), this, [this] {
        MessageView& view = m_panel->Display();
        const QColor chosen = m_chooseColour(view.palette().color(QPalette::Base));
        if (!chosen.isValid()) return;
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, chosen);
        // Only this display's palette changes; other windows keep their background.
        view.setPalette(palette);
    });
    colour->setObjectName(QStringLiteral("changeBackgroundColor"));
    return menu;
}

} // namespace quillon
