#pragma once

#include "common/tlinkedlist.h"
#include "queue/requeststate.h"

#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <memory>
#include <vector>

namespace quillon {

class TXiRCRequest;
struct TXiRCBot;

// The request list: every request in the order it was added, with the
// list's own (re-entrant) lock. Requests are added, removed and changed on
// the main thread; connection threads and queue-processing threads only look
// requests up (FindPacket), which takes the lock for the walk. The list owns
// its requests through shared pointers, so a finder's answer stays valid
// while its caller holds it.
class RequestList
{
public:
    using Request = std::shared_ptr<TXiRCRequest>;

    TLinkedList<Request>& Items() { return m_items; }
    int Count() const { return m_items.Count(); }
    void Add(Request request);
    bool Remove(const Request& request);
    // A snapshot in list order (for walks that change states as they go).
    std::vector<Request> Snapshot() const;
    Request FindById(quint64 id) const;
    // The requests of these ids, looked for from the newest end (a batch of
    // new requests is found without walking the whole list); in list order.
    std::vector<Request> FindNewest(const QSet<quint64>& ids) const;

    // The first request for the bot's pack with this PackNo whose state is
    // one of the set (any state when the set is empty).
    Request FindRequest(const TXiRCBot& bot, const QString& packNo,
                        std::initializer_list<RequestState> states = {}) const;
    // The first request of the same bot nick (ignoring case) and PackNo.
    Request FindRequestOfNick(const QString& nick, const QString& packNo) const;
    // The first request whose bot nick equals the nick ignoring case and
    // whose state is the one given.
    Request FindPacket(const QString& nick, RequestState state) const;
    // The first request of the nick (ignoring case) in any state.
    Request FindAnyOfNick(const QString& nick) const;
    // How many requests the nick (ignoring case) has in the whole list.
    int CountBotRequests(const QString& nick) const;
    // No request of the nick is in an active state.
    bool IsGoodBot(const QString& nick) const;
    // A request with a running receive thread whose bot nick is the nick
    // (case ignored, as IRC does: a bot queued from a link is known by its
    // lower-case nick, its offers come under its own spelling) and whose
    // DccPort is the port.
    Request FindDCC(const QString& nick, qint64 port) const;
    // The same in any state, running thread or not.
    Request FindDCC2(const QString& nick, qint64 port) const;
    // A request with a running receive thread writes this file.
    bool FindFileName(const QString& downloadPath) const;

private:
    Request FindFirst(const std::function<bool(const TXiRCRequest&)>& match) const;

    static QString NickPackKey(const QString& nick, const QString& packNo);

    mutable TLinkedList<Request> m_items;
    // The requests by bot nick (case folded) and PackNo, under the list's
    // lock: a queue file of many thousand packs asks for each whether it is
    // queued already, which a walk of the list would make quadratic.
    QMultiHash<QString, Request> m_byNickPack;
};

} // namespace quillon
