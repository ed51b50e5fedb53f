/*
 * Holds one IRC network's state: its status and the logged-in counter that follows it, server
 * rotation, the server and channel tables, its log file, the connection thread kept under
 * m_threadMutex, and its disconnect helper threads. SetStatus drives the counters, the observer
 * and the NickServ identify on login. Connect resets the per-connection fields, picks a server and
 * hands the network to the context's startConnection. Every line sent goes through Raw under the
 * thread lock. Disconnect starts a TxDisconnectThread, and the destructor stops helper threads
 * before it touches channels or counters.
 */
#include "irc/txircnetwork.h"

#include "common/irctext.h"
#include "common/trace.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkobserver.h"
#include "irc/txdisconnectthread.h"
#include "irc/txthread.h"

#include <QCoreApplication>
#include <QTime>

namespace quillon {

namespace {

// A linear search of the short list.
bool IsOneOf(NetworkStatus status, std::initializer_list<NetworkStatus> set)
{
    for (NetworkStatus s : set) {
        if (s == status)
            return true;
    }
    return false;
}

} // namespace

TxIrcNetwork::TxIrcNetwork(IrcContext& context) : m_context(context)
{
    // The destructor takes this count back unless the program is closing.
    if (m_context.counters)
        m_context.counters->Add(IrcCounters::Networks, 1);
}

TxIrcNetwork::~TxIrcNetwork()
{
    ForcedDisconnect = true;
    // Part and disconnect threads refer to this network and its channels,
    // and the connection thread to this network: all go before anything else.
    StopHelperThreads();
    // Only after the helpers are gone is the connection thread dropped.
    JoinThread();
    const bool closing = m_context.Closing();
    // The channels' Closing flag is set to match, so their destructors skip the counters exactly
    // when this one does.
    for (const auto& item : Channels.Items()) {
        item.Object->ForcedPart = true;
        item.Object->Closing = closing;
        // A channel still referenced elsewhere must not reach back into this network.
        item.Object->Network = nullptr;
    }
    Channels.Clear();
    Servers.Clear();
    if (!closing && m_context.counters) {
        // exchange takes the network off LoggedInNetworks only if it is still counted.
        if (m_countedLoggedIn.exchange(false))
            m_context.counters->Add(IrcCounters::LoggedInNetworks, -1);
        m_context.counters->Add(IrcCounters::Networks, -1);
    }
    CloseLog();
}

void TxIrcNetwork::SetStatus(NetworkStatus status)
{
    // earlier keeps the status from two changes back. For Loggedin, then Disconnecting, then
    // Disconnected, the last call has previous Disconnecting and earlier Loggedin, so the count
    // still drops.
    const NetworkStatus earlier = m_prevStatus.load();
    const NetworkStatus previous = m_status.exchange(status);
    m_prevStatus = previous;

    IrcCounters* counters = m_context.counters;
    if (status == NetworkStatus::Loggedin) {
        // Loggedin reached from Disconnecting does not count, and m_countedLoggedIn lets one login
        // add only once.
        if (IsOneOf(previous, {NetworkStatus::Disconnected, NetworkStatus::Connecting, NetworkStatus::Connected})
            && !m_countedLoggedIn.exchange(true) && counters)
            counters->Add(IrcCounters::LoggedInNetworks, 1);
    } else if (status == NetworkStatus::Disconnected) {
        // Counted once per login: a second Disconnected must not count again.
        if ((earlier == NetworkStatus::Loggedin || previous == NetworkStatus::Loggedin)
            && m_countedLoggedIn.exchange(false) && counters)
            counters->Add(IrcCounters::LoggedInNetworks, -1);
    }
    if (counters && status != previous)
        counters->ReportNetworkStatus(Name, NetworkStatusName(status));
    if (status != previous && m_context.observer)
        m_context.observer->NetworkChanged(*this);
    // The one-time login action that sends something: the welcome has been seen.
    if (status == NetworkStatus::Loggedin && previous != NetworkStatus::Loggedin)
        IdentifyToNickServ();
}

void TxIrcNetwork::Connect()
{
    LastAttempt.set(QDateTime::currentDateTimeUtc());
    // A live connection thread makes Connect do nothing. Otherwise an ended thread is dropped
    // before a new start.
    if (HasRunningThread())
        return;
    JoinThread();

    if (Servers.Count() == 0) {
        if (WarnNoServers && m_context.prompt) {
            // WarnNoServers stays false until the question has been answered, so repeated connects
            // queue at most one question.
            WarnNoServers = false;
            AskForAServer();
        }
        return;
    }

    JoinedCount = 0;
    TooManyChannels = false;
    LoggedIn = false;
    IsDalnet = false;
    // When the previous session was logged in, this takes it off the counter. m_prevStatus is then
    // overwritten so the new attempt does not keep the old session's status as its previous one.
    SetStatus(NetworkStatus::Disconnected);
    m_prevStatus = NetworkStatus::Disconnected;

    // A failed rotation sets NoValidServer and shows a message; the connection is not started.
    if (NeedNextServer) {
        CurrentServer = GetNextServer();
        if (!CurrentServer) {
            NoValidServer = true;
            if (m_context.showMessage)
                m_context.showMessage(Bold(Col(4, QStringLiteral("*** Can't find a valid server to connect to network ")
                                                      + Name + QStringLiteral(" (all the servers are invalid)"))));
            return;
        }
    }
    // Without NeedNextServer, CurrentServer may still be unset, for instance after RemoveServer
    // reset it.
    if (!CurrentServer)
        return;

    NeedNextServer = false;
    Host.set(CurrentServer->Host);
    Port = CurrentServer->Port;
    CurrentTls.set(CurrentServer->Tls);
    // The first nick is the part of the first list entry before any ':'; for example "nick:x"
    // gives "nick". An empty or missing list gives an empty nick.
    NickIndex = 1;
    const auto nicks = m_context.nickList ? m_context.nickList->Load() : nullptr;
    const QString firstNick =
        (nicks && !nicks->isEmpty()) ? nicks->first().section(QLatin1Char(':'), 0, 0) : QString();
    Nick.set(firstNick);
    ForcedDisconnect = false;
    IsDalnet = false;
    if (m_context.startConnection)
        m_context.startConnection(*this);
}

void TxIrcNetwork::AskForAServer()
{
    const QString text =
        QStringLiteral("Network '") + Name + QStringLiteral("'") +
        QStringLiteral(" has no servers, which are necessary to connect. ") +
        QStringLiteral("You can add servers by selecting the network, right click and choose ") +
        QStringLiteral("Edit or Add -> Server.") + QStringLiteral("\r\n") +
        QStringLiteral("Would you like to add a server to this network?");
    // A question runs its own event loop: it is asked from the main loop
    // once the caller (the connect pump's tick, a command) has finished, and
    // the network, which may go while the question is up, is looked at again
    // after the answer.
    IrcContext* context = &m_context;
    const std::weak_ptr<TxIrcNetwork> self = weak_from_this();
    // The lambda captures the context pointer and a weak network rather than this, so it runs
    // safely even after the network has been removed.
    const auto ask = [context, self, text] {
        if (self.expired()) return;
        const bool yes = context->prompt->askYesNo(UserPrompt::Kind::Warning, text, false);
        const auto network = self.lock();
        if (!network) return;
        if (yes && context->requestAddServer) context->requestAddServer(*network);
        // The warning is re-armed once an answer comes, whatever it was.
        network->WarnNoServers = true;
    };
    // The question is queued to the application's event loop; with no application object it is
    // asked at once.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, ask, Qt::QueuedConnection);
    else
        ask();
}

// For example, with 3 servers and ServerIndex 3, start wraps to 1. If server 1 is Invalid and
// server 2 is not, ServerIndex becomes 2 and server 2 is returned. If all are Invalid, ServerIndex
// becomes start and null is returned.
std::shared_ptr<TxIrcServer> TxIrcNetwork::GetNextServer()
{
    const int count = Servers.Count();
    if (count == 0) {
        ServerIndex = 1;
        return nullptr;
    }
    // Positions are 1-based; the round starts after the last choice.
    int start = ServerIndex + 1;
    if (start > count || start < 1)
        start = 1;
    int position = start;
    for (int step = 0; step < count; ++step) {
        auto server = Servers.Object(position - 1);
        if (server && !server->Invalid) {
            ServerIndex = position;
            return server;
        }
        // This wraps from the last position back to the first: 3 gives 1 when count is 3.
        position = position % count + 1;
    }
    ServerIndex = start;
    return nullptr;
}

std::shared_ptr<TxIrcServer> TxIrcNetwork::AddServer(const QString& host, int port)
{
    // A host already present is returned as it is; its port is not changed.
    if (auto existing = FindServer(host))
        return existing;
    auto server = std::make_shared<TxIrcServer>(this);
    server->Host = host;
    server->Port = port;
    Servers.Add(host, server);
    // The first server added becomes the network's Host and Port while none is set.
    if (Host.get().isEmpty()) {
        Host.set(host);
        Port = port;
    }
    NoValidServer = false;
    if (m_context.observer)
        m_context.observer->ServerAdded(*this, *server);
    return server;
}

bool TxIrcNetwork::RemoveServer(const QString& host)
{
    const auto server = FindServer(host);
    if (!server)
        return false;
    if (m_context.observer)
        m_context.observer->ServerAboutToBeRemoved(*this, *server);
    if (CurrentServer == server) {
        // The next connect picks another server. A running connection thread
        // reads CurrentServer, so it is replaced only by that next connect.
        NeedNextServer = true;
        if (!HasRunningThread())
            CurrentServer.reset();
    }
    // Removal follows ServerAboutToBeRemoved so observers still find the server listed. The local
    // shared_ptr keeps it alive through ServerRemoved.
    Servers.Remove(server->Host);
    if (m_context.observer)
        m_context.observer->ServerRemoved(*this, server->Host);
    return true;
}

std::shared_ptr<TxIrcChannel> TxIrcNetwork::AddChannel(const QString& name, const QString& key, bool autoJoin,
                                                       bool excludeFromCleanup)
{
    // Lookup uses the normal name, so "#Foo" finds "#foo"; an existing channel keeps its key and
    // options.
    if (auto existing = FindChannel(name))
        return existing;
    auto channel = std::make_shared<TxIrcChannel>(this, m_context.counters, name, key, autoJoin, excludeFromCleanup);
    Channels.Add(channel->Name, channel);
    if (m_context.observer)
        m_context.observer->ChannelAdded(*this, *channel);
    return channel;
}

bool TxIrcNetwork::RemoveChannel(const QString& name)
{
    const auto channel = FindChannel(name);
    if (!channel)
        return false;
    if (m_context.observer)
        m_context.observer->ChannelAboutToBeRemoved(*this, *channel);
    // When this table held the last reference, the channel's destructor runs as the local pointer
    // goes out of scope at return.
    Channels.Remove(channel->Name);
    if (m_context.observer)
        m_context.observer->ChannelRemoved(*this, channel->Name);
    return true;
}

bool TxIrcNetwork::RenameServer(TxIrcServer& server, const QString& newHost)
{
    const auto held = FindServer(server.Host);
    // The host must lead to this very object; a copy or a stale reference is refused.
    if (held.get() != &server) return false;
    if (newHost == server.Host) return true;
    // An empty host, or one already used by another server, is refused.
    if (newHost.isEmpty() || FindServer(newHost)) return false;
    Servers.Remove(server.Host);
    server.Host = newHost;
    // held keeps the server alive between Remove and Add.
    Servers.Add(newHost, held);
    return true;
}

bool TxIrcNetwork::RenameChannel(TxIrcChannel& channel, const QString& newName)
{
    const auto held = FindChannel(channel.Name);
    // The new name is normalized, so renaming "#foo" to "FOO" returns true and changes nothing.
    const QString name = TxIrcChannel::NormalName(newName);
    if (held.get() != &channel) return false;
    if (name == channel.Name) return true;
    if (FindChannel(name)) return false;
    const QString oldName = channel.Name;
    // The name changes before the table does: a connection thread that finds
    // the channel under its new key (the table's lock orders the two) reads
    // the new name.
    channel.SetChannel(name);
    Channels.Remove(oldName);
    Channels.Add(name, held);
    if (m_context.observer)
        m_context.observer->ChannelChanged(channel);
    return true;
}

std::shared_ptr<TxIrcServer> TxIrcNetwork::FindServer(const QString& host)
{
    // Hosts are matched as given, whereas channels are matched by normal name.
    return Servers.Find(host);
}

std::shared_ptr<TxIrcChannel> TxIrcNetwork::FindChannel(const QString& name) const
{
    return Channels.Find(TxIrcChannel::NormalName(name));
}

// Every server becomes eligible again for GetNextServer, and its resolve state is cleared.
void TxIrcNetwork::ResetInvalidServers()
{
    NoValidServer = false;
    ConnectCount = 0;
    for (const auto& item : Servers) {
        item.Object->Invalid = false;
        item.Object->ResolveCount = 0;
        item.Object->ClearIPs();
    }
}

QString TxIrcNetwork::LogFileName(const QString& networkName)
{
    // Network names may come from links: never let one leave the logs folder.
    QString name = networkName;
    // For example, "a/b" gives "a_b.log" and ".net" gives "_net.log".
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name + QStringLiteral(".log");
}

bool TxIrcNetwork::OpenLog(CachedLineWriter::Clock nowMs)
{
    if (Name.isEmpty())
        return false;
    // An already open log counts as success, so repeated calls open the file only once.
    if (m_log.IsOpen())
        return true;
    if (!m_log.Open(m_context.logsFolder + LogFileName(Name), CachedLineWriter::DefaultIntervalMs,
                    CachedLineWriter::DefaultThresholdBytes, std::move(nowMs))) {
        Trace(QStringLiteral("[TxIrcNetwork.OpenLog] -> ") + Name);
        return false;
    }
    return true;
}

QString TxIrcNetwork::LogPath() const
{
    return Name.isEmpty() ? QString() : m_context.logsFolder + LogFileName(Name);
}

void TxIrcNetwork::CloseLog()
{
    m_log.Close();
}

void TxIrcNetwork::WriteLog(const QString& text)
{
    // The time prefix uses local time, while the other timestamps here are UTC.
    if (m_log.IsOpen())
        m_log.AddLine(QTime::currentTime().toString(QStringLiteral("[hh:mm:ss] ")) + text);
}

bool TxIrcNetwork::HasRunningThread() const
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    return m_thread && m_thread->Running();
}

void TxIrcNetwork::SetThread(std::unique_ptr<TxThread> thread)
{
    {
        std::lock_guard<std::mutex> guard(m_threadMutex);
        m_thread.swap(thread);
    }
    // The old thread is stopped and joined here, outside the lock, so that
    // it can still send while it ends.
}

void TxIrcNetwork::JoinThread()
{
    // The thread object is destroyed when ended goes out of scope, after the lock is released, so
    // whatever that destruction waits for happens without m_threadMutex held.
    std::unique_ptr<TxThread> ended;
    {
        std::lock_guard<std::mutex> guard(m_threadMutex);
        ended.swap(m_thread);
    }
}

bool TxIrcNetwork::WithThread(const std::function<void(TxThread&)>& action)
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    if (!m_thread)
        return false;
    // The action runs under m_threadMutex; because the mutex is not recursive, it must not call
    // Raw, WithThread or HasRunningThread.
    action(*m_thread);
    return true;
}

bool TxIrcNetwork::Raw(const QString& line)
{
    try {
        std::lock_guard<std::mutex> guard(m_threadMutex);
        // Returns false when there is no connection thread or when its Raw returns false.
        return m_thread && m_thread->Raw(line);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Raw]"));
        return false;
    }
}

void TxIrcNetwork::Say(const QString& target, const QString& text)
{
    try {
        // For example, Say("#x", "hi") sends "PRIVMSG #x :hi".
        Raw(QStringLiteral("PRIVMSG %1 :%2").arg(target, text));
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Say]"));
    }
}

void TxIrcNetwork::CTCPQuery(const QString& target, const QString& command, const QString& argument)
{
    try {
        // The CTCP body is enclosed in QChar(1) on both sides and the command is upper-cased. For
        // example, "version" with no argument sends that char, "VERSION", and that char again.
        const QChar ctcp(1);
        const QString upper = command.toUpper();
        if (argument.isEmpty())
            Say(target, ctcp + upper + ctcp);
        else
            Say(target, ctcp + upper + QLatin1Char(' ') + argument + ctcp);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.CTCPQuery]"));
    }
}

void TxIrcNetwork::Action(const QString& target, const QString& text)
{
    try {
        CTCPQuery(target, QStringLiteral("ACTION"), text);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Action]"));
    }
}

void TxIrcNetwork::Join(const QString& channel, const QString& key)
{
    try {
        if (key.isEmpty())
            Raw(QStringLiteral("JOIN ") + channel);
        else
            Raw(QStringLiteral("JOIN %1 %2").arg(channel, key));
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Join]"));
    }
}

void TxIrcNetwork::Part(const QString& channel, const QString& message)
{
    try {
        if (message.isEmpty())
            Raw(QStringLiteral("PART ") + channel);
        else
            Raw(QStringLiteral("PART %1 :%2").arg(channel, message));
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Part]"));
    }
}

void TxIrcNetwork::Quit(const QString& message)
{
    try {
        Raw(QStringLiteral("QUIT :") + message);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Quit]"));
    }
}

void TxIrcNetwork::IdentifyToNickServ()
{
    try {
        if (!NickServEnabled || NickServPass.isEmpty())
            return;
        // A blank NickServName falls back to "NickServ".
        const QString service = NickServName.trimmed().isEmpty() ? QStringLiteral("NickServ") : NickServName;
        Say(service, QStringLiteral("IDENTIFY ") + NickServPass);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.IdentifyToNickServ]"));
    }
}

std::shared_ptr<TxDisconnectThread> TxIrcNetwork::StartDisconnect(const char* trace)
{
    try {
        ReapDisconnectThreads();
        // A thread that has ended (its end not yet handled) needs no disconnect.
        if (!HasRunningThread() || Status() == NetworkStatus::Disconnecting)
            return nullptr;
        // The status is set before the thread is built because its constructor takes PrevStatus,
        // which now holds the status from before Disconnecting.
        SetStatus(NetworkStatus::Disconnecting);
        // Without a quitMessage callback, QUIT is sent with an empty message.
        const QString quitMessage = m_context.quitMessage ? m_context.quitMessage() : QString();
        auto thread = std::make_shared<TxDisconnectThread>(*this, quitMessage, m_context.closing);
        m_disconnectThreads.push_back(thread);
        thread->Start();
        return thread;
    } catch (...) {
        Trace(QString::fromLatin1(trace));
        return nullptr;
    }
}

void TxIrcNetwork::Disconnect()
{
    try {
        const std::weak_ptr<TxIrcNetwork> self = weak_from_this();
        if (const auto thread = StartDisconnect("[TxIrcNetwork.Disconnect]")) {
            // The wait runs the main thread's events, and a handler may remove
            // this network meanwhile; its destructor then stops and joins the
            // thread. Only the thread object is held across the wait, and the
            // network is looked at again after it.
            thread->WaitPumping();
            if (self.expired()) return;
            ReapDisconnectThreads();
        }
    } catch (...) {
        Trace(QStringLiteral("[TxIrcNetwork.Disconnect]"));
    }
}

void TxIrcNetwork::Disconnect2()
{
    // The thread stays in m_disconnectThreads until a later reap or StopHelperThreads.
    StartDisconnect("[TxIrcNetwork.Disconnect2]");
}

void TxIrcNetwork::ReapDisconnectThreads()
{
    std::erase_if(m_disconnectThreads, [](const std::shared_ptr<TxDisconnectThread>& thread) {
        if (!thread->Finished())
            return false;
        thread->Join();
        return true;
    });
}

void TxIrcNetwork::StopHelperThreads()
{
    for (const auto& thread : m_disconnectThreads)
        thread->RequestStop();
    // Disconnect threads wind down while each channel stops and joins its part threads; they are
    // joined only afterwards.
    for (const auto& item : Channels.Items())
        item.Object->StopPartThreads();
    for (const auto& thread : m_disconnectThreads)
        thread->Join();
    m_disconnectThreads.clear();
}

} // namespace quillon
