#pragma once

#include <QString>

#include <memory>

namespace quillon {

class DownloadQueue;
class NetworkRegistry;
class PackListNetworks;
class TXiRCRequest;
struct TXiRCPack;
struct TXiRCBot;
class TxIrcChannel;
class TxIrcNetwork;
class TxIrcOffers;
struct ManualQueueRequest;
struct ReadyToUseCommand;
struct XdccLink;

// Turns links, copied request commands and the manual-add form into entries
// of the program: the network, the server, the channel (auto-join on), and
// for a pack the bot and the pack, which is queued. New networks, servers
// and channels go through the entries given (the network list file, or the
// running program only). Main thread.
class LinkQueuer
{
public:
    LinkQueuer(NetworkRegistry& networks, PackListNetworks& entries, TxIrcOffers& offers,
               DownloadQueue& queue);

    // The network a link goes to when the user chose none: the one that
    // already lists the host as a server (so a link to a known server never
    // opens a second connection), else the one named after the host. Null
    // when neither exists yet.
    std::shared_ptr<TxIrcNetwork> NetworkOfHost(const QString& host) const;

    // Adds the link's entries to the network of that name (found, or added
    // with auto-connect and reconnect on), or, with no name, to
    // NetworkOfHost's network or a new one named after the host. The request
    // of the link's pack: a new one, or the one that already exists for that
    // bot and pack. Null for an irc:// link, or with the reason in *error.
    std::shared_ptr<TXiRCRequest> AddLink(const XdccLink& link, const QString& networkName = {},
                                          QString* error = nullptr);

    // The packs First to Last of the form's bot, queued as one command (one
    // back-up); packs the bot already has a request for are skipped. How many
    // were queued, or -1 with the reason (also for a range of more than
    // kManualQueueMaxRange packs).
    int QueueManual(const ManualQueueRequest& request, QString* error = nullptr);

    // A copied request command after a link: its pack of its bot on the
    // link's network and channel, unless already requested.
    // "/msg bot XDCC SEND #n" in a channel's chat window: the bot (added for
    // that channel when unknown) and its pack (a manual entry), queued. Null
    // when the bot already has a request for the pack, in any state, or
    // with the reason in *error.
    std::shared_ptr<TXiRCRequest> QueueFromChat(const std::shared_ptr<TxIrcChannel>& channel, const QString& botNick,
                                                const QString& packNo, QString* error = nullptr);

    std::shared_ptr<TXiRCRequest> AddCommand(const XdccLink& link, const QString& networkName,
                                             const ReadyToUseCommand& command, QString* error = nullptr);

private:
    std::shared_ptr<TxIrcNetwork> FindOrAddNetwork(const QString& name);
    std::shared_ptr<TxIrcChannel> FindOrAddChannel(TxIrcNetwork& network, const QString& name,
                                                   const QString& key);
    // Link and command entries: the network with the link's server and channel.
    std::shared_ptr<TxIrcNetwork> LinkNetwork(const XdccLink& link, const QString& networkName);
    // Queues one manually named pack of the bot unless it has a request
    // (which is then returned).
    std::shared_ptr<TXiRCRequest> QueuePack(const std::shared_ptr<TxIrcNetwork>& network,
                                            const std::shared_ptr<TxIrcChannel>& channel, const QString& botNick,
                                            const QString& packNo, const QString& description, QString* error);
    // The pack as a link or the user names it: size and description unknown
    // ("?") unless given, marked as a manual entry.
    std::shared_ptr<TXiRCPack> ManualPack(const std::shared_ptr<TXiRCBot>& bot, const QString& packNo,
                                          const QString& description, QString* error);

    NetworkRegistry& m_networks;
    PackListNetworks& m_entries;
    TxIrcOffers& m_offers;
    DownloadQueue& m_queue;
};

} // namespace quillon
