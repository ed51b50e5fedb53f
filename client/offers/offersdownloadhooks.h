#pragma once

#include "irc/ircdownloadhooks.h"

namespace quillon {

class TDXQueue;
class TxIrcOffers;

// The offers side of what the IRC notification handlers ask when a network
// disconnects or the client leaves a channel: the bots seen there go offline
// and the packet lists repaint. The request side keeps its neutral answers
// here; the download work derives from this class to add it. Main thread.
class OffersDownloadHooks : public IrcDownloadHooks
{
public:
    OffersDownloadHooks(TxIrcOffers& offers, TDXQueue* jobs);

    void MarkBotsOfflineOfNetwork(TxIrcNetwork& network) override;
    void MarkBotsOfflineOfChannel(TxIrcChannel& channel) override;
    void RefreshOffersViews() override;

private:
    TxIrcOffers& m_offers;
    TDXQueue* m_jobs;
};

} // namespace quillon
