// Downloads from a real XDCC bot (iroffer) through a real IRC server (ngircd):
// the whole client queues an xdcc:// link, connects, joins, requests the
// pack and receives it over DCC, including the bot's refusals, its queue,
// a resume after the bot went away mid-file, and the bot quitting.

#include "app/engine.h"
#include "downloadharness.h"
#include "irc/networktreemodel.h"
#include "irc/txircnetwork.h"
#include "irofferfixture.h"
#include "queue/downloadcontroller.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "support/peers/rawircclient.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kSmallSize = 3 * 1024 * 1024 + 123;
constexpr qint64 kResumeSize = 16 * 1024 * 1024 + 77;
constexpr auto kBotWait = 60s;

// One IRC server and one bot for every test of the suite (iroffer joins its
// channel about 20 s after login, so it is started once). Each test runs its
// own client under its own nick.
class DownloadFromIroffer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("PackBot");
        options.channel = QStringLiteral("#dl");
        options.plistMinutes = 30;
        options.slotsMax = 1;
        options.maxTransfersPerPerson = 1;
        s_peers = new IrofferFixture(
            options, {{QStringLiteral("small.bin"), kSmallSize, 11, QStringLiteral("small file")},
                      {QStringLiteral("resume.bin"), kResumeSize, 12, QStringLiteral("resume file")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // A test before may have stopped the bot.
    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    void TearDown() override
    {
        if (m_stopBotAfter && s_peers) s_peers->bot().stop();
    }

    static QString Link(int pack) { return s_peers->Link(pack); }

    bool m_stopBotAfter = false;
    static inline IrofferFixture* s_peers = nullptr;
};

struct FolderCase
{
    const char* name;
    bool completedFolder;
    bool separateFolder;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadFolders : public DownloadFromIroffer, public ::testing::WithParamInterface<FolderCase>
{
};

// The received file equals the bot's, and ends where the folder settings put it.
TEST_P(DownloadFolders, FileArrivesWholeInTheRightFolder)
{
    const FolderCase& c = GetParam();
    const QString nick = QStringLiteral("dl%1").arg(QString::fromLatin1(c.name).left(8));
    QMap<QString, QString> settings{{QStringLiteral("separatefolder"), c.separateFolder ? "1" : "0"}};
    TempDir other;
    if (c.completedFolder)
        settings[QStringLiteral("completeddir")] = other.filePath(QStringLiteral("done")) + '/';
    DownloadHarness client(nick, settings);
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    const auto request = client.Queue(Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitForState(*request,
                                    {RequestState::Done, RequestState::Failed, RequestState::Fatal,
                                     RequestState::TimedOut, RequestState::Cancelled},
                                    kBotWait))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    EXPECT_EQ(request->Message, "DCC File transfer successful");
    EXPECT_EQ(request->Position(), kSmallSize);

    // The bot's folder is named as the bot spells its nick in the offer.
    const QString downloadFolder =
        c.separateFolder ? client.downloadDir() + "/PackBot" : client.downloadDir();
    EXPECT_EQ(QFileInfo(request->DownloadPath).absolutePath().toStdString(), downloadFolder.toStdString())
        << client.Why(*request);
    const QString finished = c.completedFolder ? request->CompletedPath : request->DownloadPath;
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_EQ(FileSha256(finished), s_peers->Sha256(1)) << finished.toStdString();
    EXPECT_EQ(QFileInfo(finished).fileName(), "small.bin");
    if (c.completedFolder) {
        const QString expected =
            other.filePath(QStringLiteral("done")) +
            (c.separateFolder ? QStringLiteral("/PackBot/small.bin") : QStringLiteral("/small.bin"));
        EXPECT_EQ(QDir::cleanPath(finished).toStdString(), QDir::cleanPath(expected).toStdString());
        EXPECT_FALSE(QFileInfo::exists(request->DownloadPath));
        // The bot's own folder was only a way station.
        if (c.separateFolder) {
            EXPECT_FALSE(QFileInfo::exists(downloadFolder));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, DownloadFolders,
                         ::testing::Values(FolderCase{"plain", false, false},
                                           FolderCase{"completed", true, false},
                                           FolderCase{"botfolder", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFromIroffer, MissingPackIsFatal)
{
    DownloadHarness client(QStringLiteral("dlmissing"));
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    const auto request = client.Queue(Link(9));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Fatal, RequestState::Done, RequestState::Failed},
                                    kBotWait))
        << client.Why(*request);
    EXPECT_EQ(request->CurrentState(), RequestState::Fatal) << client.Why(*request);
    EXPECT_TRUE(request->Message.contains(QStringLiteral("Invalid Pack Number"))) << client.Why(*request);
}

// A pending DCC of another user takes the only slot: the bot queues us; when
// the bot then quits, the queued request fails.
TEST_F(DownloadFromIroffer, QueuedWhileSlotsAreFullThenFailsWhenTheBotQuits)
{
    // The hog's pending offer must not outlive the test: the bot goes then.
    m_stopBotAfter = true;
    RawIrcClient hog;
    ASSERT_TRUE(hog.connectToHost(s_peers->irc().host(), s_peers->irc().port()));
    ASSERT_TRUE(hog.login(QStringLiteral("sloththehog"))) << hog.errorString().toStdString();
    ASSERT_TRUE(hog.send("PRIVMSG PackBot :xdcc send #2"));
    // The offer comes; the hog never connects, so the transfer stays pending.
    ASSERT_TRUE(hog.waitForLine(QRegularExpression(QStringLiteral("\x01"
                                                                  "DCC SEND resume\\.bin ")),
                                kBotWait))
        << hog.errorString().toStdString();

    DownloadHarness client(QStringLiteral("dlqueued"));
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    const auto request = client.Queue(Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitForState(*request,
                                    {RequestState::Queued, RequestState::Done, RequestState::Failed,
                                     RequestState::Fatal, RequestState::Connecting},
                                    kBotWait))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Queued) << client.Why(*request);
    EXPECT_EQ(request->QueuePosition, "1") << client.Why(*request);

    // The client hears the bot quit only in a channel they share.
    ASSERT_TRUE(s_peers->bot().waitJoined(kBotWait)) << s_peers->bot().errorString().toStdString();
    s_peers->bot().stop();
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Failed}, 20s)) << client.Why(*request);
    EXPECT_EQ(request->Message, "Failed because of bot disconnection");
    hog.close();
}

// The bot goes away mid-file; started again with the same pack, it accepts
// our resume from the partial file and the whole file arrives intact.
TEST_F(DownloadFromIroffer, ResumesAfterTheBotWasCut)
{
    // About 3 MB/s, so the cut comes well before the end.
    DownloadHarness client(QStringLiteral("dlresume"),
                           {{QStringLiteral("maxbandwidthenabled"), QStringLiteral("1")},
                            {QStringLiteral("maxbandwidth"), QStringLiteral("300")}});
    ASSERT_TRUE(client.Start(3000)) << client.errorString().toStdString();
    const auto request = client.Queue(Link(2));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitFor([&] { return request->Position() > 3 * 1024 * 1024; }, kBotWait))
        << client.Why(*request);
    s_peers->bot().stop();
    ASSERT_TRUE(client.WaitForState(
        *request, {RequestState::Failed, RequestState::TimedOut, RequestState::TimingOut}, 20s))
        << client.Why(*request);
    const qint64 partial = QFileInfo(request->DownloadPath).size();
    EXPECT_GT(partial, 3 * 1024 * 1024);
    EXPECT_LT(partial, kResumeSize);

    ASSERT_TRUE(s_peers->bot().start()) << s_peers->bot().errorString().toStdString();
    const qint64 botLog = s_peers->bot().process().logSize();
    ASSERT_TRUE(client.WaitFor([&] { return request->CurrentState() != RequestState::TimingOut; }, 20s));
    client.engine().Downloads().Queue().ResetRequest(request);
    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Fatal}, kBotWait))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    EXPECT_EQ(FileSha256(request->DownloadPath), s_peers->Sha256(2));
    EXPECT_TRUE(client.History(*request).contains(RequestState::Resuming));
    EXPECT_TRUE(
        s_peers->bot().process().logContains(QRegularExpression(QStringLiteral("Resumed at")), botLog))
        << s_peers->bot().process().log(botLog).toStdString();
}

} // namespace

namespace {

// The views' models over a whole session: the network tree and the queue list
// follow a real connection, join, download and the removal of what they show,
// and Qt's model tester checks every change they announce.
TEST_F(DownloadFromIroffer, ModelsFollowASessionFromQueueingToRemoval)
{
    DownloadHarness client(QStringLiteral("dlmodels"));
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    NetworkTreeModel tree(client.engine().Networks());
    DownloadQueue& queue = client.engine().Downloads().Queue();
    QueueModel list(queue);
    QAbstractItemModelTester treeTester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const auto request = client.Queue(Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    client.Connect();
    ASSERT_TRUE(client.WaitFor([&] { return tree.rowCount() == 1 && list.rowCount() == 1; }, 5s));
    const QModelIndex network = tree.index(0, 0);
    EXPECT_EQ(network.data().toString(), "127.0.0.1");
    ASSERT_EQ(tree.rowCount(network), 1);
    const QModelIndex channel = tree.index(0, 0, network);
    EXPECT_EQ(channel.data().toString(), "#dl");

    ASSERT_TRUE(client.WaitForState(*request, {RequestState::Done, RequestState::Fatal}, kBotWait))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    ASSERT_TRUE(client.WaitFor(
        [&] {
            return list.index(0, QueueModel::StatusColumn).data().toString() == "Done" &&
                   NetworkTreeModel::NodeIcon(channel.data(NetworkTreeModel::NodeIconRole).toInt()) ==
                       NetworkTreeModel::NodeIcon::ChannelJoined &&
                   NetworkTreeModel::NodeIcon(network.data(NetworkTreeModel::NodeIconRole).toInt()) ==
                       NetworkTreeModel::NodeIcon::AllJoined;
        },
        10s))
        << list.index(0, QueueModel::StatusColumn).data().toString().toStdString() << " "
        << channel.data(NetworkTreeModel::StatusNameRole).toString().toStdString() << " "
        << network.data(NetworkTreeModel::StatusNameRole).toString().toStdString();
    EXPECT_EQ(list.index(0, QueueModel::PercentColumn).data().toString(), "100%");
    EXPECT_EQ(list.index(0, QueueModel::BotColumn).data().toString().toLower(), "packbot");

    // A second request comes and goes; then the finished one is cleared.
    const auto second = client.Queue(Link(2));
    ASSERT_TRUE(second);
    ASSERT_TRUE(client.WaitFor([&] { return list.rowCount() == 2; }, 5s));
    // Removed at once while only locally queued, cancelled once asked for.
    queue.RemoveRequest(second);
    ASSERT_TRUE(client.WaitFor(
        [&] { return list.rowCount() == 1 || second->CurrentState() == RequestState::Cancelled; }, 10s));
    EXPECT_TRUE(queue.Clear());
    EXPECT_EQ(list.rowCount(), 0);

    // Removing the channel and then the network of a live connection.
    const auto live = client.engine().Networks().Find(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->RemoveChannel(QStringLiteral("#dl")));
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 0);
    client.engine().Networks().RemoveNetwork(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tree.rowCount(), 0);
    // Whatever the connection still reports arrives for objects no view shows.
    client.WaitFor([] { return false; }, 500ms);
    EXPECT_EQ(tree.rowCount(), 0);
}

} // namespace
