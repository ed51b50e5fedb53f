#include "queue/botreplies.h"

#include "common/irctext.h"
#include "common/trace.h"
#include "core/settings.h"
#include "irc/ircwindows.h"
#include "irc/notifications.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/botreplytable.h"
#include "queue/downloadqueue.h"
#include "queue/filesums.h"

#include <QRegularExpression>
#include <QTimer>

namespace quillon {

namespace {

// How long a bot not known yet may take from its "Gets" line to its MD5. A
// busy bot paces its lines by seconds, and the notices of a send that starts
// meanwhile go between them: as long as a finished file waits. The request
// itself waits no longer than its own limit on the details whatever this is.
constexpr int kMd5AfterGetsMs = 15000;

} // namespace

BotReplies::BotReplies(DownloadQueue& queue, Environment environment)
    : m_queue(queue), m_environment(std::move(environment))
{}

std::shared_ptr<TXiRCRequest> BotReplies::Find(const BotReplyMatch& match, const QString& nick) const
{
    const RequestList& requests = m_queue.Requests();
    const bool single = requests.CountBotRequests(nick) == 1;
    for (const RequestState state : StatesToSearch(match, single))
        if (auto request = requests.FindPacket(nick, state)) return request;
    return {};
}

void BotReplies::AlreadyQueued(TxIrcNetwork& network, const QString& nick, const QString& text)
{
    const RequestList& requests = m_queue.Requests();
    const auto queued = requests.FindPacket(nick, RequestState::Queued);
    const auto requesting = requests.FindPacket(nick, RequestState::Requesting);
    if (queued && requesting) {
        // The bot still holds an earlier request of ours; this one is surplus.
        requesting->SetState(RequestState::LocallyQueued, {}, text);
        m_queue.DestroyRequest(requesting);
        m_queue.SaveBackupIfEnabled();
        return;
    }
    auto waiting = requesting ? requesting : requests.FindPacket(nick, RequestState::LocallyQueued);
    if (waiting)
        waiting->SetState(RequestState::Queued, QStringLiteral("99"), text);
    else
        m_queue.SendRemoveAnswer(network, nick);
}

void BotReplies::Apply(const BotReplyMatch& match, TxIrcNetwork& network, const QString& nick,
                       const QString& text)
{
    if (match.Effect == ReplyEffect::Nothing) return;
    if (match.Effect == ReplyEffect::AlreadyQueued) {
        AlreadyQueued(network, nick, text);
        return;
    }
    const auto request = Find(match, nick);
    if (!request) {
        if (match.RemoveAnswer) m_queue.SendRemoveAnswer(network, nick);
        return;
    }
    auto stopKeeping = [&request, &text] {
        request->Message = text;
        request->KeepMessage = true;
        request->StopDCC();
    };
    switch (match.Effect) {
    case ReplyEffect::Queue:
        request->SetState(RequestState::Queued, match.Position, text);
        break;
    case ReplyEffect::QueueNoReRequest:
        request->SetState(RequestState::Queued, match.Position, text);
        if (request->Pack && request->Pack->Bot) request->Pack->Bot->NoReRequest = true;
        break;
    case ReplyEffect::Requeued:
        request->SetState(RequestState::Queued, QStringLiteral("99"), text);
        break;
    case ReplyEffect::Fatal:
        request->SetState(RequestState::Fatal, {}, text);
        break;
    case ReplyEffect::QueueFull:
        request->SetState(RequestState::QueueFull, {}, text);
        break;
    case ReplyEffect::Cancelled:
        request->SetState(RequestState::Cancelled, {}, text);
        break;
    case ReplyEffect::LocallyQueued:
        request->SetState(RequestState::LocallyQueued, {}, text);
        break;
    case ReplyEffect::LocallyQueuedRetry:
        request->SetState(RequestState::LocallyQueued, {}, text);
        // Without a number the usual retry delay stays; the trace says why.
        if (!match.Number) throw std::runtime_error("no number of seconds");
        request->RetryDelay = *match.Number + 5;
        break;
    case ReplyEffect::StopKeepMessage:
    case ReplyEffect::ConnectionErrorStop:
        stopKeeping();
        break;
    case ReplyEffect::CancellingStop:
        request->SetState(RequestState::Cancelling, {}, text);
        request->KeepMessage = true;
        request->StopDCC();
        break;
    case ReplyEffect::TimeoutStop:
        request->SetState(request->CurrentState() == RequestState::Cancelling ? RequestState::Cancelled
                                                                              : RequestState::TimedOut,
                          {}, text);
        request->KeepMessage = true;
        request->StopDCC();
        break;
    case ReplyEffect::AlreadyQueued:
    case ReplyEffect::Nothing:
        break;
    }
}

bool BotReplies::PackInfo(const QString& nick, const QString& text)
{
    // The bot's request that asked; a slow answer may come after the request went.
    std::shared_ptr<TXiRCRequest> request;
    for (const auto& candidate : m_queue.Requests().Snapshot()) {
        const RequestState state = candidate->CurrentState();
        if (candidate->PackInfoAnswered && IsActiveState(state) &&
            candidate->BotNick().compare(nick, Qt::CaseInsensitive) == 0) {
            request = candidate;
            break;
        }
    }
    if (!request) return false;
    // iroffer: "Pack Info for Pack #1:", " Filename  x", " Description …",
    // " Filesize …", " Last Modified …", " Gets …" and then " md5sum …"
    // unless its owner turned the sums off.
    static const QRegularExpression detail(
        QStringLiteral("^(pack info for pack #\\d+|\\s*(filename|sendname|description|note|filesize|"
                       "last modified|md5sum|crc32|gets|minspeed|maxspeed)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // iroffer also names the MD5 when a send ends: "** Transfer Completed (…, md5sum: <32 hex>)".
    static const QRegularExpression completed(QStringLiteral("^\\*\\* Transfer Completed \\(.*md5sum: ([0-9a-fA-F]{32})\\)"));
    const auto sent = completed.match(text);
    if (!detail.match(text).hasMatch() && !sent.hasMatch()) return false;
    request->PackInfoStarted = true;
    using Md5InInfo = TXiRCBot::Md5InInfo;
    TXiRCBot* bot = request->Pack ? request->Pack->Bot.get() : nullptr;
    const QByteArray md5 = sent.hasMatch() ? sent.captured(1).toLower().toLatin1() : PackInfoMd5(text);
    if (!md5.isEmpty()) {
        request->ExpectedMd5 = md5;
        if (bot) bot->PackInfoMd5 = Md5InInfo::Yes;
        request->PackInfoAnswered->store(true);
        // The bot's message on the finished send is still shown as ever.
        return !sent.hasMatch();
    }
    if (!text.trimmed().startsWith(QLatin1String("Gets"), Qt::CaseInsensitive)) return true;
    // The MD5 would follow at once: a bot known to give none ends here; a
    // bot not known yet is given a moment, and remembered as one without.
    const Md5InInfo known = bot ? bot->PackInfoMd5 : Md5InInfo::No;
    if (known == Md5InInfo::No) {
        request->PackInfoAnswered->store(true);
    } else if (known == Md5InInfo::Unknown) {
        const std::weak_ptr<TXiRCRequest> weak = request;
        const std::shared_ptr<std::atomic<bool>> answered = request->PackInfoAnswered;
        QTimer::singleShot(kMd5AfterGetsMs, &m_queue, [weak, answered] {
            const auto waiting = weak.lock();
            if (!waiting || answered->load()) return;
            // A finished file waiting for the MD5 has its own, longer wait,
            // which decides.
            if (waiting->CurrentState() == RequestState::Moving &&
                waiting->Check == TXiRCRequest::FileCheck::Checking)
                return;
            if (waiting->Pack && waiting->Pack->Bot) waiting->Pack->Bot->PackInfoMd5 = Md5InInfo::No;
            answered->store(true);
        });
    }
    return true;
}

void BotReplies::XiRCPrivMsg(TDoPrivMsgRec& record)
{
    const QString& text = record.CleanText;
    try {
        const auto network = record.Network.lock();
        if (!network) return;
        if (PackInfo(record.Nick, text)) return;
        const QString lower = LowerPerUnit(text);
        if (m_environment.handleBot &&
            m_environment.handleBot(*network, text, lower, record.Nick, record.Target))
            return;
        if (const auto match = MatchBotReply(text)) {
            Apply(*match, *network, record.Nick, text);
            return;
        }
        Fallback(record, *network, lower);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircPrivMsg] -> ") + text);
    }
}

void BotReplies::Fallback(TDoPrivMsgRec& record, TxIrcNetwork& network, const QString& lower)
{
    const QString& nick = record.Nick;
    // A blank NickServ name: the network has no such service to keep quiet.
    const QString nickServ = network.NickServName.trimmed();
    if (!nickServ.isEmpty() && nick.compare(nickServ, Qt::CaseInsensitive) == 0) return;
    if (m_environment.xdccListReply && m_environment.xdccListReply(network, nick, record.CleanText, lower)) return;
    const bool knownBot = m_environment.isKnownBot && m_environment.isKnownBot(nick);
    if (knownBot) Trace(QStringLiteral("UNHANDLED") + QChar(0xB5) + nick + QChar(0xB5) + record.Text);
    if (m_environment.ignored && m_environment.ignored(nick + QLatin1Char('!') + record.UserHost)) return;

    ShowPrivateMessage(record, network);
}

void BotReplies::ShowPrivateMessage(const TDoPrivMsgRec& record, TxIrcNetwork& network)
{
    const QString& nick = record.Nick;
    const Settings& settings = m_queue.CurrentSettings();
    const auto weakNetwork = record.Network;
    const QString line = QStringLiteral("<") + nick + QStringLiteral("> ") + record.Text;
    IrcWindows* windows = m_environment.windows ? m_environment.windows() : nullptr;
    if (windows && windows->ShowInConversation(network, nick, line)) {
        network.WriteLog(StripIrcCodes(line));
        return;
    }
    const QString dedicatedLine = QStringLiteral("[") + network.Name + QStringLiteral("] ") + line;
    // The dedicated window, else the main message log.
    const auto showDedicated = [&] {
        if (windows && windows->ShowInDedicatedWindow(dedicatedLine))
            network.WriteLog(StripIrcCodes(line));
        else
            m_queue.Show(MessageDisplay::MainLog(weakNetwork), dedicatedLine);
    };
    // A new conversation; above the cap of open ones its lines go to the
    // dedicated window, so that a flood of senders opens no flood of windows.
    const auto openConversation = [&](const QString& opener) {
        if (windows && windows->OpenConversation(network, nick, record.UserHost, opener)
            && windows->ShowInConversation(network, nick, line)) {
            network.WriteLog(StripIrcCodes(line));
            return;
        }
        if (windows)
            showDedicated();
        else
            m_queue.Show(MessageDisplay::PrivateChat(weakNetwork, nick), line);
    };
    if (settings.allowprivatemessages) {
        if (settings.dedicatedpmwindow)
            showDedicated();
        else
            openConversation(QStringLiteral("*** Private chat with ") + nick + QStringLiteral(" (") + record.UserHost
                             + QStringLiteral(") on network ") + network.Name);
        return;
    }
    const QString channel =
        m_environment.botChannelOn ? m_environment.botChannelOn(network, nick) : QString();
    if (!channel.isEmpty())
        openConversation(QStringLiteral("*** Message from ") + nick + QStringLiteral(" (") + record.UserHost
                         + QStringLiteral(") on network ") + network.Name + QStringLiteral(" (Channel=") + channel
                         + QStringLiteral(")"));
}

} // namespace quillon
