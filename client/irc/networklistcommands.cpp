/*
 * Carries out the network list's menu commands on the registry's networks, deciding by what the
 * view shows and acting through the networks' and channels' own Connect, Join, Part and Disconnect
 * calls. Every command catches all exceptions and writes its trace tag instead. The program-wide
 * commands run inside RunBusyCommand, which holds the clean-up, stops the pump, sets the busy flag
 * and turns both auto switches off around the work, then undoes all of these afterwards.
 * ForcedPart, ForcedDisconnect, ToPart and ToDisconnect are the marks the commands leave on
 * networks and channels.
 */
#include "irc/networklistcommands.h"

#include "common/trace.h"
#include "irc/connectpump.h"
#include "irc/irccontext.h"
#include "irc/ircwindows.h"
#include "irc/joinlistbuilder.h"
#include "irc/networkchannels.h"
#include "irc/networkregistry.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QDateTime>

namespace quillon {

namespace {

// Both Loggedin and Connected count as a live session here, whatever the icon shows.
bool IsLoggedinOrConnected(const TxIrcNetwork& network)
{
    return network.Status() == NetworkStatus::Loggedin || network.Status() == NetworkStatus::Connected;
}

} // namespace

// Both pointers start at the owned defaults, and the setters fall back to them on null, so m_view
// and m_requests are never null.
NetworkListCommands::NetworkListCommands(Program program)
    : m_program(std::move(program)), m_view(&m_defaultView), m_requests(&m_noRequests)
{
}

void NetworkListCommands::SetView(const NetworkListView* view)
{
    m_view = view ? view : &m_defaultView;
}

void NetworkListCommands::SetUnfinishedRequests(const UnfinishedRequests* requests)
{
    m_requests = requests ? requests : &m_noRequests;
}

void NetworkListCommands::SetPartAllTiming(TxPartAllThread::Timing timing)
{
    m_partAllTiming = timing;
}

std::vector<std::shared_ptr<TxIrcNetwork>> NetworkListCommands::AllNetworks() const
{
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    // The returned shared_ptr copies keep each network alive while a caller walks the list, even
    // if it is removed from the registry meanwhile.
    if (!m_program.networks)
        return networks;
    networks.reserve(size_t(m_program.networks->Count()));
    for (const auto& item : m_program.networks->Networks())
        networks.push_back(item.Object);
    return networks;
}

void NetworkListCommands::ShowMessage(const QString& text)
{
    if (m_program.irc && m_program.irc->showMessage)
        m_program.irc->showMessage(text);
}

void NetworkListCommands::ShowForNetwork(TxIrcNetwork& network, const QString& text)
{
    if (m_program.showForNetwork)
        m_program.showForNetwork(network, text);
    else
        ShowMessage(text);
}

void NetworkListCommands::SetBusy(bool busy)
{
    m_busy = busy;
    if (m_program.setBusy)
        m_program.setBusy(busy);
}

void NetworkListCommands::ConnectOrDisconnect(TxIrcNetwork& network)
{
    try {
        // Disconnect waits keeping events flowing; a handler may remove the
        // network meanwhile, and nothing here touches it after that wait.
        if (!m_view->NetworkShowsConnected(network)) {
            if (!IsLoggedinOrConnected(network))
                network.Connect();
            else
                ShowForNetwork(network, QStringLiteral("*** Already connected to ") + network.Host.get());
            return;
        }
        // The icon still shows connected but the session is gone, for example while Disconnecting
        // after a login: there is nothing to disconnect, so it only says so.
        if (!IsLoggedinOrConnected(network)) {
            ShowForNetwork(network, QStringLiteral("*** Not connected to ") + network.Host.get());
            return;
        }
        // The mark is set before Disconnect, so it is already in place while the disconnect waits.
        network.ForcedDisconnect = true;
        if (network.Status() != NetworkStatus::Disconnected)
            network.Disconnect();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.TBXItem4Click]"));
    }
}

void NetworkListCommands::PartOrJoin(TxIrcChannel& channel)
{
    try {
        TxIrcNetwork* network = channel.Network;
        if (!network)
            return;
        // Only Loggedin counts here, unlike ConnectOrDisconnect, so a network that is only
        // Connected is refused.
        const bool loggedIn = network->Status() == NetworkStatus::Loggedin;
        if (!loggedIn) {
            ShowForNetwork(*network, QStringLiteral("*** You're not logged in to ") + network->Host.get());
            return;
        }
        if (!m_view->ChannelShowsJoined(channel)) {
            channel.Join();
            return;
        }
        // Marked first, so that the pump cannot rejoin it between the
        // server's confirmation and the end of the wait.
        channel.ForcedPart = true;
        channel.Part();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.PartOrJoin]"));
    }
}

void NetworkListCommands::JoinAllChannels(TxIrcNetwork& network)
{
    try {
        // Each JOIN line the builder produces goes straight to the network.
        JoinListBuilder joins([&network](const QString& names, const QString& key) { network.Join(names, key); });
        for (const auto& channel : ChannelsOf(network)) {
            // Only Left channels are picked; since the picked ones become Joining, a second call
            // made before the server answers sends nothing twice.
            if (channel->Status() != ChannelStatus::Left)
                continue;
            channel->ForcedPart = false;
            channel->SetStatus(ChannelStatus::Joining);
            joins.Add(channel->Name, channel->Key);
        }
        joins.Finish();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.JoinAllChannels]"));
    }
}

void NetworkListCommands::PartAllChannels(TxIrcNetwork& network)
{
    try {
        if (network.Status() == NetworkStatus::Disconnected)
            return;
        // weak_from_this yields null for a network not owned by a shared_ptr, in which case
        // nothing is parted.
        const auto keep = network.weak_from_this().lock();
        if (!keep)
            return;
        // The thread holds the network while it parts its channels, so a
        // removal during the wait (which keeps events flowing) takes effect
        // when the thread ends; nothing here touches the network after it.
        TxPartAllThread thread(keep, true, true, m_program.irc ? m_program.irc->closing : nullptr, m_partAllTiming);
        thread.Start();
        thread.WaitPumping();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.PartAllChannels]"));
    }
}

void NetworkListCommands::DetectLag(TxIrcNetwork& network)
{
    try {
        // The same clock as the reply's handler, so the difference is the lag.
        const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
        ShowMessage(QStringLiteral("*** PING ") + now);
        network.CTCPQuery(network.Nick.get(), QStringLiteral("PING"), now);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.TBXItem10Click]"));
    }
}

void NetworkListCommands::RunBusyCommand(const std::function<void()>& work, const QString& trace)
{
    // The clean-up is held first and released last, so it never runs while the pump is stopped or
    // the switches are off.
    if (m_program.holdCleanup)
        m_program.holdCleanup();
    if (m_program.pump)
        m_program.pump->Stop();
    SetBusy(true);
    if (m_program.setAutoConnect)
        m_program.setAutoConnect(false);
    if (m_program.setAutoJoin)
        m_program.setAutoJoin(false);
    // The pump is stopped before the switches change and waited for after they have; a failed wait
    // is only traced, and the work runs anyway.
    if (m_program.pump && !m_program.pump->StopAndWait())
        Trace(trace + QStringLiteral(" -> the connect pump is still running"));
    // An exception from the work is traced, and every restore step below still runs.
    try {
        work();
    } catch (...) {
        Trace(trace);
    }
    // Both switches end up on, whatever they were before the command.
    if (m_program.setAutoConnect)
        m_program.setAutoConnect(true);
    if (m_program.setAutoJoin)
        m_program.setAutoJoin(true);
    SetBusy(false);
    if (m_program.pump)
        m_program.pump->Start();
    if (m_program.releaseCleanup)
        m_program.releaseCleanup();
}

void NetworkListCommands::ConnectAllNonIdle()
{
    RunBusyCommand(
        [this] {
            // First every network and channel is marked forced, then the marks are cleared again
            // on the places with unfinished requests, so afterwards only those places are unmarked
            // and wanted.
            for (const auto& network : AllNetworks()) {
                network->ForcedDisconnect = true;
                for (const auto& channel : ChannelsOf(*network))
                    channel->ForcedPart = true;
            }
            for (const RequestPlace& place : m_requests->Places()) {
                // A place with a Channel only sets AutoJoin on that channel; its network stays
                // ForcedDisconnect unless some other place names the network.
                if (place.Channel) {
                    place.Channel->ForcedPart = false;
                    place.Channel->AutoJoin = true;
                }
                if (place.Network) {
                    place.Network->AutoConnect = true;
                    place.Network->ForcedDisconnect = false;
                    // Without a queue the network is only marked, not moved to the front.
                    if (m_program.queue)
                        m_program.queue->AddToFront(place.Network);
                }
            }
        },
        QStringLiteral("[Tmainform.TBXItem7Click]"));
}

void NetworkListCommands::DisconnectIdle()
{
    RunBusyCommand(
        [this] {
            const auto networks = AllNetworks();
            // A network keeps its connection if at least one of its channels has a chat window
            // open in the view or in the window layer. Example: with #a in a chat and #b not, #b
            // gets ToPart and the network gets no ToDisconnect.
            for (const auto& network : networks) {
                bool anyChat = false;
                for (const auto& channel : ChannelsOf(*network)) {
                    // A conversation is going on: the channel stays.
                    const bool chat = m_view->ChatWindowOpen(*channel)
                                      || (m_program.irc && m_program.irc->windows
                                          && m_program.irc->windows->ChatWindowOpen(*channel));
                    channel->ForcedPart = !chat;
                    channel->ToPart = !chat;
                    anyChat = anyChat || chat;
                }
                network->ForcedDisconnect = !anyChat;
                network->ToDisconnect = !anyChat;
            }
            // Places with unfinished requests clear both kinds of marks, so they are neither
            // parted nor disconnected. A place naming only a network with no chats keeps the
            // network connected, yet all its channels are still parted.
            for (const RequestPlace& place : m_requests->Places()) {
                if (place.Channel) {
                    place.Channel->ToPart = false;
                    place.Channel->ForcedPart = false;
                }
                if (place.Network) {
                    place.Network->ToDisconnect = false;
                    place.Network->ForcedDisconnect = false;
                }
            }
            for (const auto& network : networks) {
                // A network marked to disconnect gets Disconnect2 only, and its channels are not
                // parted one by one.
                if (network->ToDisconnect) {
                    network->Disconnect2();
                    continue;
                }
                for (const auto& channel : ChannelsOf(*network)) {
                    if (channel->ToPart)
                        channel->Part2();
                }
            }
        },
        QStringLiteral("[Tmainform.TBXItem1Click]"));
}

void NetworkListCommands::ResetForcedFlags()
{
    RunBusyCommand(
        [this] {
            // Only clears the forced marks; nothing connects or joins here.
            for (const auto& network : AllNetworks()) {
                network->ForcedDisconnect = false;
                for (const auto& channel : ChannelsOf(*network))
                    channel->ForcedPart = false;
            }
        },
        QStringLiteral("[Tmainform.ResetForcedFlags]"));
}

void NetworkListCommands::ResetInvalidServers(TxIrcNetwork& network)
{
    try {
        network.ResetInvalidServers();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.ResetInvalidServers]"));
    }
}

void NetworkListCommands::ResetAllInvalidServers()
{
    // Not a full busy command: the switches stay as they are, and so does
    // the pump's timer.
    const ConnectPump::Hold hold(m_program.pump, "[Tmainform.ResetAllInvalidServers]");
    SetBusy(true);
    try {
        // An exception stops the loop at that network and leaves later networks untouched, but the
        // busy flag is still cleared.
        for (const auto& network : AllNetworks())
            network->ResetInvalidServers();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.ResetAllInvalidServers]"));
    }
    SetBusy(false);
}

} // namespace quillon
