// New settings taken into use while the client runs a session with a real
// XDCC bot (iroffer) on a real IRC server (ngircd): the bandwidth limit of
// the transfer that is running, and the ident server's port and names.

#include "app/engine.h"
#include "core/settingsstore.h"
#include "downloadharness.h"
#include "irc/ircstatus.h"
#include "irc/networkregistry.h"
#include "irc/tidentdaemon.h"
#include "irc/txircnetwork.h"
#include "irofferfixture.h"
#include "queue/txircrequest.h"
#include "support/peers/freeport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kPackSize = 24 * 1024 * 1024 + 5;
constexpr auto kBotWait = 60s;
// What the settings' "maxbandwidth" steps stand for, bytes per second.
constexpr qint64 kStepBytes = 10240;

class SettingsAppliedToASession : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("RateBot");
        options.channel = QStringLiteral("#rate");
        options.plistMinutes = 30;
        s_peers = new IrofferFixture(options,
                                     {{QStringLiteral("paced.bin"), kPackSize, 21, QStringLiteral("paced")}});
        s_peers->Start();
    }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    static bool Apply(DownloadHarness& client, const QList<std::pair<QString, QString>>& values)
    {
        if (!client.engine().Store().WriteValues(QStringLiteral("settings"), values)) return false;
        client.engine().ApplySettings();
        return true;
    }

    static inline IrofferFixture* s_peers = nullptr;
};

// One ident query from a thread of its own (the reply waits for the main
// thread, which the caller keeps running).
std::future<QByteArray> AskIdent(quint16 port)
{
    return std::async(std::launch::async, [port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000)) return QByteArray("<no connection>");
        socket.write("6667, 40000\r\n");
        socket.waitForBytesWritten(5000);
        QByteArray reply;
        for (int i = 0; i < 50 && !reply.endsWith('\n'); ++i) {
            if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState) break;
            reply += socket.readAll();
        }
        return reply;
    });
}

// The limit is lowered and then lifted while the file arrives; each change
// shows in what arrives next. The transfer is never restarted.
TEST_F(SettingsAppliedToASession, ARunningTransferFollowsTheNewBandwidthLimit)
{
    DownloadHarness client(QStringLiteral("pacer"),
                           {{QStringLiteral("maxbandwidthenabled"), QStringLiteral("1")},
                            {QStringLiteral("maxbandwidth"), QStringLiteral("30")}});
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    const auto request = client.Queue(s_peers->Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Receiving}, kBotWait)) << client.Why(*request);
    ASSERT_TRUE(DownloadHarness::WaitFor([&] { return request->Position() > 0; }, 10s))
        << client.Why(*request);

    // 300 KB/s down to 10 KB/s: after the change has had its two seconds,
    // two more seconds bring about 20 KB (the old limit: 600 KB).
    ASSERT_TRUE(Apply(client, {{QStringLiteral("maxbandwidth"), QStringLiteral("1")}}));
    DownloadHarness::WaitFor([] { return false; }, 2s);
    const qint64 slowStart = request->Position();
    DownloadHarness::WaitFor([] { return false; }, 2s);
    const qint64 slowGrowth = request->Position() - slowStart;
    RecordProperty("bytes_in_2s_at_10KBps", std::to_string(slowGrowth));
    EXPECT_LT(slowGrowth, 10 * kStepBytes * 2)
        << "lowered to 10 KB/s, yet " << slowGrowth << " bytes came in 2 s";
    EXPECT_GT(slowGrowth, 0) << "the transfer stalled";
    ASSERT_EQ(request->CurrentState(), RequestState::Receiving) << client.Why(*request);

    // No limit: megabytes within two seconds (10 KB/s would take minutes).
    ASSERT_TRUE(Apply(client, {{QStringLiteral("maxbandwidthenabled"), QStringLiteral("0")}}));
    const qint64 fastStart = request->Position();
    QElapsedTimer lifted;
    lifted.start();
    EXPECT_TRUE(DownloadHarness::WaitFor(
        [&] {
            return request->Position() - fastStart >= 4 * 1024 * 1024 ||
                   request->CurrentState() == RequestState::Done;
        },
        2s))
        << "lifted the limit, yet only " << request->Position() - fastStart << " bytes came in 2 s";
    RecordProperty("ms_to_4MiB_after_lifting", std::to_string(lifted.elapsed()));
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Failed}, 60s))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    EXPECT_EQ(FileSha256(request->DownloadPath), s_peers->Sha256(1));
}

// The ident server moves to the new port with the new names while the
// client stays logged in; the old port is closed.
TEST_F(SettingsAppliedToASession, IdentRestartsOnItsNewPortAndAnswers)
{
    const quint16 firstPort = FreePort(QStringLiteral("0.0.0.0"));
    DownloadHarness client(QStringLiteral("identer"),
                           {{QStringLiteral("identenabled"), QStringLiteral("1")},
                            {QStringLiteral("identport"), QString::number(firstPort)},
                            {QStringLiteral("identsystem"), QStringLiteral("UNIX")},
                            {QStringLiteral("identname"), QStringLiteral("first")}});
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    ASSERT_TRUE(client.engine().IdentDaemon()->Listening()) << client.engine().IdentError().toStdString();
    const auto request = client.Queue(s_peers->Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(DownloadHarness::WaitFor(
        [&] {
            for (const auto& item : client.engine().Networks().Networks()) {
                if (item.Object && item.Object->Status() == NetworkStatus::Loggedin) return true;
            }
            return false;
        },
        30s))
        << client.Why(*request);

    const quint16 secondPort = FreePort(QStringLiteral("0.0.0.0"));
    ASSERT_TRUE(Apply(client, {{QStringLiteral("identport"), QString::number(secondPort)},
                               {QStringLiteral("identsystem"), QStringLiteral("LINUX")},
                               {QStringLiteral("identname"), QStringLiteral("second")}}));
    EXPECT_EQ(client.engine().IdentDaemon()->ListeningPort(), secondPort);

    auto answer = AskIdent(secondPort);
    ASSERT_TRUE(
        DownloadHarness::WaitFor([&] { return answer.wait_for(0ms) == std::future_status::ready; }, 15s));
    EXPECT_EQ(answer.get().toStdString(), "6667, 40000 : USERID : LINUX : second\r\n");
    EXPECT_TRUE(
        client.LogContains(QStringLiteral("*** Identd replied: 6667, 40000 : USERID : LINUX : second")));

    auto old = AskIdent(firstPort);
    ASSERT_TRUE(
        DownloadHarness::WaitFor([&] { return old.wait_for(0ms) == std::future_status::ready; }, 15s));
    EXPECT_EQ(old.get().toStdString(), "<no connection>");
}

} // namespace
