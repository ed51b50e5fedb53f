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
#include "offers/offerscontroller.h"
#include "offers/packetlistmodel.h"
#include "offers/ui/packetlistpanel.h"
#include "offers/ui/packetsform.h"
#include "offers/ui/resultsform.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// Slow enough (about 20 s) to be seen while it runs.
constexpr qint64 kPackSize = 8 * 1024 * 1024 + 99;

// Shares one IRC server and one iroffer bot across the suite. They are created once in
// SetUpTestSuite and deleted in TearDownTestSuite. Each test builds its own DownloadHarness client
// and main window against them.
class SessionWithIroffer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("ShowBot");
        options.channel = QStringLiteral("#show");
        options.plistMinutes = 30;
        // Caps the bot's sending speed. With this limit and a pack just over 8 MiB, the transfer
        // lasts long enough to catch the Receiving state and take a screenshot mid-transfer.
        options.extraConfig = {QStringLiteral("transfermaxspeed 400")};
        // One pack, which the tests address as index 1 for its link and its checksum.
        s_peers = new IrofferFixture(options, {{QStringLiteral("ubuntu-mini.iso"), kPackSize, 21,
                                                QStringLiteral("a small disc image")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // Each test asks the fixture to have the bot running and stops early with the fixture's error
    // text if it cannot.
    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    // Saves a PNG of the widget under QUILLON_SCREENSHOT_DIR, creating the folder first. A failed
    // save is recorded but does not stop the test.
    static void Save(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
        EXPECT_TRUE(
            widget.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    }

    // Declared inline static, so it needs no definition outside the class; it is null outside the
    // suite's lifetime.
    static inline IrofferFixture* s_peers = nullptr;
};

TEST_F(SessionWithIroffer, TheWindowFollowsARequestFromLocallyQueuedToDone)
{
    // Both start keys are written as 0, and the window's wizard runner below is a no-op, so no
    // wizard runs.
    DownloadHarness client(QStringLiteral("watcher"), {{QStringLiteral("firststart"), QStringLiteral("0")},
                                                       {QStringLiteral("secondstart"), QStringLiteral("0")}});
    ASSERT_TRUE(client.Start(30000)) << client.errorString().toStdString();
    DefaultAnswerPrompt prompt;
    Tmainform window(client.engine(), prompt);
    window.SetWizardRunner([] {});
    window.resize(1100, 700);
    window.show();
    // The queue tab is brought forward so the screenshot shows the queue list.
    window.BottomTabs().setCurrentWidget(&window.Queue());

    // Queued before connecting, so the request first sits as Locally queued, with an empty status
    // cell.
    const auto request = client.Queue(s_peers->Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    QAbstractItemModel& rows = *window.Queue().model();
    ASSERT_TRUE(client.WaitFor([&] { return rows.rowCount() == 1; }, 5s));
    EXPECT_EQ(rows.index(0, QueueModel::StatusColumn).data().toString(), "")
        << "locally queued shows no status";
    EXPECT_EQ(request->Message, "Locally queued");

    client.Connect();
    ASSERT_TRUE(client.WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#show"), 30s));
    QAbstractItemModel& tree = *window.Tree().model();
    // Network and channel are the first top-level row and its first child. Both status names must
    // read Loggedin and Joined before the test goes on.
    ASSERT_TRUE(client.WaitFor(
        [&] {
            const QModelIndex network = tree.index(0, 0);
            const QModelIndex channel = tree.index(0, 0, network);
            return channel.isValid() &&
                   network.data(NetworkTreeModel::StatusNameRole).toString() == "Loggedin" &&
                   channel.data(NetworkTreeModel::StatusNameRole).toString() == "Joined";
        },
        10s));
    window.Tree().expandAll();
    window.Tree().setCurrentIndex(tree.index(0, 0, tree.index(0, 0)));

    // Progress above 0.1 plus the Receiving status in the row mean the screenshot shows a transfer
    // under way.
    ASSERT_TRUE(client.WaitFor(
        [&] {
            return request->CurrentState() == RequestState::Receiving && request->Progress > 0.1 &&
                   rows.index(0, QueueModel::StatusColumn).data().toString() == "Receiving";
        },
        60s))
        << client.Why(*request);
    window.Queue().setCurrentIndex(rows.index(0, 0));
    // A wait that never succeeds serves as a fixed 300 ms pause that still runs events, so the
    // window repaints before the grab.
    client.WaitFor([] { return false; }, 300ms);
    Save(window, QStringLiteral("mainwindow-transfer"));
    EXPECT_TRUE(window.MessagePanel().text().startsWith("<b>Last Message: </b>"));
    EXPECT_EQ(window.RequestsPanel().text(), "<b>#Requests: </b>1");

    // Fatal ends the wait too, so a failed transfer stops it at once instead of running out the 90
    // s. The next assertion then shows which state was reached.
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Fatal}, 90s))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    ASSERT_TRUE(client.WaitFor(
        [&] { return rows.index(0, QueueModel::StatusColumn).data().toString() == "Done"; }, 5s));
    EXPECT_EQ(rows.index(0, QueueModel::PercentColumn).data().toString(), "100%");
    // Uses the completed path when the request has one, otherwise the download path. The SHA-256
    // must equal the bot's pack.
    const QString file = request->CompletedPath.isEmpty() ? request->DownloadPath : request->CompletedPath;
    EXPECT_EQ(FileSha256(file), s_peers->Sha256(1));

    // Switches back to the first tab for the second screenshot.
    window.BottomTabs().setCurrentIndex(0);
    client.WaitFor([] { return false; }, 200ms);
    Save(window, QStringLiteral("mainwindow-log"));
}

TEST_F(SessionWithIroffer, AnnouncedPacksAreListedFoundAndQueuedFromTheResults)
{
    // The link below names its network after its host, without the URL link dialog.
    DownloadHarness client(QStringLiteral("browser"), {{QStringLiteral("firststart"), QStringLiteral("0")},
                                                       {QStringLiteral("secondstart"), QStringLiteral("0")},
                                                       {QStringLiteral("fastaddirclinks"), QStringLiteral("1")}});
    ASSERT_TRUE(client.Start(30000)) << client.errorString().toStdString();
    DefaultAnswerPrompt prompt;
    Tmainform window(client.engine(), prompt);
    window.SetWizardRunner([] {});
    window.resize(1100, 700);
    window.show();
    // The packet list window appears only after showing, so its model is taken once it exists.
    ASSERT_TRUE(client.WaitFor([&] { return window.PacketsWindow() != nullptr; }, 5s));
    PacketListModel& packets = window.PacketModel();

    client.engine().OpenLink(QStringLiteral("irc://127.0.0.1:%1/show").arg(s_peers->irc().port()));
    client.Connect();
    ASSERT_TRUE(client.WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#show"), 30s));
    // The bot's announcement of its packs is what fills the packet list.
    ASSERT_TRUE(s_peers->bot().announce());
    // The announcement reaches the list with the next batch of the job queue.
    ASSERT_TRUE(client.WaitFor([&] { return packets.rowCount() >= 1; }, 30s));
    EXPECT_EQ(packets.index(0, 0).data().toString(), "ShowBot");
    EXPECT_EQ(packets.index(0, 1).data().toString(), "#1");
    EXPECT_EQ(packets.index(0, 2).data().toString(), "a small disc image");
    EXPECT_EQ(packets.index(0, 4).data().toString(), "#show");

    // Words are matched regardless of case and order: "disc SMALL" finds "a small disc image",
    // giving one match.
    ASSERT_TRUE(client.engine().Offers().Search().Apply(
        QStringLiteral("disc SMALL"), SearchField::Description, SearchMode::Normal, false, true));
    window.RunSearch(true, true);
    ASSERT_NE(window.ResultsWindow(), nullptr);
    EXPECT_EQ(window.ResultsWindow()->windowTitle(), "Search results (1 match)");
    window.ChildArea().tileSubWindows();
    client.WaitFor([] { return false; }, 300ms);
    Save(window, QStringLiteral("packetlist-live"));

    PacketListPanel& results = window.ResultsWindow()->Panel();
    results.List().setCurrentIndex(results.Model().index(0, 0));
    // Return on the selected result queues that pack, giving exactly one request.
    QTest::keyClick(&results.List(), Qt::Key_Return);
    DownloadQueue& queue = client.engine().Downloads().Queue();
    ASSERT_EQ(queue.Requests().Count(), 1);
    const auto request = queue.Requests().Snapshot().front();
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Fatal}, 120s))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    const QString file = request->CompletedPath.isEmpty() ? request->DownloadPath : request->CompletedPath;
    EXPECT_EQ(FileSha256(file), s_peers->Sha256(1));
    // Once the pack is downloaded, the result row's column 2 reports BoldRole as true.
    EXPECT_TRUE(results.Model().index(0, 2).data(PacketListModel::BoldRole).toBool());
}

} // namespace
} // namespace quillon::test
