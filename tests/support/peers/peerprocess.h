#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace quillon::test {

// The unprivileged account scripts/install-deps creates for the peers that
// refuse to run as root (ngircd, iroffer).
inline constexpr const char* kPeerAccount = "quillon-peer";

// One real server program run for a test (IRC server, XDCC bot, proxy, DNS
// server). The owner writes the program's private config, starts it here and
// waits, bounded, until it is ready: by polling a log line or a port, never by
// sleeping a fixed time. Each program runs in its own process group, so stopping
// it (SIGTERM to its pid, then SIGKILL to the whole group after a bounded wait)
// also ends the helpers it forked. The destructor stops it, so a failed
// assertion never leaves a peer running; a parent-death signal ends it when the
// test process dies without unwinding (a crash, an ASan abort, a CTest time-out).
// That signal is lost when a program changes its own user id, so peers that
// must not run as root are started as their account (setUser) instead.
class PeerProcess
{
public:
    explicit PeerProcess(QString name);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Standard output and error of the program both go to this file (appended);
    // without one they are dropped.
    void setConsoleFile(const QString& path);
    // The program's own log file; without one, the console file is its log.
    void setLogFile(const QString& path);
    // Runs the program as this system account when the tests run as root
    // (ignored otherwise); false when, as root, the account does not exist. Switching
    // here rather than by the program's own option keeps the death signal.
    bool setUser(const QString& user);

    // Starts the program; false when it cannot be started at all. Does not wait
    // for readiness: follow with waitUntil or waitForLog.
    bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});
    // Polls `ready` until it returns true. False when the program ended first or
    // the time ran out; errorString() then says which, with the console's tail.
    bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
    // Waits until the log, from byte offset `from` on, matches `pattern`.
    bool waitForLog(const QRegularExpression& pattern, std::chrono::milliseconds timeout, qint64 from = 0);
    bool waitForConsole(const QRegularExpression& pattern, std::chrono::milliseconds timeout,
                        qint64 from = 0);
    // SIGTERM, then SIGKILL to the process group after `grace`; returns when no
    // process of the group is left (bounded). Safe to call more than once.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // SIGSTOP / SIGCONT to the whole group: a peer that stays silent on purpose.
    bool suspend();
    bool resume();

    bool isRunning() const;
    // Pid of the last start; also its process group. Kept after stop().
    qint64 pid() const { return m_pid; }
    QString name() const { return m_name; }
    QString logPath() const;
    QString consolePath() const { return m_consolePath; }
    QByteArray log(qint64 from = 0) const;
    qint64 logSize() const;
    // Sizes of the log and console files when the last start() began: a
    // restarted peer appends to them, so its readiness is looked for after these.
    qint64 logSizeAtStart() const { return m_logSizeAtStart; }
    qint64 consoleSizeAtStart() const { return m_consoleSizeAtStart; }
    bool logContains(const QRegularExpression& pattern, qint64 from = 0) const;
    QByteArray console(qint64 from = 0) const;
    QString errorString() const { return m_error; }

    // True while a process of group `pgid` is alive (zombies do not count).
    static bool ProcessGroupAlive(qint64 pgid);

private:
    QString describeFailure(const QString& what) const;

    QString m_name;
    QString m_consolePath;
    QString m_logPath;
    QProcess m_process;
    qint64 m_pid = 0;
    int m_uid = -1; // -1: keep the user of the tests
    int m_gid = -1;
    qint64 m_logSizeAtStart = 0;
    qint64 m_consoleSizeAtStart = 0;
    QString m_error;
};

} // namespace quillon::test
