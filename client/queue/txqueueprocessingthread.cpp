/*
 * Sends one pack request to a bot from a short-lived worker thread. It may first ask the bot for
 * the pack's details, then pauses, and checks that the bot still has a request in Requesting. Only
 * then does it send DCCALLOW, when the bot needs it, and the request itself. Everything it sends
 * comes from the Ask captured at construction; the request list is only read through FindPacket.
 * Exceptions from the network are swallowed, so the thread just ends.
 */
#include "queue/txqueueprocessingthread.h"

#include "irc/txircnetwork.h"
#include "queue/requestlist.h"

namespace quillon {

TxQueueProcessingThread::TxQueueProcessingThread(const RequestList& requests,
                                                 std::shared_ptr<TxIrcNetwork> network, Ask ask,
                                                 LogLine logLine, const std::atomic<bool>* closing,
                                                 Timing timing)
    : TxShortThread(closing, QStringLiteral("[TxQueueProcessingThread.Execute]")), m_requests(requests),
      m_network(std::move(network)), m_ask(std::move(ask)), m_logLine(std::move(logLine)), m_timing(timing)
{}

// Uses the default Timing: a 5000 ms first pause, 1000 ms after DCCALLOW and at most 6000 ms for
// the pack's details.
TxQueueProcessingThread::TxQueueProcessingThread(const RequestList& requests,
                                                 std::shared_ptr<TxIrcNetwork> network, Ask ask,
                                                 LogLine logLine, const std::atomic<bool>* closing)
    : TxQueueProcessingThread(requests, std::move(network), std::move(ask), std::move(logLine), closing,
                              Timing{})
{}

TxQueueProcessingThread::~TxQueueProcessingThread()
{
    // Execute reads the network, the Ask and the request list, so the thread is joined before
    // these members go away.
    StopAndJoin();
}

void TxQueueProcessingThread::SendDccAllow(TxIrcNetwork& network, const QString& nick, const LogLine& logLine)
{
    // The log line, when a logger is given, names the network's host so the line shows where the
    // command went.
    network.Raw(QStringLiteral("DCCALLOW +") + nick);
    if (logLine)
        logLine(QStringLiteral("*** /DCCALLOW +") + nick + QStringLiteral(" sended to ") +
                network.Host.get());
}

bool TxQueueProcessingThread::WaitBeforeRequest()
{
    // Without a details flag this is one plain pause of firstSleepMs.
    if (!m_ask.PackInfoAnswered) return Sleep(m_timing.firstSleepMs);
    // Polling in short slices means a stop is seen within about 20 ms.
    constexpr int kSliceMs = 20;
    // Bounded by the longer of the two waits.
    for (;;) {
        const qint64 elapsed = ElapsedMs();
        const bool paused = elapsed >= m_timing.firstSleepMs;
        // The first pause is always served in full. With 5000/6000: details at 2 s send at 5 s,
        // details at 5.4 s send at the next slice, and no details send at 6 s.
        if (paused && (m_ask.PackInfoAnswered->load() || elapsed >= m_timing.packInfoWaitMs)) return true;
        if (!Sleep(kSliceMs)) return false;
    }
}

void TxQueueProcessingThread::Execute()
{
    // The details query goes out before the pause, so its answer can arrive during it. Over CTCP
    // the command is upper-cased ("XDCC INFO").
    if (m_ask.PackInfoAnswered && m_network) {
        try {
            const QString command = QStringLiteral("xdcc info");
            if (m_ask.RequestByCtcp)
                m_network->CTCPQuery(m_ask.BotNick, command.toUpper(), m_ask.PackNo);
            else
                m_network->Say(m_ask.BotNick, command + QLatin1Char(' ') + m_ask.PackNo);
        } catch (...) {
        }
    }
    // The closing flag is checked again because the pause may end normally just as the program
    // closes.
    if (!WaitBeforeRequest() || Closing()) return;
    // Cancelled meanwhile, or a reply already moved the request on.
    if (!m_requests.FindPacket(m_ask.BotNick, RequestState::Requesting)) return;
    // Without a network nothing is sent; the details query was skipped too.
    if (!m_network) return;
    try {
        if (m_ask.NeedsDccAllow) {
            SendDccAllow(*m_network, m_ask.BotNick, m_logLine);
            // The pause gives the server time to apply DCCALLOW before the bot offers; a stop here
            // skips the request.
            if (!Sleep(m_timing.dccAllowSleepMs)) return;
        }
        // A private message joins the command and the pack with a space: "xdcc send" and "12" give
        // "xdcc send 12".
        if (m_ask.RequestByCtcp)
            m_network->CTCPQuery(m_ask.BotNick, m_ask.RequestCommand, m_ask.PackNo);
        else
            m_network->Say(m_ask.BotNick, m_ask.RequestCommand + QLatin1Char(' ') + m_ask.PackNo);
    } catch (...) {
    }
}

} // namespace quillon
