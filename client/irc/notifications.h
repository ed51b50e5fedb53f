#pragma once

#include "irc/ircstatus.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// The records a connection thread hands to the main thread through the
// notification pump (TMsgPump). The posting thread builds a record, gives it
// up by posting, and the pump frees it after its handler ran or was skipped.
// Records never own the objects they name: networks and channels are held by
// weak pointers (a handler finds out whether they still exist), users by nick
// and message displays by a small value naming the display.

// Which message display a line goes to. Only the main message log and the
// per-network log exist without windows; a display whose window is not open
// when the line is handled falls back to the main message log. The network,
// when set, is the one the line belongs to: its log gets the line as well.
struct MessageDisplay
{
    enum class Where : quint8 { MainLog, NetworkMessages, ChannelChat, PrivateChat };

    Where Target = Where::MainLog;
    std::weak_ptr<TxIrcNetwork> Network;
    std::weak_ptr<TxIrcChannel> Channel;
    // The peer of a private chat.
    QString Peer;

    // The main message log, not tied to any network.
    static MessageDisplay MainLog();
    // The main message log, for a line of that network.
    static MessageDisplay MainLog(std::weak_ptr<TxIrcNetwork> network);
    static MessageDisplay NetworkMessages(std::weak_ptr<TxIrcNetwork> network);
    static MessageDisplay ChannelChat(std::weak_ptr<TxIrcNetwork> network, std::weak_ptr<TxIrcChannel> channel);
    static MessageDisplay PrivateChat(std::weak_ptr<TxIrcNetwork> network, const QString& peer);

    // True when the display names a network or channel that no longer exists.
    bool Gone() const;
};

// Where a line of a connection thread goes, as far as the thread decides it:
// either a display fixed already, or a choice that the main thread makes when
// it handles the record, by the windows open then (TextOut::Resolve): the
// channel's chat window, the network's Messages window or the active window,
// each with its fall-backs. The thread never asks the windows itself.
struct DisplayRoute
{
    enum class Choice : quint8 { Fixed, Channel, Network, Active };

    Choice RouteChoice = Choice::Fixed;
    // The display of a Fixed route.
    MessageDisplay Fixed;
    std::weak_ptr<TxIrcNetwork> Network;
    std::weak_ptr<TxIrcChannel> Channel;
    // May the line fall back to the main message log, and may a channel line
    // fall back to the network's Messages window.
    bool UseMainLog = false;
    bool UseNetworkWindow = false;

    DisplayRoute() = default;
    // A display already decided.
    DisplayRoute(MessageDisplay display);

    static DisplayRoute ForChannel(std::weak_ptr<TxIrcNetwork> network, std::weak_ptr<TxIrcChannel> channel,
                                   bool useMainLog, bool useNetworkWindow);
    static DisplayRoute ForNetwork(std::weak_ptr<TxIrcNetwork> network, bool useMainLog);
    // Whatever window of this network is active.
    static DisplayRoute ForNone(std::weak_ptr<TxIrcNetwork> network, bool useMainLog, bool useNetworkWindow);
};

// Base of every record: the kind selects the handler.
struct NotificationRecord
{
    enum Kind : int {
        SHOWMESSAGE = 1,
        LOGGEDIN = 2,
        SOCKETERROR = 3,
        DISCONNECTED = 4,
        UPDATEVTS = 5,
        PART = 6,
        KICK = 7,
        DCC = 9,
        JOIN = 10,
        PRIVMSG = 11,
        CTCPREPLY = 12,
        NOTICE = 13,
        BOTOFFLINE = 14,
        UPDATECHANNEL = 15,
        UPDATEREQUEST = 16,
        IRCPACK = 17,
        QUIT = 18,
        NICK = 19,
        MODE = 20,
        TOPIC = 21,
        NAMES = 22,
    };
    // One past the highest kind: the size of a handler table.
    static constexpr int KindLimit = 23;

    explicit NotificationRecord(Kind kind);
    virtual ~NotificationRecord();
    NotificationRecord(const NotificationRecord&) = delete;
    NotificationRecord& operator=(const NotificationRecord&) = delete;

    const Kind RecordKind;
};

// The trace word of a kind ("SHOWMESSAGE", "JOIN", …); empty for a number
// that is no kind.
QString KindName(NotificationRecord::Kind kind);

// A line to show where its route leads; nothing when it leads nowhere.
struct TShowMessageRec : NotificationRecord
{
    TShowMessageRec(QString text, DisplayRoute display);
    QString Text;
    DisplayRoute Display;
};

// The server accepted our login.
struct TLoggedInRec : NotificationRecord
{
    explicit TLoggedInRec(std::weak_ptr<TxIrcNetwork> network);
    std::weak_ptr<TxIrcNetwork> Network;
};

// The connection failed; Text is the error number, a space and the description.
struct TSocketErrorRec : NotificationRecord
{
    TSocketErrorRec(std::weak_ptr<TxIrcNetwork> network, QString text);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Text;
};

// The connection ended.
struct TDisconnectedRec : NotificationRecord
{
    TDisconnectedRec(std::weak_ptr<TxIrcNetwork> network, QString text);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Text;
};

// The offers views need a refresh; carries nothing.
struct TUpdateVTSRec : NotificationRecord
{
    TUpdateVTSRec();
};

// Someone left a channel; an empty User means we left.
struct TPartRec : NotificationRecord
{
    TPartRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString user);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Text;
    DisplayRoute Display;
    QString User;
};

// A user's mode changed; NewMode is "@", "%", "+" or empty.
struct TModeRec : NotificationRecord
{
    TModeRec(std::weak_ptr<TxIrcChannel> channel, QString text, QString newMode, DisplayRoute display,
             QString user);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Text;
    QString NewMode;
    DisplayRoute Display;
    QString User;
};

// Someone changed nick.
struct TNickRec : NotificationRecord
{
    TNickRec(std::weak_ptr<TxIrcNetwork> network, QString text, QString newNick, QString oldNick);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Text;
    QString NewNick;
    QString OldNick;
};

// Someone quit; an empty Nick means we quit.
struct TQuitRec : NotificationRecord
{
    TQuitRec(std::weak_ptr<TxIrcNetwork> network, QString text, QString nick);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Text;
    QString Nick;
};

// Someone was kicked; an empty User means we were.
struct TKickRec : NotificationRecord
{
    TKickRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString user);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Text;
    DisplayRoute Display;
    QString User;
};

// A CTCP DCC request; handled by the DCC offer work.
struct TDCCRec : NotificationRecord
{
    TDCCRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString argument);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Nick;
    QString UserHost;
    QString Argument;
};

// Someone joined a channel; an empty Nick means our own join.
struct TJoinRec : NotificationRecord
{
    TJoinRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString nick);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Text;
    DisplayRoute Display;
    QString Nick;
};

// A PRIVMSG to our nick; handled by the private message work.
struct TDoPrivMsgRec : NotificationRecord
{
    TDoPrivMsgRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString target, QString text,
                  QString cleanText);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Nick;
    QString UserHost;
    QString Target;
    QString Text;
    // Text without colour codes.
    QString CleanText;
};

// A CTCP reply; Command is upper case.
struct TCTCPReplyRec : NotificationRecord
{
    TCTCPReplyRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString argument,
                  QString command, DisplayRoute display);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Nick;
    QString UserHost;
    QString Argument;
    QString Command;
    DisplayRoute Display;
};

// A NOTICE; handled by the private message work.
struct TNoticeRec : NotificationRecord
{
    TNoticeRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString target, QString text,
               QString cleanText);
    std::weak_ptr<TxIrcNetwork> Network;
    QString Nick;
    QString UserHost;
    QString Target;
    QString Text;
    QString CleanText;
};

// A bot went away. Bots are identified by nick alone; the network name says
// where it was seen.
struct TBotOfflineRec : NotificationRecord
{
    TBotOfflineRec(QString botNick, QString networkName);
    QString BotNick;
    QString NetworkName;
};

// A channel changes status; a non-empty Text goes to the main message log.
struct TUpdateChannelRec : NotificationRecord
{
    TUpdateChannelRec(std::weak_ptr<TxIrcChannel> channel, QString text, ChannelStatus newStatus);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Text;
    ChannelStatus NewStatus;
};

// A request changes state. The request is named by the queue's own id, so a
// request removed before handling is simply not found.
struct TUpdateRequestRec : NotificationRecord
{
    TUpdateRequestRec(quint64 requestId, QString text, quint8 newState);
    quint64 RequestId;
    QString Text;
    quint8 NewState;
};

// A channel's topic changed: the caption for its chat window, which the main
// thread applies when that window is open.
struct TTopicRec : NotificationRecord
{
    TTopicRec(std::weak_ptr<TxIrcChannel> channel, QString caption);
    std::weak_ptr<TxIrcChannel> Channel;
    QString Caption;
};

// The users of a channel's names list (366), nick and mode character each;
// the main thread keeps them while the channel's chat window is open.
struct TNamesRec : NotificationRecord
{
    explicit TNamesRec(std::weak_ptr<TxIrcChannel> channel);
    std::weak_ptr<TxIrcChannel> Channel;
    std::vector<std::pair<QString, QString>> Users;
};

// One recognised pack announcement. Bot names the bot the offers database
// already knew when the line was heard (empty: none).
struct TIrcPackRec : NotificationRecord
{
    TIrcPackRec(std::weak_ptr<TxIrcNetwork> network, QString packNumber, QString description, QString sizeText,
                QString target, QString nick, QString bot, std::weak_ptr<TxIrcChannel> channel);
    std::weak_ptr<TxIrcNetwork> Network;
    QString PackNumber;
    QString Description;
    QString SizeText;
    QString Target;
    QString Nick;
    QString Bot;
    std::weak_ptr<TxIrcChannel> Channel;
};

} // namespace quillon
