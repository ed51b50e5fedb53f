/*
 * Runs one disconnect of a network on a short helper thread. It first acts on the connection
 * thread according to the status taken at construction, sends QUIT only when that status was
 * Loggedin and a connection thread existed, and then polls until the network reports Disconnected.
 * When the bound runs out or the program is closing, it closes the socket itself.
 */
#include "irc/txdisconnectthread.h"

#include "irc/txircnetwork.h"
#include "irc/txthread.h"

namespace quillon {

// Uses the default Timing: a 60000 ms bound, a 100 ms first sleep, 200 ms polls and a 1000 ms read
// timeout.
TxDisconnectThread::TxDisconnectThread(TxIrcNetwork& network, QString quitMessage, const std::atomic<bool>* closing)
    : TxDisconnectThread(network, std::move(quitMessage), closing, Timing())
{
}

TxDisconnectThread::TxDisconnectThread(TxIrcNetwork& network, QString quitMessage, const std::atomic<bool>* closing,
                                       Timing timing)
    : TxShortThread(closing, QStringLiteral("[TxDisconnectThread.Execute]")), m_network(network),
      m_quitMessage(std::move(quitMessage)), m_timing(timing), m_prevStatus(network.PrevStatus())
{
}

TxDisconnectThread::~TxDisconnectThread()
{
    // Execute reads m_network and m_quitMessage, so the thread has to end before the members go.
    StopAndJoin();
}

void TxDisconnectThread::Execute()
{
    // hadThread is false when the network has no connection thread; then nothing is sent.
    const bool hadThread = m_network.WithThread([this](TxThread& thread) {
        thread.ReadTimeout = m_timing.readTimeoutMs;
        switch (m_prevStatus) {
        case NetworkStatus::Connecting:
        case NetworkStatus::Connected:
            thread.CloseSocket();
            break;
        case NetworkStatus::Disconnected:
            thread.RequestStop();
            break;
        case NetworkStatus::Loggedin:
        case NetworkStatus::Disconnecting:
            break;
        }
    });
    // Outside WithThread: Quit takes the same lock to write the line.
    if (hadThread && m_prevStatus == NetworkStatus::Loggedin)
        m_network.Quit(m_quitMessage);

    // When a Sleep reports false, Execute returns without the fallback close below.
    if (!Sleep(m_timing.firstSleepMs))
        return;
    // With the defaults, the status is checked about every 200 ms until roughly 60000 ms have
    // elapsed.
    while (m_network.Status() != NetworkStatus::Disconnected && ElapsedMs() < m_timing.boundMs && !Closing()) {
        if (!Sleep(m_timing.pollMs))
            return;
    }
    if (Closing() || m_network.Status() != NetworkStatus::Disconnected)
        m_network.WithThread([](TxThread& thread) { thread.CloseSocket(); });
}

} // namespace quillon
