/*
 * Runs the ident server over real loopback sockets. IdentClient connects and reads on a thread of
 * its own, while the main thread pumps Qt events so that the daemon's OnIdent handler can run and
 * record or rewrite the reply. Fixture tests check the reply's format, clients that never send a
 * full line, the closing flag and Stop. Engine tests drive the server through settings.ini, Store
 * and ApplySettings, checking ports, names, log lines and the error text kept for a failed start.
 */
#include "app/engine.h"
#include "core/userprompt.h"
#include "irc/tidentdaemon.h"
#include "core/settingsstore.h"
#include "support/peers/freeport.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using quillon::TTCPIdentDaemon;

namespace {

// Bounds each client's read loop. Finish waits twice as long, so the client's own deadline runs
// out first.
constexpr int kWaitMs = 10000;

// A client on its own thread: connects, sends the bytes, then reads until the
// server closes (bounded), so the main thread stays free to run OnIdent.
class IdentClient
{
public:
    IdentClient(quint16 port, QByteArray send)
    {
        // The lambda captures this, so the client must outlive its thread; Finish or the
        // destructor joins it.
        m_thread = std::thread([this, port, send] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
            // On a failed connect both flags stay false. A false Connected is how the settings
            // test sees that a port no longer listens.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_connected = true;
                // MSG_NOSIGNAL makes a send to a socket the server has already closed fail with an
                // error instead of raising SIGPIPE.
                if (!send.isEmpty()) ::send(fd, send.constData(), size_t(send.size()), MSG_NOSIGNAL);
                QDeadlineTimer deadline(kWaitMs);
                char buffer[512];
                while (!deadline.hasExpired()) {
                    pollfd pfd = {fd, POLLIN, 0};
                    // A poll time-out or error ends the loop without setting m_closedByServer.
                    if (::poll(&pfd, 1, int(deadline.remainingTime())) <= 0) break;
                    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        // A close with our bytes unread comes as a reset.
                        m_closedByServer = got == 0 || errno == ECONNRESET;
                        break;
                    }
                    m_received.append(buffer, got);
                }
            }
            ::close(fd);
            // Set last, after the other fields; Finish reads those only after join.
            m_done = true;
        });
    }
    ~IdentClient()
    {
        // Joins when Finish was never reached, for example after an ASSERT returned early;
        // destroying a joinable std::thread would terminate the program.
        if (m_thread.joinable()) m_thread.join();
    }

    // Runs the main thread's events until the client is done (bounded).
    bool Finish()
    {
        // Runs events for up to 20 ms per turn, so an OnIdent queued to the main thread can run
        // while the client waits for its answer.
        QDeadlineTimer deadline(kWaitMs * 2);
        while (!m_done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // If the deadline passed first, this waits out the client's own bounded loop.
        m_thread.join();
        return m_done;
    }

    QByteArray Received() const { return m_received; }
    bool Connected() const { return m_connected; }
    bool ClosedByServer() const { return m_closedByServer; }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    bool m_connected = false;
    bool m_closedByServer = false;
    QByteArray m_received;
};

// One call of OnIdent, with the reply as the daemon passed it in, before any replacement.
struct Seen
{
    QString peer;
    QString reply;
    QString query;
};

class IdentDaemon : public ::testing::Test
{
protected:
    void StartDaemon(const QString& system, const QString& user,
                     int readTimeoutMs = TTCPIdentDaemon::kReadTimeoutMs)
    {
        // Port "0" lets the system pick a free port; ListeningPort reports the chosen one, hence
        // the check that it is not zero.
        m_daemon.Port = "0";
        m_daemon.System = system;
        m_daemon.UserName = user;
        m_daemon.SetBindAddress("127.0.0.1");
        m_daemon.SetReadTimeout(readTimeoutMs);
        // Records each call, and when m_replace is set overwrites the reply, which is then what
        // the client receives.
        m_daemon.OnIdent = [this](const QString& peer, QString& reply, const QString& query) {
            m_seen.push_back({peer, reply, query});
            if (!m_replace.isEmpty()) reply = m_replace;
        };
        QString error;
        // An ASSERT in this void helper returns only from StartDaemon, not from the calling test.
        ASSERT_TRUE(m_daemon.Start(&error)) << error.toStdString();
        ASSERT_NE(m_daemon.ListeningPort(), 0);
    }

    QObject m_mainThread;
    std::atomic<bool> m_closing{false};
    // m_mainThread and m_closing are declared first, so they are built before the daemon that is
    // given their addresses.
    TTCPIdentDaemon m_daemon{&m_mainThread, &m_closing};
    std::vector<Seen> m_seen;
    QString m_replace;
};

struct ReplyCase
{
    const char* label;
    QByteArray query;
    const char* system;
    const char* user;
    QByteArray reply;
};

class IdentReply : public IdentDaemon, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(IdentReply, AnswersWithTheConfiguredSystemAndName)
{
    const ReplyCase& c = GetParam();
    StartDaemon(c.system, c.user);
    IdentClient client(m_daemon.ListeningPort(), c.query);
    ASSERT_TRUE(client.Finish());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Received(), c.reply);

    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].peer, "127.0.0.1");
    // The recorded reply carries no line ending; the daemon appends CRLF when sending it.
    EXPECT_EQ(m_seen[0].reply.toUtf8() + "\r\n", c.reply);
    // The recorded query is the reply text before " : USERID", so for PortPair it is "6667,
    // 51234", with the line ending gone.
    EXPECT_EQ(m_seen[0].query.toUtf8(), c.reply.left(c.reply.indexOf(" : USERID")));
}

// EmptyName shows that an LF-only line is accepted and that an empty name still leaves the
// trailing " : " before CRLF. Each label becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Queries, IdentReply,
                         ::testing::Values(ReplyCase{"PortPair", "6667, 51234\r\n", "UNIX", "someone",
                                                     "6667, 51234 : USERID : UNIX : someone\r\n"},
                                           ReplyCase{"EmptyName", "113,40000\n", "OTHER", "",
                                                     "113,40000 : USERID : OTHER : \r\n"},
                                           // Only the first CR goes; what follows the line is not read.
                                           ReplyCase{"InnerCarriageReturn", "1\r,2\r\nrest", "UNIX", "u",
                                                     "1,2\r : USERID : UNIX : u\r\n"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(IdentDaemon, TheEventMayChangeTheReply)
{
    StartDaemon("UNIX", "name");
    // The whole reply is replaced; the daemon still adds CRLF to it.
    m_replace = "1, 2 : ERROR : NO-USER";
    IdentClient client(m_daemon.ListeningPort(), "1, 2\r\n");
    ASSERT_TRUE(client.Finish());
    EXPECT_EQ(client.Received(), "1, 2 : ERROR : NO-USER\r\n");
}

// No complete line within the read time-out: closed without an answer.
struct SilentCase
{
    const char* label;
    QByteArray sent;
};

class SilentClient : public IdentDaemon, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentClient, GetsNoAnswer)
{
    // A 200 ms read time-out keeps these cases short. The 4000-byte line never ends, and the half
    // line never gets its newline.
    StartDaemon("UNIX", "name", 200);
    IdentClient client(m_daemon.ListeningPort(), GetParam().sent);
    ASSERT_TRUE(client.Finish());
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_EQ(client.Received(), "");
    EXPECT_TRUE(m_seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Connections, SilentClient,
                         ::testing::Values(SilentCase{"Nothing", ""}, SilentCase{"HalfALine", "6667, 5"},
                                           SilentCase{"EndlessLine", QByteArray(4000, '1')}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(IdentDaemon, NoAnswerWhileTheProgramCloses)
{
    StartDaemon("UNIX", "name");
    // The flag is set after Start succeeded, so the expectations show it is checked when a
    // connection arrives, not only at start.
    m_closing = true;
    IdentClient client(m_daemon.ListeningPort(), "6667, 51234\r\n");
    ASSERT_TRUE(client.Finish());
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_EQ(client.Received(), "");
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(IdentDaemon, StopEndsWaitingConnectionsUnanswered)
{
    StartDaemon("UNIX", "name");
    // The query arrives while the main thread is busy here, so the event
    // cannot run; Stop must not wait for it.
    IdentClient waiting(m_daemon.ListeningPort(), "1, 2\r\n");
    IdentClient silent(m_daemon.ListeningPort(), "");
    // Stop runs before any events are processed here, so neither connection can have had its
    // OnIdent run.
    m_daemon.Stop();
    EXPECT_FALSE(m_daemon.Listening());
    // No connection is still counted as active once Stop returns.
    EXPECT_EQ(m_daemon.ActiveCount.load(), 0);
    ASSERT_TRUE(waiting.Finish());
    ASSERT_TRUE(silent.Finish());
    EXPECT_EQ(waiting.Received(), "");
    EXPECT_EQ(silent.Received(), "");
    // The event queued before the stop is dropped, not run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_seen.empty());
}

TEST(IdentDaemonStart, RefusesWhatIsNoPort)
{
    // No main-thread object and no closing flag are given; the port text alone makes Start fail.
    TTCPIdentDaemon daemon(nullptr, nullptr);
    // A service name rather than digits is refused, with a non-empty error.
    daemon.Port = "ident";
    QString error;
    EXPECT_FALSE(daemon.Start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(daemon.Listening());
}

// The engine starts the ident server only when "identenabled" is set, with
// the settings' system, name and port, and logs each query.
TEST(IdentDaemonEngine, StartedByTheSettingsAndLoggedInTheMessageLog)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        quillon::test::TempDir dir;
        // identport=0 lets the system choose, and the client reads the real port from
        // ListeningPort.
        dir.write("home/ini/settings.ini", QByteArray("[settings]\nidentenabled=") + (enabled ? "1" : "0") +
                                               "\nidentport=0\nidentsystem=LINUX\nidentname=quill\n");
        quillon::DefaultAnswerPrompt prompt;
        quillon::Engine engine(quillon::DataHome(dir.filePath("home")), prompt);
        QStringList log;
        QObject::connect(&engine, &quillon::Engine::messageLogged,
                         [&](const QString& line) { log.append(line); });
        ASSERT_TRUE(engine.Start());
        // The daemon object exists even when the ident server is disabled; only Listening tells
        // the two cases apart.
        ASSERT_NE(engine.IdentDaemon(), nullptr);
        EXPECT_EQ(engine.IdentDaemon()->Listening(), enabled);
        if (!enabled) continue;

        IdentClient client(engine.IdentDaemon()->ListeningPort(), "6667, 4000\r\n");
        ASSERT_TRUE(client.Finish());
        EXPECT_EQ(client.Received(), "6667, 4000 : USERID : LINUX : quill\r\n");
        EXPECT_TRUE(log.contains("*** Identd request from 127.0.0.1"));
        EXPECT_TRUE(log.contains("*** Identd replied: 6667, 4000 : USERID : LINUX : quill"));
        // After Shutdown the daemon is still reachable through the engine, and it no longer
        // listens.
        engine.Shutdown();
        EXPECT_FALSE(engine.IdentDaemon()->Listening());
    }
}

// New settings while the client runs: the ident server stops, or starts
// again with the new port and names, and the old port no longer answers.
struct IdentChange
{
    const char* name;
    bool enabled;
    bool newPort;
    const char* system;
    const char* user;
};

// gtest prints the case's name in messages about this parameter instead of its raw bytes.
void PrintTo(const IdentChange& c, std::ostream* os)
{
    *os << c.name;
}

class IdentSettingsApplied : public ::testing::TestWithParam<IdentChange>
{
};

TEST_P(IdentSettingsApplied, ListensWhereTheNewSettingsSayAndAnswersWithTheirNames)
{
    const IdentChange& c = GetParam();
    // FreePort gives a port that is free at that moment; the engine then listens on it as a fixed
    // port.
    const quint16 oldPort = quillon::test::FreePort(QStringLiteral("0.0.0.0"));
    quillon::test::TempDir dir;
    dir.write("home/ini/settings.ini", QByteArray("[settings]\nidentenabled=1\nidentport=") +
                                           QByteArray::number(oldPort) + "\nidentsystem=LINUX\nidentname=quill\n");
    quillon::DefaultAnswerPrompt prompt;
    quillon::Engine engine(quillon::DataHome(dir.filePath("home")), prompt);
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.IdentDaemon()->Listening()) << engine.IdentError().toStdString();

    // When the port stays the same, the server must restart on it with the new names.
    const quint16 newPort = c.newPort ? quillon::test::FreePort(QStringLiteral("0.0.0.0")) : oldPort;
    ASSERT_TRUE(engine.Store().WriteValues(QStringLiteral("settings"),
                                           {{QStringLiteral("identenabled"), c.enabled ? "1" : "0"},
                                            {QStringLiteral("identport"), QString::number(newPort)},
                                            {QStringLiteral("identsystem"), QString::fromLatin1(c.system)},
                                            {QStringLiteral("identname"), QString::fromLatin1(c.user)}}));
    // ApplySettings acts on the values just written to the store: it stops the server or starts it
    // again, and reports whether it runs and any error.
    const quillon::Engine::AppliedSettings applied = engine.ApplySettings();
    EXPECT_EQ(applied.identRunning, c.enabled);
    EXPECT_TRUE(applied.identError.isEmpty()) << applied.identError.toStdString();
    EXPECT_EQ(engine.IdentDaemon()->Listening(), c.enabled);

    if (c.enabled) {
        IdentClient client(newPort, "6667, 4000\r\n");
        ASSERT_TRUE(client.Finish());
        EXPECT_EQ(client.Received().toStdString(),
                  QStringLiteral("6667, 4000 : USERID : %1 : %2\r\n").arg(c.system, c.user).toStdString());
    }
    // The old port is checked whenever it should be closed: a refused connect leaves Connected
    // false.
    if (!c.enabled || c.newPort) {
        IdentClient old(oldPort, "6667, 4000\r\n");
        ASSERT_TRUE(old.Finish());
        EXPECT_FALSE(old.Connected()) << "the old port still listens";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IdentSettingsApplied,
    ::testing::Values(IdentChange{"NewPort", true, true, "LINUX", "quill"},
                      IdentChange{"NewNamesSamePort", true, false, "UNIX", "penname"},
                      IdentChange{"NewPortAndNames", true, true, "OTHER", "nib"},
                      IdentChange{"SwitchedOff", false, false, "LINUX", "quill"}),
    [](const auto& info) { return std::string(info.param.name); });

// A port someone else holds: the server does not run, and the reason is kept
// for the ident page and told in the message log.
TEST(IdentSettingsAppliedFailure, APortInUseIsReportedWithItsReason)
{
    // The holder binds port 0 on every address and listens, so the port the system gives it is
    // taken when the engine tries it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 taken = ntohs(address.sin_port);

    quillon::test::TempDir dir;
    // The server starts disabled, so Start succeeds. It is then enabled on the taken port.
    dir.write("home/ini/settings.ini", QByteArray("[settings]\nidentenabled=0\nidentname=quill\n"));
    quillon::DefaultAnswerPrompt prompt;
    quillon::Engine engine(quillon::DataHome(dir.filePath("home")), prompt);
    QStringList log;
    QObject::connect(&engine, &quillon::Engine::messageLogged, [&](const QString& line) { log.append(line); });
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Store().WriteValues(QStringLiteral("settings"),
                                           {{QStringLiteral("identenabled"), QStringLiteral("1")},
                                            {QStringLiteral("identport"), QString::number(taken)}}));
    const quillon::Engine::AppliedSettings applied = engine.ApplySettings();
    ::close(holder);
    EXPECT_FALSE(applied.identRunning);
    // The error is expected to carry the system's "in use" reason, and IdentError keeps the same
    // text.
    EXPECT_TRUE(applied.identError.contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        << applied.identError.toStdString();
    EXPECT_EQ(engine.IdentError(), applied.identError);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& line) {
        return line.contains(QStringLiteral("Can't start the ident server on port %1").arg(taken));
    })) << log.join('\n').toStdString();
}

// Binding a low port without privileges fails with "Permission denied": the
// reason then says what to do about it; other failures and ports get no hint.
TEST(IdentPortHint, ExplainsPrivilegedPortsOnly)
{
    using quillon::Engine;
    // The hint appears for a port below 1024 with either denial message. " 80 " is trimmed first.
    // 1113 is too high, "ident" is no number, and a port already in use gives no hint.
    EXPECT_TRUE(Engine::IdentPortHint("113", "Permission denied").contains("below 1024"));
    EXPECT_TRUE(Engine::IdentPortHint(" 80 ", "Operation not permitted").contains("below 1024"));
    EXPECT_TRUE(Engine::IdentPortHint("113", "Address already in use").isEmpty());
    EXPECT_TRUE(Engine::IdentPortHint("1113", "Permission denied").isEmpty());
    EXPECT_TRUE(Engine::IdentPortHint("ident", "Permission denied").isEmpty());
}

} // namespace
