// The main window watching a whole session with a real IRC server (ngircd)
// and a real XDCC bot (iroffer): the tree shows the network logged in and
// the channel joined, the queue list follows a request from "Locally queued"
// to "Done", and the file arrives whole. Screenshots of the live window are
// saved for people to look at.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "downloadharness.h"
#include "irc/networktreemodel.h"
#include "irofferfixture.h"
#include "netlist/ui/networktreeview.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// Slow enough (about 20 s) to be seen while it runs.
constexpr qint64 kPackSize = 8 * 1024 * 1024 + 99;

class SessionWithIroffer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("ShowBot");
        options.channel = QStringLiteral("#show");
        options.plistMinutes = 30;
        options.extraConfig = {QStringLiteral("transfermaxspeed 400")};
        s_peers = new IrofferFixture(options, {{QStringLiteral("ubuntu-mini.iso"), kPackSize, 21,
                                                QStringLiteral("a small disc image")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    static void Save(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
        EXPECT_TRUE(widget.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    }

    static inline IrofferFixture* s_peers = nullptr;
};

TEST_F(SessionWithIroffer, TheWindowFollowsARequestFromLocallyQueuedToDone)
{
    DownloadHarness client(QStringLiteral("watcher"), {{QStringLiteral("firststart"), QStringLiteral("0")},
                                                       {QStringLiteral("secondstart"), QStringLiteral("0")}});
    ASSERT_TRUE(client.Start(30000)) << client.errorString().toStdString();
    DefaultAnswerPrompt prompt;
    Tmainform window(client.engine(), prompt);
    window.SetWizardRunner([] {});
    window.resize(1100, 700);
    window.show();
    window.BottomTabs().setCurrentWidget(&window.Queue());

    const auto request = client.Queue(s_peers->Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    QAbstractItemModel& rows = *window.Queue().model();
    ASSERT_TRUE(client.WaitFor([&] { return rows.rowCount() == 1; }, 5s));
    EXPECT_EQ(rows.index(0, QueueModel::StatusColumn).data().toString(), "") << "locally queued shows no status";
    EXPECT_EQ(request->Message, "Locally queued");

    client.Connect();
    ASSERT_TRUE(client.WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#show"), 30s));
    QAbstractItemModel& tree = *window.Tree().model();
    ASSERT_TRUE(client.WaitFor(
        [&] {
            const QModelIndex network = tree.index(0, 0);
            const QModelIndex channel = tree.index(0, 0, network);
            return channel.isValid() && network.data(NetworkTreeModel::StatusNameRole).toString() == "Loggedin" &&
                   channel.data(NetworkTreeModel::StatusNameRole).toString() == "Joined";
        },
        10s));
    window.Tree().expandAll();
    window.Tree().setCurrentIndex(tree.index(0, 0, tree.index(0, 0)));

    ASSERT_TRUE(client.WaitFor(
        [&] {
            return request->CurrentState() == RequestState::Receiving && request->Progress > 0.1 &&
                   rows.index(0, QueueModel::StatusColumn).data().toString() == "Receiving";
        },
        60s))
        << client.Why(*request);
    window.Queue().setCurrentIndex(rows.index(0, 0));
    client.WaitFor([] { return false; }, 300ms);
    Save(window, QStringLiteral("mainwindow-transfer"));
    EXPECT_TRUE(window.MessagePanel().text().startsWith("<b>Last Message: </b>"));
    EXPECT_EQ(window.RequestsPanel().text(), "<b>#Requests: </b>1");

    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Fatal}, 90s)) << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    ASSERT_TRUE(client.WaitFor([&] { return rows.index(0, QueueModel::StatusColumn).data().toString() == "Done"; }, 5s));
    EXPECT_EQ(rows.index(0, QueueModel::PercentColumn).data().toString(), "100%");
    const QString file = request->CompletedPath.isEmpty() ? request->DownloadPath : request->CompletedPath;
    EXPECT_EQ(FileSha256(file), s_peers->Sha256(1));

    window.BottomTabs().setCurrentIndex(0);
    client.WaitFor([] { return false; }, 200ms);
    Save(window, QStringLiteral("mainwindow-log"));
}

} // namespace
} // namespace quillon::test
