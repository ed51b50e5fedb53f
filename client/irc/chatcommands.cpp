/*
 * Turns a line typed into a chat window into IRC traffic and returns the lines to echo. Plain text
 * is said to the target. /me, /whois, /ctcp and, in a channel, /msg go to the network. A
 * ChatCommands serves either a channel, reached through a weak pointer whose Network and Name give
 * the connection and target, or a private chat with a fixed peer on a weak network. XDCC SEND
 * requests typed in a channel are parsed into a bot and a pack number and handed to the queue
 * callback instead of being sent.
 */
#include "irc/chatcommands.h"

#include "common/irctext.h"
#include "common/tokenreader.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QDateTime>

namespace quillon {

ChatCommands::ChatCommands(std::weak_ptr<TxIrcChannel> channel) : m_isChannel(true), m_channel(std::move(channel))
{
}

ChatCommands::ChatCommands(std::weak_ptr<TxIrcNetwork> network, const QString& peer)
    : m_isChannel(false), m_network(std::move(network)), m_peer(peer)
{
}

TxIrcNetwork* ChatCommands::Network() const
{
    if (m_isChannel) {
        const auto channel = m_channel.lock();
        return channel ? channel->Network : nullptr;
    }
    // A network or channel that no longer exists gives null, and Run then does nothing.
    return m_network.lock().get();
}

QString ChatCommands::Target() const
{
    if (m_isChannel) {
        const auto channel = m_channel.lock();
        return channel ? channel->Name : QString();
    }
    return m_peer;
}

QString ChatCommands::OwnNick() const
{
    const TxIrcNetwork* network = Network();
    return network ? network->Nick.get() : QString();
}

QStringList ChatCommands::Run(const QString& line)
{
    // The network object outlives this call: windows run on the main thread,
    // where networks are removed.
    TxIrcNetwork* network = Network();
    if (!network || line.isEmpty()) return {};
    const QString target = Target();
    if (!line.startsWith(QLatin1Char('/'))) {
        network->Say(target, line);
        return {QStringLiteral("<") + OwnNick() + QStringLiteral("> ") + line};
    }
    TokenReader words(line);
    // The command is compared in lower case, so "/ME" works like "/me"; an unknown command sends
    // nothing and echoes nothing.
    const QString command = words.GetNextToken().toLower();
    // The argument: the rest with its leading spaces removed.
    QString rest = words.GetRemainingTokens();
    // An argument of blanks only becomes "", so "/me   " sends an empty action.
    if (rest.trimmed().isEmpty()) rest.clear();

    if (command == QLatin1String("/me")) {
        network->Action(target, rest);
        return {Col(12, QStringLiteral("* ") + OwnNick() + QLatin1Char(' ') + rest)};
    }
    if (command == QLatin1String("/whois")) {
        network->Raw(QStringLiteral("WHOIS ") + rest);
        return {};
    }
    if (command == QLatin1String("/ctcp")) return Ctcp(*network, rest);
    // In a private chat, /msg does nothing.
    if (command == QLatin1String("/msg") && m_isChannel) return QueuePack(rest);
    return {};
}

QStringList ChatCommands::Ctcp(TxIrcNetwork& network, const QString& argument)
{
    TokenReader words(argument);
    const QString target = words.GetNextToken();
    const QString command = words.GetNextToken().toUpper();
    QString rest = words.GetRemainingTokens();
    if (target.trimmed().isEmpty() || command.trimmed().isEmpty()) return {};
    if (command == QLatin1String("PING")) {
        // The PING argument becomes the current Unix time in seconds, taken from m_nowSeconds when
        // it is set.
        const qint64 now = m_nowSeconds ? m_nowSeconds() : QDateTime::currentSecsSinceEpoch();
        rest = QString::number(now);
    }
    // The whole argument goes to PackRequest, so in a channel "/ctcp Bot xdcc send #12" queues
    // pack 12 from Bot; in a private chat the XDCC query is sent as it stands.
    if (m_isChannel && command == QLatin1String("XDCC")) return QueuePack(argument);
    network.CTCPQuery(target, command, rest);
    return {Col(12, QStringLiteral("-> {") + target + QStringLiteral("} CTCP ") + command)};
}

QString ChatCommands::PackRequest(const QString& argument, QString* bot)
{
    TokenReader words(argument);
    const QString nick = words.GetNextToken().trimmed();
    const QString xdcc = words.GetNextToken().toUpper();
    const QString send = words.GetNextToken().toUpper();
    const QString rest = words.GetRemainingTokens();
    // Example: "Bot XDCC SEND #12 x" gives "12" with bot "Bot"; "Bot XDCC SEND 12" (no "#") and
    // "Bot XDCC SEND #12a" give "".
    if (nick.isEmpty() || xdcc != QLatin1String("XDCC") || send != QLatin1String("SEND")) return {};
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash < 0) return {};
    const QString pack = TokenReader(rest.mid(hash + 1)).GetNextToken();
    if (!IsAllDigits(pack)) return {};
    if (bot) *bot = nick;
    return pack;
}

QStringList ChatCommands::QueuePack(const QString& argument)
{
    QString bot;
    const QString pack = PackRequest(argument, &bot);
    const auto channel = m_channel.lock();
    if (pack.isEmpty() || !channel || !m_queuePack) return {};
    // The callback decides; when it refuses, nothing is echoed.
    if (!m_queuePack(channel, bot, pack)) return {};
    return {Col(12, QStringLiteral("-> {") + bot + QStringLiteral("} XDCC SEND : Added to the queue"))};
}

} // namespace quillon
