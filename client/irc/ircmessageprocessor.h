#pragma once

#include "irc/colorcodes.h"
#include "irc/ctcpreplylimiter.h"
#include "irc/ircline.h"
#include "irc/ircprocessinghooks.h"
#include "irc/notifications.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class IrcAttention;
class StopSignal;
class TMsgPump;
class TxIrcChannel;
class TxIrcNetwork;

// What the processing of one connection needs besides its network: the
// settings it answers with (copied when the thread starts), the thread's stop
// signal (ends a wait for the main thread), and, for tests, the clocks and the
// random source.
struct IrcProcessingOptions
{
    QString versionReply;
    // The "name" and "email" settings, for FINGER.
    QString fullName;
    QString email;
    bool showPingPong = false;
    std::shared_ptr<StopSignal> stop;
    // Local time now; empty: the system clock.
    std::function<QDateTime()> now;
    // Milliseconds on a monotonic clock, for pacing CTCP answers; empty: the steady clock.
    std::function<qint64()> elapsedMs;
    // A number in [low, high]; empty: the system's random generator.
    std::function<int(int low, int high)> random;
};

// What a connection thread does with each received line that has a known
// command or a numeric reply (TxThread.Process): answers what must be
// answered at once on the connection (PING, CTCP queries, nick collisions;
// CTCP answers paced by CtcpReplyLimiter),
// updates the network and its channels where the thread may (nick, server
// name, topics, name lists, forced flags), and hands everything the main
// thread must show or do to it as notification records. Channel and notice
// lines go to the pack recogniser, nick and request look-ups to the offers and
// download side, both through IrcProcessingHooks. Where a line is shown is
// not decided here: records carry a DisplayRoute, which the main thread
// resolves over the windows open when it handles them. Channels needing the
// user's attention go to the attention list and memo (IrcAttention). Hooks
// and attention come from the network's IrcContext; missing ones answer
// neutrally. Runs on the connection thread; an exception abandons the
// line with the trace "[TxThread.Process] -> " + Params.
class IrcMessageProcessor
{
public:
    using Sender = std::function<void(const QString&)>;

    IrcMessageProcessor(TxIrcNetwork& network, TMsgPump* pump, Sender send,
                        IrcProcessingOptions options = {});
    // Traces CTCP answers still being dropped when the connection ends.
    ~IrcMessageProcessor();
    IrcMessageProcessor(const IrcMessageProcessor&) = delete;
    IrcMessageProcessor& operator=(const IrcMessageProcessor&) = delete;

    void Process(const IrcLine& line);

    QString StripColorCodes(const QString& text) const { return m_colorCodes.StripColorCodes(text); }

    // Six random lower-case letters from "a" to "y".
    QString RandomNick() const;

private:
    void Dispatch(const IrcLine& line);

    // Numeric replies.
    void LoggedIn(const IrcLine& line);
    void ServerFeatures(const IrcLine& line);
    void Topic(const IrcLine& line);
    void Names(const IrcLine& line);
    void EndOfNames(const IrcLine& line);
    void JoinRefused(const IrcLine& line);
    void ErrorReply(const IrcLine& line);
    void NickRefused();
    void ChannelLeftByServer(const IrcLine& line);
    void RegisteredOnly(const IrcLine& line);
    void ClosedChannel(const IrcLine& line);
    void RequestReply(const IrcLine& line);

    // Commands.
    void Ping(const IrcLine& line);
    void Privmsg(const IrcLine& line);
    void CtcpQuery(const IrcLine& line, const QString& body);
    // Sends a CTCP answer unless too many went out just now.
    void SendCtcpAnswer(const QString& answer);
    // One trace line for a run of dropped answers that has ended.
    void TraceDroppedCtcpAnswers(bool always);
    void Notice(const IrcLine& line);
    void Join(const IrcLine& line);
    void Part(const IrcLine& line);
    void Kick(const IrcLine& line);
    void Nick(const IrcLine& line);
    void Quit(const IrcLine& line);
    void Error(const IrcLine& line);
    void Mode(const IrcLine& line);
    void EndOfConnection(const IrcLine& line);

    // The pieces the rows share.
    bool Ourselves(const QString& nick) const;
    bool IsOurNick(const QString& target) const;
    std::shared_ptr<TxIrcChannel> FindChannel(const QString& name) const;
    void Post(std::unique_ptr<NotificationRecord> record) const;
    void Show(const DisplayRoute& route, const QString& text) const;
    // Routes of this network's lines (TextOut has the rules).
    DisplayRoute ForChannel(const std::shared_ptr<TxIrcChannel>& channel, bool useMainLog,
                            bool useNetworkWindow) const;
    DisplayRoute ForNetwork(bool useMainLog) const;
    DisplayRoute ForNone(bool useMainLog, bool useNetworkWindow) const;
    void ChannelUpdate(const std::shared_ptr<TxIrcChannel>& channel, const QString& text) const;
    void LeaveJoiningChannels() const;
    void RaiseAttention(const QString& text) const;
    void RememberClosed(const TxIrcChannel& channel) const;
    void BotOfflineCheck(const QString& nick) const;
    // The channel of 439, 442 and 470: the first token, or the second when
    // the first does not begin with "#".
    std::shared_ptr<TxIrcChannel> ChannelOfSecondChance(const QString& params) const;
    QString NetworkSuffix() const;
    QDateTime Now() const;
    int Random(int low, int high) const;

    TxIrcNetwork& m_network;
    TMsgPump* m_pump;
    Sender m_send;
    IrcProcessingOptions m_options;
    IrcProcessingHooks m_noHooks;
    IrcProcessingHooks* m_hooks;
    IrcAttention* m_attention;
    ColorCodeStripper m_colorCodes;
    CtcpReplyLimiter m_ctcpLimiter;
};

} // namespace quillon
