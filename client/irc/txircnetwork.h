#pragma once

#include "common/cachedlinewriter.h"
#include "common/guarded.h"
#include "common/tmwhashstrings.h"
#include "irc/ircstatus.h"
#include "irc/txircchannel.h"
#include "irc/txircserver.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

namespace quillon {

struct IrcContext;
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
    void SetPrevStatus(NetworkStatus status) { m_prevStatus = status; }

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
    std::shared_ptr<TxIrcServer> FindServer(const QString& host);
    std::shared_ptr<TxIrcChannel> FindChannel(const QString& name);

    // Clears NoValidServer and ConnectCount, and for every server Invalid,
    // ResolveCount and its addresses, so names are resolved again.
    void ResetInvalidServers();

    // Per-network log "logs/<name>.log": lines "[hh:nn:ss] text".
    bool OpenLog();
    void CloseLog();
    void WriteLog(const QString& text);
    bool LogOpen() const { return m_log.IsOpen(); }
    void FlushLogIfDue() { m_log.FlushIfDue(); }

    // The running connection thread, or null. JoinThread waits for a thread
    // that has ended and forgets it.
    TxThread* Thread() const { return m_thread.get(); }
    bool HasRunningThread() const;
    void SetThread(std::unique_ptr<TxThread> thread);
    void JoinThread();

    IrcContext& Context() { return m_context; }

    // The current server's host and port (set at every connect).
    Guarded<QString> Host;
    std::atomic<int> Port{0};
    // Nick in use or to use at the next login.
    Guarded<QString> Nick;
    TmwHashStrings<std::shared_ptr<TxIrcServer>> Servers;
    TmwHashStrings<std::shared_ptr<TxIrcChannel>> Channels;
    int ServerIndex = 0;
    std::atomic<bool> NeedNextServer{true};
    QString Name;
    Guarded<QString> ServerName;
    Guarded<QDateTime> LastAttempt;
    Guarded<QDateTime> ConnectedAt;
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
    static QString LogFileName(const QString& networkName);

    IrcContext& m_context;
    std::atomic<NetworkStatus> m_status{NetworkStatus::Disconnected};
    std::atomic<NetworkStatus> m_prevStatus{NetworkStatus::Disconnected};
    // Whether this network is in the logged-in counter right now.
    std::atomic<bool> m_countedLoggedIn{false};
    CachedLineWriter m_log;
    std::unique_ptr<TxThread> m_thread;
};

} // namespace quillon
