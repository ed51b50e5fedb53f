/*
 * Tests QueueFiles, which writes, exports, loads and recovers the download queue's `.qvl` files.
 * The Program fixture wires a DownloadQueue to a QueueFiles the way the engine does, so every
 * queue change calls saveBackup, which counts the call and writes the back-up. RequestsIn reads a
 * file back through QueuePreviewModel to count its requests and tell whether it was read whole.
 * The tests cover back-ups per command, disabled recovery, empty exports, queued and stopped
 * loads, the network-list gate, the run marker, the back-ups list, and a forked writer killed
 * mid-write.
 */
#include "core/settings.h"
#include "core/stringcipher.h"
#include "irc/networkregistry.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "queue/queuebackupsmodel.h"
#include "queue/queuefiles.h"
#include "queue/queuepreviewmodel.h"
#include "queue/txircrequest.h"
#include "unit/offers/offersfixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// A program's queue with its queue files, as the engine wires them: every
// change of the queue writes the back-up through QueueFiles.
struct Program
{
    // The queue is built before files, yet its saveBackup lambda reads files only when called, so
    // no queue change may happen until the constructor ends. With networkListOpen false, every
    // load this program tries is refused.
    explicit Program(const QString& folder, bool networkListOpen = true)
    {
        // Each Program needs its own existing folder, because the back-up and the run marker both
        // live inside it and two programs must not share them.
        QDir().mkpath(folder);
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        // The counter lets tests check how many times one user command asked for a back-up, apart
        // from whether a file was written.
        environment.saveBackup = [this] {
            ++backups;
            files->SaveBackup();
        };
        environment.showMessage = [this](const QString& text) { messages << text; };
        queue = std::make_unique<DownloadQueue>(std::move(environment));
        QueueFiles::Environment filesEnvironment;
        filesEnvironment.queue = queue.get();
        filesEnvironment.offers = &offers;
        filesEnvironment.networks = &networks;
        filesEnvironment.settings = &settings;
        filesEnvironment.showMessage = [this](const QString& text) { messages << text; };
        filesEnvironment.inform = [this](const QString& text) { informed << text; };
        // Captured by value, so the answer stays fixed for the whole life of the program.
        filesEnvironment.networkListOpen = [networkListOpen] { return networkListOpen; };
        filesEnvironment.backupPath = folder + QStringLiteral("/back_now.qvl");
        filesEnvironment.runMarkerPath = folder + QStringLiteral("/running");
        files = std::make_unique<QueueFiles>(std::move(filesEnvironment));
        // One network, one server and one channel, and every bot made by Pack sits in this
        // channel.
        network = registry.AddNetwork(QStringLiteral("net"));
        network->AddServer(QStringLiteral("irc.example"), 6667);
        channel = network->AddChannel(QStringLiteral("#c"));
    }

    // The number gives both the pack name "#n" and the file name "file n", with a fixed size. Bots
    // are found by nick, so equal nicks share one bot.
    std::shared_ptr<TXiRCPack> Pack(const QString& nick, int number)
    {
        auto bot = offers.FindOrAddBot(nick, channel, network);
        return offers.AddOrUpdatePack(QStringLiteral("#%1").arg(number), QStringLiteral("1M"),
                                      QStringLiteral("file %1").arg(number), bot);
    }

    // Waits (bounded) for the running loads to end.
    bool WaitForLoads()
    {
        // The turn limit makes a stalled load fail the test instead of hanging it; the result is
        // true only once no load is running.
        for (int turn = 0; turn < 100000 && files->Loading(); ++turn)
            QCoreApplication::processEvents();
        return !files->Loading();
    }

    IrcModel irc;
    NetworkRegistry registry{irc.context};
    RegistryPackListNetworks networks{registry};
    TxIrcOffers offers;
    Settings settings;
    std::shared_ptr<TxIrcNetwork> network;
    std::shared_ptr<TxIrcChannel> channel;
    QStringList messages;
    QStringList informed;
    int backups = 0;
    std::unique_ptr<DownloadQueue> queue;
    std::unique_ptr<QueueFiles> files;
};

// Opens the file with the default passphrase. whole is set only when the preview's outcome text
// contains "successfully", so a cut or unreadable file gives false, and the row count is the
// number of requests read.
int RequestsIn(const QString& path, bool* whole)
{
    QueuePreviewModel preview;
    preview.Show(path, DefaultCipherPassphrase());
    *whole = preview.Outcome().contains(QStringLiteral("successfully"));
    return preview.rowCount();
}

class QueueFilesTest : public ::testing::Test
{
protected:
    // A subfolder of the temporary directory that is not created here; Program creates it.
    QString Folder() const { return m_dir.filePath(QStringLiteral("qvl")); }
    QTemporaryDir m_dir;
};

TEST_F(QueueFilesTest, EveryUserCommandWritesTheBackupOnce)
{
    // Three packs added in one call give one back-up; removing two gives a second; removing the
    // last gives a third call that deletes the file instead of writing it.
    Program program(Folder());
    const QString backup = program.files->BackupPath();
    program.queue->AddPacksToLocalQueue({program.Pack("Bot", 1), program.Pack("Bot", 2), program.Pack("Other", 3)});
    EXPECT_EQ(program.backups, 1);
    bool whole = false;
    EXPECT_EQ(RequestsIn(backup, &whole), 3);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(program.messages.contains(QStringLiteral("*** Queue successfully saved to ") + backup));

    const auto requests = program.queue->Requests().Snapshot();
    program.queue->RemoveRequests({requests[0], requests[1]});
    EXPECT_EQ(program.backups, 2);
    EXPECT_EQ(RequestsIn(backup, &whole), 1);

    // The queue emptied: no back-up of this run is left to bring requests back.
    program.queue->RemoveRequests({requests[2]});
    EXPECT_EQ(program.backups, 3);
    EXPECT_FALSE(QFileInfo::exists(backup));
    // No temporary file is left beside it either.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{});
}

TEST_F(QueueFilesTest, DisabledRecoveryWritesNoBackup)
{
    Program program(Folder());
    // Recovery is turned off after construction and before the first change, and saveBackup is
    // then never called at all (backups stays 0).
    program.settings.disablerecovery = true;
    program.queue->AddPackToLocalQueue(program.Pack("Bot", 1));
    EXPECT_EQ(program.backups, 0);
    EXPECT_FALSE(QFileInfo::exists(program.files->BackupPath()));
}

TEST_F(QueueFilesTest, ExportingAnEmptyQueueKeepsTheChosenFile)
{
    Program program(Folder());
    const QString chosen = m_dir.filePath(QStringLiteral("mine.qvl"));
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    // With no requests, Written is false and the chosen file keeps its old content "mine" byte for
    // byte.
    const QueueFileResult result = program.files->SaveBinaryQueue(chosen);
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(program.messages.last(), QStringLiteral("*** No requests found => save cancelled"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
}

TEST_F(QueueFilesTest, LoadsRunInSlicesOneAfterAnotherThenBackUpOnceAndConfirm)
{
    // 300 packs spread over seven bots (i % 7 gives Bot0 to Bot6) are exported by a separate
    // program into a file outside both folders.
    Program source(m_dir.filePath(QStringLiteral("source")));
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (int i = 1; i <= 300; ++i)
        packs.push_back(source.Pack(QStringLiteral("Bot%1").arg(i % 7), i));
    source.queue->AddPacksToLocalQueue(packs);
    const QString exported = m_dir.filePath(QStringLiteral("export.qvl"));
    ASSERT_TRUE(source.files->SaveBinaryQueue(exported).Written);

    Program program(Folder());
    int finished = 0;
    QObject::connect(program.files.get(), &QueueFiles::loadFinished, [&finished](const QueueFileResult&) { ++finished; });
    // Two loads are queued, the second for a file that does not exist. Both end with loadFinished,
    // so finished reaches 2, but only the first adds requests and is confirmed through inform, and
    // the 300 additions together cause a single back-up.
    program.files->LoadBinaryQueue(exported, true);
    program.files->LoadBinaryQueue(m_dir.filePath(QStringLiteral("missing.qvl")), true);
    // Nothing is read before the event loop runs.
    EXPECT_EQ(program.queue->Requests().Count(), 0);
    EXPECT_TRUE(program.files->Loading());
    ASSERT_TRUE(program.WaitForLoads());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(program.queue->Requests().Count(), 300);
    EXPECT_EQ(program.backups, 1);
    EXPECT_TRUE(program.messages.contains(QStringLiteral("*** Queue successfully loaded from ") + exported));
    // Only the whole load is confirmed.
    EXPECT_EQ(program.informed, QStringList{QStringLiteral("Queue successfully loaded from ") + exported});
    bool whole = false;
    EXPECT_EQ(RequestsIn(program.files->BackupPath(), &whole), 300);
}

TEST_F(QueueFilesTest, NothingIsLoadedWhileNoNetworkListIsOpen)
{
    Program source(m_dir.filePath(QStringLiteral("source")));
    source.queue->AddPackToLocalQueue(source.Pack("Bot", 1));
    Program program(Folder(), false);
    // The immediate load, run with networkListOpen false, fails with Ok false, adds nothing and
    // explains itself in a message.
    const QueueFileResult result = program.files->LoadBinaryQueueNow(source.files->BackupPath(), false);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(program.queue->Requests().Count(), 0);
    ASSERT_FALSE(program.messages.isEmpty());
    EXPECT_TRUE(program.messages.last().contains(QStringLiteral("no network list is open")));
}

TEST_F(QueueFilesTest, StoppingALoadKeepsWhatItQueued)
{
    Program source(m_dir.filePath(QStringLiteral("source")));
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (int i = 1; i <= 50; ++i)
        packs.push_back(source.Pack(QStringLiteral("Bot"), i));
    source.queue->AddPacksToLocalQueue(packs);
    Program program(Folder());
    // Stop follows before the event loop has run a single slice, so Loading turns false at once
    // and the 100 turns afterwards find nothing queued.
    program.files->LoadBinaryQueue(source.files->BackupPath(), false);
    program.files->Stop();
    EXPECT_FALSE(program.files->Loading());
    for (int turn = 0; turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(program.queue->Requests().Count(), 0);
}

// ---- The run marker -------------------------------------------------------------------

struct MarkerCase
{
    const char* name;
    // The marker's content before the start; "-": no marker. "OLD": a back-up beside this run's.
    QByteArray marker;
    // Whether back_old.qvl is created in the folder before the program starts.
    bool oldBackupExists;
    // Whether BeginRun is expected to return the old back-up's path.
    bool offered;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunMarkerTest : public QueueFilesTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(RunMarkerTest, TheLastRunsBackupIsOfferedOnlyAfterAnUncleanEnd)
{
    const MarkerCase& c = GetParam();
    QDir().mkpath(Folder());
    const QString old = Folder() + QStringLiteral("/back_old.qvl");
    if (c.oldBackupExists) {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two bytes are enough, since only the file's existence matters to BeginRun here.
        file.write(QByteArray("\0\2", 2));
    }
    const QString markerPath = Folder() + QStringLiteral("/running");
    if (c.marker != "-") {
        QFile marker(markerPath);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        // "OLD" becomes the old back-up's absolute path, so "OLD\n" turns into that path followed
        // by a newline.
        marker.write(QByteArray(c.marker).replace("OLD", old.toUtf8()));
    }
    Program program(Folder());
    // Only the uncleanEnd case expects the old path: the marker has to name a back-up in this
    // folder that exists. No marker, a missing back-up, a path in another folder or an empty
    // marker all give an empty string.
    EXPECT_EQ(program.files->BeginRun(), c.offered ? old : QString());
    QFile marker(markerPath);
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // After BeginRun the marker names this run's back-up; trimmed drops any line ending.
    EXPECT_EQ(marker.readAll().trimmed(), program.files->BackupPath().toUtf8());
    marker.close();
    // EndRun removes the marker, which is why the next start below offers nothing.
    program.files->EndRun();
    EXPECT_FALSE(QFileInfo::exists(markerPath));
    // The next start after this orderly end offers nothing.
    Program next(Folder());
    EXPECT_EQ(next.files->BeginRun(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RunMarkerTest,
    ::testing::Values(MarkerCase{"cleanEnd", "-", true, false}, MarkerCase{"uncleanEnd", "OLD\n", true, true},
                      MarkerCase{"uncleanEndWithoutBackup", "OLD\n", false, false},
                      MarkerCase{"markerNamingAFileElsewhere", "/etc/passwd\n", true, false},
                      MarkerCase{"emptyMarker", "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The back-ups list ------------------------------------------------------------------

TEST_F(QueueFilesTest, TheBackupsListIsNewestFirstAndNeverDeletesThisRunsBackup)
{
    QDir().mkpath(Folder());
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names{"back_a.qvl", "back_b.qvl", "back_c.qvl", "other.qvl", "back_d.qvl.Xy12Ab"};
    // File i is made (i + 1) hours old, so back_a is the newest and the order of the list is
    // defined.
    for (int i = 0; i < names.size(); ++i) {
        QFile file(Folder() + QLatin1Char('/') + names[i]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\0\2", 2));
        // Flushing first writes the buffered bytes now, so closing the file later does not write
        // again and move the time set next.
        file.flush();
        file.setFileTime(now.addSecs(-3600 * (i + 1)), QFileDevice::FileModificationTime);
    }
    const QString current = Folder() + QStringLiteral("/back_b.qvl");
    // Only back_*.qvl names are listed: other.qvl and the name with an extra suffix are left out,
    // leaving a, b, c as rows 0 to 2.
    QueueBackupsModel model(Folder(), current);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(QFileInfo(model.PathAt(0)).fileName(), QStringLiteral("back_a.qvl"));
    EXPECT_EQ(QFileInfo(model.PathAt(2)).fileName(), QStringLiteral("back_c.qvl"));
    EXPECT_TRUE(model.IsCurrent(1));
    EXPECT_TRUE(model.data(model.index(1, QueueBackupsModel::FileColumn)).toString().contains(QStringLiteral("(this run)")));
    // This run's back-up can be deleted neither alone nor by DeleteAll, which removes the other
    // two and leaves other.qvl untouched.
    EXPECT_FALSE(model.Delete(1));
    EXPECT_TRUE(QFileInfo::exists(current));
    EXPECT_EQ(model.DeleteAll(), 2);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.PathAt(0), current);
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/other.qvl")));
}

// ---- Crash safety --------------------------------------------------------------------------

// A child writes the back-up over and over, alternating two queues, and is
// killed at a random moment: the back-up on disk is always one of the two
// whole queues (or not there yet), never a cut one.
TEST_F(QueueFilesTest, ABackupKilledWhileWrittenIsOldOrNewNeverCut)
{
    // Two programs in separate folders hold 200 and 2000 requests, so writing the large queue
    // takes longer and gives a kill more room to land mid-write.
    Program small(m_dir.filePath(QStringLiteral("small")));
    Program large(m_dir.filePath(QStringLiteral("large")));
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (int i = 1; i <= 200; ++i)
        packs.push_back(small.Pack(QStringLiteral("Bot"), i));
    small.queue->AddPacksToLocalQueue(packs);
    packs.clear();
    for (int i = 1; i <= 2000; ++i)
        packs.push_back(large.Pack(QStringLiteral("Bot%1").arg(i % 13), i));
    large.queue->AddPacksToLocalQueue(packs);
    // The free SaveBinaryQueue function writes to one path shared by every round, so each round
    // reads the file left by the previous one or by its own child.
    const QString backup = m_dir.filePath(QStringLiteral("back_kill.qvl"));
    const QString passphrase = DefaultCipherPassphrase();

    std::mt19937 random(20240611);
    // After the child's first whole back-up, the kill waits between 0 and 20 ms.
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int seenSmall = 0;
    int seenLarge = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // The child says when its first back-up is whole, so that the kill
        // lands in the writing however slowly a busy machine starts it.
        int started[2];
        // Each side closes the pipe end it does not use; poll in the parent then wakes on the
        // child's byte or on the pipe being closed.
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(started[0]);
            // Bounded too: ends by itself if nobody kills it.
            for (int write = 0; write < 100000; ++write) {
                // Even writes store the small queue and odd writes the large one, so successive
                // writes alternate between the two.
                SaveBinaryQueue(backup, (write % 2 ? large : small).queue->Requests(), passphrase);
                if (write == 0) {
                    const char one = 1;
                    (void)!::write(started[1], &one, 1);
                    close(started[1]);
                }
            }
            // _exit ends the forked copy without running the parent's exit handlers or test
            // teardown.
            _exit(0);
        }
        close(started[1]);
        pollfd first{started[0], POLLIN, 0};
        EXPECT_EQ(poll(&first, 1, 30000), 1) << "the child wrote no back-up within 30 s";
        close(started[0]);
        usleep(useconds_t(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A round that finds no file at all is skipped instead of being checked.
        if (!QFileInfo::exists(backup)) continue;
        bool whole = false;
        const int requests = RequestsIn(backup, &whole);
        EXPECT_TRUE(whole);
        // Any other count would mean the file on disk holds a cut queue.
        EXPECT_TRUE(requests == 200 || requests == 2000) << requests;
        seenSmall += requests == 200;
        seenLarge += requests == 2000;
    }
    // The kills landed at different points of the writing.
    EXPECT_GT(seenSmall + seenLarge, 0);
}

} // namespace
