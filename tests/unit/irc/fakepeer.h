#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <thread>

namespace quillon::test {

// A scripted TCP peer on 127.0.0.1 for faults no real server shows on demand
// (a proxy with a wrong version byte, a short reply, a huge header). It serves
// one connection on its own thread with the given script and closes it when
// the script returns. Every wait is bounded.
class FakePeer
{
public:
    class Connection
    {
    public:
        explicit Connection(int fd) : m_fd(fd) {}
        // Exactly `count` bytes, or fewer when the time ran out or the other end closed.
        QByteArray Read(qsizetype count, int timeoutMs = 5000);
        // Bytes up to and including `terminator`, or what came before the time-out.
        QByteArray ReadUntil(const QByteArray& terminator, int timeoutMs = 5000);
        // Everything until the other end closes (or the time-out).
        QByteArray ReadToEnd(int timeoutMs = 5000);
        bool Write(const QByteArray& bytes);
        // Closes at once, without reading what is still coming.
        void Close();
        int Descriptor() const { return m_fd; }

    private:
        int m_fd;
    };
    using Script = std::function<void(Connection&)>;

    explicit FakePeer(Script script);
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    quint16 Port() const { return m_port; }
    // Waits until the script has run (bounded by the accept time-out).
    void Join();

private:
    void Serve();

    Script m_script;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace quillon::test
