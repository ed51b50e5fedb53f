#pragma once

#include "common/callmailbox.h"
#include "common/changebatch.h"
#include "common/tlinkedlist.h"
#include "irc/networkselection.h"
#include "queue/xdcclistrequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;
class TxIrcOffers;

// The XDCC list requests: asking bots for their pack lists, following the
// answer line by line, and asking again when a bot stays silent. Each request
// is asked once its channel is joined, times out after 180 s without an
// answer (and is asked again 180 s later, the other way: private message or
// CTCP), counts as done 60 s after the bot's last line or at the line that
// ends a list, and stops at a refusal. The list has its own lock; requests
// change only through SetListState, on the main thread. The one-second tick
// runs on a timer of its own (the tests call Tick with their own clock).
class XdccListRequests : public QObject
{
    Q_OBJECT

public:
    using Request = std::shared_ptr<XdccListRequest>;
    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kAnswerWaitMs = 180 * 1000;
    static constexpr qint64 kSilenceMs = 60 * 1000;
    static constexpr int kTickMs = 1000;

    // The bots asked for their lists are found, or added, in the offers
    // database, so the pack lines of their answers are taken as packs.
    explicit XdccListRequests(TxIrcOffers& offers, Clock now = {}, QObject* parent = nullptr);
    ~XdccListRequests() override;

    // The one-second tick.
    void Start();
    void Stop();
    void SetClock(Clock now) { m_now = std::move(now); }
    qint64 Now() const;

    // "Auto-clear": a request that ends Done clears the finished ones at once.
    void SetAutoClear(bool on) { m_autoClear = on; }
    bool AutoClear() const { return m_autoClear; }

    int Count() const { return m_items.Count(); }
    // In list order.
    std::vector<Request> Snapshot() const;
    Request FindById(quint64 id) const;

    // A new request for the bot's list (the whole list when the pool is
    // empty), asked at once when its channel is joined. The bot enters the
    // offers database when it is not known yet. A request of the same bot,
    // network and pool that has not ended is returned instead of a second one.
    // A nick that is no single IRC word, or a pool with a line break, is
    // refused (null): they would go into the request line.
    Request AddXdccListRequest(const std::shared_ptr<TxIrcNetwork>& network,
                               const std::shared_ptr<TxIrcChannel>& channel, const QString& nick,
                               const QString& pool);

    // The only way a request changes state. Without a message the last one
    // stays. Requesting asks the bot (or waits, Locally queued, for a channel
    // that is not joined); Done clears at once under Auto-clear.
    void SetListState(XdccListRequest& request, XdccListState state, const std::optional<QString>& message = {});

    // The timer's work: start, time out, retry and finish requests.
    void Tick();

    // A line of a bot that no reply phrase took: the first request of that
    // nick on that network that waits for the bot takes it. True when one did.
    bool BotLine(const TxIrcNetwork& network, const QString& nick, const QString& text, const QString& lower);
    // What a line of the answer means, from its lower-cased text.
    static bool IsRefusal(const QString& lower);
    static bool IsListEnd(const QString& lower);

    // The server says the nick does not exist: the first request of that
    // nick on that network that waits for the bot fails. PostNoSuchNick is
    // for the connection threads: the work is done here on the main thread.
    void NoSuchNick(const TxIrcNetwork& network, const QString& nick, const QString& text);
    void PostNoSuchNick(std::weak_ptr<TxIrcNetwork> network, const QString& nick, const QString& text);
    // The network was disconnected: its asked, answering and timed-out requests fail.
    void FailRequestsOfNetwork(const TxIrcNetwork& network, const QString& text);
    // The network or channel leaves the network list: its requests go.
    void RemoveRequestsOfNetwork(const TxIrcNetwork& network);
    void RemoveRequestsOfChannel(const TxIrcChannel& channel);
    // Many networks and channels leave at once: one walk for all of them.
    void RemoveRequestsOf(const NetworkSelection& selection);

    // The user's operations.
    // A request the bot is working on is cancelled; any other goes.
    void RemoveRequest(const Request& request);
    void ResetRequest(const Request& request);
    void SetPaused(const Request& request, bool paused);
    // Removes the Done, Cancelled and Denied requests; true when one went.
    bool Clear();

    // How the request asks now: by CTCP when the bot takes its pack requests
    // that way, the other way after an odd number of time-outs.
    bool AsksByCtcp(const XdccListRequest& request) const;

signals:
    // For views, in batches once per turn of the event loop (each id at
    // most once); removals before and after they happen.
    void requestsAdded(const QList<quint64>& ids);
    void requestsChanged(const QList<quint64>& ids);
    void requestsAboutToBeRemoved(const QList<quint64>& ids);
    void requestsRemoved(const QList<quint64>& ids);

private:
    // Asks the bot for its list, by CTCP or private message.
    void AskBot(XdccListRequest& request);
    bool ChannelJoined(const XdccListRequest& request) const;
    Request FindWaiting(const TxIrcNetwork& network, const QString& nick) const;
    // Takes requests out and announces it; inside a walk of the list the
    // removal waits until the walk is over.
    void Destroy(const std::vector<Request>& requests);
    void RemoveWhere(const std::function<bool(const XdccListRequest&)>& condition);

    TxIrcOffers& m_offers;
    Clock m_now;
    bool m_autoClear = false;
    mutable TLinkedList<Request> m_items;
    quint64 m_nextId = 1;
    // Walks under way; removals wait for them.
    int m_walking = 0;
    std::vector<Request> m_deferred;
    QTimer m_timer;
    ChangeBatch m_changes;
    // Carries "no such nick" from the connection threads.
    CallMailbox m_mailbox;
};

} // namespace quillon
