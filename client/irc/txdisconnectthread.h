#pragma once

#include "irc/ircstatus.h"
#include "irc/txshortthread.h"

#include <QString>

namespace quillon {

class TxIrcNetwork;

// Ends a network's connection without blocking the window: by the status the
// network had before Disconnecting it closes the socket (Connecting,
// Connected), says QUIT with the quit message (Loggedin), does nothing
// (Disconnecting) or stops the connection thread (Disconnected); then it
// waits until the network is Disconnected and closes the socket itself when
// that has not happened within the bound, or when the program is closing.
// The network must outlive the thread (it owns or waits for it).
class TxDisconnectThread final : public TxShortThread
{
public:
    struct Timing
    {
        int boundMs = 60000;        // how long the server may take to close
        int firstSleepMs = 100;
        int pollMs = 200;
        int readTimeoutMs = 1000;   // given to the connection thread
    };

    // Takes the network's PrevStatus now: the status before Disconnecting.
    TxDisconnectThread(TxIrcNetwork& network, QString quitMessage, const std::atomic<bool>* closing);
    TxDisconnectThread(TxIrcNetwork& network, QString quitMessage, const std::atomic<bool>* closing, Timing timing);
    ~TxDisconnectThread() override;

    TxIrcNetwork& Network() const { return m_network; }

private:
    void Execute() override;

    TxIrcNetwork& m_network;
    QString m_quitMessage;
    Timing m_timing;
    NetworkStatus m_prevStatus;
};

} // namespace quillon
