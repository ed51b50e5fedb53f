// The connection thread against a scripted server: the faults and answers a
// real server does not produce on demand.

#include "fakepeer.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "support/ircwiring.h"
#include "unit/common/tracecapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace quillon;
using quillon::test::FakePeer;
using quillon::test::IrcWiring;

namespace {

// Upper bound for every wait on the connection thread, so a hung test fails instead of blocking.
constexpr int kWaitMs = 10000;

class TxThreadFixture : public ::testing::Test
{
protected:
    TxThreadFixture()
    {
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_irc.settings.fullName = QStringLiteral("Real Name");
        // Read timeout of the connection thread; tests lower it when a silent server must end the
        // connection sooner.
        m_irc.settings.readTimeoutMs = 5000;
    }

    // Connects a network to the scripted server and waits until its
    // connection has ended and the end notification was handled.
    void RunAgainst(FakePeer& peer)
    {
        m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
        m_network->SetName(QStringLiteral("fake"));
        m_network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
        m_network->Connect();
        QDeadlineTimer deadline(kWaitMs);
        // Waits for both the thread being gone and the status back at Disconnected; on timeout the
        // assertion prints the network log.
        while (m_network->HasRunningThread() || m_network->Status() != NetworkStatus::Disconnected) {
            ASSERT_FALSE(deadline.hasExpired()) << m_irc.log.join('\n').toStdString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The peer's thread is joined only after the client side has finished.
        peer.Join();
    }

    IrcWiring m_irc;
    std::shared_ptr<TxIrcNetwork> m_network;
};

// Reads our login lines, then runs the rest of the script.
FakePeer::Script AfterLogin(std::function<void(FakePeer::Connection&)> rest, QByteArray* login = nullptr)
{
    return [rest = std::move(rest), login](FakePeer::Connection& connection) {
        // The first two lines are the client's NICK and USER; reading them first lets each script
        // start after the login.
        QByteArray lines = connection.ReadUntil("\r\n");
        lines += connection.ReadUntil("\r\n");
        if (login)
            *login = lines;
        rest(connection);
    };
}

struct HostileCase
{
    const char* name;
    std::function<void(FakePeer::Connection&)> script;
    const char* endText;   // what the socket-error line says
    bool loggedIn;         // whether the login got through first
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxThreadHostileServer : public TxThreadFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(TxThreadHostileServer, EndsWithASocketErrorAndNoCrash)
{
    const HostileCase& c = GetParam();
    // Called on the thread that changes the status: the connection thread too.
    std::atomic<bool> sawLogin{false};
    // The status signal is caught to see whether Loggedin was ever reached, since the counter is
    // back at 0 by the end.
    QObject::connect(&m_irc.counters, &IrcCounters::networkStatusChanged,
                     [&](const QString&, const QString& status) {
                         if (status == "Loggedin") sawLogin = true;
                     });
    // One second, shorter than the silent peer's three-second read, so the client gives up first
    // with Connection timed out.
    m_irc.settings.readTimeoutMs = 1000;
    FakePeer peer(AfterLogin(c.script));
    RunAgainst(peer);
    ASSERT_FALSE(m_irc.log.isEmpty());
    EXPECT_TRUE(m_irc.log.last().contains(QStringLiteral("*** Socket Error: ")))
        << m_irc.log.last().toStdString();
    EXPECT_TRUE(m_irc.log.last().contains(QLatin1String(c.endText))) << m_irc.log.last().toStdString();
    EXPECT_EQ(sawLogin.load(), c.loggedIn);
    // However the connection ended, the logged-in counter is back at 0.
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::LoggedInNetworks), 0);
}

QByteArray Garbage()
{
    QByteArray bytes;
    // 70000 varying bytes in which every value 10 becomes 0, so no line feed appears before the
    // appended CRLF.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char((i * 7919 + 13) % 256 == 10 ? 0 : (i * 7919 + 13) % 256));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TxThreadHostileServer,
    ::testing::Values(
        HostileCase{"binaryGarbageThenClose",
                    [](FakePeer::Connection& c) { c.Write(Garbage() + "\r\n\x00\x01\x02 :\r\n"); },
                    "Connection reset by peer", false},
        HostileCase{"megabytesWithoutLineEnd",
                    [](FakePeer::Connection& c) {
                        // Up to 64 blocks of 64 KiB, 4 MiB with no line end; writing stops early
                        // once a write fails.
                        const QByteArray block(1 << 16, 'x');
                        for (int i = 0; i < 64 && c.Write(block); ++i) {
                        }
                    },
                    "Message too long", false},
        HostileCase{"closesMidLine", [](FakePeer::Connection& c) { c.Write(":irc.fake 001 me :Welc"); },
                    "Connection reset by peer", false},
        HostileCase{"welcomeThenClose",
                    [](FakePeer::Connection& c) { c.Write(":irc.fake 001 me :Welcome me!u@h\r\n"); },
                    "Connection reset by peer", true},
        HostileCase{"silence", [](FakePeer::Connection& c) { c.Read(1, 3000); }, "Connection timed out", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxThreadFixture, LogsInAnswersPingAndIgnoresShortLines)
{
    m_irc.settings.readTimeoutMs = 2000;
    QByteArray login;
    QByteArray answers;
    FakePeer peer(AfterLogin(
        [&](FakePeer::Connection& c) {
            c.Write(":irc.fake 001 me :Welcome to the fake network me!user@host\r\n"
                    "PING :ab\r\n"        // 8 characters: ignored
                    "PING :abc\r\n");     // 9 characters: answered
            // Waits up to three seconds for the PONG; anything the client sent first would also
            // land in answers and fail the check.
            answers = c.ReadUntil("PONG abc\r\n", 3000);
        },
        &login));
    RunAgainst(peer);

    // The login is NICK me, then a USER line carrying the quoted DNS server and the full name.
    EXPECT_TRUE(login.startsWith("NICK me\r\nUSER me \"")) << login.constData();
    EXPECT_TRUE(login.endsWith("\" \"127.0.0.1\" :Real Name\r\n")) << login.constData();
    EXPECT_EQ(answers, "PONG abc\r\n");
    // The server name comes from the prefix of the 001 line.
    EXPECT_EQ(m_network->ServerName.get(), "irc.fake");
    EXPECT_TRUE(m_irc.log.join('\n').contains("*** Connected to 127.0.0.1 (127.0.0.1)"));
}

TEST_F(TxThreadFixture, WelcomeWithoutOurMaskAsksForUserhost)
{
    m_irc.settings.readTimeoutMs = 2000;
    QByteArray answers;
    FakePeer peer(AfterLogin([&](FakePeer::Connection& c) {
        // This 001 carries no nick!user@host mask, so the client must ask with USERHOST, using the
        // nick the server gave.
        c.Write(":irc.fake 001 newnick :Welcome to the fake network\r\n");
        answers = c.ReadUntil("\r\n", 3000);
    }));
    RunAgainst(peer);
    EXPECT_EQ(answers, "USERHOST newnick\r\n");
    EXPECT_EQ(m_network->Nick.get(), "newnick");
}

TEST_F(TxThreadFixture, LinesHoldingLineBreaksOrNulAreNotSent)
{
    m_irc.settings.readTimeoutMs = 3000;
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> sent{false};
    QByteArray received;
    FakePeer peer(AfterLogin([&](FakePeer::Connection& c) {
        c.Write(":irc.fake 001 me :Welcome me!u@h\r\n");
        loggedIn = true;
        received = c.ReadUntil("PING :marker\r\n", 5000);
    }));
    m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
    m_network->SetName(QStringLiteral("fake"));
    m_network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
    m_network->Connect();
    QDeadlineTimer deadline(kWaitMs);
    // Waits for both the peer having sent the welcome and the network reaching Loggedin before any
    // raw line is sent.
    while (!(loggedIn && m_network->Status() == NetworkStatus::Loggedin) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(m_network->Status(), NetworkStatus::Loggedin);

    quillon::test::TraceCapture traces;
    const QString nul(QChar(0));
    // Each line hides a second command behind CR LF, LF, CR or NUL; Raw must refuse it whole and
    // return false.
    for (const QString& line : {QStringLiteral("PRIVMSG NickServ :IDENTIFY s3cret\r\nQUIT :cr lf"),
                                QStringLiteral("JOIN #chan\nQUIT :lf"), QStringLiteral("NICK me\rQUIT :cr"),
                                QStringLiteral("PRIVMSG bot :xdcc send 1") + nul + QStringLiteral("QUIT :nul")})
        EXPECT_FALSE(m_network->Raw(line)) << line.toStdString();
    // A clean line is accepted; the peer reads until it, so any refused line sent earlier would
    // have arrived first.
    EXPECT_TRUE(m_network->Raw(QStringLiteral("PING :marker")));
    peer.Join();

    EXPECT_TRUE(received.endsWith("PING :marker\r\n")) << received.constData();
    EXPECT_FALSE(received.contains("QUIT")) << received.constData();
    EXPECT_FALSE(received.contains("IDENTIFY")) << received.constData();
    // One trace line per refused line, and none may echo the refused text.
    const QStringList refused = traces.Lines().filter(QStringLiteral("[TxThread.Raw]"));
    EXPECT_EQ(refused.size(), 4) << traces.Lines().join('\n').toStdString();
    EXPECT_FALSE(traces.Lines().join('\n').contains(QStringLiteral("s3cret")));
}

TEST_F(TxThreadFixture, StopEndsABlockedReadAtOnce)
{
    std::atomic<bool> release{false};
    FakePeer peer(AfterLogin([&](FakePeer::Connection& c) {
        c.Write(":irc.fake 001 me :Welcome me!u@h\r\n");
        // The peer then blocks in a read for up to five seconds, leaving the client waiting on its
        // own read after login.
        c.Read(1, 5000);
    }));
    m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
    m_network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
    m_network->Connect();
    QDeadlineTimer deadline(kWaitMs);
    while (m_network->Status() != NetworkStatus::Loggedin && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    // Destroying the network stops and joins its thread; nothing is left running.
    m_network.reset();
    // The stopped connection took back its logged-in count.
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::LoggedInNetworks), 0);
    peer.Join();
}

} // namespace
