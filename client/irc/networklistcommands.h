#pragma once

#include "common/tmwhashstrings.h"
#include "irc/networklistview.h"
#include "irc/txpartallthread.h"
#include "irc/unfinishedrequests.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

struct IrcContext;
class ConnectPump;
class NetworkRegistry;
class TDXConnectQueue;
class TxIrcChannel;
class TxIrcNetwork;

// The commands of the network list's menus, without the menus: connect or
// disconnect a network and part or join a channel by what their nodes show,
// join or part all channels of a network, detect the lag, and the program-wide
// commands that rearrange which networks stay connected ("Connect all
// non-idle", "Disconnect idle", the resets). The long ones run as busy
// commands: the connect pump is stopped and waited for, both switches are off
// while they work and on afterwards, and the busy flag keeps the program from
// closing meanwhile. Main thread only.
class NetworkListCommands
{
public:
    // The pieces of the program the commands work on. Every function may be
    // empty.
    struct Program
    {
        IrcContext* irc = nullptr;
        NetworkRegistry* networks = nullptr;
        TDXConnectQueue* queue = nullptr;
        ConnectPump* pump = nullptr;
        std::function<void(bool)> setAutoConnect;
        std::function<void(bool)> setAutoJoin;
        std::function<void(bool)> setBusy;
        // A line in the network's Messages window, or the main log without one.
        std::function<void(TxIrcNetwork&, const QString&)> showForNetwork;
        // The periodic clean-up: wait until it is not running and hold it
        // off; let it run again.
        std::function<void()> holdCleanup;
        std::function<void()> releaseCleanup;
    };

    explicit NetworkListCommands(Program program);

    // Null restores the defaults.
    void SetView(const NetworkListView* view);
    void SetUnfinishedRequests(const UnfinishedRequests* requests);
    void SetPartAllTiming(TxPartAllThread::Timing timing);

    // "Connect" of the network pop-up: by the node's icon, connects a
    // network that shows disconnected, disconnects (waits, and marks it
    // ForcedDisconnect) one that shows connected.
    void ConnectOrDisconnect(TxIrcNetwork& network);
    // "Part" of the channel pop-up: by the node's icon, joins a channel that
    // shows not joined, parts (waits, and marks it ForcedPart) one that shows
    // joined; only while the network is Loggedin.
    void PartOrJoin(TxIrcChannel& channel);
    void JoinAllChannels(TxIrcNetwork& network);
    // Parts every channel with ForcedPart set and waits for the confirmations.
    void PartAllChannels(TxIrcNetwork& network);
    // Writes "*** PING <seconds since 1970>" and sends that as CTCP PING to
    // our own nick; the reply tells the lag.
    void DetectLag(TxIrcNetwork& network);

    void ConnectAllNonIdle();
    void DisconnectIdle();
    void ResetForcedFlags();
    void ResetInvalidServers(TxIrcNetwork& network);
    void ResetAllInvalidServers();

    // Runs work as a busy command (see the class comment); trace names the
    // command in the debug log when the work fails.
    void RunBusyCommand(const std::function<void()>& work, const QString& trace);
    // Set while a busy command runs; closing is refused meanwhile.
    bool Busy() const { return m_busy; }

private:
    std::vector<std::shared_ptr<TxIrcNetwork>> AllNetworks() const;
    void ShowForNetwork(TxIrcNetwork& network, const QString& text);
    void ShowMessage(const QString& text);
    void SetBusy(bool busy);

    Program m_program;
    NetworkListView m_defaultView;
    const NetworkListView* m_view;
    UnfinishedRequests m_noRequests;
    const UnfinishedRequests* m_requests;
    TxPartAllThread::Timing m_partAllTiming;
    bool m_busy = false;
};

} // namespace quillon
