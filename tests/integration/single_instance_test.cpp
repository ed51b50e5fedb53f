/*
 * Integration tests that launch the built program headless on a temporary home folder and check
 * that only one instance runs per home. A later start on the same home passes its arguments to the
 * running one and exits 0. Separate homes run side by side, and a SIGKILLed instance does not
 * block the next start. When the lock is held by something that never answers, the later start
 * fails and leaves the home as it was. Running wraps a long-lived process and collects its
 * standard output in one buffer, so that WaitFor can find lines across calls. RunToTheEnd runs a
 * start that ends by itself and gathers its result into Ended.
 */
#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Also bounds each WaitFor and the whole run of RunToTheEnd, not only the launch.
constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;
// Start takes this line as the sign that the engine is up; the tests also check that a later start
// never prints it.
constexpr const char* kStarted = "** Automatic queue backup file : ";

// A headless quillon that keeps running until the test stops it.
class Running
{
public:
    explicit Running(const QString& home) : m_home(home) {}

    bool Start()
    {
        m_process.setProgram(QStringLiteral(QUILLON_BINARY));
        m_process.setArguments({"--headless", "--home", m_home});
        m_process.start();
        // True only if the process launched and the ready line appeared, each within 20 s.
        return m_process.waitForStarted(kStartTimeoutMs) && WaitFor(kStarted);
    }

    // Reads standard output until the text shows up or the bounded wait ends.
    bool WaitFor(const QByteArray& needle)
    {
        // One deadline covers the whole loop, so repeated reads cannot stretch the wait past 20 s.
        QDeadlineTimer deadline(kStartTimeoutMs);
        // Output that is already buffered is taken first, because waitForReadyRead only reports
        // data that arrives afterwards.
        m_out += m_process.readAllStandardOutput();
        while (!m_out.contains(needle) && !deadline.hasExpired()) {
            // qMax keeps the wait at 1 ms or more. The loop stops when nothing arrives before the
            // deadline or the process ends.
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) break;
            m_out += m_process.readAllStandardOutput();
        }
        // m_out keeps all output, so a later WaitFor also matches text that arrived during an
        // earlier call.
        return m_out.contains(needle);
    }

    // Ends it with the signal; the exit code, or -1 when it did not end normally.
    int Stop(int signal = SIGTERM)
    {
        ::kill(pid_t(m_process.processId()), signal);
        // If the process has not ended within 10 s, the result is -1.
        if (!m_process.waitForFinished(kStopTimeoutMs)) return -1;
        // Picks up the last lines written before the exit, so Out() shows them.
        m_out += m_process.readAllStandardOutput();
        // A death by signal, such as SIGKILL, is a CrashExit and gives -1; a handled SIGTERM gives
        // the program's own exit code.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QByteArray& Out() const { return m_out; }
    // Takes the unread standard error, so a second call returns only newer text.
    QByteArray Err() { return m_process.readAllStandardError(); }

private:
    QString m_home;
    QProcess m_process;
    QByteArray m_out;
};

struct Ended
{
    bool ended = false;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A start that is expected to end by itself.
Ended RunToTheEnd(const QStringList& arguments, const QString& workingFolder = {})
{
    QProcess process;
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(QUILLON_BINARY), arguments);
    Ended result;
    // ended is false when the launch or the finish missed the 20 s bound.
    result.ended = process.waitForStarted(kStartTimeoutMs) && process.waitForFinished(kStartTimeoutMs);
    if (!result.ended) {
        // Kills a start that hangs so that no process outlives the test; exitStatus then reports a
        // crash and code becomes -1.
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TEST(SingleInstance, LaterStartsOnTheSameHomeHandTheirArgumentsToTheRunningOneAndEndWithZero)
{
    quillon::test::TempDir dir;
    const QString home = dir.filePath("home");
    // The expected path is built from the canonical folder, so the comparison still holds when the
    // temporary path passes through a symlink.
    const QString work = QFileInfo(dir.path()).canonicalFilePath();
    Running holder(home);
    ASSERT_TRUE(holder.Start()) << holder.Out().constData();

    struct Case
    {
        const char* name;
        QStringList arguments;
        QByteArray holderLogs; // empty: nothing expected
        QByteArray laterSays;
    };
    const QByteArray queueFile = (work + "/sub/q.qvl").toUtf8();
    {
        // Copies the fixture to sub/q.qvl, so the relative argument of the second case names a
        // real file under work.
        QFile golden(QStringLiteral(QUILLON_FIXTURES_DIR "/queuefile/tagorder.qvl"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        dir.write("sub/q.qvl", golden.readAll());
    }
    const std::vector<Case> cases{
        {"link",
         {"-irchyperlink", "xdcc://127.0.0.1:1/chan/SomeBot/12/movie.avi"},
         "** Handed over by another start: xdcc://127.0.0.1:1/chan/SomeBot/12/movie.avi",
         "handed over to it: xdcc://127.0.0.1:1/chan/SomeBot/12/movie.avi"},
        {"queueFileFromTheLaterStartsFolder",
         {"sub/q.qvl"},
         "** Handed over by another start: " + queueFile,
         "handed over to it: " + queueFile},
        {"get",
         {"--get", "xdcc://127.0.0.1:1/chan/bot/3"},
         "** Handed over by another start: xdcc://127.0.0.1:1/chan/bot/3",
         "handed over to it: xdcc://127.0.0.1:1/chan/bot/3"},
        {"nothing", {}, {}, "Quillon is already running on " + home.toUtf8() + " (without a window)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every later start uses the holder's home and runs from work, so "sub/q.qvl" resolves to
        // queueFile.
        const Ended later = RunToTheEnd(QStringList{"--headless", "--home", home} + c.arguments, work);
        ASSERT_TRUE(later.ended);
        EXPECT_EQ(later.code, 0) << later.err.constData();
        EXPECT_TRUE(later.err.contains(c.laterSays)) << later.err.constData();
        // The later start never ran the engine.
        EXPECT_FALSE(later.out.contains(kStarted)) << later.out.constData();
        // The "nothing" case hands nothing over, so the holder is not waited on.
        if (!c.holderLogs.isEmpty()) {
            EXPECT_TRUE(holder.WaitFor(c.holderLogs)) << holder.Out().constData();
        }
    }

    // The running one loaded the queue file it was handed.
    EXPECT_TRUE(holder.WaitFor("*** Queue successfully loaded from " + queueFile)) << holder.Out().constData();
    EXPECT_EQ(holder.Stop(), 0);
}

TEST(SingleInstance, TwoDataHomesRunSideBySide)
{
    quillon::test::TempDir dir;
    Running one(dir.filePath("one"));
    Running two(dir.filePath("two"));
    ASSERT_TRUE(one.Start()) << one.Out().constData();
    ASSERT_TRUE(two.Start()) << two.Out().constData();
    EXPECT_EQ(one.Stop(), 0);
    EXPECT_EQ(two.Stop(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("one/ini/settings.ini")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("two/ini/settings.ini")));
}

TEST(SingleInstance, AKilledInstanceDoesNotBlockTheNextStart)
{
    quillon::test::TempDir dir;
    const QString home = dir.filePath("home");
    Running killed(home);
    ASSERT_TRUE(killed.Start()) << killed.Out().constData();
    // SIGKILL ends it abnormally, so Stop gives -1 and the program gets no chance to clean up
    // after itself.
    EXPECT_EQ(killed.Stop(SIGKILL), -1);

    Running next(home);
    ASSERT_TRUE(next.Start()) << next.Out().constData() << next.Err().constData();
    // It listens where the killed one did.
    const Ended later = RunToTheEnd({"--headless", "--home", home, "irc://127.0.0.1:1/chan"});
    ASSERT_TRUE(later.ended);
    EXPECT_EQ(later.code, 0) << later.err.constData();
    EXPECT_TRUE(next.WaitFor("** Handed over by another start: irc://127.0.0.1:1/chan"))
        << next.Out().constData();
    EXPECT_EQ(next.Stop(), 0);
}

TEST(SingleInstance, AHomeHeldByAnInstanceThatDoesNotAnswerIsLeftAlone)
{
    quillon::test::TempDir dir;
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // This test holds the lock and never answers, as a hung instance would.
    const int fd =
        ::open(QFile::encodeName(home + "/quillon.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes a taken lock fail the assertion instead of blocking the test.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const Ended later =
        RunToTheEnd({"--headless", "--home", home, "-irchyperlink", "irc://127.0.0.1:1/chan"});
    ::close(fd);
    ASSERT_TRUE(later.ended);
    // The later start finds the lock held and gets no answer, so it must exit non-zero.
    EXPECT_NE(later.code, 0);
    EXPECT_TRUE(later.err.contains("does not answer")) << later.err.constData();
    // The home holds only the lock file the test made, so the failed start created nothing there.
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"quillon.lock"});
}

} // namespace
