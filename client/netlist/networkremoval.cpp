/*
 * Removes networks or channels in an order that keeps references consistent. The callers' objects
 * are first narrowed to registered, listed ones, and the file entries are dropped. Then
 * connections are cut or channels parted. Then every request, XDCC list request, conversation, bot
 * job, pack and bot tied to the selection goes. Only last do the objects leave the registry or
 * their network. The single and batch forms share Networks and Channels; the public wrappers catch
 * every exception, trace it and report failure. A ConnectPump::Hold spans each removal from the
 * moment something is found to remove.
 */
#include "netlist/networkremoval.h"

#include "common/trace.h"
#include "irc/connectpump.h"
#include "irc/joinlistbuilder.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "netlist/stepreporter.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "queue/xdcclistrequests.h"

#include <QHash>

namespace quillon {

namespace {

// A failing label never stops a removal.
void Report(StepReporter* steps, const char* label)
{
    if (!steps) return;
    try {
        steps->Step(QString::fromLatin1(label));
    } catch (...) {
        Trace(QStringLiteral("[NetworkRemoval.Report] -> ") + QString::fromLatin1(label));
    }
}

// The channels of one network a removal takes, in the order given.
struct NetworkChannels
{
    std::shared_ptr<TxIrcNetwork> network;
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    // Starts as the names asked of the list and is then replaced by the names the list confirmed
    // it held.
    QSet<QString> names;
};

} // namespace

NetworkRemoval::NetworkRemoval(Environment environment) : m_environment(std::move(environment)) {}

bool NetworkRemoval::RemoveNetwork(TxIrcNetwork& network, bool writeFile, StepReporter* steps)
{
    try {
        // shared_from_this throws when the network is not already owned by a shared_ptr, and the
        // catch below turns that into false; success means exactly one network was taken.
        return Networks({network.shared_from_this()}, writeFile, steps) == 1;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.RemoveNetwork]"));
        return false;
    }
}

bool NetworkRemoval::RemoveChannel(TxIrcNetwork& network, TxIrcChannel& channel, bool writeFile,
                                   StepReporter* steps)
{
    try {
        // A channel whose Network pointer names another network is refused before anything is
        // touched.
        if (channel.Network != &network) return false;
        return Channels({channel.shared_from_this()}, writeFile, steps) == 1;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.RemoveChannel]"));
        return false;
    }
}

int NetworkRemoval::RemoveNetworks(const std::vector<std::shared_ptr<TxIrcNetwork>>& networks, bool writeFile)
{
    try {
        return Networks(networks, writeFile, nullptr);
    } catch (...) {
        Trace(QStringLiteral("[NetworkRemoval.RemoveNetworks]"));
        return 0;
    }
}

int NetworkRemoval::RemoveChannels(const std::vector<std::shared_ptr<TxIrcChannel>>& channels, bool writeFile)
{
    try {
        return Channels(channels, writeFile, nullptr);
    } catch (...) {
        Trace(QStringLiteral("[NetworkRemoval.RemoveChannels]"));
        return 0;
    }
}

int NetworkRemoval::Networks(const std::vector<std::shared_ptr<TxIrcNetwork>>& networks, bool writeFile,
                             StepReporter* steps)
{
    NetworkRegistry* registry = m_environment.networks;
    NetworkList* list = m_environment.list;
    if (!registry || !list) return 0;

    // Registered networks only, each once, and only those the file lists.
    QSet<QString> names;
    for (const auto& network : networks) {
        // A network counts only if the registry's object of that name is this very pointer, so a
        // stale object sharing a name with a newer one is skipped; the set also merges duplicates.
        if (network && registry->Find(network->Name) == network) names.insert(network->Name);
    }
    if (names.isEmpty()) return 0;
    const ConnectPump::Hold hold(m_environment.pump, "[Tmainform.RemoveNetwork]");
    // The list answers with the names it really held entries for; the next loop keeps the caller's
    // order, drops names the list lacked and uses the selection to take each object once.
    names = list->RemoveNetworkEntries(names);
    std::vector<std::shared_ptr<TxIrcNetwork>> taken;
    NetworkSelection selection;
    for (const auto& network : networks) {
        if (network && names.contains(network->Name) && !selection.Networks.contains(network.get())) {
            taken.push_back(network);
            selection.Networks.insert(network.get());
        }
    }
    if (taken.empty()) return 0;

    Report(steps, kDisconnectingNetwork);
    // The file is written after the entries are gone and before any connection is touched.
    if (writeFile) list->WriteFile();
    for (const auto& network : taken) {
        // Nothing may connect it again; the registry frees it once its
        // connection thread has ended.
        network->ForcedDisconnect = true;
        network->Disconnect2();
    }

    // True: conversations are removed with networks, but not with channels.
    RemoveHangers(selection, true, steps);

    Report(steps, kCleaningUp);
    // Objects leave the registry only after everything hanging on the selection has been removed.
    for (const auto& network : taken)
        registry->RemoveNetwork(network->Name);
    return int(taken.size());
}

int NetworkRemoval::Channels(const std::vector<std::shared_ptr<TxIrcChannel>>& channels, bool writeFile,
                             StepReporter* steps)
{
    NetworkRegistry* registry = m_environment.networks;
    NetworkList* list = m_environment.list;
    if (!registry || !list) return 0;

    // Channels of registered networks that still list them, grouped by network.
    std::vector<NetworkChannels> groups;
    QHash<const TxIrcNetwork*, size_t> groupOf;
    for (const auto& channel : channels) {
        if (!channel || !channel->Network) continue;
        const std::shared_ptr<TxIrcNetwork> network = registry->Find(channel->Network->Name);
        // Skips a channel whose network is not the registered object of its name, or whose network
        // no longer maps the name to this channel object.
        if (network.get() != channel->Network || network->FindChannel(channel->Name) != channel) continue;
        auto found = groupOf.constFind(network.get());
        // groupOf maps each network to its index in groups, so groups keep the order in which each
        // network's first channel appeared.
        if (found == groupOf.constEnd()) {
            found = groupOf.insert(network.get(), groups.size());
            groups.push_back({network, {}, {}});
        }
        groups[*found].names.insert(channel->Name);
        groups[*found].channels.push_back(channel);
    }
    if (groups.empty()) return 0;

    const ConnectPump::Hold hold(m_environment.pump, "[Tmainform.RemoveChannel]");
    NetworkSelection selection;
    QHash<QString, QSet<QString>> namesByNetwork;
    for (const NetworkChannels& group : groups)
        namesByNetwork.insert(group.network->Name, group.names);
    const QHash<QString, QSet<QString>> listed = list->RemoveChannelEntries(namesByNetwork);
    for (NetworkChannels& group : groups) {
        // A network missing from the list's answer yields an empty set, so all its channels are
        // dropped from the group.
        group.names = listed.value(group.network->Name);
        std::erase_if(group.channels, [&](const std::shared_ptr<TxIrcChannel>& channel) {
            if (!group.names.contains(channel->Name) || selection.Channels.contains(channel.get())) return true;
            selection.Channels.insert(channel.get());
            return false;
        });
    }
    if (selection.IsEmpty()) return 0;
    if (writeFile) list->WriteFile();

    Report(steps, kPartingChannel);
    for (const NetworkChannels& group : groups) {
        TxIrcNetwork& network = *group.network;
        // PART lines are sent only while the network is logged in and the channel has not already
        // left; ForcedPart is set on every taken channel regardless.
        const bool loggedIn = network.Status() == NetworkStatus::Loggedin;
        // As few PART lines as the server allows: the clean-up may part many.
        JoinListBuilder parts([&network](const QString& names, const QString&) { network.Part(names); });
        for (const auto& channel : group.channels) {
            channel->ForcedPart = true;
            if (loggedIn && channel->Status() != ChannelStatus::Left) parts.Add(channel->Name, {});
        }
        parts.Finish();
    }

    RemoveHangers(selection, false, steps);

    Report(steps, kCleaningUp);
    for (const NetworkChannels& group : groups) {
        for (const auto& channel : group.channels)
            group.network->RemoveChannel(channel->Name);
    }
    // Counts distinct channel objects taken, not groups.
    return int(selection.Channels.size());
}

void NetworkRemoval::RemoveHangers(const NetworkSelection& selection, bool conversations, StepReporter* steps)
{
    Report(steps, kRemovingRequests);
    if (m_environment.queue) m_environment.queue->RemoveRequestsOf(selection);
    Report(steps, kRemovingXdccListRequests);
    if (m_environment.lists) m_environment.lists->RemoveRequestsOf(selection);
    if (conversations) {
        Report(steps, kRemovingPrivateMessages);
        if (m_environment.removeConversations) m_environment.removeConversations(selection);
    }
    TxIrcOffers* offers = m_environment.offers;
    // Bots are collected before anything is removed, so jobs, packs and bots are all dropped for
    // this one set.
    const TxIrcOffers::BotSet bots = offers ? offers->BotsOf(selection) : TxIrcOffers::BotSet();
    if (offers) offers->DropJobsOf(bots);
    Report(steps, kRemovingPacks);
    if (offers) offers->RemovePacksOf(bots);
    Report(steps, kRemovingBots);
    if (offers) offers->RemoveBotsOf(selection, bots);
}

} // namespace quillon
