#pragma once

#include <QString>

namespace quillon {

struct TXiRCBot;

// What the offers database asks of the request list (the download queue):
// whether a request refers to a pack or to a bot, which keeps them through
// the status and disconnect removals, and a repaint of the queue list when a
// queued pack's description or size changed. The defaults answer as if the
// queue held nothing; the download work derives from this and hands its
// object to TxIrcOffers::SetRequests. Called on the main thread while the
// database holds PackLock (FindRequest and QueuedPackChanged) or no lock
// (FindQueuedBot), so the request list must never wait for PackLock while
// holding its own lock.
class OfferRequests
{
public:
    virtual ~OfferRequests() = default;

    // A request of any state for the bot's pack with this PackNo exists.
    virtual bool FindRequest(const TXiRCBot&, const QString&) { return false; }
    // A request whose bot nick equals the nick (ignoring case) exists.
    virtual bool FindQueuedBot(const QString&) { return false; }
    // A pack changed its description or size: repaint the queue list, and
    // sort it again when a request refers to the pack.
    virtual void QueuedPackChanged(bool) {}
};

} // namespace quillon
