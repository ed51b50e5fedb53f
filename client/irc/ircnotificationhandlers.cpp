/*
 * Turns the records that connection threads post into model changes and visible lines on the main
 * thread. Register binds each record kind on the pump to one handler through Bind, which first
 * checks the record's dynamic type. A handler locks the record's weak network or channel and
 * resolves its display route over the current windows. It then updates status or user lists, calls
 * the download hooks for requests and bots, and shows text through Show, ShowForNetwork or
 * ShowInWindow. Most handlers wrap their work in a catch-all that traces, so their failures do not
 * reach the pump.
 */
#include "irc/ircnotificationhandlers.h"

#include "common/irctext.h"
#include "common/trace.h"
#include "irc/irccontext.h"
#include "irc/networkchannels.h"
#include "irc/textout.h"
#include "irc/tmsgpump.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"

#include <QDateTime>

#include <vector>

namespace quillon {

namespace {

// Failure texts passed to the download hooks when a connection ends.
const QString kNetworkDisconnection = QStringLiteral("Failed because of network disconnection");
const QString kDisconnection = QStringLiteral("Failed because of disconnection");

// Empty when the network has no current server, so the lines built from it then show "()".
QString CurrentIPText(const TxIrcNetwork& network)
{
    return network.CurrentServer ? network.CurrentServer->CurrentIPText.get() : QString();
}

// The previous status is checked too, so a network whose status has already moved on from Loggedin
// still counts as having logged in.
bool WasLoggedIn(const TxIrcNetwork& network)
{
    return network.Status() == NetworkStatus::Loggedin || network.PrevStatus() == NetworkStatus::Loggedin;
}

// Binds a handler to the record type of its kind. A record of another type
// under the kind is a programming error: traced, not handled.
template <typename Rec>
TMsgPump::Handler Bind(IrcNotificationHandlers* self, void (IrcNotificationHandlers::*method)(Rec&),
                       NotificationRecord::Kind kind)
{
    // The lambda holds the raw self pointer, which is why the object must outlive the pump's use
    // of these handlers.
    return [self, method, kind](NotificationRecord& record) {
        // A record of another type under this kind gives null here and falls through to the trace.
        if (auto* typed = dynamic_cast<Rec*>(&record)) {
            (self->*method)(*typed);
            return;
        }
        Trace(QStringLiteral("[IrcNotificationHandlers] -> record of another type for ") + KindName(kind));
    };
}

} // namespace

// m_hooks starts at the do-nothing hooks, so handlers call through it without null checks.
IrcNotificationHandlers::IrcNotificationHandlers(IrcContext& context) : m_context(context), m_hooks(&m_noHooks) {}

void IrcNotificationHandlers::Register(TMsgPump& pump)
{
    using H = IrcNotificationHandlers;
    using R = NotificationRecord;
    // Each kind appears twice: once as the pump key and once so that a type mismatch can name the
    // kind in its trace.
    pump.SetHandler(R::SHOWMESSAGE, Bind(this, &H::ShowMessageNotification, R::SHOWMESSAGE));
    pump.SetHandler(R::LOGGEDIN, Bind(this, &H::LoggedInNotification, R::LOGGEDIN));
    pump.SetHandler(R::SOCKETERROR, Bind(this, &H::SocketErrorNotification, R::SOCKETERROR));
    pump.SetHandler(R::DISCONNECTED, Bind(this, &H::DisconnectedNotification, R::DISCONNECTED));
    pump.SetHandler(R::UPDATEVTS, Bind(this, &H::UpdateVTSNotification, R::UPDATEVTS));
    pump.SetHandler(R::UPDATECHANNEL, Bind(this, &H::UpdateChannelNotification, R::UPDATECHANNEL));
    pump.SetHandler(R::JOIN, Bind(this, &H::JoinNotification, R::JOIN));
    pump.SetHandler(R::PART, Bind(this, &H::PartNotification, R::PART));
    pump.SetHandler(R::KICK, Bind(this, &H::KickNotification, R::KICK));
    pump.SetHandler(R::QUIT, Bind(this, &H::QuitNotification, R::QUIT));
    pump.SetHandler(R::NICK, Bind(this, &H::NickNotification, R::NICK));
    pump.SetHandler(R::MODE, Bind(this, &H::ModeNotification, R::MODE));
    pump.SetHandler(R::CTCPREPLY, Bind(this, &H::CTCPReplyNotification, R::CTCPREPLY));
    pump.SetHandler(R::TOPIC, Bind(this, &H::TopicNotification, R::TOPIC));
    pump.SetHandler(R::NAMES, Bind(this, &H::NamesNotification, R::NAMES));
}

void IrcNotificationHandlers::SetDownloadHooks(IrcDownloadHooks* hooks)
{
    // Keeps m_hooks non-null, which every m_hooks-> call relies on.
    m_hooks = hooks ? hooks : &m_noHooks;
}

void IrcNotificationHandlers::SetWindowSink(WindowSink sink)
{
    m_windowSink = std::move(sink);
}

void IrcNotificationHandlers::SetClock(Clock nowMs)
{
    m_nowMs = std::move(nowMs);
}

const IrcWindows& IrcNotificationHandlers::Windows() const
{
    // If the context has no windows object, the empty m_noWindows takes its place, so Resolve and
    // ChatWindowOpen still have something to query.
    return m_context.windows ? *m_context.windows : m_noWindows;
}

std::optional<MessageDisplay> IrcNotificationHandlers::Resolve(const DisplayRoute& route) const
{
    return TextOut::Resolve(route, Windows());
}

qint64 IrcNotificationHandlers::NowMs() const
{
    // An injected clock replaces the system clock in the LAG and PING arithmetic.
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void IrcNotificationHandlers::ShowInMainLog(TxIrcNetwork* network, const QString& text)
{
    // The main log gets the text with its colour codes; the network's log gets it stripped.
    if (m_context.showMessage)
        m_context.showMessage(text);
    if (network)
        network->WriteLog(StripIrcCodes(text));
}

bool IrcNotificationHandlers::ShowInWindow(const MessageDisplay& display, const QString& text)
{
    // Short-circuit order: a MainLog target never reaches the sink, and a missing sink counts as a
    // window that is not open.
    if (display.Target == MessageDisplay::Where::MainLog || !m_windowSink || !m_windowSink(display, text))
        return false;
    // The network's log is written only after the sink takes the line. On false, the caller's
    // main-log path writes it instead, so each line is logged once.
    if (auto network = display.Network.lock())
        network->WriteLog(StripIrcCodes(text));
    return true;
}

void IrcNotificationHandlers::Show(const MessageDisplay& display, const QString& text)
{
    try {
        if (display.Gone()) {
            Trace(QStringLiteral("[SMSG] -> ") + text);
            return;
        }
        if (ShowInWindow(display, text))
            return;
        // The fallback writes the main log and, if the network still exists, its log as well.
        ShowInMainLog(display.Network.lock().get(), text);
    } catch (...) {
        Trace(QStringLiteral("[SMSG] -> ") + text);
    }
}

void IrcNotificationHandlers::ShowForNetwork(TxIrcNetwork& network, const QString& windowText,
                                             const QString& mainLogText)
{
    // The window gets windowText and the main log gets mainLogText; callers pass a bold, coloured
    // variant for the main log.
    if (!ShowInWindow(MessageDisplay::NetworkMessages(network.weak_from_this()), windowText))
        ShowInMainLog(&network, mainLogText);
}

void IrcNotificationHandlers::LeaveChannels(TxIrcNetwork& network, const QString& chatText)
{
    for (const auto& channel : ChannelsOf(network)) {
        // Skipping channels that are already Left keeps a second end-of-connection notice from
        // repeating the line in their chat windows.
        if (!channel || channel->Status() == ChannelStatus::Left)
            continue;
        channel->SetStatus(ChannelStatus::Left);
        // There is no main-log fallback here: a channel without an open chat window only changes
        // status.
        ShowInWindow(MessageDisplay::ChannelChat(network.weak_from_this(), channel), chatText);
    }
}

void IrcNotificationHandlers::ShowMessageNotification(TShowMessageRec& record)
{
    // A route that resolves to no display drops the line without a trace.
    if (const auto display = Resolve(record.Display)) Show(*display, record.Text);
}

void IrcNotificationHandlers::LoggedInNotification(TLoggedInRec& record)
{
    const QString trace = QStringLiteral("[tmainform.LoggedInNotification]");
    try {
        const auto network = record.Network.lock();
        if (!network) {
            Trace(trace + QStringLiteral(" -> network gone"));
            return;
        }
        const QString text = QStringLiteral("*** Connected to ") + network->Host.get() + QStringLiteral(" (")
                             + CurrentIPText(*network) + QStringLiteral(")");
        ShowForNetwork(*network, text, Bold(Col(3, text)));
        // The status changes after the line is shown, and ForcedDisconnect goes back to false on
        // every successful login.
        network->SetStatus(NetworkStatus::Loggedin);
        network->ForcedDisconnect = false;
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::SocketErrorNotification(TSocketErrorRec& record)
{
    const QString trace = QStringLiteral("[tmainform.SocketErrorNotification]");
    try {
        const auto network = record.Network.lock();
        if (!network) {
            Trace(trace + QStringLiteral(" -> network gone"));
            return;
        }
        // Requests fail only if the session had logged in, but channels are left and bots marked
        // offline either way. DisconnectedNotification does all of these only after a login.
        if (WasLoggedIn(*network)) {
            m_hooks->FailXdccListRequestsOfNetwork(*network, kNetworkDisconnection);
            m_hooks->FailRequestsOfNetwork(*network, kNetworkDisconnection);
        }
        LeaveChannels(*network, QStringLiteral("*** Socket Error: ") + record.Text);
        m_hooks->MarkBotsOfflineOfNetwork(*network);
        m_hooks->RefreshOffersViews();

        // LastAttempt records the UTC time of this failure.
        network->SetStatus(NetworkStatus::Disconnected);
        network->LastAttempt.set(QDateTime::currentDateTimeUtc());
        // The thread posted this as its last act. A running thread here is a
        // newer connection started in between: it stays.
        if (!network->HasRunningThread())
            network->JoinThread();

        // The window line ends with the IP only; the main-log line puts the network's name before
        // it.
        const QString ip = CurrentIPText(*network);
        ShowForNetwork(*network, QStringLiteral("*** Socket Error: ") + record.Text + QStringLiteral(" (") + ip
                                     + QStringLiteral(")"),
                       Bold(Col(4, QStringLiteral("*** Socket Error: ") + record.Text + QStringLiteral(" (")
                                       + network->Name + QStringLiteral(")") + QStringLiteral(" (") + ip
                                       + QStringLiteral(")"))));
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::DisconnectedNotification(TDisconnectedRec& record)
{
    const QString trace = QStringLiteral("[tmainform.DisconnectedNotification]");
    try {
        const auto network = record.Network.lock();
        if (!network) {
            Trace(trace + QStringLiteral(" -> network gone"));
            return;
        }
        if (WasLoggedIn(*network)) {
            m_hooks->FailXdccListRequestsOfNetwork(*network, kNetworkDisconnection);
            m_hooks->FailRequestsOfNetwork(*network, kDisconnection);
            LeaveChannels(*network, QStringLiteral("*** Terminated: ") + record.Text);
            m_hooks->MarkBotsOfflineOfNetwork(*network);
            m_hooks->RefreshOffersViews();
        }
        network->SetStatus(NetworkStatus::Disconnected);
        network->LastAttempt.set(QDateTime::currentDateTimeUtc());
        // Same rule as for socket errors: the thread is joined only if it is no longer running.
        if (!network->HasRunningThread())
            network->JoinThread();

        const QString ip = CurrentIPText(*network);
        // Both variants carry the same bold colour-4 formatting; only the main-log variant names
        // the host.
        ShowForNetwork(*network,
                       Bold(Col(4, QStringLiteral("*** Terminated: ") + record.Text + QStringLiteral(" (") + ip
                                       + QStringLiteral(")"))),
                       Bold(Col(4, QStringLiteral("*** Terminated: ") + record.Text + QStringLiteral(" (")
                                       + network->Host.get() + QStringLiteral(")") + QStringLiteral(" (") + ip
                                       + QStringLiteral(")"))));
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::UpdateVTSNotification(TUpdateVTSRec&)
{
    try {
        // The record carries nothing; it only triggers an offers-view refresh.
        m_hooks->RefreshOffersViews();
    } catch (...) {
        Trace(QStringLiteral("[tmainform.UpdateVTSNotification]"));
    }
}

void IrcNotificationHandlers::UpdateChannelNotification(TUpdateChannelRec& record)
{
    const QString trace = QStringLiteral("[tmainform.UpdateChannelNotification]");
    try {
        const auto channel = record.Channel.lock();
        if (!channel) {
            Trace(trace + QStringLiteral(" -> channel gone"));
            return;
        }
        // The status is set even when Text is empty; only a non-empty Text is shown.
        channel->SetStatus(record.NewStatus);
        if (!record.Text.isEmpty())
            ShowInMainLog(channel->Network, record.Text);
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::JoinNotification(TJoinRec& record)
{
    const QString trace = QStringLiteral("[tmainform.JoinNotification]");
    try {
        const auto channel = record.Channel.lock();
        if (!channel) {
            Trace(trace + QStringLiteral(" -> channel gone"));
            return;
        }
        const auto display = Resolve(record.Display);
        if (!display) return;
        // An empty Nick makes the channel itself Joined. Otherwise the line is shown only if
        // AddUser reports true, so a nick it rejects shows nothing.
        if (record.Nick.isEmpty()) {
            channel->SetStatus(ChannelStatus::Joined);
            Show(*display, record.Text);
        } else if (channel->AddUser(record.Nick, QString())) {
            Show(*display, record.Text);
        }
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::PartOrKick(const std::weak_ptr<TxIrcChannel>& weakChannel, const QString& text,
                                         const DisplayRoute& route, const QString& user,
                                         const QString& traceName)
{
    try {
        const auto channel = weakChannel.lock();
        if (!channel) {
            Trace(traceName + QStringLiteral(" -> channel gone"));
            return;
        }
        const auto display = Resolve(route);
        if (!display) return;
        // An empty user means the channel itself was left: its bots go offline and the views
        // refresh before the status becomes Left. A named user's line is shown only if RemoveUser
        // reports true.
        if (user.isEmpty()) {
            m_hooks->MarkBotsOfflineOfChannel(*channel);
            m_hooks->RefreshOffersViews();
            channel->SetStatus(ChannelStatus::Left);
            Show(*display, text);
        } else if (channel->RemoveUser(user)) {
            Show(*display, text);
        }
    } catch (...) {
        Trace(traceName);
    }
}

void IrcNotificationHandlers::PartNotification(TPartRec& record)
{
    PartOrKick(record.Channel, record.Text, record.Display, record.User,
               QStringLiteral("[tmainform.PartNotification]"));
}

void IrcNotificationHandlers::KickNotification(TKickRec& record)
{
    PartOrKick(record.Channel, record.Text, record.Display, record.User,
               QStringLiteral("[tmainform.KickNotification]"));
}

void IrcNotificationHandlers::QuitNotification(TQuitRec& record)
{
    try {
        // A quit without a nick changes nothing.
        if (record.Nick.isEmpty())
            return;
        const auto network = record.Network.lock();
        if (!network) {
            Trace(QStringLiteral("[tmainform.QuitNotification-B] -> network gone"));
            return;
        }
        for (const auto& channel : ChannelsOf(*network)) {
            // The inner try stops one failing channel from ending the loop; its trace ends in -A,
            // the outer one in -B.
            try {
                if (channel && channel->RemoveUser(record.Nick))
                    ShowInWindow(MessageDisplay::ChannelChat(network, channel), record.Text);
            } catch (...) {
                Trace(QStringLiteral("[tmainform.QuitNotification-A]"));
            }
        }
    } catch (...) {
        Trace(QStringLiteral("[tmainform.QuitNotification-B]"));
    }
}

void IrcNotificationHandlers::NickNotification(TNickRec& record)
{
    try {
        const auto network = record.Network.lock();
        if (!network) {
            Trace(QStringLiteral("[tmainform.NickNotification-B] -> network gone"));
            return;
        }
        for (const auto& channel : ChannelsOf(*network)) {
            try {
                // FindUser comes first, so channels without the old nick skip RenameUser and show
                // nothing.
                if (channel && channel->FindUser(record.OldNick)
                    && channel->RenameUser(record.OldNick, record.NewNick))
                    ShowInWindow(MessageDisplay::ChannelChat(network, channel), record.Text);
            } catch (...) {
                Trace(QStringLiteral("[tmainform.NickNotification-A]"));
            }
        }
    } catch (...) {
        Trace(QStringLiteral("[tmainform.NickNotification-B]"));
    }
}

void IrcNotificationHandlers::ModeNotification(TModeRec& record)
{
    const QString trace = QStringLiteral("[tmainform.ModeNotification]");
    try {
        const auto channel = record.Channel.lock();
        if (!channel) {
            Trace(trace + QStringLiteral(" -> channel gone"));
            return;
        }
        // The user left or the chat window closed since the line was read.
        const auto display = Resolve(record.Display);
        // A missing display and a refused mode change both leave only the trace.
        if (!display || !channel->ChangeUserMode(record.User, record.NewMode)) {
            Trace(trace);
            return;
        }
        Show(*display, record.Text);
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::CTCPReplyNotification(TCTCPReplyRec& record)
{
    // The trace carries the command and argument, so it names a malformed reply.
    const QString trace = QStringLiteral("[tmainform.CTCPReplyNotification] -> ") + record.Command
                          + QLatin1Char(' ') + record.Argument;
    try {
        const auto network = record.Network.lock();
        if (!network) {
            Trace(trace);
            return;
        }
        const auto display = Resolve(record.Display);
        if (!display) return;
        QString text;
        if (record.Command == QLatin1String("LAG")) {
            bool ok = false;
            // Example: NowMs 125400 and argument "120000" give 5400 ms, shown as "    5.4000",
            // because %10.4f pads to ten characters.
            const qint64 sentMs = record.Argument.trimmed().toLongLong(&ok);
            if (!ok) {
                Trace(trace);
                return;
            }
            const QString lag = QString::asprintf("%10.4f", double(NowMs() - sentMs) / 1000.0);
            text = Col(2, QStringLiteral("*** Lag for server ") + network->Host.get() + QStringLiteral(": ") + lag
                              + QStringLiteral("s"));
        } else if (record.Command == QLatin1String("PING")) {
            bool ok = false;
            const qint64 sent = record.Argument.trimmed().toLongLong(&ok);
            if (!ok) {
                Trace(trace);
                return;
            }
            // Whole-second arithmetic: NowMs 125400 and argument "120" give 125 - 120 = 5, shown
            // as "5secs".
            const qint64 seconds = NowMs() / 1000 - sent;
            text = Col(2, QStringLiteral("*** CTCP ") + QStringLiteral("PING") + QStringLiteral(" reply from ")
                              + record.Nick + QStringLiteral(": ") + QString::number(seconds)
                              + QStringLiteral("secs"));
        } else {
            // Any other command shows its argument as received.
            text = Col(2, QStringLiteral("*** CTCP ") + record.Command + QStringLiteral(" reply from ") + record.Nick
                              + QStringLiteral(": ") + record.Argument);
        }
        Show(*display, text);
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::TopicNotification(TTopicRec& record)
{
    const QString trace = QStringLiteral("[tmainform.TopicNotification]");
    try {
        const auto channel = record.Channel.lock();
        if (!channel) {
            Trace(trace + QStringLiteral(" -> channel gone"));
            return;
        }
        // Reads m_context.windows directly, so without a windows object the caption is dropped.
        if (m_context.windows && m_context.windows->ChatWindowOpen(*channel))
            m_context.windows->SetChatCaption(channel, record.Caption);
    } catch (...) {
        Trace(trace);
    }
}

void IrcNotificationHandlers::NamesNotification(TNamesRec& record)
{
    const QString trace = QStringLiteral("[tmainform.NamesNotification]");
    try {
        const auto channel = record.Channel.lock();
        if (!channel) {
            Trace(trace + QStringLiteral(" -> channel gone"));
            return;
        }
        // Goes through Windows(), so a missing windows object makes this query m_noWindows.
        if (!Windows().ChatWindowOpen(*channel)) return;
        channel->AddUsers(record.Users);
    } catch (...) {
        Trace(trace);
    }
}

} // namespace quillon
