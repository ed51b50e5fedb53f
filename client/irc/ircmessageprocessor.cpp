/*
 * Turns each IrcLine from a network's connection thread into changes of the network and its
 * channels, lines sent back through m_send, and notification records posted to the pump for the
 * main thread. Process reports dropped CTCP answers and calls Dispatch, which picks a handler by
 * numeric reply or command code and catches nothing itself; Process traces any exception so it
 * does not leave the call. The handlers share helpers: FindChannel for "#" names, Show with the
 * DisplayRoute builders, ChannelUpdate, RaiseAttention and RememberClosed. Download matters go
 * through m_hooks, and the time and randomness come from the options when these supply them.
 */
#include "irc/ircmessageprocessor.h"

#include "common/codepage.h"
#include "common/irctext.h"
#include "common/tokenreader.h"
#include "common/trace.h"
#include "irc/ctcpanswers.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/ircnumeric.h"
#include "irc/tmsgpump.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"

#include <QRandomGenerator>
#include <initializer_list>
#include <vector>

namespace quillon {

namespace {

// Byte 1 opens and closes a CTCP message inside a PRIVMSG or NOTICE text.
const QChar kCtcp(1);

bool IsOneOf(int code, std::initializer_list<IrcNumeric> numerics)
{
    for (IrcNumeric n : numerics) {
        if (int(n) == code) return true;
    }
    return false;
}

bool InRange(int code, IrcNumeric first, IrcNumeric last)
{
    return code >= int(first) && code <= int(last);
}

bool Is(int code, IrcNumeric numeric)
{
    return code == int(numeric);
}

using N = IrcNumeric;

bool IsJoinRefusal(int code)
{
    // Replies about a join target; JoinRefused also handles the ones that name a nick rather than
    // a channel.
    return IsOneOf(code, {N::NoSuchNick, N::NoSuchChannel, N::TooManyChannels, N::WasNoSuchNick,
                          N::UnavailableResource, N::ChannelIsFull, N::InviteOnlyChannel,
                          N::BannedFromChannel, N::BadChannelKey, N::BadChannelMask});
}

// Error replies shown with their first word, and where that word says.
bool IsErrorReply(int code)
{
    // The ranges are inclusive and follow the numeric values of IrcNumeric.
    return IsOneOf(code,
                   {N::NoSuchServer, N::CannotSendToChannel, N::TooManyTargets, N::NoOrigin,
                    N::UnknownCommand, N::NoAdminInfo, N::FileError, N::UserNotInChannel, N::NotRegistered,
                    N::KeySet, N::UnknownMode, N::NoOperHost, N::UserModeUnknownFlag, N::UsersDontMatch}) ||
           InRange(code, N::NoRecipient, N::WildTopLevel) ||
           InRange(code, N::UserOnChannel, N::UsersDisabled) ||
           InRange(code, N::NeedMoreParams, N::YoureBannedCreep) ||
           InRange(code, N::NoPrivileges, N::CantKillServer);
}

bool IsNickRefusal(int code)
{
    return IsOneOf(code, {N::NoNicknameGiven, N::ErroneousNickname, N::NicknameInUse, N::NickCollision});
}

bool IsWhoisLine(int code)
{
    return Is(code, N::WhoisSecure) || InRange(code, N::WhoisUser, N::EndOfWhoisChannels);
}

QString WithoutLeadingColon(QString text)
{
    if (text.startsWith(QLatin1Char(':'))) text.remove(0, 1);
    return text;
}

// The first word of a text, and the rest with one leading ":" removed.
struct Split2
{
    QString First;
    QString Rest;
};

Split2 FirstAndRest(const QString& text)
{
    TokenReader reader(text);
    Split2 split;
    // For "#x :some text", First is "#x" and Rest "some text".
    split.First = reader.GetNextToken();
    split.Rest = WithoutLeadingColon(reader.GetRemainingTokens());
    return split;
}

// Everything after the first ":" (the whole text when it has none).
QString AfterFirstColon(const QString& text)
{
    // Without a colon indexOf gives -1, so mid(0) returns the whole text; "a b :c d" gives "c d".
    return text.mid(text.indexOf(QLatin1Char(':')) + 1);
}

// A CTCP text without its opening byte 1 and the closing one.
QString CtcpBody(const QString& text)
{
    // The text is taken to start with byte 1; a missing closing byte is tolerated.
    QString body = text.mid(1);
    if (body.endsWith(kCtcp)) body.chop(1);
    return body;
}

bool ContainsAny(const QString& lower, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases) {
        if (lower.contains(QLatin1String(phrase))) return true;
    }
    return false;
}

} // namespace

// m_hooks falls back to the member m_noHooks, so the handlers call hooks without checking for
// null; m_attention may stay null.
IrcMessageProcessor::IrcMessageProcessor(TxIrcNetwork& network, TMsgPump* pump, Sender send,
                                         IrcProcessingOptions options)
    : m_network(network), m_pump(pump), m_send(std::move(send)), m_options(std::move(options)),
      m_hooks(network.Context().processingHooks ? network.Context().processingHooks : &m_noHooks),
      m_attention(network.Context().attention), m_ctcpLimiter(m_options.elapsedMs)
{}

IrcMessageProcessor::~IrcMessageProcessor()
{
    // Passes true so that a dropped count still held when the processor goes is traced.
    TraceDroppedCtcpAnswers(true);
}

void IrcMessageProcessor::Process(const IrcLine& line)
{
    try {
        // Before the line: an answer it may send counts after the burst.
        TraceDroppedCtcpAnswers(false);
        Dispatch(line);
    } catch (...) {
        Trace(QStringLiteral("[TxThread.Process] -> ") + line.Params);
    }
}

void IrcMessageProcessor::Dispatch(const IrcLine& line)
{
    const int code = line.Code;
    // A code matches at most one branch: the numeric tests come first, and codes 0 to 999 that no
    // test names are shown as they are.
    if (Is(code, N::Welcome)) {
        // When the welcome text does not already carry "nick!", USERHOST asks the server for our
        // user and host.
        if (!line.Params.contains(line.Target + QLatin1Char('!')))
            m_send(QStringLiteral("USERHOST ") + line.Target);
        Show(ForNetwork(false), line.Params);
        LoggedIn(line);
    } else if (Is(code, N::LUserClient)) {
        Show(ForNetwork(false), line.Params);
        // LUserClient logs the network in only when no Welcome has done so already.
        if (!m_network.LoggedIn) LoggedIn(line);
    } else if (Is(code, N::ServerFeatures)) {
        ServerFeatures(line);
    } else if (IsWhoisLine(code)) {
        Show(ForNone(false, false), Col(14, line.Params));
    } else if (InRange(code, N::NoTopic, N::TopicWhoTime)) {
        Topic(line);
    } else if (Is(code, N::NamesReply)) {
        Names(line);
    } else if (Is(code, N::EndOfNames)) {
        EndOfNames(line);
    } else if (IsJoinRefusal(code)) {
        JoinRefused(line);
    } else if (IsErrorReply(code)) {
        ErrorReply(line);
    } else if (IsNickRefusal(code)) {
        NickRefused();
    } else if (IsOneOf(code, {N::TargetChangeTooFast, N::NotOnChannel, N::ChannelRedirected})) {
        ChannelLeftByServer(line);
    } else if (Is(code, N::NeedRegisteredNick)) {
        RegisteredOnly(line);
    } else if (Is(code, N::ChannelClosed)) {
        ClosedChannel(line);
    } else if (Is(code, N::RequestRefused)) {
        RequestReply(line);
    } else if (code >= 0 && code <= IrcLine::kMaxNumericReply) {
        // Other numeric replies are shown in the form a person reads, with the trailing colon
        // gone.
        Show(ForNetwork(false), line.ShownParams);
    } else {
        switch (code) {
        case kCodePing:
            Ping(line);
            break;
        case kCodePrivmsg:
            Privmsg(line);
            break;
        case kCodeNotice:
            Notice(line);
            break;
        case kCodeJoin:
            Join(line);
            break;
        case kCodePart:
            Part(line);
            break;
        case kCodeKick:
            Kick(line);
            break;
        case kCodeNick:
            Nick(line);
            break;
        case kCodeQuit:
            Quit(line);
            break;
        case kCodeError:
            Error(line);
            break;
        case kCodeWallops:
            Show(ForNetwork(false), line.Params);
            break;
        case kCodeMode:
            Mode(line);
            break;
        case kCodeSocketError:
        case kCodeEndNoError:
            EndOfConnection(line);
            break;
        default:
            // KILL has a code but no handler, so it is dropped here like unknown words.
            break; // KILL and unknown words
        }
    }
}

// ---- The pieces the rows share ---------------------------------------------

bool IrcMessageProcessor::Ourselves(const QString& nick) const
{
    // An exact, case-sensitive comparison with the current nick; IsOurNick below compares the
    // UpperName forms instead.
    return !nick.isEmpty() && nick == m_network.Nick.get();
}

bool IrcMessageProcessor::IsOurNick(const QString& target) const
{
    return !target.isEmpty() && UpperName(target) == UpperName(m_network.Nick.get());
}

std::shared_ptr<TxIrcChannel> IrcMessageProcessor::FindChannel(const QString& name) const
{
    // Every channel name begins with "#": a nick must never find "#" + nick.
    if (!name.startsWith(QLatin1Char('#'))) return nullptr;
    // Lookup errors are traced and treated as an unknown channel.
    try {
        return m_network.FindChannel(name);
    } catch (...) {
        Trace(QStringLiteral("[TxThread.FindChannel]"));
        return nullptr;
    }
}

void IrcMessageProcessor::Post(std::unique_ptr<NotificationRecord> record) const
{
    // Without a pump the record is discarded.
    if (m_pump) m_pump->Post(std::move(record));
}

void IrcMessageProcessor::Show(const DisplayRoute& route, const QString& text) const
{
    Post(std::make_unique<TShowMessageRec>(text, route));
}

DisplayRoute IrcMessageProcessor::ForChannel(const std::shared_ptr<TxIrcChannel>& channel, bool useMainLog,
                                             bool useNetworkWindow) const
{
    return DisplayRoute::ForChannel(m_network.weak_from_this(), channel, useMainLog, useNetworkWindow);
}

DisplayRoute IrcMessageProcessor::ForNetwork(bool useMainLog) const
{
    return DisplayRoute::ForNetwork(m_network.weak_from_this(), useMainLog);
}

DisplayRoute IrcMessageProcessor::ForNone(bool useMainLog, bool useNetworkWindow) const
{
    return DisplayRoute::ForNone(m_network.weak_from_this(), useMainLog, useNetworkWindow);
}

void IrcMessageProcessor::ChannelUpdate(const std::shared_ptr<TxIrcChannel>& channel,
                                        const QString& text) const
{
    // Every update posted from here asks for the Left status; the text may be empty.
    Post(std::make_unique<TUpdateChannelRec>(channel, text, ChannelStatus::Left));
}

void IrcMessageProcessor::LeaveJoiningChannels() const
{
    // Applied on the main thread, which owns the channels' status displays.
    std::vector<std::shared_ptr<TxIrcChannel>> joining;
    // Only channels still in Joining are collected and then given a Left update with an empty
    // text.
    for (const auto& item : m_network.Channels.Items()) {
        if (item.Object && item.Object->Status() == ChannelStatus::Joining) joining.push_back(item.Object);
    }
    for (const auto& channel : joining)
        ChannelUpdate(channel, QString());
}

void IrcMessageProcessor::RaiseAttention(const QString& text) const
{
    // Without a stop signal in the options Raise only posts and returns at once; with one this
    // thread waits for the main thread.
    if (m_attention) m_attention->Raise(text, m_options.stop);
}

void IrcMessageProcessor::RememberClosed(const TxIrcChannel& channel) const
{
    if (m_attention) m_attention->RememberClosed(channel.ThreadName(), m_network.ThreadName());
}

void IrcMessageProcessor::BotOfflineCheck(const QString& nick) const
{
    // The hooks decide whether the nick was a known bot; when they name one, a record tells the
    // main thread it has gone offline.
    if (const std::optional<QString> bot = m_hooks->BotGone(m_network, nick))
        Post(std::make_unique<TBotOfflineRec>(*bot, m_network.ThreadName()));
}

QString IrcMessageProcessor::NetworkSuffix() const
{
    return QStringLiteral(" (Network=") + m_network.ThreadName() + QLatin1Char(')');
}

QDateTime IrcMessageProcessor::Now() const
{
    // The options may supply the clock; otherwise the local time is used.
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

int IrcMessageProcessor::Random(int low, int high) const
{
    if (m_options.random) return m_options.random(low, high);
    // bounded excludes its upper bound, hence high + 1: Random(0, 24) gives 0 to 24 inclusive.
    return int(QRandomGenerator::global()->bounded(low, high + 1));
}

QString IrcMessageProcessor::RandomNick() const
{
    QString nick;
    // Six letters, 'a' plus 0 to 24, so each is 'a' to 'y'.
    for (int i = 0; i < 6; ++i)
        nick.append(QChar(u'a' + Random(0, 24)));
    return nick;
}

// ---- Numeric replies -------------------------------------------------------

void IrcMessageProcessor::LoggedIn(const IrcLine& line)
{
    // The welcome's target is the nick the server registered us under, and the prefix is the
    // server's name.
    m_network.Nick.set(line.Target);
    m_network.ServerName.set(line.PrefixUserHost);
    m_network.LoggedIn = true;
    Post(std::make_unique<TLoggedInRec>(m_network.weak_from_this()));
}

void IrcMessageProcessor::ServerFeatures(const IrcLine& line)
{
    // Only replies addressed to our current nick count, and nothing more is checked once DALnet
    // has been found.
    if (line.Target != m_network.Nick.get() || m_network.IsDalnet) return;
    const bool dalnet = line.Params.contains(QLatin1String("NETWORK=DALNET"), Qt::CaseInsensitive);
    m_network.IsDalnet = dalnet;
    if (dalnet) Show(ForNetwork(false), QStringLiteral("*** INFO: Dalnet server -> /DCCALLOW"));
}

void IrcMessageProcessor::Topic(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    const auto channel = FindChannel(split.First);
    if (!channel) return;
    if (Is(line.Code, N::NoTopic) || Is(line.Code, N::Topic)) {
        // 331 says that no topic is set: the channel has none.
        const QString topic = Is(line.Code, N::NoTopic) ? QString() : StripTopicCodes(split.Rest);
        channel->Topic.set(topic);
        // The record text reads "network - #channel: topic"; it is posted even when the topic is
        // empty.
        Post(std::make_unique<TTopicRec>(channel, m_network.ThreadName() + QStringLiteral(" - ") + channel->ThreadName() +
                                                      QStringLiteral(": ") + topic));
    }
    // Only the Topic reply itself is searched for the words, case ignored.
    if (Is(line.Code, N::Topic) && line.Params.contains(QLatin1String("IS CLOSED"), Qt::CaseInsensitive)) {
        const QString text =
            Col(4, QStringLiteral("*** Attention: ") + channel->ThreadName() + QStringLiteral(" has ") +
                       QLatin1Char('"') + QStringLiteral("IS CLOSED") + QLatin1Char('"') +
                       QStringLiteral(" in topic") + NetworkSuffix());
        Show(ForNetwork(true), text);
        RememberClosed(*channel);
        RaiseAttention(text);
    }
}

void IrcMessageProcessor::Names(const IrcLine& line)
{
    TokenReader reader(line.Params);
    // For "= #x :@op +v nick", the channel is the second token and the names are the rest without
    // the colon.
    reader.GetNextToken(); // channel type
    const auto channel = FindChannel(reader.GetNextToken());
    if (!channel) return;
    const QString names = WithoutLeadingColon(reader.GetRemainingTokens());
    // A channel's names can come in several replies; each one is appended, space-separated, until
    // EndOfNames takes the buffer.
    channel->NamesBuffer.update([&](QString& buffer) {
        if (buffer.isEmpty())
            buffer = names;
        else
            buffer += QLatin1Char(' ') + names;
    });
}

void IrcMessageProcessor::EndOfNames(const IrcLine& line)
{
    const auto channel = FindChannel(FirstAndRest(line.Params).First);
    if (!channel) return;
    // Taken whole: the buffer starts empty again for the next list.
    const QStringList names =
        channel->NamesBuffer.exchange(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The main thread keeps them when the channel's chat window is open.
    auto users = std::make_unique<TNamesRec>(channel);
    // One leading %, + or @ is split off as the mode: "@op" becomes "op" with mode "@", and any
    // other first character stays part of the name.
    for (QString name : names) {
        QString mode;
        if (name.startsWith(QLatin1Char('%')) || name.startsWith(QLatin1Char('+')) ||
            name.startsWith(QLatin1Char('@'))) {
            mode = name.left(1);
            name.remove(0, 1);
        }
        // UserCount goes up once for each name of this list.
        ++channel->UserCount;
        users->Users.emplace_back(name, mode);
        m_hooks->BotSeen(m_network, name);
    }
    Post(std::move(users));
    // An update record follows the names so the main thread refreshes after BotSeen has run for
    // each one.
    Post(std::make_unique<TUpdateVTSRec>());
}

void IrcMessageProcessor::JoinRefused(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    // The first parameter decides: a "#" name takes the channel path, and anything else is handled
    // as a nick.
    if (split.First.startsWith(QLatin1Char('#'))) {
        const auto channel = FindChannel(split.First);
        if (!channel) return;
        QString text = AfterFirstColon(line.Params);
        // Except for TooManyChannels, the word "channel" in the server text becomes the channel's
        // name, case ignored: "Cannot join channel (+b)" reads "Cannot join #x (+b)".
        if (!Is(line.Code, N::TooManyChannels))
            text.replace(QLatin1String("channel"), channel->ThreadName(), Qt::CaseInsensitive);
        text = QStringLiteral("*** ") + text + NetworkSuffix();
        // Bans, a missing channel, invite-only, a wrong key and a full channel all set ForcedPart;
        // only a ban also records the channel as closed.
        switch (IrcNumeric(line.Code)) {
        case N::BannedFromChannel:
            text = Col(4, text);
            RaiseAttention(text);
            RememberClosed(*channel);
            channel->ForcedPart = true;
            break;
        case N::NoSuchChannel:
        case N::InviteOnlyChannel:
        case N::BadChannelKey:
            RaiseAttention(text);
            channel->ForcedPart = true;
            break;
        case N::TooManyChannels:
            // The network remembers the limit, and every channel still joining is updated as left.
            m_network.TooManyChannels = true;
            LeaveJoiningChannels();
            break;
        case N::ChannelIsFull:
            channel->ForcedPart = true;
            break;
        default:
            break;
        }
        // Each case ends with the channel marked left and the server's line shown in the network
        // window.
        ChannelUpdate(channel, text);
        Show(ForChannel(channel, false, true), line.Params);
        return;
    }

    // Not a channel: a nick, such as a bot that has gone.
    m_hooks->FailXdccListRequest(m_network, split.First, QStringLiteral("No such nick"));
    // A packet request to that nick still in Requesting is failed with the server's reason.
    const std::optional<quint64> request = m_hooks->FindPacket(split.First, IrcRequestState::Requesting);
    if (request)
        Post(std::make_unique<TUpdateRequestRec>(*request, split.Rest, quint8(IrcRequestState::Failed)));
    // The request found above, if any, goes to the hooks, and an update record follows only when
    // they report a change.
    if (m_hooks->TakeBotOffline(m_network, split.First, request)) Post(std::make_unique<TUpdateVTSRec>());
    Show(ForNone(false, false), line.Params);
}

void IrcMessageProcessor::ErrorReply(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    // "#x :Cannot send to channel" becomes "#x Cannot send to channel (Network=net)".
    const QString text = split.First + QLatin1Char(' ') + split.Rest + NetworkSuffix();
    if (split.First.startsWith(QLatin1Char('#'))) {
        // A channel error is shown only when the channel is known here.
        if (const auto channel = FindChannel(split.First)) Show(ForChannel(channel, false, true), text);
    } else {
        Show(ForNetwork(false), text);
    }
    // This reply also turns reconnection off, as the ERROR handler does for ban texts.
    if (Is(line.Code, N::YoureBannedCreep)) m_network.ForcedDisconnect = true;
}

void IrcMessageProcessor::NickRefused()
{
    // The nick list is read from its current snapshot, and an entry's text before any ":" is the
    // nick.
    const QStringList nicks =
        m_network.Context().nickList ? *m_network.Context().nickList->Load() : QStringList();
    const int index = m_network.NickIndex.load();
    QString nick;
    // NickIndex steps one entry per refusal: with "a", "b:x" and index 1, "b" is tried and the
    // index becomes 2. Past the end a random nick is used and the index stays where it is.
    if (index >= 0 && index < nicks.size()) {
        nick = nicks.at(index).section(QLatin1Char(':'), 0, 0);
        m_network.NickIndex = index + 1;
    } else {
        nick = RandomNick();
        // At login a taken nick is routine: the next one is simply tried.
        if (m_network.LoggedIn) Show(ForNetwork(false), QStringLiteral("*** Generated Random nick: ") + nick);
    }
    // Recorded as current before the server accepts it, so a further refusal or the welcome sees
    // this nick.
    m_network.Nick.set(nick);
    m_send(QStringLiteral("NICK ") + nick);
}

std::shared_ptr<TxIrcChannel> IrcMessageProcessor::ChannelOfSecondChance(const QString& params) const
{
    TokenReader reader(params);
    const QString first = reader.GetNextToken();
    // Replies may put a nick first, so the channel is the first parameter when it starts with "#"
    // and the second otherwise.
    return FindChannel(first.startsWith(QLatin1Char('#')) ? first : reader.GetNextToken());
}

void IrcMessageProcessor::ChannelLeftByServer(const IrcLine& line)
{
    const QString lower = line.Params.toLower();
    // TargetChangeTooFast and ChannelRedirected count only when their text, case ignored, says so;
    // any other text drops the line.
    if (Is(line.Code, N::TargetChangeTooFast) && !lower.contains(QLatin1String("target change too fast")))
        return;
    if (Is(line.Code, N::ChannelRedirected) && !lower.contains(QLatin1String("has become full"))) return;
    const auto channel = ChannelOfSecondChance(line.Params);
    if (!channel) return;
    // NotOnChannel only updates the channel as left, quoting the server's reason; it neither sets
    // ForcedPart nor shows the line.
    if (Is(line.Code, N::NotOnChannel)) {
        ChannelUpdate(channel, QStringLiteral("*** ") + AfterFirstColon(line.Params) + QStringLiteral(" (") +
                                   channel->ThreadName() + QLatin1Char(')') + NetworkSuffix());
        return;
    }
    if (Is(line.Code, N::ChannelRedirected)) channel->ForcedPart = true;
    ChannelUpdate(channel, QStringLiteral("*** ") + line.Params + NetworkSuffix());
    Show(ForChannel(channel, false, true), line.Params);
}

void IrcMessageProcessor::RegisteredOnly(const IrcLine& line)
{
    // Only these phrases, case ignored, make this numeric a refusal of a registered-only channel.
    if (!ContainsAny(line.Params.toLower(),
                     {"registered nick to join that channel",
                      "registered and identified nick to join that channel",
                      "channel allows registered nicknames only", "cannot join channel (+r)"}))
        return;
    const auto channel = FindChannel(FirstAndRest(line.Params).First);
    if (!channel) return;
    const QString text = QStringLiteral("*** You need to identify to a registered nick to join ") +
                         channel->ThreadName() + NetworkSuffix();
    RaiseAttention(text);
    channel->ForcedPart = true;
    ChannelUpdate(channel, text);
    Show(ForChannel(channel, false, true), line.Params);
}

void IrcMessageProcessor::ClosedChannel(const IrcLine& line)
{
    // The numeric alone is not enough; the text must say the join failed.
    if (!line.Params.toLower().contains(QLatin1String("cannot join channel"))) return;
    const auto channel = FindChannel(FirstAndRest(line.Params).First);
    if (!channel) return;
    const QString text =
        Col(4, QStringLiteral("*** Cannot join ") + channel->ThreadName() + QStringLiteral(" (channel is closed) ") +
                   QStringLiteral("(Network=") + m_network.ThreadName() + QLatin1Char(')'));
    RememberClosed(*channel);
    RaiseAttention(text);
    channel->ForcedPart = true;
    ChannelUpdate(channel, text);
    Show(ForChannel(channel, false, true), line.Params);
}

void IrcMessageProcessor::RequestReply(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    // A packet request to the nick still in Requesting moves to LocallyQueued, with the server's
    // text.
    if (const std::optional<quint64> request = m_hooks->FindPacket(split.First, IrcRequestState::Requesting))
        Post(std::make_unique<TUpdateRequestRec>(*request, split.Rest,
                                                 quint8(IrcRequestState::LocallyQueued)));
}

// ---- Commands --------------------------------------------------------------

void IrcMessageProcessor::Ping(const IrcLine& line)
{
    // Params has already lost its leading colon, so "PING :abc" is answered "PONG abc".
    m_send(QStringLiteral("PONG ") + line.Params);
    if (m_options.showPingPong)
        Show(ForNetwork(true), QStringLiteral("*** PING/PONG ") + StripColorCodes(line.Params));
}

void IrcMessageProcessor::Privmsg(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    const QString& target = split.First;
    const QString& text = split.Rest;
    // A CTCP query is handled whole there and is never shown as chat.
    if (text.startsWith(kCtcp)) {
        CtcpQuery(line, CtcpBody(text));
        return;
    }
    const QString& nick = line.PrefixNick;
    const QString clean = StripColorCodes(text);
    // The hooks check the colour-free text for a pack announcement; a pack is posted as a pack
    // record and shown in its channel, never as a notice.
    std::unique_ptr<TIrcPackRec> pack = m_hooks->IsPack(m_network, nick, clean, target);
    const auto channel = FindChannel(target);
    const QString shown = QLatin1Char('<') + nick + QStringLiteral("> ") + text;
    if (pack) {
        Post(std::move(pack));
        if (channel) Show(ForChannel(channel, false, false), shown);
        return;
    }
    // A message not to our nick is shown in its channel, if known, and posted as a notice record;
    // one to our nick becomes a private message record.
    if (!IsOurNick(target)) {
        if (channel) Show(ForChannel(channel, false, false), shown);
        Post(std::make_unique<TNoticeRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, target, text,
                                          clean));
        return;
    }
    Post(std::make_unique<TDoPrivMsgRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, target, text,
                                         clean));
}

void IrcMessageProcessor::CtcpQuery(const IrcLine& line, const QString& body)
{
    TokenReader reader(body);
    const QString command = reader.GetNextToken();
    const QString argument = reader.GetRemainingTokens();
    const QString& nick = line.PrefixNick;

    // DCC queries are never announced, nor are queries from our own nick.
    if (command != QLatin1String("DCC") && !Ourselves(nick))
        Show(ForNone(false, false),
             Col(2, QStringLiteral("*** CTCP ") + command + QStringLiteral(" reply requested by ") + nick +
                        QStringLiteral(" (") + line.PrefixUserHost + QLatin1Char(')')));
    if (command == QLatin1String("DCC")) {
        Post(std::make_unique<TDCCRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, argument));
        return;
    }
    // Queries from the server itself have nobody to answer.
    if (nick.isEmpty()) return;
    // Only these four commands get an answer; other queries get just the announcement above.
    if (command == QLatin1String("VERSION"))
        SendCtcpAnswer(CtcpAnswers::Version(nick, m_options.versionReply));
    else if (command == QLatin1String("FINGER"))
        SendCtcpAnswer(CtcpAnswers::Finger(nick, m_options.fullName, m_options.email, Random(2, 6)));
    else if (command == QLatin1String("PING"))
        SendCtcpAnswer(CtcpAnswers::Ping(nick, argument));
    else if (command == QLatin1String("TIME"))
        SendCtcpAnswer(CtcpAnswers::Time(nick, Now()));
}

void IrcMessageProcessor::SendCtcpAnswer(const QString& answer)
{
    // Answers past the limiter's allowance are dropped; the limiter counts them for
    // TraceDroppedCtcpAnswers.
    if (m_ctcpLimiter.Allow()) m_send(answer);
}

void IrcMessageProcessor::TraceDroppedCtcpAnswers(bool always)
{
    // A zero count means there is nothing to report.
    if (const int dropped = m_ctcpLimiter.TakeDroppedBurst(always))
        Trace(QStringLiteral("[TxThread.CtcpQuery] -> %1 CTCP answers dropped, too many queries (Network=%2)")
                  .arg(dropped)
                  .arg(m_network.ThreadName()));
}

void IrcMessageProcessor::Notice(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    const QString& target = split.First;
    const QString& text = split.Rest;
    const QString& nick = line.PrefixNick;

    // No prefix nick means the line came from the server.
    if (nick.isEmpty()) {
        // From the server: a refused join may come as a notice.
        const QString phrase = QStringLiteral("can not join ");
        // "Can not join #x: banned" yields the token "#x:", whose colon is chopped, so channel #x
        // is forced out and updated as left.
        const int at = int(text.toLower().indexOf(phrase));
        if (at >= 0) {
            QString name = TokenReader(text.mid(at + phrase.size())).GetNextToken();
            if (name.endsWith(QLatin1Char(':'))) name.chop(1);
            if (const auto channel = FindChannel(name)) {
                channel->ForcedPart = true;
                ChannelUpdate(channel, QString());
            }
        }
        Show(ForNetwork(false), text);
        return;
    }

    if (text.startsWith(kCtcp)) {
        TokenReader reader(CtcpBody(text));
        const QString command = reader.GetNextToken();
        const QString argument = reader.GetRemainingTokens();
        // Our own PING coming back is the lag check: always in the main log.
        const DisplayRoute route = Ourselves(nick) && command == QLatin1String("PING")
                                       ? DisplayRoute(MessageDisplay::MainLog(m_network.weak_from_this()))
                                       : ForNone(false, false);
        Post(std::make_unique<TCTCPReplyRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, argument,
                                             command.toUpper(), route));
        return;
    }

    const QString clean = StripColorCodes(text);
    // Unlike Privmsg, a pack notice is still posted as a notice or private message as well.
    if (std::unique_ptr<TIrcPackRec> pack = m_hooks->IsPack(m_network, nick, clean, target))
        Post(std::move(pack));
    if (!IsOurNick(target))
        Post(std::make_unique<TNoticeRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, target, text,
                                          clean));
    else
        Post(std::make_unique<TDoPrivMsgRec>(m_network.weak_from_this(), nick, line.PrefixUserHost, target,
                                             text, clean));
}

void IrcMessageProcessor::Join(const IrcLine& line)
{
    const QString channelName = FirstAndRest(line.Params).First;
    const QString& nick = line.PrefixNick;
    const auto channel = FindChannel(channelName);

    if (!Ourselves(nick)) {
        // BotSeen reports whether the joining nick mattered; only then does an update record
        // follow.
        if (m_hooks->BotSeen(m_network, nick)) Post(std::make_unique<TUpdateVTSRec>());
        if (!channel) return;
        // Kept (and shown) only where the channel's chat window is open.
        Post(std::make_unique<TJoinRec>(channel,
                                        Col(3, QStringLiteral("*** ") + nick + QStringLiteral(" (") +
                                                   line.PrefixUserHost + QStringLiteral(") has joined ") +
                                                   channelName),
                                        ForChannel(channel, false, false), nick));
        return;
    }

    if (channel) {
        // Our own join of a known channel is also shown in the main log and the network window.
        Post(std::make_unique<TJoinRec>(
            channel, Col(3, QStringLiteral("*** Successfully joined ") + channelName + NetworkSuffix()),
            ForChannel(channel, true, true), QString()));
        return;
    }
    // The server put us into a channel we did not ask for.
    Show(ForNetwork(true), QStringLiteral("*** Leaving a redirection channel (") + channelName +
                               QLatin1Char(')') + NetworkSuffix());
    // The unasked-for channel is left at once, and the channels still joining are marked left.
    m_send(QStringLiteral("PART ") + channelName);
    LeaveJoiningChannels();
}

void IrcMessageProcessor::Part(const IrcLine& line)
{
    const Split2 split = FirstAndRest(line.Params);
    const QString& nick = line.PrefixNick;
    const auto channel = FindChannel(split.First);

    if (!Ourselves(nick)) {
        BotOfflineCheck(nick);
        if (!channel) return;
        // Another user's part is posted only when the channel lists that user, with the nick as
        // stored there.
        if (const auto user = channel->FindUser(nick))
            Post(std::make_unique<TPartRec>(channel,
                                            Col(4, QStringLiteral("*** ") + nick + QStringLiteral(" (") +
                                                       line.PrefixUserHost + QStringLiteral(") has left ") +
                                                       split.First),
                                            ForChannel(channel, false, false), user->Nick));
        return;
    }
    if (!channel) return;
    Post(std::make_unique<TPartRec>(channel,
                                    Col(4, QStringLiteral("*** You left ") + split.First +
                                               QStringLiteral(" (") + split.Rest + QLatin1Char(')') +
                                               NetworkSuffix()),
                                    ForChannel(channel, true, true), QString()));
}

void IrcMessageProcessor::Kick(const IrcLine& line)
{
    TokenReader reader(line.Params);
    const QString channelName = reader.GetNextToken();
    // The victim is the second token; the kicker is the prefix nick.
    const QString victim = reader.GetNextToken();
    const QString reason = WithoutLeadingColon(reader.GetRemainingTokens());
    const auto channel = FindChannel(channelName);

    if (!Ourselves(victim)) {
        BotOfflineCheck(victim);
        if (!channel) return;
        if (const auto user = channel->FindUser(victim))
            Post(std::make_unique<TKickRec>(channel,
                                            Col(4, QStringLiteral("*** ") + victim + QStringLiteral(" (") +
                                                       line.PrefixUserHost +
                                                       QStringLiteral(") was kicked from ") + channelName),
                                            ForChannel(channel, false, false), user->Nick));
        return;
    }
    if (!channel) return;
    // Our own kick forces the channel out, records it as closed and raises attention.
    channel->ForcedPart = true;
    const QString text = Col(4, QStringLiteral("*** You were kicked from ") + channelName +
                                    QStringLiteral(" by ") + line.PrefixNick + QStringLiteral(" (Reason: ") +
                                    reason + QStringLiteral(") - autojoin disabled") + NetworkSuffix());
    Post(std::make_unique<TKickRec>(channel, text, ForChannel(channel, true, true), QString()));
    RememberClosed(*channel);
    RaiseAttention(text);
}

void IrcMessageProcessor::Nick(const IrcLine& line)
{
    const QString newNick = FirstAndRest(line.Params).First;
    const QString& oldNick = line.PrefixNick;
    // Someone else's rename is posted for the whole network, not per channel.
    if (!Ourselves(oldNick)) {
        Post(std::make_unique<TNickRec>(
            m_network.weak_from_this(),
            Col(3, QStringLiteral("*** ") + oldNick + QStringLiteral(" is now known as ") + newNick), newNick,
            oldNick));
        return;
    }
    // Our nick follows the server's announcement here.
    m_network.Nick.set(newNick);
    Post(std::make_unique<TNickRec>(m_network.weak_from_this(),
                                    Col(3, QStringLiteral("*** You have changed you nick into ") + newNick),
                                    newNick, oldNick));
}

void IrcMessageProcessor::Quit(const IrcLine& line)
{
    const QString& nick = line.PrefixNick;
    if (!Ourselves(nick)) {
        BotOfflineCheck(nick);
        Post(std::make_unique<TQuitRec>(m_network.weak_from_this(),
                                        Col(4, QStringLiteral("*** ") + nick +
                                                   QStringLiteral(" has quit IRC (") + line.Params +
                                                   QLatin1Char(')')),
                                        nick));
        return;
    }
    Post(std::make_unique<TQuitRec>(m_network.weak_from_this(),
                                    Col(4, QStringLiteral("*** You have quit IRC")), QString()));
}

void IrcMessageProcessor::Error(const IrcLine& line)
{
    // The time of the error is kept as the last attempt, in UTC.
    m_network.LastAttempt.set(QDateTime::currentDateTimeUtc());
    // Any of these phrases, case ignored, anywhere in the error text turns reconnection off.
    if (ContainsAny(line.Params.toLower(),
                    {"z-lined", "z:lined", "g-lined", "ident", "banned", "svskilled", "bad password"}))
        m_network.ForcedDisconnect = true;
    // The address is empty when there is no current server.
    const QString ip = m_network.CurrentServer ? m_network.CurrentServer->CurrentIPText.get() : QString();
    const QString reconnection = m_network.ForcedDisconnect ? QStringLiteral(" (reconnection disabled)")
                                                            : QStringLiteral(" (reconnection enabled)");
    Show(ForNetwork(true),
         Bold(Col(4, QStringLiteral("*** ERROR [") + m_network.Host.get() + QStringLiteral("]: ") +
                         line.Params + reconnection + QStringLiteral(" (") + ip + QLatin1Char(')'))));
}

void IrcMessageProcessor::Mode(const IrcLine& line)
{
    TokenReader reader(line.Params);
    const QString target = reader.GetNextToken();
    const QString modes = reader.GetNextToken();
    const QString argument = reader.GetRemainingTokens();
    const auto channel = FindChannel(target);
    // Only changes whose argument is a user of a known channel are posted.
    if (!channel || argument.isEmpty()) return;
    const auto user = channel->FindUser(argument);
    if (!user) return;
    QString newMode;
    // Only the letter after the sign counts: "+o nick" gives "@" and "+v nick" gives "+". A "-"
    // change, or any other letter, gives an empty mode.
    if (!modes.startsWith(QLatin1Char('-')) && modes.size() > 1) {
        switch (modes.at(1).unicode()) {
        case u'o':
            newMode = QStringLiteral("@");
            break;
        case u'h':
            newMode = QStringLiteral("%");
            break;
        case u'v':
            newMode = QStringLiteral("+");
            break;
        default:
            break;
        }
    }
    Post(std::make_unique<TModeRec>(channel,
                                    Col(3, QStringLiteral("*** Mode change [") + modes + QLatin1Char(' ') +
                                               argument + QStringLiteral("] on ") + target +
                                               QStringLiteral(" by ") + line.PrefixNick + NetworkSuffix()),
                                    newMode, ForChannel(channel, false, false), user->Nick));
}

void IrcMessageProcessor::EndOfConnection(const IrcLine& line)
{
    // The status moves to Disconnecting only when it is not already there.
    if (m_network.Status() != NetworkStatus::Disconnecting) m_network.SetStatus(NetworkStatus::Disconnecting);
    m_network.LastAttempt.set(QDateTime::currentDateTimeUtc());
    // The code, not the text, picks the record: a socket error or a normal end, each carrying the
    // line's Params.
    if (ConnectionEnd(line.Code) == ConnectionEnd::SocketError)
        Post(std::make_unique<TSocketErrorRec>(m_network.weak_from_this(), line.Params));
    else
        Post(std::make_unique<TDisconnectedRec>(m_network.weak_from_this(), line.Params));
}

} // namespace quillon
