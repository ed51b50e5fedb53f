// The connection thread against a scripted server: the faults and answers a
// real server does not produce on demand.

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/connectionsettings.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/tmsgpump.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "fakepeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace quillon;
using quillon::test::FakePeer;

namespace {

constexpr int kWaitMs = 10000;

class TxThreadFixture : public ::testing::Test
{
protected:
    TxThreadFixture() : m_pump(&m_closing), m_handlers(m_context)
    {
        m_context.counters = &m_counters;
        m_context.closing = &m_closing;
        m_context.nickList = &m_nicks;
        m_context.prompt = &m_prompt;
        m_context.showMessage = [this](const QString& text) { m_log.append(text); };
        m_context.startConnection = [this](TxIrcNetwork& network) {
            auto thread = std::make_unique<TxThread>(network, m_settings, &m_pump, &m_closing);
            TxThread* started = thread.get();
            network.SetThread(std::move(thread));
            started->Start();
        };
        m_handlers.Register(m_pump);
        m_settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_settings.fullName = QStringLiteral("Real Name");
        m_settings.readTimeoutMs = 5000;
    }

    ~TxThreadFixture() override
    {
        m_network.reset();
        m_closing = true;
        m_pump.Shutdown();
    }

    // Connects a network to the scripted server and waits until its
    // connection has ended and the end notification was handled.
    void RunAgainst(FakePeer& peer)
    {
        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->Name = QStringLiteral("fake");
        m_network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
        m_network->Connect();
        QDeadlineTimer deadline(kWaitMs);
        while (m_network->HasRunningThread() || m_network->Status() != NetworkStatus::Disconnected) {
            ASSERT_FALSE(deadline.hasExpired()) << m_log.join('\n').toStdString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        peer.Join();
    }

    std::atomic<bool> m_closing{false};
    IrcCounters m_counters;
    Snapshot<QStringList> m_nicks{QStringList{QStringLiteral("me")}};
    DefaultAnswerPrompt m_prompt;
    IrcContext m_context;
    TMsgPump m_pump;
    IrcNotificationHandlers m_handlers;
    ConnectionSettings m_settings;
    QStringList m_log;
    std::shared_ptr<TxIrcNetwork> m_network;
};

// Reads our login lines, then runs the rest of the script.
FakePeer::Script AfterLogin(std::function<void(FakePeer::Connection&)> rest, QByteArray* login = nullptr)
{
    return [rest = std::move(rest), login](FakePeer::Connection& connection) {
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
    QObject::connect(&m_counters, &IrcCounters::networkStatusChanged,
                     [&](const QString&, const QString& status) {
                         if (status == "Loggedin") sawLogin = true;
                     });
    m_settings.readTimeoutMs = 1000;
    FakePeer peer(AfterLogin(c.script));
    RunAgainst(peer);
    ASSERT_FALSE(m_log.isEmpty());
    EXPECT_TRUE(m_log.last().contains(QStringLiteral("*** Socket Error: "))) << m_log.last().toStdString();
    EXPECT_TRUE(m_log.last().contains(QLatin1String(c.endText))) << m_log.last().toStdString();
    EXPECT_EQ(sawLogin.load(), c.loggedIn);
    EXPECT_EQ(m_counters.Value(IrcCounters::LoggedInNetworks), 0);
}

QByteArray Garbage()
{
    QByteArray bytes;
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
    m_settings.readTimeoutMs = 2000;
    QByteArray login;
    QByteArray answers;
    FakePeer peer(AfterLogin(
        [&](FakePeer::Connection& c) {
            c.Write(":irc.fake 001 me :Welcome to the fake network me!user@host\r\n"
                    "PING :ab\r\n"        // 8 characters: ignored
                    "PING :abc\r\n");     // 9 characters: answered
            answers = c.ReadUntil("PONG abc\r\n", 3000);
        },
        &login));
    RunAgainst(peer);

    EXPECT_TRUE(login.startsWith("NICK me\r\nUSER me \"")) << login.constData();
    EXPECT_TRUE(login.endsWith("\" \"127.0.0.1\" :Real Name\r\n")) << login.constData();
    EXPECT_EQ(answers, "PONG abc\r\n");
    EXPECT_EQ(m_network->ServerName.get(), "irc.fake");
    EXPECT_TRUE(m_log.join('\n').contains("*** Connected to 127.0.0.1 (127.0.0.1)"));
}

TEST_F(TxThreadFixture, WelcomeWithoutOurMaskAsksForUserhost)
{
    m_settings.readTimeoutMs = 2000;
    QByteArray answers;
    FakePeer peer(AfterLogin([&](FakePeer::Connection& c) {
        c.Write(":irc.fake 001 newnick :Welcome to the fake network\r\n");
        answers = c.ReadUntil("\r\n", 3000);
    }));
    RunAgainst(peer);
    EXPECT_EQ(answers, "USERHOST newnick\r\n");
    EXPECT_EQ(m_network->Nick.get(), "newnick");
}

TEST_F(TxThreadFixture, StopEndsABlockedReadAtOnce)
{
    std::atomic<bool> release{false};
    FakePeer peer(AfterLogin([&](FakePeer::Connection& c) {
        c.Write(":irc.fake 001 me :Welcome me!u@h\r\n");
        c.Read(1, 5000);
    }));
    m_network = std::make_shared<TxIrcNetwork>(m_context);
    m_network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
    m_network->Connect();
    QDeadlineTimer deadline(kWaitMs);
    while (m_network->Status() != NetworkStatus::Loggedin && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    // Destroying the network stops and joins its thread; nothing is left running.
    m_network.reset();
    EXPECT_EQ(m_counters.Value(IrcCounters::LoggedInNetworks), 0);
    peer.Join();
}

} // namespace
