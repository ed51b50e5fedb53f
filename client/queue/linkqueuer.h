#pragma once

#include <QString>

#include <memory>

namespace quillon {

class DownloadQueue;
class NetworkRegistry;
class TXiRCRequest;
class TxIrcOffers;
struct XdccLink;

// Turns an irc:// or xdcc:// link into entries of the program: the network
// named after the link's host (found, or added with auto-connect and
// reconnect on), the server, the channel (auto-join on), and for an xdcc://
// link the bot and the pack, which is queued. Main thread.
class LinkQueuer
{
public:
    LinkQueuer(NetworkRegistry& networks, TxIrcOffers& offers, DownloadQueue& queue);

    // The request of the link's pack: a new one, or the one that already
    // exists for that bot and pack. Null for an irc:// link, or with the
    // reason in *error.
    std::shared_ptr<TXiRCRequest> AddLink(const XdccLink& link, QString* error = nullptr);

private:
    NetworkRegistry& m_networks;
    TxIrcOffers& m_offers;
    DownloadQueue& m_queue;
};

} // namespace quillon
