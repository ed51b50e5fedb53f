#pragma once

#include "irc/ircdownloadhooks.h"
#include "irc/ircwindows.h"
#include "irc/notifications.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quillon {

struct IrcContext;
class TMsgPump;
class TxIrcNetwork;

// The main-thread side of the IRC engine's notifications: login, socket
// errors and disconnections, joins, parts, kicks, quits, nick and mode
// changes, channel status updates, CTCP replies, topics, names lists and
// plain lines to show. Each handler checks that the network or channel of
// its record still exists (a trace and nothing else when it has gone),
// resolves the route of its line over the windows open now (the context's
// IrcWindows; a record whose line leads nowhere changes nothing), updates
// the model and shows its line. Lines go to the window of their display when one takes
// them (the window sink, set by the GUI) and to the main message log
// otherwise; every line shown for a network is also written to that
// network's log. What concerns requests, XDCC list requests and bots goes
// through IrcDownloadHooks.
class IrcNotificationHandlers
{
public:
    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<qint64()>;
    // Shows a line in the window of the display; false when that window is
    // not open.
    using WindowSink = std::function<bool(const MessageDisplay&, const QString&)>;

    explicit IrcNotificationHandlers(IrcContext& context);
    IrcNotificationHandlers(const IrcNotificationHandlers&) = delete;
    IrcNotificationHandlers& operator=(const IrcNotificationHandlers&) = delete;

    // Installs the handlers of this class on the pump. The object must
    // outlive the pump's use of them.
    void Register(TMsgPump& pump);

    // Null restores the hooks that do nothing.
    void SetDownloadHooks(IrcDownloadHooks* hooks);
    void SetWindowSink(WindowSink sink);
    // An empty clock means the system clock.
    void SetClock(Clock nowMs);

    // Adds the text to the display; a display whose window is not open
    // falls back to the main message log. A display whose network or channel
    // has gone gets nothing and the trace "[SMSG] -> " + text.
    void Show(const MessageDisplay& display, const QString& text);

    void ShowMessageNotification(TShowMessageRec& record);
    void LoggedInNotification(TLoggedInRec& record);
    void SocketErrorNotification(TSocketErrorRec& record);
    void DisconnectedNotification(TDisconnectedRec& record);
    void UpdateVTSNotification(TUpdateVTSRec& record);
    void UpdateChannelNotification(TUpdateChannelRec& record);
    void JoinNotification(TJoinRec& record);
    void PartNotification(TPartRec& record);
    void KickNotification(TKickRec& record);
    void QuitNotification(TQuitRec& record);
    void NickNotification(TNickRec& record);
    void ModeNotification(TModeRec& record);
    // LAG: the argument is the time the probe was sent, in milliseconds since
    // 1970-01-01 UTC as decimal text. PING: seconds since 1970-01-01 as
    // decimal text. A LAG or PING argument that is not such a number gets the
    // trace "[tmainform.CTCPReplyNotification] -> " + command + " " + argument
    // and shows nothing.
    void CTCPReplyNotification(TCTCPReplyRec& record);
    // The caption goes to the channel's chat window when that is open.
    void TopicNotification(TTopicRec& record);
    // The users are kept when the channel's chat window is open.
    void NamesNotification(TNamesRec& record);

private:
    const IrcWindows& Windows() const;
    std::optional<MessageDisplay> Resolve(const DisplayRoute& route) const;
    // Shows only in an open window (true), writing the network's log.
    bool ShowInWindow(const MessageDisplay& display, const QString& text);
    void ShowInMainLog(TxIrcNetwork* network, const QString& text);
    // The messages window of the network if open, else the main log.
    void ShowForNetwork(TxIrcNetwork& network, const QString& windowText, const QString& mainLogText);
    // Every channel not Left becomes Left; its chat window gets the line.
    void LeaveChannels(TxIrcNetwork& network, const QString& chatText);
    void PartOrKick(const std::weak_ptr<TxIrcChannel>& channel, const QString& text,
                    const DisplayRoute& route, const QString& user, const QString& traceName);
    qint64 NowMs() const;

    IrcContext& m_context;
    IrcDownloadHooks m_noHooks;
    IrcDownloadHooks* m_hooks;
    IrcWindows m_noWindows;
    WindowSink m_windowSink;
    Clock m_nowMs;
};

} // namespace quillon
