// DCC with a real sender: irssi, started in a private tmux server with a
// private home, logged in to one of the suite's ngircd servers, offers a file
// with "/dcc send" or "/dcc send -passive"; the whole client connects to it
// or answers and is connected to, and the file arrives byte for byte, also
// when a partial file is resumed. Over IPv6 (ngircd on ::1) irssi offers its
// address as IPv6 text and a passive answer must announce IPv6 as well.

#include "downloadharness.h"
#include "queue/txircrequest.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/peerfiles.h"
#include "support/peers/rawircclient.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 60s;
constexpr int kCommandWaitMs = 10000;
constexpr int kLoginPolls = 60;

// irssi in its own tmux server (socket named after this process), so the
// test types commands into it and ends it without touching anything else.
class IrssiSender
{
public:
    IrssiSender(QString nick, const NgircdServer& server) : m_nick(std::move(nick)), m_server(server)
    {
        m_socket = QStringLiteral("quillon-irssi-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_nick);
    }
    ~IrssiSender() { Tmux({QStringLiteral("kill-server")}); }
    IrssiSender(const IrssiSender&) = delete;
    IrssiSender& operator=(const IrssiSender&) = delete;

    bool Start()
    {
        const QString command = QStringLiteral("irssi --home=%1 -n %2 -c %3 -p %4")
                                    .arg(m_home.path(), m_nick, m_server.host())
                                    .arg(m_server.port());
        return Tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"),
                     QStringLiteral("irssi"), QStringLiteral("-x"), QStringLiteral("200"), QStringLiteral("-y"),
                     QStringLiteral("50"), command});
    }

    // Types a line into irssi's input.
    bool Type(const QString& line)
    {
        return Tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("irssi"), QStringLiteral("-l"),
                     line}) &&
               Tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("irssi"),
                     QStringLiteral("Enter")});
    }

    // What irssi shows, for failure messages.
    QString Screen()
    {
        QProcess tmux;
        tmux.start(QStringLiteral("tmux"), {QStringLiteral("-L"), m_socket, QStringLiteral("capture-pane"),
                                            QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("irssi")});
        tmux.waitForFinished(kCommandWaitMs);
        return QString::fromUtf8(tmux.readAllStandardOutput());
    }

    QString Nick() const { return m_nick; }

private:
    bool Tmux(QStringList arguments)
    {
        arguments.prepend(m_socket);
        arguments.prepend(QStringLiteral("-L"));
        QProcess tmux;
        tmux.start(QStringLiteral("tmux"), arguments);
        return tmux.waitForFinished(kCommandWaitMs) && tmux.exitStatus() == QProcess::NormalExit &&
               tmux.exitCode() == 0;
    }

    QString m_nick;
    const NgircdServer& m_server;
    TempDir m_home;
    QString m_socket;
};

class IrssiDccTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("irssi")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty()) {
            s_error = "irssi and tmux are needed (scripts/install-deps)";
            return;
        }
        s_irc = new NgircdServer;
        if (!s_irc->start()) s_error = "ngircd: " + s_irc->errorString().toStdString();
        NgircdServer::Options v6;
        v6.listenAddress = QStringLiteral("::1");
        s_irc6 = new NgircdServer(v6);
        if (s_error.empty() && !s_irc6->start()) s_error = "ngircd on ::1: " + s_irc6->errorString().toStdString();
    }

    static void TearDownTestSuite()
    {
        delete s_irc;
        s_irc = nullptr;
        delete s_irc6;
        s_irc6 = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }

    // irssi is on the server once ISON names it.
    static bool WaitOnline(const NgircdServer& server, const QString& nick)
    {
        RawIrcClient watcher;
        if (!watcher.connectToHost(server.host(), server.port()) || !watcher.login(QStringLiteral("wat%1").arg(QCoreApplication::applicationPid() % 100000)))
            return false;
        const QRegularExpression online(QStringLiteral(" 303 \\S+ :.*\\b%1\\b").arg(nick),
                                        QRegularExpression::CaseInsensitiveOption);
        for (int poll = 0; poll < kLoginPolls; ++poll) {
            if (!watcher.send("ISON " + nick.toUtf8())) return false;
            if (watcher.waitForMatch(online, 1s).hasMatch()) return true;
        }
        return false;
    }

    static inline NgircdServer* s_irc = nullptr;
    static inline NgircdServer* s_irc6 = nullptr;
    static inline std::string s_error;
};

struct IrssiCase
{
    const char* name;
    // Bytes of the file already in the download folder (0: none).
    qint64 partial;
    bool passive;
    bool ipv6;
};

void PrintTo(const IrssiCase& c, std::ostream* os)
{
    *os << c.name;
}

class DccFromIrssi : public IrssiDccTest, public ::testing::WithParamInterface<IrssiCase>
{
};

TEST_P(DccFromIrssi, ArrivesByteForByte)
{
    const IrssiCase& c = GetParam();
    constexpr qint64 size = 3 * 1024 * 1024 + 123;
    static int serial = 0;
    ++serial;
    TempDir files;
    const QString source = files.filePath(QStringLiteral("irssi.bin"));
    ASSERT_TRUE(MakePatternFile(source, size, 11));

    const NgircdServer& server = c.ipv6 ? *s_irc6 : *s_irc;
    IrssiSender irssi(QStringLiteral("irs%1x%2").arg(QCoreApplication::applicationPid() % 10000).arg(serial),
                      server);
    ASSERT_TRUE(irssi.Start());
    ASSERT_TRUE(WaitOnline(server, irssi.Nick())) << irssi.Screen().toStdString();

    DownloadHarness client(QStringLiteral("qpas%1").arg(serial));
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    if (c.partial > 0) {
        QDir().mkpath(client.downloadDir());
        ASSERT_TRUE(MakePatternFile(client.downloadDir() + QStringLiteral("/irssi.bin"), c.partial, 11));
    }
    const QString host = c.ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
    const auto request =
        client.Queue(QStringLiteral("xdcc://%1:%2/dcc/%3/1").arg(host).arg(server.port()).arg(irssi.Nick()));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Requesting}, kWait)) << client.Why(*request);

    ASSERT_TRUE(irssi.Type(QStringLiteral("/dcc send %1%2 %3")
                               .arg(c.passive ? QStringLiteral("-passive ") : QString(), client.nick(), source)));
    ASSERT_TRUE(client.WaitForState(*request,
                                    {RequestState::Done, RequestState::Failed, RequestState::Fatal,
                                     RequestState::TimedOut, RequestState::TimingOut, RequestState::Cancelling},
                                    kWait))
        << client.Why(*request) << "\n"
        << irssi.Screen().toStdString();
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request) << "\n"
                                                           << irssi.Screen().toStdString();
    EXPECT_EQ(FileSha256(request->DownloadPath), FileSha256(source)) << request->DownloadPath.toStdString();
    const QList<RequestState> history = client.History(*request);
    EXPECT_EQ(history.contains(RequestState::Resuming), c.partial > 0);
    // A passive answer announced our address in the connection's family: irssi
    // says where it connected ("DCC sending file irssi.bin for nick [::1 port 49152]").
    if (c.passive) {
        const QString screen = irssi.Screen();
        const QString address = c.ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
        EXPECT_TRUE(screen.contains(QStringLiteral("for %1 [%2 port ").arg(client.nick(), address)))
            << screen.toStdString();
    }
    // An active offer names irssi's address in the connection's family.
    if (!c.passive) EXPECT_EQ(request->DccHost.contains(QLatin1Char(':')), c.ipv6) << request->DccHost.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Irssi, DccFromIrssi,
                         ::testing::Values(IrssiCase{"PassiveNewFile", 0, true, false},
                                           IrssiCase{"PassiveResumedPartialFile", 1000000, true, false},
                                           IrssiCase{"Ipv6Active", 0, false, true},
                                           IrssiCase{"Ipv6ActiveResumed", 1000000, false, true},
                                           IrssiCase{"Ipv6Passive", 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
