#include "netlist/programcleanupactions.h"

#include "irc/connectpump.h"
#include "irc/irccontext.h"
#include "irc/ircwindows.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/netlistelement.h"
#include "netlist/networklist.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/requestlist.h"
#include "queue/txircrequest.h"

#include <QHash>

namespace quillon {

namespace {

// The network elements of the document by name, found in one walk.
QHash<QString, NetListElement*> NetworkElements(NetworkList& list)
{
    QHash<QString, NetListElement*> elements;
    NetListElement* root = list.Document().Root();
    if (!root) return elements;
    for (int n = 0; n < root->ChildCount(); ++n) {
        NetListElement* element = root->Child(n);
        if (element->Name() != QLatin1String("network")) continue;
        // The first of equal names is the one every operation finds.
        const QString name = element->AttributeValue(QStringLiteral("name"));
        if (!elements.contains(name)) elements.insert(name, element);
    }
    return elements;
}

void RemoveChild(NetListElement& parent, const QString& elementName, const QString& name)
{
    if (NetListElement* child = parent.FindChild(elementName, name)) parent.RemoveChild(parent.IndexOf(child));
}

} // namespace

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
    return m_parts.irc && m_parts.irc->windows && m_parts.irc->windows->ChatWindowOpen(channel);
}

bool ProgramCleanUpActions::AutoJoinSwitch() const
{
    return m_parts.autoJoinSwitch && m_parts.autoJoinSwitch();
}

void ProgramCleanUpActions::BeginAction()
{
    if (m_parts.setEditingEnabled) m_parts.setEditingEnabled(false);
    // A tick of the pump runs no event loop of its own, so none is running here.
    m_pumpWasActive = m_parts.pump && m_parts.pump->Active();
    if (m_parts.pump) m_parts.pump->StopAndWait();
}

void ProgramCleanUpActions::EndAction()
{
    if (m_pumpWasActive) m_parts.pump->Start();
    m_pumpWasActive = false;
    if (m_parts.setEditingEnabled) m_parts.setEditingEnabled(true);
}

void ProgramCleanUpActions::DisableAutoConnect(TxIrcNetwork& network)
{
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

// Interim removal, until the network list's removal cascade (RemoveNetworks
// and RemoveChannels with their requests, list requests and chat windows)
// takes its place here: the offers in one pass, then the entries of the
// document and the objects. Requests are left to that cascade: a channel the
// clean-up removes has no bots, so no pack of it can be requested.
void ProgramCleanUpActions::RemoveNetworks(const QStringList& names)
{
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    for (const QString& name : names)
        if (auto network = FindNetwork(name)) networks.push_back(std::move(network));
    if (networks.empty()) return;
    if (m_parts.offers) {
        std::vector<const TxIrcNetwork*> owners;
        for (const auto& network : networks)
            owners.push_back(network.get());
        m_parts.offers->RemoveOffersOfNetworks(owners);
    }
    NetListElement* root = m_parts.list ? m_parts.list->Document().Root() : nullptr;
    for (const auto& network : networks) {
        if (root) RemoveChild(*root, QStringLiteral("network"), network->Name);
        network->ForcedDisconnect = true;
        network->Disconnect2();
        if (m_parts.registry) m_parts.registry->RemoveNetwork(network->Name);
    }
}

void ProgramCleanUpActions::RemoveChannels(const std::vector<ChannelName>& names)
{
    std::vector<std::pair<std::shared_ptr<TxIrcNetwork>, std::shared_ptr<TxIrcChannel>>> channels;
    for (const ChannelName& name : names) {
        const auto network = FindNetwork(name.Network);
        auto channel = network ? network->FindChannel(name.Channel) : nullptr;
        if (channel) channels.emplace_back(network, std::move(channel));
    }
    if (channels.empty()) return;
    if (m_parts.offers) {
        std::vector<const TxIrcChannel*> owners;
        for (const auto& entry : channels)
            owners.push_back(entry.second.get());
        m_parts.offers->RemoveOffersOfChannels(owners);
    }
    const QHash<QString, NetListElement*> elements =
        m_parts.list ? NetworkElements(*m_parts.list) : QHash<QString, NetListElement*>();
    for (const auto& [network, channel] : channels) {
        if (NetListElement* element = elements.value(network->Name))
            RemoveChild(*element, QStringLiteral("channel"), channel->Name);
        channel->ForcedPart = true;
        if (channel->Status() == ChannelStatus::Joined || channel->Status() == ChannelStatus::Joining)
            network->Part(channel->Name);
        network->RemoveChannel(channel->Name);
    }
}

bool ProgramCleanUpActions::WriteNetworkList()
{
    return m_parts.list && m_parts.list->WriteFile();
}

void ProgramCleanUpActions::VisitPendingRequestPlaces(const std::function<void(TxIrcNetwork*, TxIrcChannel*)>& visit)
{
    if (!m_parts.requests) return;
    TLinkedList<RequestList::Request>& items = m_parts.requests->Items();
    const auto lock = items.Lock();
    for (const auto& request : items) {
        if (!request || IsFinishedState(request->CurrentState())) continue;
        const std::shared_ptr<TXiRCBot> bot = request->Pack ? request->Pack->Bot : nullptr;
        if (!bot) continue;
        const auto network = bot->Network.lock();
        const auto channel = bot->Channel.lock();
        visit(network.get(), channel.get());
    }
}

} // namespace quillon
