/*
 * Owns the networks under their LowerName key, keeps the connect queue in step with the table, and
 * serves as the context's NetworkObserver, turning server and channel events into signals at once.
 * Status and user changes, which may come from connection threads, are gathered under a mutex in
 * hashes keyed by object address and sent out as one batched signal per kind from a posted mailbox
 * call. A removed network whose connection thread is still running is parked in m_departing and
 * checked every 200 ms until its thread has ended.
 */
#include "irc/networkregistry.h"

#include "common/codepage.h"
#include "common/pumpingwait.h"
#include "irc/irccontext.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <algorithm>
#include <vector>

namespace quillon {

namespace {

constexpr int kDepartingCheckMs = 200;

} // namespace

NetworkRegistry::NetworkRegistry(IrcContext& context, QObject* parent) : QObject(parent), m_context(context)
{
    // It registers itself as the context's observer; the destructor clears that entry only if it
    // still points here.
    m_context.observer = this;
    m_departingTimer.setInterval(kDepartingCheckMs);
    connect(&m_departingTimer, &QTimer::timeout, this, &NetworkRegistry::ReleaseDeparted);
}

NetworkRegistry::~NetworkRegistry()
{
    // Last to first, as the table always released them; their threads are
    // joined on the way, so nothing reports once the observer is cleared.
    while (m_networks.Count() > 0) {
        const int last = m_networks.Count() - 1;
        // Each network leaves the queue before it leaves the table, as in RemoveNetwork.
        m_connectQueue.DeleteFromQueue(m_networks.Object(last).get());
        m_networks.Delete(last);
    }
    // Their threads are stopped and joined as they go.
    m_departing.clear();
    if (m_context.observer == this)
        m_context.observer = nullptr;
}

std::shared_ptr<TxIrcNetwork> NetworkRegistry::Find(const QString& name) const
{
    // The table's Find is not const, hence the cast; the lookup goes through LowerName, like every
    // other key here.
    return const_cast<Table&>(m_networks).Find(LowerName(name));
}

QList<std::shared_ptr<TxIrcNetwork>> NetworkRegistry::All() const
{
    QList<std::shared_ptr<TxIrcNetwork>> networks;
    networks.reserve(m_networks.Count());
    for (const auto& item : m_networks)
        networks.append(item.Object);
    return networks;
}

bool NetworkRegistry::QuitLoggedIn(const QString& message, int boundMs)
{
    std::vector<std::shared_ptr<TxIrcNetwork>> quitting;
    for (const auto& network : All()) {
        // Only Loggedin networks with a live thread are sent QUIT; the others are neither marked
        // nor waited for.
        if (!network || network->Status() != NetworkStatus::Loggedin || !network->HasRunningThread()) continue;
        network->ForcedDisconnect = true;
        network->Quit(message);
        quitting.push_back(network);
    }
    // The server answers QUIT by closing the connection, which ends the
    // connection thread; the bound is for servers that do not.
    return WaitWithMessagePumping(
        [&quitting] {
            return std::none_of(quitting.begin(), quitting.end(),
                                [](const std::shared_ptr<TxIrcNetwork>& network) { return network->HasRunningThread(); });
        },
        boundMs);
}

std::shared_ptr<TxIrcNetwork> NetworkRegistry::AddNetwork(const QString& name)
{
    const QString key = LowerName(name);
    // Adding a name that is already present returns that network unchanged and emits nothing.
    if (auto existing = m_networks.Find(key))
        return existing;
    auto network = std::make_shared<TxIrcNetwork>(m_context);
    network->SetName(key);
    m_networks.Add(key, network);
    // A new network joins the connect queue straight away.
    m_connectQueue.AddToQueue(network);
    emit networkAdded(network);
    return network;
}

void NetworkRegistry::RemoveNetwork(const QString& name)
{
    const QString key = LowerName(name);
    const int index = m_networks.IndexOf(key);
    if (index < 0)
        return;
    // Held until the signals are out, so views can still read it.
    const std::shared_ptr<TxIrcNetwork> network = m_networks.Object(index);
    emit networkAboutToBeRemoved(network);
    m_connectQueue.DeleteFromQueue(network.get());
    // The index is looked up again because the slots of networkAboutToBeRemoved run between the
    // first lookup and this line.
    m_networks.Delete(m_networks.IndexOf(key));
    // A network whose thread still runs is disconnected and parked in m_departing; otherwise this
    // function's reference is the one dropped when it returns.
    if (network->HasRunningThread()) {
        network->ForcedDisconnect = true;
        network->Disconnect2();
        m_departing.push_back(network);
        if (!m_departingTimer.isActive()) m_departingTimer.start();
    }
    emit networkRemoved(key);
}

void NetworkRegistry::ReleaseDeparted()
{
    // Destroyed outside the list: a destructor may report to the observer.
    std::vector<std::shared_ptr<TxIrcNetwork>> ended;
    // Networks whose thread has ended move to ended, and the timer stops once none are left.
    std::erase_if(m_departing, [&ended](const std::shared_ptr<TxIrcNetwork>& network) {
        if (network->HasRunningThread()) return false;
        ended.push_back(network);
        return true;
    });
    if (m_departing.empty()) m_departingTimer.stop();
    ended.clear();
}

bool NetworkRegistry::RenameNetwork(TxIrcNetwork& network, const QString& newName)
{
    const QString oldKey = LowerName(network.Name);
    const QString newKey = LowerName(newName);
    const int index = m_networks.IndexOf(oldKey);
    // The old key must map to this very object, so a different network that happens to carry the
    // same name is refused.
    if (index < 0 || m_networks.Object(index).get() != &network) return false;
    // A new name with the same LowerName as the old one succeeds without touching the table or
    // emitting anything.
    if (newKey == oldKey) return true;
    // An empty key, or one that another network already has, is refused.
    if (newKey.isEmpty() || m_networks.IndexOf(newKey) >= 0) return false;
    // The network is held across Delete so that it outlives its removal from the table.
    const std::shared_ptr<TxIrcNetwork> held = m_networks.Object(index);
    m_networks.Delete(index);
    network.SetName(newKey);
    m_networks.Add(newKey, held);
    emit networkRenamed(held, oldKey);
    // It is also recorded as a change, so views see it again through networksChanged.
    NetworkChanged(network);
    return true;
}

void NetworkRegistry::Clear()
{
    // Removes from the end, one RemoveNetwork at a time, so each removal emits its own signals and
    // parks its network if needed.
    while (m_networks.Count() > 0)
        RemoveNetwork(m_networks.Key(m_networks.Count() - 1));
}

void NetworkRegistry::ServerAdded(TxIrcNetwork& network, TxIrcServer& server)
{
    emit serverAdded(&network, &server);
}

void NetworkRegistry::ServerAboutToBeRemoved(TxIrcNetwork& network, TxIrcServer& server)
{
    emit serverAboutToBeRemoved(&network, &server);
}

void NetworkRegistry::ServerRemoved(TxIrcNetwork& network, const QString& host)
{
    emit serverRemoved(&network, host);
}

void NetworkRegistry::ChannelAdded(TxIrcNetwork& network, TxIrcChannel& channel)
{
    emit channelAdded(&network, &channel);
}

void NetworkRegistry::ChannelAboutToBeRemoved(TxIrcNetwork& network, TxIrcChannel& channel)
{
    emit channelAboutToBeRemoved(&network, &channel);
}

void NetworkRegistry::ChannelRemoved(TxIrcNetwork& network, const QString& name)
{
    emit channelRemoved(&network, name);
}

void NetworkRegistry::NetworkChanged(TxIrcNetwork& network)
{
    const std::lock_guard lock(m_changesMutex);
    // Keyed by address, so several changes to one object before a flush collapse into one entry;
    // the weak pointer lets an object destroyed meanwhile drop out.
    m_changedNetworks.insert(&network, network.weak_from_this());
    ScheduleFlush();
}

void NetworkRegistry::ChannelChanged(TxIrcChannel& channel)
{
    const std::lock_guard lock(m_changesMutex);
    m_changedChannels.insert(&channel, channel.weak_from_this());
    ScheduleFlush();
}

void NetworkRegistry::UsersChanged(TxIrcChannel& channel)
{
    const std::lock_guard lock(m_changesMutex);
    m_changedUsers.insert(&channel, channel.weak_from_this());
    ScheduleFlush();
}

void NetworkRegistry::ScheduleFlush()
{
    // Under m_changesMutex.
    if (m_flushScheduled)
        return;
    // At most one flush is pending at a time; FlushChanges clears the flag under the same mutex.
    m_flushScheduled = true;
    m_flushMailbox.Post([this] { FlushChanges(); });
}

namespace {

template <typename T> QList<std::shared_ptr<T>> Alive(const QHash<const void*, std::weak_ptr<T>>& entries)
{
    QList<std::shared_ptr<T>> alive;
    alive.reserve(entries.size());
    for (const auto& entry : entries) {
        // Objects destroyed after their change was recorded are skipped.
        if (auto object = entry.lock())
            alive.append(std::move(object));
    }
    return alive;
}

} // namespace

void NetworkRegistry::FlushChanges()
{
    QHash<const void*, std::weak_ptr<TxIrcNetwork>> networks;
    QHash<const void*, std::weak_ptr<TxIrcChannel>> channels;
    QHash<const void*, std::weak_ptr<TxIrcChannel>> users;
    {
        const std::lock_guard lock(m_changesMutex);
        // Swapped out under the lock and emitted after it, so the signal handlers run without the
        // mutex and new changes can schedule the next flush meanwhile.
        networks.swap(m_changedNetworks);
        channels.swap(m_changedChannels);
        users.swap(m_changedUsers);
        m_flushScheduled = false;
    }
    // Kinds with nothing alive emit no signal; networks go first, then channels, then users.
    if (const auto alive = Alive(networks); !alive.isEmpty())
        emit networksChanged(alive);
    if (const auto alive = Alive(channels); !alive.isEmpty())
        emit channelsChanged(alive);
    if (const auto alive = Alive(users); !alive.isEmpty())
        emit usersChanged(alive);
}

} // namespace quillon
