/*
 * Carries out the clean-up's actions on the running program. It lists and finds networks through
 * the registry and asks the windows about open chats. It changes auto-connect and auto-join
 * through the network list when there is one, disconnects and parts directly, and hands removals
 * to NetworkRemoval in batch form without writing the file. BeginAction and EndAction bracket an
 * action: they turn editing off and on, stop the connect pump and restart it only if it had been
 * running.
 */
#include "netlist/programcleanupactions.h"

#include "irc/connectpump.h"
#include "irc/irccontext.h"
#include "irc/ircwindows.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "netlist/networkremoval.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/requestlist.h"
#include "queue/txircrequest.h"


namespace quillon {

ProgramCleanUpActions::ProgramCleanUpActions(Parts parts) : m_parts(std::move(parts)) {}

std::vector<std::shared_ptr<TxIrcNetwork>> ProgramCleanUpActions::Networks() const
{
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    if (!m_parts.registry) return networks;
    networks.reserve(size_t(m_parts.registry->Count()));
    for (const auto& item : m_parts.registry->Networks())
        networks.push_back(item.Object);
    return networks;
}

std::shared_ptr<TxIrcNetwork> ProgramCleanUpActions::FindNetwork(const QString& name) const
{
    return m_parts.registry ? m_parts.registry->Find(name) : nullptr;
}

bool ProgramCleanUpActions::ChatWindowOpen(const TxIrcChannel& channel) const
{
    // Any missing link in the chain reads as no window open.
    return m_parts.irc && m_parts.irc->windows && m_parts.irc->windows->ChatWindowOpen(channel);
}

bool ProgramCleanUpActions::AutoJoinSwitch() const
{
    // An unset switch reads as off.
    return m_parts.autoJoinSwitch && m_parts.autoJoinSwitch();
}

void ProgramCleanUpActions::BeginAction()
{
    if (m_parts.setEditingEnabled) m_parts.setEditingEnabled(false);
    // A tick of the pump runs no event loop of its own, so none is running here.
    m_pumpWasActive = m_parts.pump && m_parts.pump->Active();
    // Whether the pump was running is kept before it is stopped, so EndAction restarts only a pump
    // that was active.
    if (m_parts.pump) m_parts.pump->StopAndWait();
}

void ProgramCleanUpActions::EndAction()
{
    // The flag can be true only if the pump existed at BeginAction; clearing it keeps a second
    // EndAction from starting the pump again.
    if (m_pumpWasActive) m_parts.pump->Start();
    m_pumpWasActive = false;
    if (m_parts.setEditingEnabled) m_parts.setEditingEnabled(true);
}

void ProgramCleanUpActions::DisableAutoConnect(TxIrcNetwork& network)
{
    // With a list the change goes through it, passing true as the last argument; without one, only
    // the object's flag changes.
    if (m_parts.list)
        m_parts.list->SetAutoConnect(network, false, true);
    else
        network.AutoConnect = false;
}

void ProgramCleanUpActions::DisableAutoJoin(TxIrcNetwork& network, TxIrcChannel& channel)
{
    if (m_parts.list)
        m_parts.list->SetAutoJoin(network, channel, false, true);
    else
        channel.AutoJoin = false;
}

void ProgramCleanUpActions::Disconnect(TxIrcNetwork& network)
{
    network.Disconnect2();
}

void ProgramCleanUpActions::SendPart(TxIrcNetwork& network, const TxIrcChannel& channel)
{
    network.Part(channel.Name);
}

void ProgramCleanUpActions::Part(TxIrcChannel& channel)
{
    channel.Part2();
}

// The removal cascade's batch forms: one pass over requests, XDCC list
// requests, GUI jobs, packs and bots, one back-up write; the file is written
// once by the clean-up itself.
void ProgramCleanUpActions::RemoveNetworks(const QStringList& names)
{
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    for (const QString& name : names)
        if (auto network = FindNetwork(name)) networks.push_back(std::move(network));
    // Names the registry does not know are dropped; false tells the removal not to write the file.
    if (networks.empty() || !m_parts.removal) return;
    m_parts.removal->RemoveNetworks(networks, false);
}

void ProgramCleanUpActions::RemoveChannels(const std::vector<ChannelName>& names)
{
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    for (const ChannelName& name : names) {
        const auto network = FindNetwork(name.Network);
        // A channel is found by its network's name, then its own name; a missing network or
        // channel is skipped.
        if (auto channel = network ? network->FindChannel(name.Channel) : nullptr) channels.push_back(std::move(channel));
    }
    if (channels.empty() || !m_parts.removal) return;
    m_parts.removal->RemoveChannels(channels, false);
}

bool ProgramCleanUpActions::WriteNetworkList()
{
    return m_parts.list && m_parts.list->WriteFile();
}

void ProgramCleanUpActions::VisitPendingRequestPlaces(const std::function<void(TxIrcNetwork*, TxIrcChannel*)>& visit)
{
    if (!m_parts.requests) return;
    TLinkedList<RequestList::Request>& items = m_parts.requests->Items();
    // The list stays locked for the whole walk, so visit runs under the lock.
    const auto lock = items.Lock();
    for (const auto& request : items) {
        // Finished requests and those without a pack bot are skipped; the network or channel
        // passed may be null when the bot's weak reference has expired.
        if (!request || IsFinishedState(request->CurrentState())) continue;
        const std::shared_ptr<TXiRCBot> bot = request->Pack ? request->Pack->Bot : nullptr;
        if (!bot) continue;
        const auto network = bot->Network.lock();
        const auto channel = bot->Channel.lock();
        visit(network.get(), channel.get());
    }
}

} // namespace quillon
