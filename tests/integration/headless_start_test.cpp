/*
 * Runs the built program headless as a child process and checks its start, its stop on signals,
 * its command-line options and its queue-file handling. Each test works from a temp home and
 * observes standard output, exit codes and the files written there. Tests start processes with
 * QProcess, block with WaitForOutput until a known line appears, then stop the process with a
 * signal or kill and inspect the result.
 */
#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Bounds both a process start and the wait for its first key output line.
constexpr int kStartTimeoutMs = 20000;
// Bounds the exit after a signal or kill.
constexpr int kStopTimeoutMs = 10000;

// Reads the process's standard output until a line containing `needle` shows
// up, or the bounded wait ends.
bool WaitForOutput(QProcess& process, QByteArray& seen, const QByteArray& needle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(needle) && !deadline.hasExpired()) {
        // The argument stays at least 1 ms, so it never becomes -1, which would mean no time
        // limit. No new data before the deadline ends the loop early.
        if (!process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        seen += process.readAllStandardOutput();
    }
    return seen.contains(needle);
}

// The parameter is the signal number sent to stop the run.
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
    // The backup-file line is taken as the point where start-up is far enough along to check.
    ASSERT_TRUE(WaitForOutput(process, out, "** Automatic queue backup file : ", kStartTimeoutMs)) << out.constData();
    // Output must begin with the banner line, then exactly 81 '=' characters and a newline.
    EXPECT_TRUE(out.startsWith("[QUILLON v2.2.0.0 (20/02/2005)]\n" + QByteArray(81, '=') + "\n")) << out.constData();

    // All four folders must be created on an empty home.
    for (const char* sub : {"ini", "logs", "qvl", "downloads"})
        EXPECT_TRUE(QFileInfo(home + "/" + sub).isDir()) << sub;
    // The settings file written on an empty home holds maxtransfers=15.
    EXPECT_TRUE(dir.read("home/ini/settings.ini").contains("maxtransfers=15"));

    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(kStopTimeoutMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // The debug log was flushed by the orderly shutdown: start line and last trace.
    const QByteArray log = dir.read("home/logs/debug.log");
    // The log must end with this trace and use CRLF line ends. Two or more CRLFs mean a start line
    // plus the final trace.
    EXPECT_TRUE(log.endsWith("[FormCloseQuery]-H\r\n")) << log.constData();
    EXPECT_GE(log.count("\r\n"), 2);
}

// Names each instance after its signal.
INSTANTIATE_TEST_SUITE_P(Signals, HeadlessRun, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(HeadlessOptions, VersionHelpAndBadOptions)
{
    QProcess process;
    // One QProcess is reused; each start follows the previous run's finish. An unknown option must
    // give exit code 2 and name the option on standard error.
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

namespace {

// A run killed without its shutdown leaves its back-up to the next start,
// which names it and the command that loads it, and loads nothing itself.
TEST(HeadlessQueueFile, LoadsTheNamedFileAndOffersTheBackupOfAKilledRun)
{
    quillon::test::TempDir dir;
    const QString home = dir.filePath("home");
    {
        QFile golden(QStringLiteral(QUILLON_FIXTURES_DIR "/queuefile/tagorder.qvl"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        // A space in the file name is part of what is tested.
        dir.write("home/qvl/saved queue.qvl", golden.readAll());
    }
    // The load message names the file by its absolute path.
    const QByteArray named = QFileInfo(home + "/qvl/saved queue.qvl").absoluteFilePath().toUtf8();

    QProcess first;
    first.setProgram(QStringLiteral(QUILLON_BINARY));
    // A bare name in quotes is a file of the back-up folder.
    first.setArguments({"--headless", "--home", home, "\"saved queue.qvl\""});
    first.start();
    ASSERT_TRUE(first.waitForStarted(kStartTimeoutMs));
    QByteArray out;
    ASSERT_TRUE(WaitForOutput(first, out, "*** Queue successfully loaded from " + named, kStartTimeoutMs))
        << out.constData();
    // The save message means the backup file exists before the path is parsed.
    ASSERT_TRUE(WaitForOutput(first, out, "*** Queue successfully saved to ", kStartTimeoutMs)) << out.constData();
    // 33 is the length of the marker text, so at points to the first character of the backup path,
    // which runs to the end of the line.
    const qsizetype at = out.indexOf("** Automatic queue backup file : ") + 33;
    const QByteArray backup = out.mid(at, out.indexOf('\n', at) - at);
    ASSERT_TRUE(QFileInfo::exists(QString::fromUtf8(backup))) << backup.constData();
    // Killed without shutdown, so the backup is left for the next start.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kStopTimeoutMs));

    QProcess second;
    second.setProgram(QStringLiteral(QUILLON_BINARY));
    second.setArguments({"--headless", "--home", home});
    second.start();
    ASSERT_TRUE(second.waitForStarted(kStartTimeoutMs));
    out.clear();
    ASSERT_TRUE(WaitForOutput(second, out, "*** To load it into this run: quillon --headless --home ", kStartTimeoutMs))
        << out.constData();
    EXPECT_TRUE(out.contains("*** The last run did not end properly; its queue is in " + backup)) << out.constData();
    // The second run only names the backup and the load command; it loads nothing.
    EXPECT_FALSE(out.contains("Queue successfully loaded")) << out.constData();
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    // An orderly end after SIGTERM is what keeps the third run from offering the backup again.
    ASSERT_TRUE(second.waitForFinished(kStopTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0);

    // That run ended in order: the next start offers nothing.
    QProcess third;
    third.setProgram(QStringLiteral(QUILLON_BINARY));
    third.setArguments({"--headless", "--home", home});
    third.start();
    ASSERT_TRUE(third.waitForStarted(kStartTimeoutMs));
    out.clear();
    ASSERT_TRUE(WaitForOutput(third, out, "** Automatic queue backup file : ", kStartTimeoutMs)) << out.constData();
    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    ASSERT_TRUE(third.waitForFinished(kStopTimeoutMs));
    // Reads whatever was printed before exit, so the check covers all output.
    out += third.readAllStandardOutput();
    EXPECT_FALSE(out.contains("did not end properly")) << out.constData();
}

} // namespace
