#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace quillon {

class ChatPanel;
class TxIrcNetwork;

// A private conversation with one user on one network: the lines, the input
// line, and the Ignore tools that put the peer on the ignore list by host,
// by nick or by a mask the user writes.
class Tprivatemessage : public QWidget
{
    Q_OBJECT

public:
    struct IgnoreHooks
    {
        // Adds the mask to the ignore list; false when it was not added.
        std::function<bool(const QString& mask)> add;
        // Tells the user (an information box).
        std::function<void(const QString& text)> inform;
        // Asks the user; without it the answer is no.
        std::function<bool(const QString& question)> confirm;
        // "Manual": nick, user and host to ignore (empty parts become "*"),
        // nothing when cancelled.
        std::function<std::optional<QString>(const QString& nick, const QString& user, const QString& host)>
            manual;
    };

    Tprivatemessage(std::weak_ptr<TxIrcNetwork> network, const QString& nick, const QString& userHost,
                    std::unique_ptr<ChatPanel> panel, IgnoreHooks ignore, QWidget* parent = nullptr);
    ~Tprivatemessage() override;

    const QString& Nick() const { return m_nick; }
    const QString& UserHost() const { return m_userHost; }
    // A later message tells the address when the query opened without it.
    void SetUserHost(const QString& userHost) { m_userHost = userHost; }
    std::shared_ptr<TxIrcNetwork> Network() const { return m_network.lock(); }
    ChatPanel& Panel() { return *m_panel; }
    // The Ignore tool's menu.
    QMenu& IgnoreMenu() { return *m_ignoreMenu; }

    // The masks of the Ignore tools; empty when the address is not known.
    static QString HostMask(const QString& userHost);
    static QString NickMask(const QString& nick);
    static QString ManualMask(QString nick, QString user, QString host);
    // The mask matches every sender ("*!*@*" and the like).
    static bool MatchesEveryone(const QString& mask);

private:
    void Ignore(const QString& mask);

    std::weak_ptr<TxIrcNetwork> m_network;
    QString m_nick;
    QString m_userHost;
    ChatPanel* m_panel;
    IgnoreHooks m_ignore;
    QMenu* m_ignoreMenu = nullptr;
};

} // namespace quillon
