#include "queue/linkqueuer.h"

#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/xdcclink.h"

namespace quillon {

LinkQueuer::LinkQueuer(NetworkRegistry& networks, TxIrcOffers& offers, DownloadQueue& queue)
    : m_networks(networks), m_offers(offers), m_queue(queue)
{}

std::shared_ptr<TXiRCRequest> LinkQueuer::AddLink(const XdccLink& link, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return std::shared_ptr<TXiRCRequest>();
    };
    if (link.Host.isEmpty()) return fail(QStringLiteral("The link names no server."));

    const QString name = NetworkNameFromHost(link.Host);
    auto network = m_networks.Find(name);
    if (!network) {
        network = m_networks.AddNetwork(name);
        network->AutoConnect = true;
        network->Reconnect = true;
        network->NickServEnabled = false;
        network->NickServName = QStringLiteral("NickServ");
    }
    network->AddServer(link.Host, link.Port);
    if (link.Channel.isEmpty()) return {};
    QString channelName = link.Channel;
    if (!channelName.startsWith(QLatin1Char('#')) && !channelName.startsWith(QLatin1Char('&')))
        channelName.prepend(QLatin1Char('#'));
    auto channel = network->FindChannel(channelName);
    if (!channel) channel = network->AddChannel(channelName, link.Key, true, false);
    if (link.Bot.isEmpty() || link.Pack.isEmpty()) return {};

    DownloadQueue& queue = m_queue;
    if (auto existing = queue.Requests().FindRequestOfNick(link.Bot, link.Pack)) return existing;

    TxIrcOffers& offers = m_offers;
    auto bot = offers.FindBot(link.Bot);
    if (!bot) bot = offers.FindOrAddBot(link.Bot, channel, network);
    if (!bot) return fail(QStringLiteral("The bot %1 cannot be added.").arg(link.Bot));
    auto pack = offers.AddOrUpdatePack(link.Pack, QStringLiteral("?"), QStringLiteral("?"), bot);
    if (!pack) return fail(QStringLiteral("The pack %1 cannot be added.").arg(link.Pack));
    if (!link.Description.isEmpty()) pack->Description = link.Description;
    auto request = queue.AddPackToLocalQueue(pack);
    if (!request) return fail(QStringLiteral("The pack %1 of %2 cannot be queued.").arg(link.Pack, link.Bot));
    return request;
}

} // namespace quillon
