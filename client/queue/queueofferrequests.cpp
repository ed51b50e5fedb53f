/*
 * Answers the offers' questions about the queue by asking the request list for a request of a
 * bot's pack or of a nick, and passes changes of queued packs on to a callback.
 */
#include "queue/queueofferrequests.h"

#include "queue/requestlist.h"

namespace quillon {

QueueOfferRequests::QueueOfferRequests(const RequestList& requests, std::function<void(bool)> packChanged)
    : m_requests(requests), m_packChanged(std::move(packChanged))
{
}

bool QueueOfferRequests::FindRequest(const TXiRCBot& bot, const QString& packNo)
{
    return bool(m_requests.FindRequest(bot, packNo));
}

bool QueueOfferRequests::FindQueuedBot(const QString& nick)
{
    return bool(m_requests.FindAnyOfNick(nick));
}

void QueueOfferRequests::QueuedPackChanged(bool resort)
{
    // With no callback the change is dropped.
    if (m_packChanged) m_packChanged(resort);
}

} // namespace quillon
