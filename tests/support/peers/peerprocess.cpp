/*
 * Runs one server program through QProcess, with stdout and stderr merged into an appended console
 * file, in its own process group, optionally as another user, and tied to this process by a
 * parent-death signal. Readiness is found by polling the log or console files in waitUntil. stop
 * escalates from SIGTERM to SIGKILL and then scans /proc until the group is empty. m_pid serves as
 * both the pid and the group id, and the file sizes recorded at start let callers look only at
 * output from the latest run.
 */
#include "support/peers/peerprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Pause between polls of a readiness check or of /proc.
constexpr int kPollMs = 20;
// Bound on start-up, on the wait after SIGKILL, and on each wait for the group to vanish.
constexpr int kKillWaitMs = 5000;
// Only the last 2000 bytes of each file go into a failure message.
constexpr int kConsoleTailBytes = 2000;

QByteArray ReadFrom(const QString& path, qint64 from)
{
    QFile file(path);
    // An empty or unreadable path gives empty text, so a wait simply keeps polling.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    if (from > 0 && !file.seek(from)) return {};
    return file.readAll();
}

bool TextMatches(const QByteArray& text, const QRegularExpression& pattern)
{
    // Every poll reads and decodes the whole text from `from` again.
    return pattern.match(QString::fromUtf8(text)).hasMatch();
}

// Waits, bounded, until no live process of the group is left.
bool WaitForGroupGone(qint64 pgid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (PeerProcess::ProcessGroupAlive(pgid)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

} // namespace

PeerProcess::PeerProcess(QString name) : m_name(std::move(name))
{
    // Merged, so stderr ends up in the same console file.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::setConsoleFile(const QString& path)
{
    m_consolePath = path;
}

void PeerProcess::setLogFile(const QString& path)
{
    m_logPath = path;
}

bool PeerProcess::setUser(const QString& user)
{
    // When not running as root there is nothing to switch, and m_uid stays -1.
    if (::geteuid() != 0) return true;
    const passwd* account = ::getpwnam(user.toLocal8Bit().constData());
    if (account == nullptr) return false;
    m_uid = static_cast<int>(account->pw_uid);
    m_gid = static_cast<int>(account->pw_gid);
    return true;
}

bool PeerProcess::start(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    // An earlier run is ended first. m_pid is cleared so that after a failed start, stop() does
    // nothing.
    stop();
    m_error.clear();
    m_pid = 0;
    // Recorded before launch, so waits starting from these offsets see only output from this run;
    // a missing file counts as size 0.
    m_logSizeAtStart = logSize();
    m_consoleSizeAtStart = QFile(m_consolePath).size();
    m_process.setStandardOutputFile(m_consolePath.isEmpty() ? QProcess::nullDevice() : m_consolePath,
                                    QIODevice::Append);
    m_process.setWorkingDirectory(workingDirectory);
    // Taken before the fork. If the child's parent differs after the death signal is armed, the
    // starter died in between, so the child exits with 125.
    const pid_t parent = ::getpid();
    // Plain copies, because the modifier runs in the forked child.
    const int uid = m_uid;
    const int gid = m_gid;
    m_process.setChildProcessModifier([parent, uid, gid] {
        // Own process group, so one signal reaches the helpers the peer forks.
        ::setpgid(0, 0);
        if (uid >= 0) {
            const gid_t group = static_cast<gid_t>(gid);
            // setgroups and setgid must come before setuid; once the uid is dropped, they would be
            // refused. Exit code 126 marks a failed switch.
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)
                ::_exit(126);
        }
        // After the switch of user, which would clear it. It fires when the
        // thread that started the peer ends: start peers from the main thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(125);
    });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kKillWaitMs)) {
        m_error = QStringLiteral("%1: cannot start %2: %3").arg(m_name, program, m_process.errorString());
        return false;
    }
    // Thanks to setpgid(0, 0), this pid is also the group id that stop, suspend and resume signal.
    m_pid = m_process.processId();
    return true;
}

bool PeerProcess::waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    for (;;) {
        // Readiness is checked before liveness, so a condition already met still succeeds after
        // the program has ended.
        if (ready()) return true;
        if (!isRunning()) {
            m_error = describeFailure(QStringLiteral("ended before it was ready"));
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = describeFailure(QStringLiteral("not ready within %1 ms").arg(timeout.count()));
            return false;
        }
        // Waiting for the end of the process is the pause between two polls.
        m_process.waitForFinished(
            static_cast<int>(qBound(qint64(1), deadline.remainingTime(), qint64(kPollMs))));
    }
}

bool PeerProcess::waitForLog(const QRegularExpression& pattern, std::chrono::milliseconds timeout,
                             qint64 from)
{
    return waitUntil([&] { return logContains(pattern, from); }, timeout);
}

bool PeerProcess::waitForConsole(const QRegularExpression& pattern, std::chrono::milliseconds timeout,
                                 qint64 from)
{
    return waitUntil([&] { return TextMatches(console(from), pattern); }, timeout);
}

void PeerProcess::stop(std::chrono::milliseconds grace)
{
    // Nothing was started, or the last start failed.
    if (m_pid <= 0) return;
    const auto pid = static_cast<pid_t>(m_pid);
    // SIGTERM goes to the main pid only; SIGKILL goes to the whole group, but only after `grace`
    // runs out.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid, SIGTERM);
        ::kill(-pid, SIGCONT); // a suspended peer handles SIGTERM only once it runs again
        if (!m_process.waitForFinished(static_cast<int>(grace.count()))) {
            ::kill(-pid, SIGKILL);
            m_process.waitForFinished(kKillWaitMs);
        }
    }
    // Helpers forked by the peer (dante's children) end with it; make sure.
    if (!WaitForGroupGone(m_pid, kKillWaitMs)) {
        ::kill(-pid, SIGKILL);
        WaitForGroupGone(m_pid, kKillWaitMs);
    }
}

bool PeerProcess::suspend()
{
    // A negative pid signals every process in the group.
    return isRunning() && ::kill(-static_cast<pid_t>(m_pid), SIGSTOP) == 0;
}

bool PeerProcess::resume()
{
    return isRunning() && ::kill(-static_cast<pid_t>(m_pid), SIGCONT) == 0;
}

bool PeerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString PeerProcess::logPath() const
{
    // Without a separate log file, the console file stands in as the log.
    return m_logPath.isEmpty() ? m_consolePath : m_logPath;
}

QByteArray PeerProcess::log(qint64 from) const
{
    return ReadFrom(logPath(), from);
}

qint64 PeerProcess::logSize() const
{
    return QFile(logPath()).size();
}

bool PeerProcess::logContains(const QRegularExpression& pattern, qint64 from) const
{
    return TextMatches(log(from), pattern);
}

QByteArray PeerProcess::console(qint64 from) const
{
    return ReadFrom(m_consolePath, from);
}

bool PeerProcess::ProcessGroupAlive(qint64 pgid)
{
    // A pgid of 0 or less would name no group here, so it is never scanned.
    if (pgid <= 0) return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // Parsing skips past the last ')' and the space after it. For "42 (a) b) S 1 42",
        // fields[0] is "S", fields[1] is the ppid and fields[2] is the group 42.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3) continue;
        // An empty state field is treated as a zombie, meaning not alive.
        const char state = fields[0].isEmpty() ? 'Z' : fields[0][0];
        if (fields[2].toLongLong() == pgid && state != 'Z' && state != 'X') return true;
    }
    return false;
}

QString PeerProcess::describeFailure(const QString& what) const
{
    QString text = QStringLiteral("%1 (pid %2) %3").arg(m_name).arg(m_pid).arg(what);
    if (m_process.state() == QProcess::NotRunning)
        text += QStringLiteral(", exit code %1").arg(m_process.exitCode());
    const QByteArray consoleText = console();
    text += QStringLiteral("; console:\n") + QString::fromUtf8(consoleText.right(kConsoleTailBytes));
    // The log tail is added only when a separate log file exists, since otherwise it would repeat
    // the console.
    if (!m_logPath.isEmpty())
        text += QStringLiteral("\nlog:\n") + QString::fromUtf8(log().right(kConsoleTailBytes));
    return text;
}

} // namespace quillon::test
