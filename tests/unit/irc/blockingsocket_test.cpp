/*
 * Tests BlockingSocket over real loopback TCP connections. FakePeer runs a callback on the server
 * side and is joined before its results are checked. BoundPort provides a port that refuses
 * connections or whose accept queue is full, to provoke refusal and timeout. Abort and Shutdown
 * are called from the test thread while another thread is blocked in Connect or Receive. Failures
 * are checked as an errno value and as text of the form "number description", such as "111
 * Connection refused".
 */
#include "common/blockingsocket.h"
#include "fakepeer.h"
#include "irc/linereader.h"

#include <QList>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using quillon::BlockingSocket;
using quillon::LineReader;
using quillon::test::FakePeer;
using Status = BlockingSocket::Status;

namespace {

// A TCP socket bound to a port of 127.0.0.1 (listening or not), closed with the object.
class BoundPort
{
public:
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back in
    // network byte order. With the default backlog of -1 the socket never listens, so connecting
    // to it is refused.
    explicit BoundPort(int backlog = -1)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        if (backlog >= 0) listen(m_fd, backlog);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closes the client sockets opened by FillBacklog as well as the bound socket.
    ~BoundPort()
    {
        for (const int fd : m_clients)
            close(fd);
        close(m_fd);
    }
    quint16 Port() const { return m_port; }
    // Fills the accept queue, so that the kernel drops further connection requests.
    void FillBacklog()
    {
        // The three connects are nonblocking, so each returns at once even when its handshake
        // cannot finish. Their descriptors stay open until destruction, which keeps the queue
        // occupied.
        for (int i = 0; i < 3; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_port);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_clients.push_back(fd);
        }
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

// Makes one Receive of at most 256 bytes. The result is sized by the received count, so a timeout,
// a close or an error yields an empty array, with the cause left in status.
QByteArray ReceiveSome(BlockingSocket& socket, Status& status, int timeoutMs = 5000)
{
    char buffer[256];
    qsizetype received = 0;
    status = socket.Receive(buffer, sizeof buffer, timeoutMs, &received);
    return QByteArray(buffer, received);
}

TEST(BlockingSocketTest, ConnectsSendsAndReceives)
{
    QByteArray request;
    FakePeer peer([&](FakePeer::Connection& connection) {
        request = connection.Read(7);
        connection.Write("world");
    });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000))
        << socket.LastErrorText().toStdString();
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_EQ(socket.LocalAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(socket.LocalPort(), 0);
    EXPECT_TRUE(socket.SendAll("hello\r\n"));

    QByteArray reply;
    Status status = Status::Ok;
    // Data may arrive in pieces, so receiving repeats until 5 bytes have come or the status is no
    // longer Ok.
    while (status == Status::Ok && reply.size() < 5)
        reply += ReceiveSome(socket, status);
    EXPECT_EQ(reply, "world");
    // Once the peer has written its reply, the test expects the next receive to return nothing
    // with Closed.
    EXPECT_EQ(ReceiveSome(socket, status), QByteArray());
    EXPECT_EQ(status, Status::Closed);
    peer.Join();
    EXPECT_EQ(request, "hello\r\n");
}

TEST(BlockingSocketTest, FailuresCarryTheErrorNumberAndItsDescription)
{
    BoundPort notListening;
    BlockingSocket refused;
    EXPECT_FALSE(refused.Connect(QStringLiteral("127.0.0.1"), notListening.Port(), 5000));
    EXPECT_EQ(refused.LastError(), ECONNREFUSED);
    EXPECT_EQ(refused.LastErrorText(), QStringLiteral("111 Connection refused"));
    EXPECT_FALSE(refused.IsOpen());

    BlockingSocket notAnAddress;
    // Connect is given a host name rather than a numeric address, and the test expects it to fail
    // with EINVAL.
    EXPECT_FALSE(notAnAddress.Connect(QStringLiteral("irc.example.net"), 6667, 5000));
    EXPECT_EQ(notAnAddress.LastError(), EINVAL);

    BlockingSocket unconnected;
    Status status = Status::Ok;
    ReceiveSome(unconnected, status);
    EXPECT_EQ(status, Status::Error);
    EXPECT_EQ(unconnected.LastError(), ENOTCONN);
    EXPECT_FALSE(unconnected.SendAll("x"));
    EXPECT_EQ(BlockingSocket::ErrorText(ETIMEDOUT), QStringLiteral("110 Connection timed out"));
}

// With the queue full, the connection request gets no answer and is neither accepted nor refused,
// so the 300 ms limit runs out with ETIMEDOUT.
TEST(BlockingSocketTest, ConnectGivesUpAfterItsTimeout)
{
    BoundPort full(0);
    full.FillBacklog();
    BlockingSocket socket;
    EXPECT_FALSE(socket.Connect(QStringLiteral("127.0.0.1"), full.Port(), 300));
    EXPECT_EQ(socket.LastError(), ETIMEDOUT);
}

TEST(BlockingSocketTest, AbortEndsAConnectThatWouldWaitLong)
{
    BoundPort full(0);
    full.FillBacklog();
    BlockingSocket socket;
    bool connected = true;
    std::thread connecting(
        [&] { connected = socket.Connect(QStringLiteral("127.0.0.1"), full.Port(), 120000); });
    // Abort may run before or during the Connect in the other thread; the test expects
    // ECONNABORTED either way.
    socket.Abort();
    connecting.join();
    EXPECT_FALSE(connected);
    EXPECT_EQ(socket.LastError(), ECONNABORTED);
    EXPECT_FALSE(socket.Connect(QStringLiteral("127.0.0.1"), full.Port(), 100))
        << "an aborted socket stays so";
}

// The peer says nothing and waits for the close; `stop` ends the blocked read.
void ExpectBlockedReceiveEnds(void (BlockingSocket::*stop)(), Status expected, int expectedError)
{
    bool peerSawClose = false;
    FakePeer peer([&](FakePeer::Connection& connection) {
        connection.ReadToEnd(60000);
        peerSawClose = true;
    });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000));
    Status status = Status::Ok;
    // The reader waits up to 120 s, so only the stop call can end it within the test.
    std::thread reader([&] { ReceiveSome(socket, status, 120000); });
    (socket.*stop)();
    reader.join();
    EXPECT_EQ(status, expected);
    if (expectedError != 0) {
        EXPECT_EQ(socket.LastError(), expectedError);
    }
    peer.Join();
    // In both cases the peer's read reaches end of stream.
    EXPECT_TRUE(peerSawClose);
}

TEST(BlockingSocketTest, AbortFromAnotherThreadEndsABlockedReceiveWithAnError)
{
    ExpectBlockedReceiveEnds(&BlockingSocket::Abort, Status::Error, ECONNABORTED);
}

TEST(BlockingSocketTest, ShutdownFromAnotherThreadEndsABlockedReceiveAsClosed)
{
    ExpectBlockedReceiveEnds(&BlockingSocket::Shutdown, Status::Closed, 0);
}

TEST(BlockingSocketTest, ReceiveTimesOutWithEtimedout)
{
    FakePeer peer([](FakePeer::Connection& connection) { connection.ReadToEnd(10000); });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000));
    Status status = Status::Ok;
    EXPECT_TRUE(ReceiveSome(socket, status, 50).isEmpty());
    EXPECT_EQ(status, Status::Timeout);
    EXPECT_EQ(socket.LastErrorText(), QStringLiteral("110 Connection timed out"));
    // A zero timeout also reports Timeout, rather than blocking or returning an error.
    ReceiveSome(socket, status, 0);
    EXPECT_EQ(status, Status::Timeout);
}

TEST(BlockingSocketTest, WholeBuffersFromSeveralThreadsNeverInterleave)
{
    // There are 4 × 8 = 32 lines of 262144 bytes plus '\n', which makes 32 × 262145 = 8388640
    // bytes. Each line's fill byte is 'a' plus 0 to 31, so every line has its own byte and none of
    // them is '\n'.
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 8;
    constexpr int kLineLength = 256 * 1024; // far more than one send() takes at once
    QByteArray received;
    FakePeer peer([&](FakePeer::Connection& connection) { received = connection.ReadToEnd(60000); });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000));

    std::vector<std::thread> senders;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                const QByteArray line = QByteArray(kLineLength, char('a' + t * kLinesPerThread + i)) + '\n';
                if (!socket.SendAll(line)) ++failures;
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // Closing ends the peer's ReadToEnd, so it can be joined.
    socket.Close();
    peer.Join();

    EXPECT_EQ(failures, 0);
    ASSERT_EQ(received.size(), qsizetype(kThreads) * kLinesPerThread * (kLineLength + 1));
    QList<QByteArray> lines = received.split('\n');
    // The final '\n' leaves an empty last piece after the split.
    lines.removeLast();
    ASSERT_EQ(lines.size(), kThreads * kLinesPerThread);
    for (const QByteArray& line : lines) {
        ASSERT_EQ(line.size(), kLineLength);
        EXPECT_EQ(line.count(line[0]), kLineLength) << "line starting with " << line[0] << " was interleaved";
    }
}

TEST(BlockingSocketTest, SendingToAClosedPeerFailsWithoutSigpipe)
{
    FakePeer peer([](FakePeer::Connection& connection) { connection.Close(); });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000));
    peer.Join();
    const QByteArray block(64 * 1024, 'x');
    bool sent = true;
    // The first blocks can still fit in the socket buffers, so sending repeats, up to 1000 × 64
    // KiB, until a send fails. The test process survives only if no SIGPIPE is raised.
    for (int i = 0; i < 1000 && sent; ++i)
        sent = socket.SendAll(block);
    EXPECT_FALSE(sent);
    EXPECT_TRUE(socket.LastError() == EPIPE || socket.LastError() == ECONNRESET) << socket.LastError();
}

TEST(BlockingSocketTest, BindsTheGivenLocalPort)
{
    FakePeer peer([](FakePeer::Connection& connection) { connection.ReadToEnd(10000); });
    quint16 localPort = 0;
    {
        BoundPort probe; // a port that was free a moment ago
        localPort = probe.Port();
    }
    BlockingSocket socket;
    // The local port must be set before Connect.
    socket.SetLocalPort(localPort);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000))
        << socket.LastErrorText().toStdString();
    EXPECT_EQ(socket.LocalPort(), localPort);
}

TEST(BlockingSocketTest, LineReaderOverARealConnection)
{
    FakePeer peer([](FakePeer::Connection& connection) {
        connection.Write(":srv NOTICE * :one\r\n:srv NOTICE * :two\n:srv 001 me :three\r");
        connection.Write("\nPING :four\r\nunfinished");
    });
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.Port(), 5000));
    LineReader reader(socket);
    QList<QByteArray> lines;
    QByteArray line;
    LineReader::Result result = LineReader::Result::Line;
    // A CRLF, a bare LF, and a CR whose LF comes in the next write each end a line. The trailing
    // "unfinished" has no terminator and is not returned, so the loop, capped at 10 rounds, ends
    // with Closed.
    for (int i = 0; i < 10 && (result = reader.ReadLine(line, 5000)) == LineReader::Result::Line; ++i)
        lines.append(line);
    EXPECT_EQ(result, LineReader::Result::Closed);
    EXPECT_EQ(lines, QList<QByteArray>(
                         {":srv NOTICE * :one", ":srv NOTICE * :two", ":srv 001 me :three", "PING :four"}));
}

} // namespace
