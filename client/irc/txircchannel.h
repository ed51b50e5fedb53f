#pragma once

#include "common/guarded.h"
#include "irc/ircstatus.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillon {

class TxIrcNetwork;
class TxPartThread;
class NetworkObserver;
class IrcCounters;

// A user seen in a channel: nick and mode character ("@", "%", "+" or "").
struct TxIRCUser
{
    QString Nick;
    QString Mode;
};

// Told of every change of a channel's user table, under the table's lock and
// on the thread that made it (the main thread, except that a part thread may
// clear the table). A chat window's user list keeps its rows by it.
class ChannelUserListener
{
public:
    virtual ~ChannelUserListener() = default;
    virtual void UserAdded(const TxIRCUser& user) = 0;
    // Several at once (a names list); none of them was there before.
    virtual void UsersAdded(const std::vector<TxIRCUser>& users) = 0;
    virtual void UserRemoved(const QString& nick) = 0;
    virtual void UserRenamed(const QString& oldNick, const QString& newNick) = 0;
    virtual void UserModeChanged(const QString& nick, const QString& mode) = 0;
    virtual void UsersCleared() = 0;
};

// One channel of a network: its name (lower case, always with "#"), key and
// options, its join state with the counters that follow it, and the users
// seen while a chat window is open (guarded by the channel's own lock).
class TxIrcChannel : public std::enable_shared_from_this<TxIrcChannel>
{
public:
    TxIrcChannel(TxIrcNetwork* network, IrcCounters* counters, const QString& name, const QString& key = {},
                 bool autoJoin = false, bool excludeFromCleanup = false);
    ~TxIrcChannel();

    // Lower-cases the name and puts "#" in front when missing.
    static QString NormalName(const QString& name);

    void SetStatus(ChannelStatus status);
    // Renames (lower-cased); same name in another case changes nothing.
    void SetChannel(const QString& name);

    // Users: each takes the channel's lock. AddUser gives nothing when the
    // nick is already there; nicks compare case-insensitively.
    std::optional<TxIRCUser> AddUser(const QString& nick, const QString& mode);
    // A names list: the nicks not there yet are added, with one report.
    void AddUsers(const std::vector<std::pair<QString, QString>>& nicksAndModes);
    bool RemoveUser(const QString& nick);
    std::optional<TxIRCUser> FindUser(const QString& nick) const;
    bool RenameUser(const QString& nick, const QString& newNick);
    bool ChangeUserMode(const QString& nick, const QString& mode);
    void ClearUsers();
    int UserTableSize() const;
    // Starts telling the listener of changes (null stops it) and gives the
    // users as they are at that moment, so that no change is missed between.
    std::vector<TxIRCUser> WatchUsers(ChannelUserListener* listener);

    ChannelStatus Status() const { return m_status.load(); }
    ChannelStatus PrevStatus() const { return m_prevStatus.load(); }

    // Main thread. Join clears ForcedPart and, when the channel is Left,
    // makes it Joining and sends JOIN with the key. Part and Part2 (nothing
    // when Left or the network is not Loggedin; only Left while the program
    // closes) part through a TxPartThread: Part waits for it keeping events
    // flowing, Part2 returns at once and the channel keeps the thread until
    // it has finished.
    void Join();
    void Part();
    void Part2();
    // Any thread: puts the channel on the joined counters without a join, for
    // a part of a channel that never got Joined (its Leaving-to-Left change
    // takes it off again).
    void CountAsJoined();
    // Asks the part threads to end and waits for them.
    void StopPartThreads();

    // Main-thread fields (the times are set by SetStatus, which part threads
    // call too). The times are UTC: they only measure how long, and UTC times
    // compare without a time-zone look-up (the clean-up compares thousands).
    QString Name; // the connection thread reads ThreadName(), as a rename may come meanwhile
    QString ThreadName() const { return m_threadName.get(); }
    QString Key;
    Guarded<QDateTime> LeftAt;
    Guarded<QDateTime> JoinedAt;
    TxIrcNetwork* Network;
    std::atomic<bool> ForcedPart{false};
    bool AutoJoin = false;
    bool ToPart = true;
    // Filled by the connection thread; cleared by whoever makes the channel Left.
    Guarded<QString> NamesBuffer;
    Guarded<QString> Topic;
    std::atomic<int> UserCount{0};
    bool ExcludeFromCleanup = false;
    std::atomic<int> BotCount{0};
    bool IdleMark = false;
    // Set while the program closes: destruction then touches no counters.
    bool Closing = false;

private:
    Guarded<QString> m_threadName;
    static QString UserKey(const QString& nick);

    std::shared_ptr<TxPartThread> StartPart(const char* trace);
    NetworkObserver* Observer() const;
    void ReportUsersChanged();
    void ReapPartThreads();

    IrcCounters* m_counters;
    // Part threads of this channel; main thread only.
    std::vector<std::shared_ptr<TxPartThread>> m_partThreads;
    std::atomic<ChannelStatus> m_status{ChannelStatus::Left};
    std::atomic<ChannelStatus> m_prevStatus{ChannelStatus::Left};
    mutable std::mutex m_usersMutex;
    QHash<QString, TxIRCUser> m_users;
    ChannelUserListener* m_userListener = nullptr;
};

} // namespace quillon
