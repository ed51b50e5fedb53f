#include "queue/downloadnotificationhooks.h"

#include "queue/downloadqueue.h"

namespace quillon {

DownloadNotificationHooks::DownloadNotificationHooks(TxIrcOffers& offers, TDXQueue* jobs, DownloadQueue& queue)
    : OffersDownloadHooks(offers, jobs), m_queue(queue)
{
}

void DownloadNotificationHooks::FailRequestsOfNetwork(TxIrcNetwork& network, const QString& text)
{
    m_queue.FailRequestsOfNetwork(network, text);
}

} // namespace quillon
