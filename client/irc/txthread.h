#pragma once

#include "common/blockingsocket.h"
#include "irc/connectionsettings.h"
#include "irc/ircline.h"
#include "irc/txircserver.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace quillon {

struct IrcProcessingOptions;
class StopSignal;
class TMsgPump;
class TxIrcNetwork;
class TxIrcServer;

// The connection thread of one network: resolves the current server through
// the user's DNS servers, connects (directly or through the proxy), logs in
// and reads the server's lines until the connection ends, handing every line
// to the message processing and its results to the main thread as posted
// notifications. The object owns the thread: destroying it stops the thread
// and waits for it. A blocking loop with read time-outs; no event loop.
class TxThread
{
public:
    TxThread(TxIrcNetwork& network, ConnectionSettings settings, TMsgPump* pump,
             const std::atomic<bool>* closing);
    ~TxThread();
    TxThread(const TxThread&) = delete;
    TxThread& operator=(const TxThread&) = delete;

    void Start();
    // Asks the loop to end at its next check and ends a blocked read or
    // connect at once.
    void RequestStop();
    // Closes the connection under the reading loop, which then ends with a
    // socket error (used by the disconnect commands).
    void CloseSocket();
    bool Running() const { return m_running.load(); }

    // Sends text + CR LF as one write; lines from several threads never
    // interleave. A text holding CR, LF or NUL is not sent at all (false and
    // a trace line), so no text can smuggle in a command of its own.
    bool Raw(const QString& text);
    // Sends NICK while connected, else only remembers the nick.
    void SetNick(const QString& nick);

    // The local address of the connection ("" while not connected): what a
    // passive DCC announces to the bot.
    QString LocalAddress() const { return m_socket.LocalAddress(); }

    // Per-read time-out, in ms; the disconnect thread lowers it.
    std::atomic<int> ReadTimeout;

    // The host name sent in USER: the machine's name, "127.0.0.1" if none.
    static QString LocalComputerName();

private:
    void Execute();
    void Run(QString& endText, ConnectionEnd& end);
    bool Resolve(TxIrcServer& server, const QString& host);
    bool GetIPFromName(const QString& dnsServer, const QString& host, TxIrcServer& server);
    // Reach, then TLS when the server asks for it.
    bool ConnectTo(const QString& address, quint16 port, QString& error);
    // A TCP connection to the server, directly or through the proxy.
    bool Reach(const QString& address, quint16 port, QString& error);
    // The handshake and the certificate check; a refusal names the reason
    // and the fingerprint in the network's log and in `error`.
    bool StartTls(const ServerTls& tls, QString& error);
    void ReadLoop(QString& endText, ConnectionEnd& end);
    void Finish(ConnectionEnd end, const QString& text);
    bool StopRequested() const;
    IrcProcessingOptions ProcessingOptions() const;

    TxIrcNetwork& m_network;
    ConnectionSettings m_settings;
    TMsgPump* m_pump;
    const std::atomic<bool>* m_closing;
    BlockingSocket m_socket;
    std::atomic<bool> m_stop{false};
    // Wakes the thread out of a wait for the main thread when it is stopped.
    std::shared_ptr<StopSignal> m_stopSignal;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace quillon
