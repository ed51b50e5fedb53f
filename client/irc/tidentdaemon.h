#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class QObject;

namespace quillon {

class CallMailbox;
class TTCPIdentThrd;

// The client's own ident service (RFC 1413): a listening thread that accepts
// connections on the configured port and gives each one a short-lived thread
// (TTCPIdentThrd) that reads the query line and answers it with the
// configured system and user names. OnIdent sees (and may change) every reply
// on the main thread before it is sent. While the program is closing no
// query is answered. The object owns its threads: Stop, and the destructor,
// end the listener and every connection and wait for them.
class TTCPIdentDaemon
{
public:
    // Peer address, reply (may be changed), query. Runs on the main thread.
    using IdentEvent = std::function<void(const QString& peerAddress, QString& reply, const QString& query)>;

    static constexpr int kReadTimeoutMs = 10000;
    // More connections than this at once are closed unanswered.
    static constexpr int kMaxActive = 64;

    // `mainThread` is an object of the main thread that OnIdent runs under
    // (null: OnIdent runs on the connection thread); `closing` is the
    // program's closing flag (may be null).
    TTCPIdentDaemon(QObject* mainThread, const std::atomic<bool>* closing);
    ~TTCPIdentDaemon();
    TTCPIdentDaemon(const TTCPIdentDaemon&) = delete;
    TTCPIdentDaemon& operator=(const TTCPIdentDaemon&) = delete;

    // Set before Start.
    QString Port = QStringLiteral("113");
    QString UserName = QStringLiteral("user");
    QString System = QStringLiteral("UNIX");
    IdentEvent OnIdent;
    // Connection threads running now.
    std::atomic<int> ActiveCount{0};

    // How long a connection may take to send its query line (before Start).
    void SetReadTimeout(int timeoutMs) { m_readTimeoutMs = timeoutMs; }
    int ReadTimeout() const { return m_readTimeoutMs; }
    // The IPv4 address to listen on, "0.0.0.0" unless changed (before Start).
    void SetBindAddress(const QString& address) { m_bindAddress = address; }

    // Binds, listens and starts the listener. False with the reason when the
    // port is no port number or cannot be bound.
    bool Start(QString* error = nullptr);
    // Stops accepting, ends every connection unanswered and waits for all
    // threads. Safe to call twice.
    void Stop();
    bool Listening() const { return m_listenFd >= 0; }
    // The port actually bound (useful with Port "0").
    quint16 ListeningPort() const { return m_boundPort; }

    bool Closing() const;
    // Raises OnIdent on the main thread and waits for it; false when the
    // connection was told to stop meanwhile (it then sends nothing).
    bool RaiseIdent(TTCPIdentThrd& connection, const QString& peerAddress, QString& reply,
                    const QString& query);

private:
    void Execute();
    // Joins and frees the connection threads that have ended.
    void Reap();

    QObject* m_mainThread;
    // Carries OnIdent to the main thread; outlives the connection threads.
    std::unique_ptr<CallMailbox> m_mailbox;
    const std::atomic<bool>* m_closing;
    int m_readTimeoutMs = kReadTimeoutMs;
    QString m_bindAddress = QStringLiteral("0.0.0.0");
    int m_listenFd = -1;
    int m_wakeFd = -1;
    quint16 m_boundPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Touched by the listener thread only, and by Stop after it has ended.
    std::list<std::unique_ptr<TTCPIdentThrd>> m_connections;
};

} // namespace quillon
