/*
 * Forwards the network-wide failure calls of the offers hooks to the download queue and to the
 * XDCC list requests. Both are held by reference, so they must outlive these hooks.
 */
#include "queue/downloadnotificationhooks.h"

#include "queue/downloadqueue.h"
#include "queue/xdcclistrequests.h"

namespace quillon {

DownloadNotificationHooks::DownloadNotificationHooks(TxIrcOffers& offers, TDXQueue* jobs, DownloadQueue& queue,
                                                     XdccListRequests& lists)
    : OffersDownloadHooks(offers, jobs), m_queue(queue), m_lists(lists)
{
}

void DownloadNotificationHooks::FailXdccListRequestsOfNetwork(TxIrcNetwork& network, const QString& text)
{
    m_lists.FailRequestsOfNetwork(network, text);
}

void DownloadNotificationHooks::FailRequestsOfNetwork(TxIrcNetwork& network, const QString& text)
{
    m_queue.FailRequestsOfNetwork(network, text);
}

} // namespace quillon
