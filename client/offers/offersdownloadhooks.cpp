/*
 * Passes the IRC engine's offline hooks straight to the offers database, and turns the refresh
 * hook into a RefreshAll job. A null job queue makes the refresh do nothing.
 */
#include "offers/offersdownloadhooks.h"

#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"

namespace quillon {

OffersDownloadHooks::OffersDownloadHooks(TxIrcOffers& offers, TDXQueue* jobs) : m_offers(offers), m_jobs(jobs)
{}

void OffersDownloadHooks::MarkBotsOfflineOfNetwork(TxIrcNetwork& network)
{
    m_offers.MarkBotsOfflineOfNetwork(network);
}

void OffersDownloadHooks::MarkBotsOfflineOfChannel(TxIrcChannel& channel)
{
    m_offers.MarkBotsOfflineOfChannel(channel);
}

void OffersDownloadHooks::RefreshOffersViews()
{
    if (m_jobs) m_jobs->AddToQueue(nullptr, TDXQueue::RefreshAll);
}

} // namespace quillon
