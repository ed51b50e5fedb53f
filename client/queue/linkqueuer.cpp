/*
 * Turns XDCC links, copied commands, chat clicks and the manual queue form into queued requests,
 * creating whatever is missing on the way: the network (by name or by server host), the server,
 * the channel, the bot and a hand-entered pack. Networks, servers and channels are added through
 * the pack-list entries, bots and packs through the offers, and requests through the download
 * queue. Failures are reported through the optional error text. A return of null with no error
 * text means there was nothing to queue.
 */
#include "queue/linkqueuer.h"

#include "common/networkname.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "offers/packlistnetworks.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/manualqueueform.h"
#include "queue/xdcclink.h"

#include <algorithm>

namespace quillon {

namespace {

// Sets the error text when a pointer was given and returns null, so each failure takes one
// statement.
std::shared_ptr<TXiRCRequest> Fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return {};
}

// Names without a leading # or & get a #: "chat" becomes "#chat", while "&local" stays as it is.
QString ChannelName(const QString& name)
{
    if (name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('&'))) return name;
    return QLatin1Char('#') + name;
}

} // namespace

LinkQueuer::LinkQueuer(NetworkRegistry& networks, PackListNetworks& entries, TxIrcOffers& offers,
                       DownloadQueue& queue)
    : m_networks(networks), m_entries(entries), m_offers(offers), m_queue(queue)
{}

std::shared_ptr<TxIrcNetwork> LinkQueuer::NetworkOfHost(const QString& host) const
{
    // By name, so the same network wins whatever the hash order.
    QList<std::shared_ptr<TxIrcNetwork>> all = m_networks.All();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    for (const auto& network : all) {
        // First comes a network that already lists the host as a server. Failing that, the network
        // named after the host is used, or null if none has that name.
        if (network->FindServer(host)) return network;
    }
    return m_networks.Find(NetworkNameOfHost(host));
}

std::shared_ptr<TxIrcNetwork> LinkQueuer::FindOrAddNetwork(const QString& name)
{
    // A new network connects automatically and reconnects, with NickServ off and only its default
    // name filled in.
    if (auto network = m_entries.FindNetwork(name)) return network;
    PackListNetwork added;
    added.Name = name;
    added.AutoConnect = true;
    added.Reconnect = true;
    added.NickServEnabled = false;
    added.NickServName = QStringLiteral("NickServ");
    return m_entries.AddNetwork(added);
}

std::shared_ptr<TxIrcChannel> LinkQueuer::FindOrAddChannel(TxIrcNetwork& network, const QString& name,
                                                           const QString& key)
{
    // The name is normalized first, so "chat" and "#chat" find the same channel. The key is used
    // only when the channel is new.
    const QString channelName = ChannelName(name);
    if (auto channel = network.FindChannel(channelName)) return channel;
    PackListChannel channel;
    channel.Name = channelName;
    channel.Key = key;
    channel.AutoJoin = true;
    channel.ExcludeFromCleanup = false;
    return m_entries.AddChannel(network, channel);
}

std::shared_ptr<TxIrcNetwork> LinkQueuer::LinkNetwork(const XdccLink& link, const QString& networkName)
{
    std::shared_ptr<TxIrcNetwork> network;
    // A given network name wins over the host. Otherwise a network known for the host is used, or
    // a new one named after the host.
    if (!networkName.isEmpty())
        network = FindOrAddNetwork(networkName);
    else if (!(network = NetworkOfHost(link.Host)))
        network = FindOrAddNetwork(NetworkNameOfHost(link.Host));
    // The link's host and port are added when the network lacks that server, even if the network
    // already existed.
    if (network && !network->FindServer(link.Host)) m_entries.AddServer(*network, link.Host, link.Port);
    return network;
}

std::shared_ptr<TXiRCPack> LinkQueuer::ManualPack(const std::shared_ptr<TXiRCBot>& bot, const QString& packNo,
                                                  const QString& description, QString* error)
{
    // The pack is entered with "?" in the two fields the link cannot supply, and is then marked as
    // a manual entry.
    auto pack = m_offers.AddOrUpdatePack(packNo, QStringLiteral("?"), QStringLiteral("?"), bot);
    if (!pack) {
        if (error) *error = QStringLiteral("The pack %1 cannot be added.").arg(packNo);
        return {};
    }
    pack->ManualEntry = true;
    if (!description.isEmpty()) pack->Description = description;
    return pack;
}

std::shared_ptr<TXiRCRequest> LinkQueuer::QueuePack(const std::shared_ptr<TxIrcNetwork>& network,
                                                    const std::shared_ptr<TxIrcChannel>& channel,
                                                    const QString& botNick, const QString& packNo,
                                                    const QString& description, QString* error)
{
    // If the bot already has a request for this pack, that request is returned as success, so
    // repeating a link queues nothing twice.
    if (auto request = m_queue.Requests().FindRequestOfNick(botNick, packNo)) return request;
    auto bot = m_offers.FindOrAddBot(botNick, channel, network);
    if (!bot) return Fail(error, QStringLiteral("The bot %1 cannot be added.").arg(botNick));
    auto pack = ManualPack(bot, packNo, description, error);
    if (!pack) return {};
    auto request = m_queue.AddPackToLocalQueue(pack);
    if (!request) return Fail(error, QStringLiteral("The pack %1 of %2 cannot be queued.").arg(packNo, botNick));
    return request;
}

std::shared_ptr<TXiRCRequest> LinkQueuer::QueueFromChat(const std::shared_ptr<TxIrcChannel>& channel,
                                                        const QString& botNick, const QString& packNo,
                                                        QString* error)
{
    if (!channel || !channel->Network) return Fail(error, QStringLiteral("The channel has gone."));
    // Unlike QueuePack, an already queued pack gives null here and leaves the error text
    // untouched.
    if (m_queue.Requests().FindRequestOfNick(botNick, packNo)) return {};
    return QueuePack(channel->Network->shared_from_this(), channel, botNick, packNo, {}, error);
}

std::shared_ptr<TXiRCRequest> LinkQueuer::AddLink(const XdccLink& link, const QString& networkName,
                                                  QString* error)
{
    if (link.Host.isEmpty()) return Fail(error, QStringLiteral("The link names no server."));
    auto network = LinkNetwork(link, networkName);
    if (!network) return Fail(error, QStringLiteral("The network of %1 cannot be added.").arg(link.Host));
    // A link may stop early. With no channel it only sets up the network and server, and with no
    // bot or pack it also adds the channel. Both return null with no error.
    if (link.Channel.isEmpty()) return {};
    auto channel = FindOrAddChannel(*network, link.Channel, link.Key);
    if (!channel) return Fail(error, QStringLiteral("The channel %1 cannot be added.").arg(ChannelName(link.Channel)));
    if (link.Bot.isEmpty() || link.Pack.isEmpty()) return {};
    return QueuePack(network, channel, link.Bot, link.Pack, link.Description, error);
}

std::shared_ptr<TXiRCRequest> LinkQueuer::AddCommand(const XdccLink& link, const QString& networkName,
                                                     const ReadyToUseCommand& command, QString* error)
{
    // A copied command supplies only the bot and the pack, so the link must give the server and
    // the channel.
    if (link.Host.isEmpty() || link.Channel.isEmpty())
        return Fail(error, QStringLiteral("The link names no channel for the copied command."));
    auto network = LinkNetwork(link, networkName);
    if (!network) return Fail(error, QStringLiteral("The network of %1 cannot be added.").arg(link.Host));
    auto channel = FindOrAddChannel(*network, link.Channel, link.Key);
    if (!channel) return Fail(error, QStringLiteral("The channel %1 cannot be added.").arg(ChannelName(link.Channel)));
    return QueuePack(network, channel, command.Bot, command.Pack, {}, error);
}

int LinkQueuer::QueueManual(const ManualQueueRequest& request, QString* error)
{
    auto network = FindOrAddNetwork(request.Network);
    if (!network) {
        if (error) *error = QStringLiteral("The network %1 cannot be added.").arg(request.Network);
        return -1;
    }
    auto channel = FindOrAddChannel(*network, request.Channel, {});
    if (!channel) {
        if (error) *error = QStringLiteral("The channel %1 cannot be added.").arg(request.Channel);
        return -1;
    }
    auto bot = m_offers.FindOrAddBot(request.Bot, channel, network);
    if (!bot) {
        if (error) *error = QStringLiteral("The bot %1 cannot be added.").arg(request.Bot);
        return -1;
    }
    // The bot's request mode and command are overwritten only when the form made the CTCP choice;
    // otherwise the bot keeps its own.
    if (request.RequestByCtcp) {
        bot->RequestByCtcp = *request.RequestByCtcp;
        bot->RequestCommand = request.RequestCommand;
    }
    // A count over the limit queues no pack at all.
    if (request.Count() > kManualQueueMaxRange) {
        if (error) *error = QStringLiteral("%1 packs are more than one command queues.").arg(request.Count());
        return -1;
    }
    // One command, one back-up: the packs are queued together.
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (qint64 number = request.First; number <= request.Last; ++number) {
        // Pack numbers are built as "#n": First 3 and Last 5 give "#3", "#4" and "#5". Packs the
        // bot already has a request for are skipped.
        const QString packNo = QLatin1Char('#') + QString::number(number);
        if (m_queue.Requests().FindRequestOfNick(request.Bot, packNo)) continue;
        // A pack that cannot be added is skipped and leaves its message in error, while the other
        // packs are still queued.
        if (auto pack = ManualPack(bot, packNo, {}, error)) packs.push_back(std::move(pack));
    }
    // The result is how much the list grew, not how many packs were passed, since the queue may
    // still refuse a duplicate.
    const int before = m_queue.Requests().Count();
    m_queue.AddPacksToLocalQueue(packs);
    return m_queue.Requests().Count() - before;
}

} // namespace quillon
