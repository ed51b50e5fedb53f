#pragma once

#include "common/callmailbox.h"
#include "common/tmwhashstrings.h"
#include "irc/networkobserver.h"
#include "irc/tdxconnectqueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

namespace quillon {

struct IrcContext;
class TxIrcChannel;
class TxIrcNetwork;
class TxIrcServer;

// All networks of the program by name (case-insensitive, in hash order) and
// the connect queue they enter. Every network, server and channel that comes
// or goes is announced: added after the fact, about-to-be-removed before and
// removed after, so a view can keep its rows in step. Status and user changes,
// which connection threads make too, are collected and announced once per
// turn of the main thread's event loop as one list. Main thread, but for the
// change reports.
class NetworkRegistry : public QObject, private NetworkObserver
{
    Q_OBJECT

public:
    using Table = TmwHashStrings<std::shared_ptr<TxIrcNetwork>>;

    // Networks made here are given the context; the registry becomes its observer.
    explicit NetworkRegistry(IrcContext& context, QObject* parent = nullptr);
    ~NetworkRegistry() override;

    // Read-only: networks come and go through AddNetwork and RemoveNetwork.
    const Table& Networks() const { return m_networks; }
    int Count() const { return m_networks.Count(); }
    std::shared_ptr<TxIrcNetwork> Find(const QString& name) const;
    // In the registry's (hash) order.
    QList<std::shared_ptr<TxIrcNetwork>> All() const;

    TDXConnectQueue& ConnectQueue() { return m_connectQueue; }

    // Creates a network under the lower-cased name, registers it and puts it
    // into the connect queue; an existing network of that name is returned
    // as it is.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name);
    // Takes the network out of the registry and the connect queue. A
    // network whose connection thread still runs is told to disconnect
    // without waiting (QUIT when logged in) and kept here until the thread
    // has ended, so the window never waits for a server; the network is
    // freed then, or at the latest when the registry goes.
    void RemoveNetwork(const QString& name);
    // Removed networks whose connection thread has not ended yet.
    int DepartingCount() const { return int(m_departing.size()); }
    // Gives the network a new (lower-cased) name and key. False when the
    // network is not registered or another one has that name already.
    bool RenameNetwork(TxIrcNetwork& network, const QString& newName);
    // Removes every network (last to first).
    void Clear();
    // The polite end of a run: every logged-in network says QUIT with the
    // message at once, so the others in its channels read it rather than a
    // lost connection, and none reconnects. Waits, keeping the main thread's
    // events flowing, until their servers have closed those connections or
    // boundMs has passed in all. Main thread. False when one was still open.
    bool QuitLoggedIn(const QString& message, int boundMs);

signals:
    void networkAdded(const std::shared_ptr<TxIrcNetwork>& network);
    void networkAboutToBeRemoved(const std::shared_ptr<TxIrcNetwork>& network);
    void networkRemoved(const QString& name);
    void networkRenamed(const std::shared_ptr<TxIrcNetwork>& network, const QString& oldName);
    void serverAdded(TxIrcNetwork* network, TxIrcServer* server);
    void serverAboutToBeRemoved(TxIrcNetwork* network, TxIrcServer* server);
    void serverRemoved(TxIrcNetwork* network, const QString& host);
    void channelAdded(TxIrcNetwork* network, TxIrcChannel* channel);
    void channelAboutToBeRemoved(TxIrcNetwork* network, TxIrcChannel* channel);
    void channelRemoved(TxIrcNetwork* network, const QString& name);
    // Batched: each network or channel at most once per list.
    void networksChanged(const QList<std::shared_ptr<TxIrcNetwork>>& networks);
    void channelsChanged(const QList<std::shared_ptr<TxIrcChannel>>& channels);
    void usersChanged(const QList<std::shared_ptr<TxIrcChannel>>& channels);

private:
    void ServerAdded(TxIrcNetwork& network, TxIrcServer& server) override;
    void ServerAboutToBeRemoved(TxIrcNetwork& network, TxIrcServer& server) override;
    void ServerRemoved(TxIrcNetwork& network, const QString& host) override;
    void ChannelAdded(TxIrcNetwork& network, TxIrcChannel& channel) override;
    void ChannelAboutToBeRemoved(TxIrcNetwork& network, TxIrcChannel& channel) override;
    void ChannelRemoved(TxIrcNetwork& network, const QString& name) override;
    void NetworkChanged(TxIrcNetwork& network) override;
    void ChannelChanged(TxIrcChannel& channel) override;
    void UsersChanged(TxIrcChannel& channel) override;

    void ScheduleFlush();
    void FlushChanges();
    // Frees the departing networks whose connection thread has ended.
    void ReleaseDeparted();

    IrcContext& m_context;
    TDXConnectQueue m_connectQueue;
    Table m_networks;
    std::vector<std::shared_ptr<TxIrcNetwork>> m_departing;
    QTimer m_departingTimer;

    // Change reports of any thread, announced on the main thread.
    std::mutex m_changesMutex;
    bool m_flushScheduled = false;
    QHash<const void*, std::weak_ptr<TxIrcNetwork>> m_changedNetworks;
    QHash<const void*, std::weak_ptr<TxIrcChannel>> m_changedChannels;
    QHash<const void*, std::weak_ptr<TxIrcChannel>> m_changedUsers;
    // Wakes the main thread for the flush; connection and part threads post
    // to it, so it is no queued call of Qt's.
    CallMailbox m_flushMailbox;
};

} // namespace quillon
