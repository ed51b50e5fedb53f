#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QListView;
class QMenu;

namespace quillon {

class ChannelUsersModel;
class ChatPanel;
class TxIrcChannel;

// A channel's chat window: the channel's lines, its user list on the right
// (operators first, then voiced users, then the rest, each by nick) and the
// input line. The user list's menu starts a private chat ("Query", also a
// double click), asks WHOIS or sends a CTCP PING, TIME or VERSION to the
// selected user. Closing the window ends the channel's user table.
class Tchannelchat : public QWidget
{
    Q_OBJECT

public:
    // Seconds since 1970-01-01 UTC, for the CTCP PING.
    using Clock = std::function<qint64()>;

    Tchannelchat(const std::shared_ptr<TxIrcChannel>& channel, std::unique_ptr<ChatPanel> panel,
                 QWidget* parent = nullptr);
    ~Tchannelchat() override;

    std::shared_ptr<TxIrcChannel> Channel() const { return m_channel.lock(); }
    ChatPanel& Panel() { return *m_panel; }
    QListView& UserList() { return *m_users; }
    ChannelUsersModel& Users() { return *m_model; }
    void SetClock(Clock nowSeconds) { m_nowSeconds = std::move(nowSeconds); }

    // The user list's pop-up menu for the selected row (items off without
    // one); the caller owns it.
    QMenu* CreateUserMenu();
    // The display's pop-up menu at a point; the caller owns it.
    QMenu* CreateDisplayMenu(const QPoint& position);
    // Runs the colour dialog for "Change background color"; tests replace it.
    void SetColourChooser(std::function<QColor(const QColor&)> choose) { m_chooseColour = std::move(choose); }

signals:
    void queryRequested(const QString& nick);

private:
    QString SelectedNick() const;
    void Ctcp(const QString& command);

    std::weak_ptr<TxIrcChannel> m_channel;
    ChatPanel* m_panel;
    ChannelUsersModel* m_model;
    QListView* m_users;
    Clock m_nowSeconds;
    std::function<QColor(const QColor&)> m_chooseColour;
};

} // namespace quillon
