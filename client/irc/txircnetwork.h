#pragma once

#include "common/cachedlinewriter.h"
#include "common/guarded.h"
#include "common/sharedhashstrings.h"
#include "common/tmwhashstrings.h"
#include "irc/ircstatus.h"
#include "irc/txircchannel.h"
#include "irc/txircserver.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillon {

struct IrcContext;
class TxDisconnectThread;
class TxThread;

// One IRC network of the network list: its servers (rotated in the hashed
// list's order), its channels, the connection state that the connection
// thread and the message processing update, and its own log file. Networks
// live in shared pointers so that notifications posted by a connection thread
// can find out whether their network still exists when they are handled.
class TxIrcNetwork : public std::enable_shared_from_this<TxIrcNetwork>
{
public:
    explicit TxIrcNetwork(IrcContext& context);
    virtual ~TxIrcNetwork();
    TxIrcNetwork(const TxIrcNetwork&) = delete;
    TxIrcNetwork& operator=(const TxIrcNetwork&) = delete;

    // Status rules: counters of logged-in networks follow every change.
    void SetStatus(NetworkStatus status);
    NetworkStatus Status() const { return m_status.load(); }
    NetworkStatus PrevStatus() const { return m_prevStatus.load(); }

    // Picks a server and starts the connection thread (main thread).
    void Connect();
    // Next usable server in rotation order; null when all are invalid.
    std::shared_ptr<TxIrcServer> GetNextServer();

    // Adds a server (keyed by host, case-insensitive) unless one with that
    // host exists; the first server also becomes Host/Port.
    std::shared_ptr<TxIrcServer> AddServer(const QString& host, int port);
    // Adds a channel unless one with that name exists.
    std::shared_ptr<TxIrcChannel> AddChannel(const QString& name, const QString& key = {}, bool autoJoin = false,
                                             bool excludeFromCleanup = false);
    // Take a server or channel out of the network (main thread); false when
    // there is none. Whoever still holds it keeps it until they let go. The
    // current server's removal makes the next connect pick another one.
    bool RemoveServer(const QString& host);
    bool RemoveChannel(const QString& name);
    // Give a listed server a new host, or a listed channel a new name (made
    // lower case, "#" in front), under its new key (main thread). False when
    // it is not listed here or another one has the new host or name.
    bool RenameServer(TxIrcServer& server, const QString& newHost);
    bool RenameChannel(TxIrcChannel& channel, const QString& newName);
    std::shared_ptr<TxIrcServer> FindServer(const QString& host);
    // Any thread.
    std::shared_ptr<TxIrcChannel> FindChannel(const QString& name) const;

    // Clears NoValidServer and ConnectCount, and for every server Invalid,
    // ResolveCount and its addresses, so names are resolved again.
    void ResetInvalidServers();

    // Per-network log "logs/<name>.log": lines "[hh:nn:ss] text", held in
    // memory until enough have come, the log closes or FlushLogIfDue finds
    // its interval passed (the connect pump checks every network each
    // second). An empty clock means the steady clock.
    bool OpenLog(CachedLineWriter::Clock nowMs = {});
    void CloseLog();
    void WriteLog(const QString& text);
    void FlushLogIfDue() { m_log.FlushIfDue(); }
    // What the "Logging" submenu shows: whether the log is on, and its file.
    bool LogEnabled() const { return m_log.IsOpen(); }
    QString LogPath() const;

    // The running connection thread, or null. JoinThread waits for a thread
    // that has ended and forgets it. Thread() is for the main thread; other
    // threads reach the connection thread only through WithThread.
    TxThread* Thread() const { return m_thread.get(); }
    bool HasRunningThread() const;
    void SetThread(std::unique_ptr<TxThread> thread);
    void JoinThread();
    // Runs the action on the connection thread object while it cannot go
    // away; false when there is none. The action must not send through this
    // network (Raw and the commands take the same lock).
    bool WithThread(const std::function<void(TxThread&)>& action);

    // Outgoing commands, callable from any thread. Each writes one whole
    // line on the connection's socket (lines from several threads never
    // interleave) and does nothing when the network has no connection thread
    // or the line would hold CR, LF or NUL (TxThread::Raw).
    bool Raw(const QString& line);
    void Say(const QString& target, const QString& text);
    // The command in upper case between \001 characters, with the argument.
    void CTCPQuery(const QString& target, const QString& command, const QString& argument);
    void Action(const QString& target, const QString& text);
    // channel may be a comma-separated list.
    void Join(const QString& channel, const QString& key = {});
    void Part(const QString& channel, const QString& message = {});
    void Quit(const QString& message);
    // Main thread. Unless no connection thread runs or the network is
    // already Disconnecting: Disconnecting, and a TxDisconnectThread ends the
    // connection. Disconnect waits for it keeping events flowing (at most
    // about a minute; the network may be removed meanwhile, and is then gone
    // when Disconnect returns); Disconnect2 returns at once and the network
    // keeps the thread until it has finished (joined at the next disconnect
    // or when the network goes).
    void Disconnect();
    void Disconnect2();
    // Main thread, at login: identifies to the network's NickServ when that is
    // enabled and a password is set. The password goes into no log.
    void IdentifyToNickServ();

    IrcContext& Context() { return m_context; }

    // The current server's host and port (set at every connect).
    Guarded<QString> Host;
    std::atomic<int> Port{0};
    // The current server's TLS choice, set with Host and Port.
    Guarded<ServerTls> CurrentTls;
    // Nick in use or to use at the next login.
    Guarded<QString> Nick;
    TmwHashStrings<std::shared_ptr<TxIrcServer>> Servers;
    // Read by the connection thread while the main thread adds and removes.
    SharedHashStrings<std::shared_ptr<TxIrcChannel>> Channels;
    int ServerIndex = 0;
    std::atomic<bool> NeedNextServer{true};
    // Main thread. Connection threads read ThreadName(): the main thread may
    // rename a connected network.
    QString Name;
    void SetName(const QString& name)
    {
        Name = name;
        m_threadName.set(name);
    }
    QString ThreadName() const { return m_threadName.get(); }
    Guarded<QString> ServerName;
    // UTC, as the channels' times.
    Guarded<QDateTime> LastAttempt;
    Guarded<QDateTime> ConnectedAt;
    // Bytes read on the current connection (for the network's details).
    std::atomic<qint64> BytesReceived{0};
    std::atomic<int> NickIndex{1};
    std::atomic<bool> IsDalnet{false};
    std::atomic<int> JoinedCount{0};
    std::atomic<bool> TooManyChannels{false};
    bool ToDisconnect = true;
    bool NoValidServer = false;
    std::atomic<bool> ForcedDisconnect{false};
    bool AutoConnect = false;
    bool Reconnect = false;
    std::shared_ptr<TxIrcServer> CurrentServer;
    std::atomic<bool> LoggedIn{false};
    bool WarnNoServers = true;
    std::atomic<int> ConnectCount{0};
    bool IdleMark = false;
    QString NickServName;
    QString NickServPass;
    bool NickServEnabled = false;

private:
    Guarded<QString> m_threadName;
    static QString LogFileName(const QString& networkName);
    // The question about a network without servers, asked from the event loop.
    void AskForAServer();

    IrcContext& m_context;
    std::atomic<NetworkStatus> m_status{NetworkStatus::Disconnected};
    std::atomic<NetworkStatus> m_prevStatus{NetworkStatus::Disconnected};
    // Whether this network is in the logged-in counter right now.
    std::atomic<bool> m_countedLoggedIn{false};
    std::shared_ptr<TxDisconnectThread> StartDisconnect(const char* trace);
    void ReapDisconnectThreads();
    void StopHelperThreads();

    CachedLineWriter m_log;
    // Guards the pointer (not the thread): swapped under the lock, destroyed
    // outside it.
    mutable std::mutex m_threadMutex;
    std::unique_ptr<TxThread> m_thread;
    // Disconnect threads this network runs; main thread only.
    std::vector<std::shared_ptr<TxDisconnectThread>> m_disconnectThreads;
};

} // namespace quillon
