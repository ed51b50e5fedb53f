// quillon --headless --get fetches the packs of xdcc:// links without a
// window: against ngircd and a real iroffer it exits 0 with the file in the
// download folder, printing a status line a second; a pack the bot lacks
// makes it exit non-zero with the bot's answer; a pack whose file is already
// whole here counts as fetched.

#include "downloadharness.h"
#include "irofferfixture.h"
#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace quillon::test;

namespace {

constexpr qint64 kFileSize = 2 * 1024 * 1024 + 5;
// Connect, join, the 5 s pause before a request, the transfer.
constexpr int kRunTimeoutMs = 90000;

class HeadlessGet : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("GetBot");
        options.channel = QStringLiteral("#get");
        options.plistMinutes = 30;
        // Every client comes from 127.0.0.1: a refused send the bot still waits
        // for must not make the next test's request wait in its queue.
        options.maxTransfersPerPerson = 2;
        // The second pack is for a second refused offer while the bot still waits for the first.
        s_peers = new IrofferFixture(
            options, {{QStringLiteral("fetched.bin"), kFileSize, 21, QStringLiteral("fetched file")},
                      {QStringLiteral("kept.bin"), kFileSize, 22, QStringLiteral("kept file")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    // Runs the program to its end (bounded); returns its exit code, -1 when it
    // did not end by itself.
    // extraSettings: more "key=value" lines of the settings.
    int RunGet(const QString& nick, int pack, QByteArray& out, const QByteArray& extraSettings = {})
    {
        WriteSettings(nick, extraSettings);
        QProcess process;
        process.setProgram(QStringLiteral(QUILLON_BINARY));
        process.setArguments({QStringLiteral("--headless"), QStringLiteral("--home"), m_dir.filePath("home"),
                              QStringLiteral("--get"), s_peers->Link(QStringLiteral("#%1").arg(pack))});
        process.start();
        if (!process.waitForStarted(20000)) return -1;
        QDeadlineTimer deadline(kRunTimeoutMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process.waitForFinished(200);
            out += process.readAllStandardOutput();
        }
        out += process.readAllStandardOutput();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void WriteSettings(const QString& nick, const QByteArray& extraSettings = {})
    {
        m_dir.write(QStringLiteral("home/ini/settings.ini"),
                    "[settings]\nnicks=" + nick.toUtf8() + "\nname=Quillon Test\nemail=quill@example.org\n" +
                        "downloaddir=" + downloads().toUtf8() +
                        "/\ndisableac=0\ndisableaj=0\nfirststart=0\nsecondstart=0\n"
                        "dnsservers=127.0.0.1\nidentenabled=0\n" +
                        extraSettings);
    }

    QString downloads() const { return m_dir.filePath(QStringLiteral("downloads")); }
    QString completed() const { return m_dir.filePath(QStringLiteral("completed")); }

    TempDir m_dir;
    static inline IrofferFixture* s_peers = nullptr;
};

TEST_F(HeadlessGet, FetchesThePackAndExitsZero)
{
    QByteArray out;
    const int code = RunGet(QStringLiteral("getter"), 1, out);
    EXPECT_EQ(code, 0) << out.constData();
    EXPECT_EQ(FileSha256(downloads() + QStringLiteral("/fetched.bin")), s_peers->Sha256(1))
        << out.constData();
    // A line a second while it works, naming the bot, the pack and the state.
    EXPECT_TRUE(out.contains("getbot #1: Locally queued")) << out.constData();
    EXPECT_TRUE(out.contains("getbot #1: Done")) << out.constData();
    EXPECT_TRUE(out.contains("DCC File transfer successful")) << out.constData();
    EXPECT_FALSE(out.contains("*** Not downloaded")) << out.constData();
}

TEST_F(HeadlessGet, MissingPackExitsNonZeroWithTheBotsAnswer)
{
    QByteArray out;
    const int code = RunGet(QStringLiteral("misser"), 7, out);
    EXPECT_NE(code, 0) << out.constData();
    EXPECT_NE(code, -1) << "the program did not end by itself\n" << out.constData();
    EXPECT_TRUE(out.contains("*** Not downloaded: getbot #7: ")) << out.constData();
    EXPECT_TRUE(out.contains("Invalid Pack Number")) << out.constData();
}

// A browser hands a link to the client that already runs: the later start
// ("quillon -irchyperlink LINK", as the desktop entry runs it) gives the link
// to the running one over the single-instance socket and ends with 0; the
// running one adds the network, server and channel to its network list file
// and downloads the pack.
TEST_F(HeadlessGet, ALinkHandedToTheRunningClientIsDownloaded)
{
    WriteSettings(QStringLiteral("holder"), "fastaddirclinks=1\n");
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QProcess holder;
    holder.setProgram(QStringLiteral(QUILLON_BINARY));
    holder.setArguments({QStringLiteral("--headless"), QStringLiteral("--home"), home});
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(20000));
    QByteArray out;
    auto waitFor = [&](const QByteArray& needle, int ms) {
        QDeadlineTimer deadline(ms);
        while (!out.contains(needle) && !deadline.hasExpired() && holder.state() == QProcess::Running) {
            holder.waitForReadyRead(200);
            out += holder.readAllStandardOutput();
        }
        return out.contains(needle);
    };
    ASSERT_TRUE(waitFor("** Automatic queue backup file : ", 20000)) << out.constData();

    const QString link = s_peers->Link(QStringLiteral("#1"));
    QProcess later;
    later.start(QStringLiteral(QUILLON_BINARY), {QStringLiteral("--headless"), QStringLiteral("--home"), home,
                                                 QStringLiteral("-irchyperlink"), link});
    ASSERT_TRUE(later.waitForFinished(20000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().constData();

    // The running client logs no line of its own per file: the file tells.
    const QString fetched = downloads() + QStringLiteral("/fetched.bin");
    QDeadlineTimer deadline(kRunTimeoutMs);
    while (FileSha256(fetched) != s_peers->Sha256(1) && !deadline.hasExpired() &&
           holder.state() == QProcess::Running) {
        holder.waitForReadyRead(500);
        out += holder.readAllStandardOutput();
    }
    ::kill(pid_t(holder.processId()), SIGTERM);
    holder.waitForFinished(10000);
    if (holder.state() != QProcess::NotRunning) holder.kill();
    out += holder.readAllStandardOutput();
    EXPECT_EQ(FileSha256(fetched), s_peers->Sha256(1)) << out.constData();
    const QByteArray list = m_dir.read(QStringLiteral("home/ini/tarvik.xml"));
    EXPECT_TRUE(list.contains("127.0.0.1")) << list.constData();
    EXPECT_TRUE(list.contains("#get")) << list.constData();
}

// The pack's file is already whole where the client keeps its files: the
// bot's offer is refused, and for --get the pack is there, so it ends at once
// with 0 and says so. (A short cancelling time-out would end a refused pack
// as cancelled quickly; it must not count as a failure.)
struct AlreadyCompleteCase
{
    const char* name;
    bool inCompletedFolder;
    // Each case its own pack: the bot still waits for the other case's refused send
    // and would call a second request of that pack a repeat.
    int pack;
    const char* file;
};

void PrintTo(const AlreadyCompleteCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadlessGetAlreadyComplete : public HeadlessGet,
                                   public ::testing::WithParamInterface<AlreadyCompleteCase>
{
};

TEST_P(HeadlessGetAlreadyComplete, ExitsZeroAndSaysSo)
{
    const AlreadyCompleteCase& c = GetParam();
    const QString folder = c.inCompletedFolder ? completed() : downloads();
    const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
    QDir().mkpath(folder);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kFileSize));
    }
    QByteArray extra = "timeout3=1\n";
    if (c.inCompletedFolder) extra += "completeddir=" + completed().toUtf8() + "/\n";
    QByteArray out;
    const int code = RunGet(QStringLiteral("haver%1").arg(c.pack), c.pack, out, extra);
    EXPECT_EQ(code, 0) << out.constData();
    EXPECT_TRUE(
        out.contains(QStringLiteral("*** Already complete: getbot #%1: DCC cancelled because file has "
                                    "already fully been downloaded")
                         .arg(c.pack)
                         .toUtf8()))
        << out.constData();
    EXPECT_FALSE(out.contains("*** Not downloaded")) << out.constData();
    // The file is left as it was.
    EXPECT_EQ(QFileInfo(path).size(), kFileSize);
}

INSTANTIATE_TEST_SUITE_P(Folders, HeadlessGetAlreadyComplete,
                         ::testing::Values(AlreadyCompleteCase{"DownloadFolder", false, 1, "fetched.bin"},
                                           AlreadyCompleteCase{"CompletedFolder", true, 2, "kept.bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
