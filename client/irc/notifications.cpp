/*
 * Builds the descriptions of where a message goes and the records that carry IRC events as data.
 * MessageDisplay names one fixed place by target, network, channel and peer, and can tell when the
 * network or channel it was given has since been freed. DisplayRoute either wraps such a fixed
 * display or records a choice (channel, network or active) with flags for the main log and the
 * network window, for other code to resolve. Each record type passes its own kind tag to
 * NotificationRecord and holds its network or channel only as a weak pointer, so a record does not
 * keep those objects alive; KindName turns the tag into text.
 */
#include "irc/notifications.h"

#include <utility>

namespace quillon {

namespace {

// A weak pointer that was never given an object, as opposed to one whose
// object has gone: only the latter means the display no longer exists.
template <typename T> bool NeverSet(const std::weak_ptr<T>& pointer)
{
    // Two weak pointers are owner-equivalent when neither orders before the other. Only a pointer
    // that shares no control block matches a default one; a pointer whose object has expired still
    // holds its control block and so compares as different.
    const std::weak_ptr<T> empty;
    return !pointer.owner_before(empty) && !empty.owner_before(pointer);
}

template <typename T> bool SetButGone(const std::weak_ptr<T>& pointer)
{
    // expired() alone is also true for a pointer that was never set; ruling that case out keeps
    // unset fields from counting as a freed display.
    return !NeverSet(pointer) && pointer.expired();
}

} // namespace

// Everything is left at its defaults: no network, channel or peer.
MessageDisplay MessageDisplay::MainLog()
{
    return MessageDisplay{};
}

// Only the network is set; Target keeps its default, as in the overload without arguments.
MessageDisplay MessageDisplay::MainLog(std::weak_ptr<TxIrcNetwork> network)
{
    MessageDisplay display;
    display.Network = std::move(network);
    return display;
}

MessageDisplay MessageDisplay::NetworkMessages(std::weak_ptr<TxIrcNetwork> network)
{
    MessageDisplay display;
    display.Target = Where::NetworkMessages;
    display.Network = std::move(network);
    return display;
}

MessageDisplay MessageDisplay::ChannelChat(std::weak_ptr<TxIrcNetwork> network, std::weak_ptr<TxIrcChannel> channel)
{
    MessageDisplay display;
    display.Target = Where::ChannelChat;
    display.Network = std::move(network);
    display.Channel = std::move(channel);
    return display;
}

// The peer is kept as a nick string with no object behind it, so Gone never reports a private
// chat's peer as missing.
MessageDisplay MessageDisplay::PrivateChat(std::weak_ptr<TxIrcNetwork> network, const QString& peer)
{
    MessageDisplay display;
    display.Target = Where::PrivateChat;
    display.Network = std::move(network);
    display.Peer = peer;
    return display;
}

// True only when a network or channel was given and has since been freed. For example, MainLog()
// and a PrivateChat whose network still lives both yield false.
bool MessageDisplay::Gone() const
{
    return SetButGone(Network) || SetButGone(Channel);
}

// Wraps a display that is used as given; RouteChoice keeps its default.
DisplayRoute::DisplayRoute(MessageDisplay display) : Fixed(std::move(display)) {}

DisplayRoute DisplayRoute::ForChannel(std::weak_ptr<TxIrcNetwork> network,
                                      std::weak_ptr<TxIrcChannel> channel, bool useMainLog,
                                      bool useNetworkWindow)
{
    // A channel route keeps the network and channel as weak pointers, together with both flags.
    DisplayRoute route;
    route.RouteChoice = Choice::Channel;
    route.Network = std::move(network);
    route.Channel = std::move(channel);
    route.UseMainLog = useMainLog;
    route.UseNetworkWindow = useNetworkWindow;
    return route;
}

DisplayRoute DisplayRoute::ForNetwork(std::weak_ptr<TxIrcNetwork> network, bool useMainLog)
{
    // A network route never sets UseNetworkWindow, so that flag keeps its default.
    DisplayRoute route;
    route.RouteChoice = Choice::Network;
    route.Network = std::move(network);
    route.UseMainLog = useMainLog;
    return route;
}

DisplayRoute DisplayRoute::ForNone(std::weak_ptr<TxIrcNetwork> network, bool useMainLog,
                                   bool useNetworkWindow)
{
    // Choice::Active carries no channel; only the network and both flags are stored.
    DisplayRoute route;
    route.RouteChoice = Choice::Active;
    route.Network = std::move(network);
    route.UseMainLog = useMainLog;
    route.UseNetworkWindow = useNetworkWindow;
    return route;
}

// Each record type shown here passes a different fixed tag, so RecordKind tells which record type
// an object is.
NotificationRecord::NotificationRecord(Kind kind) : RecordKind(kind) {}

NotificationRecord::~NotificationRecord() = default;

// Every listed kind maps to its own enumerator name; a value outside them, such as an integer cast
// to Kind, falls through to an empty string.
QString KindName(NotificationRecord::Kind kind)
{
    switch (kind) {
    case NotificationRecord::SHOWMESSAGE: return QStringLiteral("SHOWMESSAGE");
    case NotificationRecord::LOGGEDIN: return QStringLiteral("LOGGEDIN");
    case NotificationRecord::SOCKETERROR: return QStringLiteral("SOCKETERROR");
    case NotificationRecord::DISCONNECTED: return QStringLiteral("DISCONNECTED");
    case NotificationRecord::UPDATEVTS: return QStringLiteral("UPDATEVTS");
    case NotificationRecord::PART: return QStringLiteral("PART");
    case NotificationRecord::KICK: return QStringLiteral("KICK");
    case NotificationRecord::DCC: return QStringLiteral("DCC");
    case NotificationRecord::JOIN: return QStringLiteral("JOIN");
    case NotificationRecord::PRIVMSG: return QStringLiteral("PRIVMSG");
    case NotificationRecord::CTCPREPLY: return QStringLiteral("CTCPREPLY");
    case NotificationRecord::NOTICE: return QStringLiteral("NOTICE");
    case NotificationRecord::BOTOFFLINE: return QStringLiteral("BOTOFFLINE");
    case NotificationRecord::UPDATECHANNEL: return QStringLiteral("UPDATECHANNEL");
    case NotificationRecord::UPDATEREQUEST: return QStringLiteral("UPDATEREQUEST");
    case NotificationRecord::IRCPACK: return QStringLiteral("IRCPACK");
    case NotificationRecord::QUIT: return QStringLiteral("QUIT");
    case NotificationRecord::NICK: return QStringLiteral("NICK");
    case NotificationRecord::MODE: return QStringLiteral("MODE");
    case NotificationRecord::TOPIC:
        return QStringLiteral("TOPIC");
    case NotificationRecord::NAMES:
        return QStringLiteral("NAMES");
    }
    return {};
}

// Arguments are taken by value and moved into the fields, so a caller that passes temporaries pays
// for no extra string copies; the records below do the same.
TShowMessageRec::TShowMessageRec(QString text, DisplayRoute display)
    : NotificationRecord(SHOWMESSAGE), Text(std::move(text)), Display(std::move(display))
{
}

TLoggedInRec::TLoggedInRec(std::weak_ptr<TxIrcNetwork> network)
    : NotificationRecord(LOGGEDIN), Network(std::move(network))
{
}

TSocketErrorRec::TSocketErrorRec(std::weak_ptr<TxIrcNetwork> network, QString text)
    : NotificationRecord(SOCKETERROR), Network(std::move(network)), Text(std::move(text))
{
}

TDisconnectedRec::TDisconnectedRec(std::weak_ptr<TxIrcNetwork> network, QString text)
    : NotificationRecord(DISCONNECTED), Network(std::move(network)), Text(std::move(text))
{
}

// Carries no data: the kind alone is the whole message.
TUpdateVTSRec::TUpdateVTSRec() : NotificationRecord(UPDATEVTS) {}

TPartRec::TPartRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString user)
    : NotificationRecord(PART), Channel(std::move(channel)), Text(std::move(text)),
      Display(std::move(display)), User(std::move(user))
{
}

// The full text and the new mode are stored as separate fields.
TModeRec::TModeRec(std::weak_ptr<TxIrcChannel> channel, QString text, QString newMode, DisplayRoute display,
                   QString user)
    : NotificationRecord(MODE), Channel(std::move(channel)), Text(std::move(text)),
      NewMode(std::move(newMode)), Display(std::move(display)), User(std::move(user))
{
}

TNickRec::TNickRec(std::weak_ptr<TxIrcNetwork> network, QString text, QString newNick, QString oldNick)
    : NotificationRecord(NICK), Network(std::move(network)), Text(std::move(text)), NewNick(std::move(newNick)),
      OldNick(std::move(oldNick))
{
}

TQuitRec::TQuitRec(std::weak_ptr<TxIrcNetwork> network, QString text, QString nick)
    : NotificationRecord(QUIT), Network(std::move(network)), Text(std::move(text)), Nick(std::move(nick))
{
}

TKickRec::TKickRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString user)
    : NotificationRecord(KICK), Channel(std::move(channel)), Text(std::move(text)),
      Display(std::move(display)), User(std::move(user))
{
}

TDCCRec::TDCCRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString argument)
    : NotificationRecord(DCC), Network(std::move(network)), Nick(std::move(nick)), UserHost(std::move(userHost)),
      Argument(std::move(argument))
{
}

TJoinRec::TJoinRec(std::weak_ptr<TxIrcChannel> channel, QString text, DisplayRoute display, QString nick)
    : NotificationRecord(JOIN), Channel(std::move(channel)), Text(std::move(text)),
      Display(std::move(display)), Nick(std::move(nick))
{
}

// Text and CleanText are stored as given; nothing here derives one from the other.
TDoPrivMsgRec::TDoPrivMsgRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString target,
                             QString text, QString cleanText)
    : NotificationRecord(PRIVMSG), Network(std::move(network)), Nick(std::move(nick)), UserHost(std::move(userHost)),
      Target(std::move(target)), Text(std::move(text)), CleanText(std::move(cleanText))
{
}

TCTCPReplyRec::TCTCPReplyRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost,
                             QString argument, QString command, DisplayRoute display)
    : NotificationRecord(CTCPREPLY), Network(std::move(network)), Nick(std::move(nick)),
      UserHost(std::move(userHost)), Argument(std::move(argument)), Command(std::move(command)),
      Display(std::move(display))
{
}

TNoticeRec::TNoticeRec(std::weak_ptr<TxIrcNetwork> network, QString nick, QString userHost, QString target,
                       QString text, QString cleanText)
    : NotificationRecord(NOTICE), Network(std::move(network)), Nick(std::move(nick)), UserHost(std::move(userHost)),
      Target(std::move(target)), Text(std::move(text)), CleanText(std::move(cleanText))
{
}

// Holds the bot and the network by name only, with no pointer to either object.
TBotOfflineRec::TBotOfflineRec(QString botNick, QString networkName)
    : NotificationRecord(BOTOFFLINE), BotNick(std::move(botNick)), NetworkName(std::move(networkName))
{
}

// The channel's new status travels with the record, held by value.
TUpdateChannelRec::TUpdateChannelRec(std::weak_ptr<TxIrcChannel> channel, QString text, ChannelStatus newStatus)
    : NotificationRecord(UPDATECHANNEL), Channel(std::move(channel)), Text(std::move(text)), NewStatus(newStatus)
{
}

// The request is named by its number, and its new state is a raw quint8, with no pointer to the
// request.
TUpdateRequestRec::TUpdateRequestRec(quint64 requestId, QString text, quint8 newState)
    : NotificationRecord(UPDATEREQUEST), RequestId(requestId), Text(std::move(text)), NewState(newState)
{
}

TTopicRec::TTopicRec(std::weak_ptr<TxIrcChannel> channel, QString caption)
    : NotificationRecord(TOPIC), Channel(std::move(channel)), Caption(std::move(caption))
{}

TNamesRec::TNamesRec(std::weak_ptr<TxIrcChannel> channel)
    : NotificationRecord(NAMES), Channel(std::move(channel))
{}

// The channel is held weakly as well as the network; the pack number and the size stay as text.
TIrcPackRec::TIrcPackRec(std::weak_ptr<TxIrcNetwork> network, QString packNumber, QString description,
                         QString sizeText, QString target, QString nick, QString bot,
                         std::weak_ptr<TxIrcChannel> channel)
    : NotificationRecord(IRCPACK), Network(std::move(network)), PackNumber(std::move(packNumber)),
      Description(std::move(description)), SizeText(std::move(sizeText)), Target(std::move(target)),
      Nick(std::move(nick)), Bot(std::move(bot)), Channel(std::move(channel))
{
}

} // namespace quillon
