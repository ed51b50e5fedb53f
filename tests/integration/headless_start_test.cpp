#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;

// Reads the process's standard output until a line containing `needle` shows
// up, or the bounded wait ends.
bool WaitForOutput(QProcess& process, QByteArray& seen, const QByteArray& needle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(needle) && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        seen += process.readAllStandardOutput();
    }
    return seen.contains(needle);
}

class HeadlessRun : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessRun, StartsOnAnEmptyHomeAndStopsCleanlyOnSignal)
{
    quillon::test::TempDir dir;
    const QString home = dir.filePath("home");

    QProcess process;
    process.setProgram(QStringLiteral(QUILLON_BINARY));
    process.setArguments({"--headless", "--home", home});
    process.start();
    ASSERT_TRUE(process.waitForStarted(kStartTimeoutMs));

    QByteArray out;
    ASSERT_TRUE(WaitForOutput(process, out, "** Automatic queue backup file : ", kStartTimeoutMs)) << out.constData();
    EXPECT_TRUE(out.startsWith("[QUILLON v2.2.0.0 (20/02/2005)]\n" + QByteArray(81, '=') + "\n")) << out.constData();

    for (const char* sub : {"ini", "logs", "qvl", "downloads"})
        EXPECT_TRUE(QFileInfo(home + "/" + sub).isDir()) << sub;
    EXPECT_TRUE(dir.read("home/ini/settings.ini").contains("maxtransfers=15"));

    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(kStopTimeoutMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // The debug log was flushed by the orderly shutdown: start line and last trace.
    const QByteArray log = dir.read("home/logs/debug.log");
    EXPECT_TRUE(log.endsWith("[FormCloseQuery]-H\r\n")) << log.constData();
    EXPECT_GE(log.count("\r\n"), 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessRun, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(HeadlessOptions, VersionHelpAndBadOptions)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_BINARY), {"--version"});
    ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("quillon 2.2.0"));

    process.start(QStringLiteral(QUILLON_BINARY), {"--help"});
    ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("--headless"));

    process.start(QStringLiteral(QUILLON_BINARY), {"--no-such-option"});
    ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--no-such-option"));
}

} // namespace
