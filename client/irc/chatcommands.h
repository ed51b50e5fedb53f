#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// What a line typed into a chat window does: plain text is said to the
// channel or the peer; "/me", "/whois" and "/ctcp" work in both kinds of
// window, "/msg bot XDCC SEND #n" (and "/ctcp bot XDCC SEND #n") queues that
// pack of the bot in a channel chat; every other command is ignored. The
// lines for the window's own display come back. Commands on a network that
// is not connected are sent anyway and go nowhere. Main thread.
class ChatCommands
{
public:
    // Queues the pack of the bot heard on that channel; false when the bot
    // already had a request for it (nothing is shown then).
    using PackQueuer = std::function<bool(const std::shared_ptr<TxIrcChannel>& channel, const QString& bot,
                                          const QString& packNumber)>;
    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<qint64()>;

    // A channel chat.
    explicit ChatCommands(std::weak_ptr<TxIrcChannel> channel);
    // A private chat with the peer.
    ChatCommands(std::weak_ptr<TxIrcNetwork> network, const QString& peer);

    void SetPackQueuer(PackQueuer queue) { m_queuePack = std::move(queue); }
    void SetClock(Clock nowSeconds) { m_nowSeconds = std::move(nowSeconds); }

    // Runs one line; gives what the window shows for it (maybe nothing).
    QStringList Run(const QString& line);

    // The pack number of "bot XDCC SEND #n…" (the word after the first "#",
    // digits only); empty when the text is no such request. *bot gets the bot.
    static QString PackRequest(const QString& argument, QString* bot);

    bool IsChannel() const { return m_isChannel; }

private:
    TxIrcNetwork* Network() const;
    QString Target() const;
    QString OwnNick() const;
    QStringList Ctcp(TxIrcNetwork& network, const QString& argument);
    QStringList QueuePack(const QString& argument);

    bool m_isChannel;
    std::weak_ptr<TxIrcChannel> m_channel;
    std::weak_ptr<TxIrcNetwork> m_network;
    QString m_peer;
    PackQueuer m_queuePack;
    Clock m_nowSeconds;
};

} // namespace quillon
