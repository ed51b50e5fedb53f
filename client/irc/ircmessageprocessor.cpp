#include "irc/ircmessageprocessor.h"

#include "common/trace.h"
#include "irc/notifications.h"
#include "irc/tmsgpump.h"
#include "irc/txircnetwork.h"

namespace quillon {

IrcMessageProcessor::IrcMessageProcessor(TxIrcNetwork& network, TMsgPump* pump, Sender send)
    : m_network(network), m_pump(pump), m_send(std::move(send))
{
}

void IrcMessageProcessor::Process(const IrcLine& line)
{
    switch (line.Code) {
    case 1:
        if (!line.Params.contains(line.Target + QLatin1Char('!')))
            m_send(QStringLiteral("USERHOST ") + line.Target);
        LoggedIn(line);
        break;
    case 251:
        if (!m_network.LoggedIn)
            LoggedIn(line);
        break;
    case kCodePing:
        m_send(QStringLiteral("PONG ") + line.Params);
        break;
    case kCodeSocketError:
    case kCodeEndNoError:
        EndOfConnection(line);
        break;
    default:
        break;
    }
}

void IrcMessageProcessor::LoggedIn(const IrcLine& line)
{
    m_network.Nick.set(line.Target);
    m_network.ServerName.set(line.PrefixUserHost);
    m_network.LoggedIn = true;
    if (m_pump)
        m_pump->Post(std::make_unique<TLoggedInRec>(m_network.weak_from_this()));
}

void IrcMessageProcessor::EndOfConnection(const IrcLine& line)
{
    if (m_network.Status() != NetworkStatus::Disconnecting)
        m_network.SetStatus(NetworkStatus::Disconnecting);
    m_network.LastAttempt.set(QDateTime::currentDateTime());
    if (!m_pump)
        return;
    if (line.Code == kCodeSocketError)
        m_pump->Post(std::make_unique<TSocketErrorRec>(m_network.weak_from_this(), line.Params));
    else
        m_pump->Post(std::make_unique<TDisconnectedRec>(m_network.weak_from_this(), line.Params));
}

} // namespace quillon
