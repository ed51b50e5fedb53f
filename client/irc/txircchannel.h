#pragma once

#include "common/guarded.h"
#include "irc/ircstatus.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

namespace quillon {

class TxIrcNetwork;
class IrcCounters;

// A user seen in a channel: nick and mode character ("@", "%", "+" or "").
struct TxIRCUser
{
    QString Nick;
    QString Mode;
};

// One channel of a network: its name (lower case, always with "#"), key and
// options, its join state with the counters that follow it, and the users
// seen while a chat window is open (guarded by the channel's own lock).
class TxIrcChannel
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
    bool RemoveUser(const QString& nick);
    std::optional<TxIRCUser> FindUser(const QString& nick) const;
    bool RenameUser(const QString& nick, const QString& newNick);
    bool ChangeUserMode(const QString& nick, const QString& mode);
    void ClearUsers();
    int UserTableSize() const;

    ChannelStatus Status() const { return m_status.load(); }
    ChannelStatus PrevStatus() const { return m_prevStatus.load(); }

    // Main-thread fields.
    QString Name;
    QString Key;
    QDateTime LeftAt;
    QDateTime JoinedAt;
    TxIrcNetwork* Network;
    std::atomic<bool> ForcedPart{false};
    bool AutoJoin = false;
    bool ToPart = true;
    QString NamesBuffer;
    Guarded<QString> Topic;
    std::atomic<int> UserCount{0};
    bool ExcludeFromCleanup = false;
    std::atomic<int> BotCount{0};
    bool IdleMark = false;
    // Set while the program closes: destruction then touches no counters.
    bool Closing = false;

private:
    static QString UserKey(const QString& nick);

    IrcCounters* m_counters;
    std::atomic<ChannelStatus> m_status{ChannelStatus::Left};
    std::atomic<ChannelStatus> m_prevStatus{ChannelStatus::Left};
    mutable std::mutex m_usersMutex;
    QHash<QString, TxIRCUser> m_users;
};

} // namespace quillon
