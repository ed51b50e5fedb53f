#pragma once

#include "offers/offersdownloadhooks.h"

namespace quillon {

class DownloadQueue;
class XdccListRequests;

// What the IRC notification handlers ask when a network disconnects or the
// client leaves a channel: the offers side (bots offline, views refreshed)
// plus the requests and XDCC list requests of the network, which fail. Main
// thread.
class DownloadNotificationHooks final : public OffersDownloadHooks
{
public:
    DownloadNotificationHooks(TxIrcOffers& offers, TDXQueue* jobs, DownloadQueue& queue, XdccListRequests& lists);

    void FailRequestsOfNetwork(TxIrcNetwork& network, const QString& text) override;
    void FailXdccListRequestsOfNetwork(TxIrcNetwork& network, const QString& text) override;

private:
    DownloadQueue& m_queue;
    XdccListRequests& m_lists;
};

} // namespace quillon
