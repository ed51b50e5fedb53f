/*
 * Keeps a channel's join state, its counters and its user table consistent. SetStatus is the one
 * place where the joined counters move in step with status changes; the destructor takes back
 * whatever is still counted. The user-table methods change m_users under m_usersMutex, tell the
 * listener inside the lock, and report to the network's observer only after releasing it. Part and
 * Part2 start TxPartThread objects held in m_partThreads; these are reaped once finished and are
 * stopped and joined when the channel is destroyed.
 */
#include "irc/txircchannel.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkobserver.h"
#include "irc/txircnetwork.h"
#include "irc/txpartthread.h"

namespace quillon {

TxIrcChannel::TxIrcChannel(TxIrcNetwork* network, IrcCounters* counters, const QString& name, const QString& key,
                           bool autoJoin, bool excludeFromCleanup)
    : Name(NormalName(name)), Key(key), Network(network), AutoJoin(autoJoin),
      ExcludeFromCleanup(excludeFromCleanup), m_counters(counters)
{
    // ThreadName() returns this guarded copy, so the connection thread can read it while Name
    // itself stays main-thread only.
    m_threadName.set(Name);
    if (m_counters)
        m_counters->Add(IrcCounters::Channels, 1);
}

TxIrcChannel::~TxIrcChannel()
{
    ForcedPart = true;
    // Part threads call SetStatus, so they are joined before the status and counters are read
    // below.
    StopPartThreads();
    if (!Closing && m_counters) {
        // A joined channel that goes away no longer counts as joined either.
        if (Status() == ChannelStatus::Joined || Status() == ChannelStatus::Leaving) {
            m_counters->Add(IrcCounters::JoinedChannels, -1);
            if (Network)
                Network->JoinedCount.fetch_sub(1);
        }
        m_counters->Add(IrcCounters::Channels, -1);
    }
    ClearUsers();
}

QString TxIrcChannel::NormalName(const QString& name)
{
    // For example, "Foo" becomes "#foo" and "#Bar" becomes "#bar"; an empty name becomes "#".
    QString lower = LowerName(name);
    if (!lower.startsWith(QLatin1Char('#')))
        lower.prepend(QLatin1Char('#'));
    return lower;
}

void TxIrcChannel::SetStatus(ChannelStatus status)
{
    // exchange returns the exact previous status, and the counter rules below depend on that
    // value.
    const ChannelStatus previous = m_status.exchange(status);
    m_prevStatus = previous;

    // A move to Left from Joining or from Left changes no counter, because neither of those
    // statuses added one.
    if (status == ChannelStatus::Left
        && (previous == ChannelStatus::Joined || previous == ChannelStatus::Leaving)) {
        LeftAt.set(QDateTime::currentDateTimeUtc());
        NamesBuffer.set(QString());
        if (m_counters)
            m_counters->Add(IrcCounters::JoinedChannels, -1);
        if (Network) {
            Network->JoinedCount.fetch_sub(1);
            Network->TooManyChannels = false;
        }
        ClearUsers();
    } else if (status == ChannelStatus::Joining) {
        // A rejoin starts its user count from zero.
        UserCount = 0;
    } else if (status == ChannelStatus::Joined
               && (previous == ChannelStatus::Left || previous == ChannelStatus::Joining)) {
        if (m_counters)
            m_counters->Add(IrcCounters::JoinedChannels, 1);
        if (Network)
            Network->JoinedCount.fetch_add(1);
        JoinedAt.set(QDateTime::currentDateTimeUtc());
    }
    // Setting the status it already has (Left to Left, for instance) reports nothing and notifies
    // no observer.
    if (m_counters && status != previous)
        m_counters->ReportChannelStatus(Network ? Network->Name : QString(), Name, ChannelStatusName(status));
    if (status != previous) {
        if (NetworkObserver* observer = Observer())
            observer->ChannelChanged(*this);
    }
}

void TxIrcChannel::SetChannel(const QString& name)
{
    const QString lower = NormalName(name);
    // Renaming to the same name in another case gives the same normal name and changes nothing.
    if (lower != Name) {
        Name = lower;
        m_threadName.set(lower);
    }
}

QString TxIrcChannel::UserKey(const QString& nick)
{
    // Upper-casing puts "Bob" and "BOB" under one entry.
    return UpperName(nick);
}

std::optional<TxIRCUser> TxIrcChannel::AddUser(const QString& nick, const QString& mode)
{
    TxIRCUser user{nick, mode};
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        const QString key = UserKey(nick);
        // A duplicate nick returns empty, and neither the listener nor the observer is told.
        if (m_users.contains(key))
            return std::nullopt;
        m_users.insert(key, user);
        if (m_userListener) m_userListener->UserAdded(user);
    }
    // The observer is called after the lock is released, so it may call FindUser or the other
    // table methods without deadlocking on the non-recursive mutex.
    ReportUsersChanged();
    return user;
}

void TxIrcChannel::AddUsers(const std::vector<std::pair<QString, QString>>& nicksAndModes)
{
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        std::vector<TxIRCUser> added;
        added.reserve(nicksAndModes.size());
        for (const auto& [nick, mode] : nicksAndModes) {
            const QString key = UserKey(nick);
            if (m_users.contains(key)) continue;
            // A nick that appears twice in one list is added once; the later copy is skipped
            // because the first is already in the table.
            added.push_back(*m_users.insert(key, TxIRCUser{nick, mode}));
        }
        // When nothing was new there is no listener call and no report.
        if (added.empty()) return;
        if (m_userListener) m_userListener->UsersAdded(added);
    }
    ReportUsersChanged();
}

bool TxIrcChannel::RemoveUser(const QString& nick)
{
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        if (m_users.remove(UserKey(nick)) == 0)
            return false;
        // The listener gets the nick exactly as the caller passed it, not the stored spelling.
        if (m_userListener) m_userListener->UserRemoved(nick);
    }
    ReportUsersChanged();
    return true;
}

std::optional<TxIRCUser> TxIrcChannel::FindUser(const QString& nick) const
{
    std::lock_guard<std::mutex> guard(m_usersMutex);
    const auto it = m_users.constFind(UserKey(nick));
    if (it == m_users.constEnd())
        return std::nullopt;
    return *it;
}

bool TxIrcChannel::RenameUser(const QString& nick, const QString& newNick)
{
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        auto it = m_users.find(UserKey(nick));
        if (it == m_users.end())
            return false;
        // The entry is copied, erased and re-inserted under the new key with its mode kept. An
        // entry that already sits under the new key is replaced by QHash::insert.
        TxIRCUser user = *it;
        m_users.erase(it);
        const QString oldNick = user.Nick;
        user.Nick = newNick;
        m_users.insert(UserKey(newNick), user);
        if (m_userListener) m_userListener->UserRenamed(oldNick, newNick);
    }
    ReportUsersChanged();
    return true;
}

bool TxIrcChannel::ChangeUserMode(const QString& nick, const QString& mode)
{
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        auto it = m_users.find(UserKey(nick));
        if (it == m_users.end()) {
            Trace(QStringLiteral("[TxIrcChannel.ChangeUserMode] -> ") + nick);
            return false;
        }
        it->Mode = mode;
        // Here the listener gets the stored spelling of the nick.
        if (m_userListener) m_userListener->UserModeChanged(it->Nick, mode);
    }
    ReportUsersChanged();
    return true;
}

NetworkObserver* TxIrcChannel::Observer() const
{
    // A channel detached from its network has no observer, so reports are skipped.
    return Network ? Network->Context().observer : nullptr;
}

void TxIrcChannel::ReportUsersChanged()
{
    if (NetworkObserver* observer = Observer())
        observer->UsersChanged(*this);
}

void TxIrcChannel::ClearUsers()
{
    {
        std::lock_guard<std::mutex> guard(m_usersMutex);
        if (m_users.isEmpty())
            return;
        m_users.clear();
        if (m_userListener) m_userListener->UsersCleared();
    }
    ReportUsersChanged();
}

std::vector<TxIRCUser> TxIrcChannel::WatchUsers(ChannelUserListener* listener)
{
    std::lock_guard<std::mutex> guard(m_usersMutex);
    // The listener is set and the snapshot taken under the same lock that every change takes, so
    // no change falls between the two. A null listener gets an empty vector.
    m_userListener = listener;
    std::vector<TxIRCUser> users;
    if (!listener) return users;
    users.reserve(size_t(m_users.size()));
    for (const TxIRCUser& user : std::as_const(m_users))
        users.push_back(user);
    return users;
}

int TxIrcChannel::UserTableSize() const
{
    std::lock_guard<std::mutex> guard(m_usersMutex);
    return int(m_users.size());
}

void TxIrcChannel::Join()
{
    try {
        ForcedPart = false;
        // ForcedPart is cleared even when the channel is not Left and no JOIN is sent.
        if (Status() != ChannelStatus::Left)
            return;
        // The status becomes Joining before JOIN goes out.
        SetStatus(ChannelStatus::Joining);
        if (Network)
            Network->Join(Name, Key);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcChannel.Join]"));
    }
}

std::shared_ptr<TxPartThread> TxIrcChannel::StartPart(const char* trace)
{
    try {
        // Finished part threads are dropped first, so repeated parts do not pile up.
        ReapPartThreads();
        if (Status() == ChannelStatus::Left || !Network || Network->Status() != NetworkStatus::Loggedin)
            return nullptr;
        // While the program closes, no PART is sent; the channel is just marked Left.
        if (Network->Context().Closing()) {
            SetStatus(ChannelStatus::Left);
            return nullptr;
        }
        auto thread = std::make_shared<TxPartThread>(*this, Network->Context().closing);
        // The channel holds the thread so that StopPartThreads can join it later.
        m_partThreads.push_back(thread);
        thread->Start();
        return thread;
    } catch (...) {
        Trace(QString::fromLatin1(trace));
        return nullptr;
    }
}

void TxIrcChannel::Part()
{
    try {
        // weak_from_this yields an expired pointer when no shared_ptr owns the channel; Part then
        // returns right after the wait.
        const std::weak_ptr<TxIrcChannel> self = weak_from_this();
        if (const auto thread = StartPart("[TxIrcChannel.Part]")) {
            // The wait runs the main thread's events, and a handler may remove
            // this channel (or its network) meanwhile; its destructor then
            // stops and joins the thread. Only the thread object is held
            // across the wait, and the channel is looked at again after it.
            thread->WaitPumping();
            if (self.expired()) return;
            ReapPartThreads();
        }
    } catch (...) {
        Trace(QStringLiteral("[TxIrcChannel.Part]"));
    }
}

void TxIrcChannel::Part2()
{
    // The returned thread is discarded; it stays in m_partThreads until a later reap or
    // StopPartThreads.
    StartPart("[TxIrcChannel.Part2]");
}

void TxIrcChannel::CountAsJoined()
{
    if (m_counters)
        m_counters->Add(IrcCounters::JoinedChannels, 1);
    if (Network)
        Network->JoinedCount.fetch_add(1);
}

void TxIrcChannel::ReapPartThreads()
{
    // Only threads that report Finished are joined and removed; the others stay in the list.
    std::erase_if(m_partThreads, [](const std::shared_ptr<TxPartThread>& thread) {
        if (!thread->Finished())
            return false;
        thread->Join();
        return true;
    });
}

void TxIrcChannel::StopPartThreads()
{
    // Every thread is asked to stop before any is joined, so they wind down together instead of
    // one after another.
    for (const auto& thread : m_partThreads)
        thread->RequestStop();
    for (const auto& thread : m_partThreads)
        thread->Join();
    m_partThreads.clear();
}

} // namespace quillon
