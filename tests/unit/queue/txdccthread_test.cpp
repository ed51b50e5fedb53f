/*
 * Tests TxDCCThread, which receives one DCC SEND file on a worker thread and reports to DccEvents
 * on the main thread. Each test describes a transfer in a DccJob and runs a loopback peer
 * (ScriptedSender, PassiveBot or FullListener) as the other side. It then checks the ordered log
 * kept by RecordingEvents, the positions in the shared DccProgress, the acknowledgements the peer
 * received and the files left on disk. The cases cover resume and rollback positions,
 * acknowledgements past 4 GiB, passive connections, proxies, bandwidth limits, connect and file
 * failures, moving the finished file, and stopping or destroying the thread at each stage. Waits
 * pump the main thread's events, which the thread's events need in order to be delivered.
 */
#include "queue/txdccthread.h"

#include "common/pumpingwait.h"
#include "support/tempdir.h"
#include "unit/common/tracecapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using test::TempDir;
using test::TraceCapture;
using Clock = std::chrono::steady_clock;
constexpr DccThreadStage Connecting = DccThreadStage::Connecting;
constexpr DccThreadStage Receiving = DccThreadStage::Receiving;

// The bound on every wait here, and the default for both job time-outs, so only the tests that
// shorten a time-out can time out.
constexpr int kWaitMs = 15000;
// 2^32 bytes, the point where a 32-bit acknowledgement wraps to zero.
constexpr qint64 k4GiB = qint64(1) << 32;

// A random-looking byte for every file offset: a byte at a wrong offset
// never matches by accident for long.
QByteArray Pattern(qint64 offset, qint64 length, quint32 seed = 1)
{
    QByteArray bytes(qsizetype(length), '\0');
    for (qint64 i = 0; i < length; ++i) {
        // Mixes the offset and the seed into 64 bits and keeps the top byte; each byte depends
        // only on its offset, so the sender's slice Pattern(start, n) matches the whole-file
        // Pattern(0, size) wherever they overlap.
        quint64 x = quint64(offset + i) * 0x9E3779B97F4A7C15ull + seed;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        bytes[qsizetype(i)] = char(x >> 56);
    }
    return bytes;
}

QByteArray ReadRange(const QString& path, qint64 offset, qint64 length)
{
    QFile file(path);
    // Returns an empty array on failure, which never equals a non-empty expected range.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
    // Reads at most length bytes, so a length past the end, such as 1000000, returns the whole
    // rest of the file and also shows that nothing lies beyond the expected end.
    return file.read(length);
}

// The other end of a DCC SEND: listens on 127.0.0.1, serves one connection on
// its own thread, streams its bytes and records the acknowledgements. Every
// wait is bounded.
class ScriptedSender
{
public:
    struct Script
    {
        // The bytes streamed, from the position the receiver resumes at.
        QByteArray data;
        // Bytes per send; with waitForAcks, each read of the receiver, and so each
        // acknowledgement, covers one chunk.
        qsizetype chunk = 2049;
        // Waits for the acknowledgement of each chunk before the next one, so
        // every read of the receiver sees exactly one chunk.
        bool waitForAcks = true;
        // Keeps the connection open after the data (a stalled sender) instead
        // of closing it.
        bool holdOpen = false;
        // Expects a SOCKS4 request first and answers it with this code (90 granted).
        bool socks4 = false;
        // The code sent back; any value other than 90 ends the connection after the reply.
        char socks4Reply = 90;
    };

    explicit ScriptedSender(Script script, quint16 port = 0) : m_script(std::move(script))
    {
        // Binding port 0 lets the kernel choose a free port, which getsockname then reads back
        // into m_port.
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a bind or listen failure the socket is closed and no thread starts, so Listening() is
        // false; PortAboveTheRangeConnectsTo8000 skips on that.
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(m_listenFd, 1) != 0) {
            close(m_listenFd);
            m_listenFd = -1;
            return;
        }
        socklen_t length = sizeof address;
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Serves on its own thread, so the test thread stays free to pump events for the receiver.
        m_thread = std::thread([this] { Serve(); });
    }

    ~ScriptedSender()
    {
        // Every WaitFor loop sees the flag within one 20 ms poll slice, so join returns promptly
        // even for a held-open connection.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listenFd >= 0) close(m_listenFd);
    }

    bool Listening() const { return m_listenFd >= 0; }
    quint16 Port() const { return m_port; }
    // Ends a held connection.
    void Release() { m_stop = true; }
    bool Done() const { return m_done; }

    // Returns a copy taken under the mutex, because the serving thread appends at the same time.
    std::vector<quint32> Acks() const
    {
        std::lock_guard lock(m_mutex);
        return m_acks;
    }
    // The receiver's local port as seen at accept, used to check that the job's LocalPort was
    // honoured.
    quint16 PeerPort() const { return m_peerPort; }
    QByteArray SocksRequest() const
    {
        std::lock_guard lock(m_mutex);
        return m_socksRequest;
    }

private:
    // Waits for `events` on fd; false on time-out or stop.
    bool WaitFor(int fd, short events, int timeoutMs = kWaitMs) const
    {
        // Polls in 20 ms slices so that m_stop is noticed soon, and returns true as soon as a
        // requested event or an error is pending.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_stop && Clock::now() < deadline) {
            pollfd p{fd, events, 0};
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    // Reads what is there into the ack buffer; false once the receiver closed.
    bool ReadAcks(int fd)
    {
        char bytes[4096];
        const ssize_t count = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        // Zero bytes means the receiver closed; would-block or an interrupted call means nothing
        // has arrived yet; any other error also ends the connection.
        if (count == 0) return false;
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        std::lock_guard lock(m_mutex);
        m_ackBytes.append(bytes, count);
        // Acknowledgements may arrive split or joined, so only whole 4-byte big-endian values are
        // decoded, and leftover bytes wait for the next read.
        while (m_ackBytes.size() >= 4) {
            const auto* b = reinterpret_cast<const uchar*>(m_ackBytes.constData());
            m_acks.push_back(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
            m_ackBytes.remove(0, 4);
        }
        return true;
    }

    bool Socks4Handshake(int fd)
    {
        QByteArray request;
        char c = 0;
        // Reads one byte at a time: the request is an 8-byte header followed by a user name ending
        // in a zero byte, so the first zero byte after the header ends it.
        while (WaitFor(fd, POLLIN) && recv(fd, &c, 1, 0) == 1) {
            request.append(c);
            if (request.size() > 8 && c == '\0') break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_socksRequest = request;
        }
        // Sends the scripted code as the second of eight bytes; the connection continues only when
        // the send succeeded and the code is 90.
        const char reply[8] = {0, m_script.socks4Reply, 0, 0, 0, 0, 0, 0};
        return send(fd, reply, sizeof reply, MSG_NOSIGNAL) == 8 && m_script.socks4Reply == 90;
    }

    void Serve()
    {
        // With no connection within kWaitMs, it still marks itself done, so tests waiting on Done
        // do not hang.
        if (!WaitFor(m_listenFd, POLLIN)) {
            m_done = true;
            return;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            m_done = true;
            return;
        }
        m_peerPort = ntohs(peer.sin_port);
        // A 10 s send time-out stops a receiver that quits reading from blocking this thread
        // forever.
        timeval sendTimeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        bool open = !m_script.socks4 || Socks4Handshake(fd);

        qsizetype offset = 0;
        while (open && !m_stop && offset < m_script.data.size()) {
            // The last chunk may be shorter: 10000 bytes go as four chunks of 2049 and one of
            // 1804.
            const qsizetype count = std::min(m_script.chunk, m_script.data.size() - offset);
            if (send(fd, m_script.data.constData() + offset, size_t(count), MSG_NOSIGNAL) != count) break;
            offset += count;
            // Without ack waits, the acknowledgements are only drained without blocking between
            // sends.
            if (!m_script.waitForAcks) {
                open = ReadAcks(fd);
                continue;
            }
            // Waits for exactly one more acknowledgement than had arrived before this chunk, so
            // the next chunk cannot merge with it into one read.
            const size_t wanted = Acks().size() + 1;
            while (open && Acks().size() < wanted) open = WaitFor(fd, POLLIN) && ReadAcks(fd);
        }
        // Closing the write side tells the receiver the data has ended; with holdOpen the receiver
        // sees a stalled sender instead.
        if (!m_script.holdOpen) shutdown(fd, SHUT_WR);
        // Reads the remaining acknowledgements until the receiver closes.
        while (open && WaitFor(fd, POLLIN)) open = ReadAcks(fd);
        close(fd);
        // Set last, after the socket is closed, so Done() means every acknowledgement has been
        // recorded.
        m_done = true;
    }

    Script m_script;
    int m_listenFd = -1;
    quint16 m_port = 0;
    // These are atomics because the serving thread writes them while the test thread reads them;
    // m_mutex guards the ack buffers and the SOCKS request.
    std::atomic<quint16> m_peerPort{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    QByteArray m_ackBytes;
    std::vector<quint32> m_acks;
    QByteArray m_socksRequest;
    std::thread m_thread;
};

// Records the events in order, as words ("Connected", "Disconnected 0").
class RecordingEvents : public DccEvents
{
public:
    void OnConnecting() override { Add("Connecting"); }
    void OnConnected() override { Add("Connected"); }
    void ShowInfo() override { Add("ShowInfo"); }
    void OnMoving() override { Add("Moving"); }
    void OnMoved(const QString& path) override { movedTo << path; }
    // Keeps the code and text of the last error for the tests to compare.
    void OnError(int code, const QString& text) override
    {
        errorCode = code;
        errorText = text;
        Add("Error");
    }
    void OnTimeout() override { Add("Timeout"); }
    void OnDisconnected(int reason) override { Add("Disconnected " + std::to_string(reason)); }

    // True once any ending event is logged: an error, a time-out or any Disconnected. These are
    // the ends that Receive waits for.
    bool Ended() const
    {
        for (const std::string& e : log)
            if (e == "Error" || e == "Timeout" || e.rfind("Disconnected", 0) == 0) return true;
        return false;
    }
    std::string Final() const { return log.empty() ? std::string() : log.back(); }

    std::vector<std::string> log;
    int errorCode = 0;
    QString errorText;
    // Runs inside every event, on the main thread, after it is recorded.
    std::function<void(const std::string&)> hook;
    // Whether the events ran on the main thread.
    bool offMainThread = false;
    // DccStage as each event saw it.
    std::vector<DccThreadStage> stages;
    // Where OnMoved said the finished file is.
    QStringList movedTo;
    // Set in SetUp to the test's progress, so each event records the stage the thread was in when
    // the event fired.
    std::shared_ptr<DccProgress> progress;

private:
    void Add(const std::string& event)
    {
        // Flags any event delivered off the main thread; Receive expects this to stay false.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
        log.push_back(event);
        // With no progress object, the stage is recorded as Finished.
        stages.push_back(progress ? progress->DccStage.load() : DccThreadStage::Finished);
        // Runs after recording, so a hook that destroys the thread still finds its event logged.
        if (hook) hook(event);
    }
};

using Events = std::vector<std::string>;
// A transfer that ends normally without a move; kCompletedMoved adds Moving when the file goes to
// its completed path.
const Events kCompleted{"Connecting", "Connected", "ShowInfo", "Disconnected 0"};
const Events kCompletedMoved{"Connecting", "Connected", "ShowInfo", "Moving", "Disconnected 0"};

// A listener whose backlog is full: a connect to it never completes its
// handshake, so the connecting side waits until it gives up.
class FullListener
{
public:
    ~FullListener()
    {
        for (const int filler : m_fillers) close(filler);
        if (m_fd >= 0) close(m_fd);
    }
    bool Open()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 0, so the few filler connects below are enough to fill it.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 0) != 0)
            return false;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Four non-blocking connects fill the backlog, so any later connect never completes its
        // handshake; their results are not checked.
        for (int i = 0; i < 4; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        return true;
    }
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

class TxDccThreadTest : public ::testing::Test
{
protected:
    // Targets a loopback sender on port, with the download folder "downloads/" created under the
    // temporary folder; both time-outs are kWaitMs, so only tests that lower them time out.
    DccJob Job(quint16 port, const QString& name = QStringLiteral("file.bin")) const
    {
        DccJob job;
        job.DccHost = QStringLiteral("127.0.0.1");
        job.DccPort = port;
        job.DownloadDir = m_dir.path() + QStringLiteral("/downloads/");
        QDir().mkpath(job.DownloadDir);
        job.DownloadPath = job.DownloadDir + name;
        job.SettleMs = 0;
        job.InactivityTimeoutMs = kWaitMs;
        job.ConnectTimeoutMs = kWaitMs;
        return job;
    }

    // Runs the thread until its final event, and then until it has finished.
    void Receive(const DccJob& job)
    {
        m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
        m_thread->Start();
        // Waits in two steps, first for an ending event and then for the thread to finish, so a
        // thread that reports its end but keeps running fails here.
        ASSERT_TRUE(WaitWithMessagePumping([&] { return m_events.Ended(); }, kWaitMs)) << Log();
        ASSERT_TRUE(WaitWithMessagePumping([&] { return m_thread->Finished(); }, kWaitMs));
        // Runs anything still queued, so a stray late event would appear in the log before it is
        // compared.
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_events.offMainThread);
        // Once the thread has finished, the shared stage must read Finished.
        EXPECT_EQ(m_progress->DccStage.load(), DccThreadStage::Finished);
    }

    std::string Log() const
    {
        std::string text;
        for (const std::string& e : m_events.log) text += e + "; ";
        // Appends the error text, so failure messages show why a transfer ended.
        return text + m_events.errorText.toStdString();
    }

    TempDir m_dir;
    QObject m_context;
    RecordingEvents m_events;
    std::shared_ptr<DccProgress> m_progress = std::make_shared<DccProgress>();
    std::unique_ptr<TxDCCThread> m_thread;

    // Links the progress into the recorder before any test constructs the thread.
    void SetUp() override { m_events.progress = m_progress; }
};

// ------------------------------------------------------------ receiving

struct ReceiveCase
{
    const char* name;
    // An existing download file of this many pattern bytes (-1: none); a
    // sparse one (holes read as zeros) when `sparse`.
    qint64 existing;
    bool sparse;
    bool resume;
    bool rollback;
    int rollbackBytes;
    qint64 fileSize;
    qint64 expectedStart;
    quint32 expectedFirstAck;
};

void PrintTo(const ReceiveCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case with the stream moved inside the kernel (zero-copy) and with
// plain reads and writes: the file, the positions and the acknowledgements
// are the same either way.
class TxDccReceiveTest : public TxDccThreadTest, public ::testing::WithParamInterface<std::tuple<ReceiveCase, bool>>
{
};

TEST_P(TxDccReceiveTest, WritesTheStreamAndAcknowledgesEveryRead)
{
    const ReceiveCase& c = std::get<0>(GetParam());
    DccJob job = Job(0);
    job.ZeroCopy = std::get<1>(GetParam());
    if (c.existing >= 0) {
        QFile file(job.DownloadPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing makes a file of holes, so the cases above 4 GiB need no gigabytes of writes;
        // its bytes read as zeros, not as the pattern.
        if (c.sparse)
            ASSERT_TRUE(file.resize(c.existing));
        else
            ASSERT_EQ(file.write(Pattern(0, c.existing)), c.existing);
    }
    ScriptedSender::Script script;
    // The sender streams only from expectedStart, so the receiver must resume exactly there, or
    // the bytes land at the wrong offsets.
    script.data = Pattern(c.expectedStart, c.fileSize - c.expectedStart);
    ScriptedSender sender(script);
    ASSERT_TRUE(sender.Listening());
    job.DccPort = sender.Port();
    job.ResumeFile = c.resume;
    job.RollbackEnabled = c.rollback;
    job.RollbackBytes = c.rollbackBytes;
    job.FileSize = c.fileSize;

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    // OnConnecting fires in the connecting stage; Connected, ShowInfo and the final Disconnected
    // all fire in the receiving stage.
    EXPECT_EQ(m_events.stages, (std::vector<DccThreadStage>{Connecting, Receiving, Receiving, Receiving}));
    EXPECT_EQ(m_progress->StartPosition.load(), c.expectedStart);
    EXPECT_EQ(m_progress->Position.load(), c.fileSize);
    EXPECT_GT(m_progress->TransferStartMs.load(), 0);
    ASSERT_TRUE(WaitWithMessagePumping([&] { return sender.Done(); }, kWaitMs));
    const std::vector<quint32> acks = sender.Acks();
    ASSERT_FALSE(acks.empty());
    EXPECT_EQ(acks.front(), c.expectedFirstAck);
    // One acknowledgement per 2049-byte read, each the low 32 bits of the position.
    std::vector<quint32> expected;
    // For example, ResumeWithRollback starts at 291808 and expects acks of 293857, 295906 and so
    // on; the 28192 bytes make 13 full reads plus a 1555-byte read whose ack is 320000.
    for (qint64 p = c.expectedStart; p < c.fileSize;) {
        p = std::min(p + 2049, c.fileSize);
        expected.push_back(quint32(quint64(p) & 0xFFFFFFFFu));
    }
    EXPECT_EQ(acks, expected);

    EXPECT_EQ(QFileInfo(job.DownloadPath).size(), c.fileSize);
    if (c.sparse) {
        // The start of a sparse file is holes, so only the received range is compared.
        EXPECT_TRUE(ReadRange(job.DownloadPath, c.expectedStart, c.fileSize - c.expectedStart) == script.data);
    } else {
        // Otherwise the whole file must be the pattern: the bytes before a resume point were kept,
        // and in NewFileOverOldOne the old 150000-byte file was cut to 20000.
        EXPECT_TRUE(ReadRange(job.DownloadPath, 0, c.fileSize) == Pattern(0, c.fileSize));
    }
}

// Fields: name, existing size, sparse, resume, rollback, rollback bytes, file size, expected
// start, first ack. ResumeWithRollback starts at 300000 - 8192 = 291808, with a first ack of
// 291808 + 2049 = 293857; RollbackLongerThanFile starts at 0 since 5000 < 8192;
// AcknowledgementWrapsAt4GiB's first ack, 1049, is 2^32 + 1049 cut to 32 bits. Every case runs
// with ZeroCopy both on and off.
INSTANTIATE_TEST_SUITE_P(
    Positions, TxDccReceiveTest,
    ::testing::Combine(::testing::Values(
        ReceiveCase{"NewFile", -1, false, false, true, 8192, 100000, 0, 2049},
        // A new download truncates whatever was there.
        ReceiveCase{"NewFileOverOldOne", 150000, false, false, true, 8192, 20000, 0, 2049},
        ReceiveCase{"ResumeWithRollback", 300000, false, true, true, 8192, 320000, 291808, 293857},
        ReceiveCase{"ResumeWithoutRollback", 300000, false, true, false, 8192, 320000, 300000, 302049},
        ReceiveCase{"RollbackLongerThanFile", 5000, false, true, true, 8192, 30000, 0, 2049},
        ReceiveCase{"ResumeOfEmptyFile", 0, false, true, true, 8192, 10000, 0, 2049},
        // Above 4 GiB the acknowledgement carries the low 32 bits only.
        ReceiveCase{"ResumeAbove4GiB", k4GiB + 1000, true, true, false, 8192, k4GiB + 9000, k4GiB + 1000, 3049},
        ReceiveCase{"AcknowledgementWrapsAt4GiB", k4GiB - 1000, true, true, false, 8192, k4GiB + 9000,
                    k4GiB - 1000, 1049}), ::testing::Bool()),
    [](const auto& info) {
        // Gives names such as "ResumeWithRollbackZeroCopy".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "ZeroCopy" : "Copying");
    });

// ------------------------------------------------------------ passive DCC

// Connects to 127.0.0.1:port like a bot answering a passive offer, sends the
// bytes with an acknowledgement wait per 2049-byte chunk and records the
// acknowledgements; -1 when the connect fails.
struct PassiveBot
{
    std::vector<quint32> acks;
    // After each chunk it waits for a 4-byte acknowledgement with MSG_WAITALL under a kWaitMs
    // receive time-out, so a missing ack ends the loop instead of hanging.
    int Run(quint16 port, const QByteArray& data)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        timeval timeout{kWaitMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (qsizetype sent = 0; sent < data.size();) {
            const qsizetype chunk = std::min<qsizetype>(2049, data.size() - sent);
            if (send(fd, data.constData() + sent, size_t(chunk), MSG_NOSIGNAL) != chunk) break;
            sent += chunk;
            unsigned char ack[4];
            if (recv(fd, ack, 4, MSG_WAITALL) != 4) break;
            acks.push_back(quint32(ack[0]) << 24 | quint32(ack[1]) << 16 | quint32(ack[2]) << 8 | ack[3]);
        }
        close(fd);
        // Returns 0 once connected, whatever became of the data; only the connect itself is
        // reported.
        return 0;
    }
};

struct PassiveThreadCase
{
    const char* name;
    bool botConnects;
    bool terminate;
    Events events;
    const char* errorText; // %1: the port
};

void PrintTo(const PassiveThreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccPassiveTest : public TxDccThreadTest, public ::testing::WithParamInterface<PassiveThreadCase>
{
};

TEST_P(TxDccPassiveTest, TakesTheBotsConnectionOnTheListener)
{
    const PassiveThreadCase& c = GetParam();
    constexpr qint64 size = 50000;
    DccJob job = Job(0);
    job.FileSize = size;
    // Only NobodyConnects gets the 1 s wait that its expected "within 1 s" error names; the other
    // cases wait kWaitMs and so never time out.
    job.PassiveWaitMs = c.botConnects || c.terminate ? kWaitMs : 1000;
    // The test opens the listener and hands it over in the job, so its port is known before the
    // thread starts, and the bot can connect at once.
    job.Listener = std::make_shared<ListeningSocket>();
    ASSERT_TRUE(job.Listener->Listen(false, 1024, 65535));
    const quint16 port = job.Listener->Port();
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    PassiveBot bot;
    std::thread botThread;
    if (c.botConnects) botThread = std::thread([&] { bot.Run(port, Pattern(0, size)); });
    if (c.terminate) {
        // Terminates only after the first event, when the thread is already waiting on the
        // listener.
        ASSERT_TRUE(WaitWithMessagePumping([&] { return !m_events.log.empty(); }, kWaitMs));
        m_thread->Terminate();
    }
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_events.Ended(); }, kWaitMs)) << Log();
    if (botThread.joinable()) botThread.join();

    EXPECT_EQ(m_events.log, c.events) << Log();
    // The expected text has its "%1" replaced by the listener's port; it is empty for the cases
    // with no error.
    EXPECT_EQ(m_events.errorText, QString::fromLatin1(c.errorText).replace(QStringLiteral("%1"), QString::number(port)));
    if (c.botConnects) {
        EXPECT_TRUE(ReadRange(job.DownloadPath, 0, size) == Pattern(0, size));
        ASSERT_FALSE(bot.acks.empty());
        EXPECT_EQ(bot.acks.front(), 2049u);
        // 50000 bytes in 2049-byte chunks give a first ack of 2049 and a last of 50000.
        EXPECT_EQ(bot.acks.back(), quint32(size));
    }
    // The listener is closed whatever happened: a second connection finds nobody.
    PassiveBot late;
    // A connect with no data; -1 shows the thread closed the listener.
    EXPECT_EQ(late.Run(port, {}), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Passive, TxDccPassiveTest,
    ::testing::Values(PassiveThreadCase{"BotConnects", true, false, kCompleted, ""},
                      PassiveThreadCase{"NobodyConnects", false, false, Events{"Connecting", "Error"},
                                        "Nobody connected to passive DCC port %1 within 1 s"},
                      PassiveThreadCase{"TerminatedWhileWaiting", false, true,
                                        Events{"Connecting", "Disconnected 0"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxDccThreadTest, UnknownSizeEndsWhenTheSenderCloses)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 10000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    // A size of 0 means unknown, so the transfer ends only when the sender closes.
    job.FileSize = 0;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_EQ(m_progress->Position.load(), 10000);
    // Asking for 20000 bytes returns just the 10000 received, so nothing was written past them.
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 20000) == script.data);
    // The size is unknown, so the file cannot be called complete and stays.
    EXPECT_FALSE(QFile::exists(job.CompletedPath));
}

TEST_F(TxDccThreadTest, SenderClosingEarlyEndsAsDisconnectedShort)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 6000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    // Only 6000 of 50000 bytes arrive; the end is still Disconnected 0, and only the file left
    // unmoved shows the transfer is short.
    job.FileSize = 50000;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_EQ(m_progress->Position.load(), 6000);
    EXPECT_TRUE(QFile::exists(job.DownloadPath));
    EXPECT_FALSE(QFile::exists(job.CompletedPath));
}

TEST_F(TxDccThreadTest, StalledSenderTimesOut)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    script.holdOpen = true;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 10000;
    // After the 4096 bytes nothing more comes, so 300 ms of silence ends the transfer.
    job.InactivityTimeoutMs = 300;

    Receive(job);

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Connected", "ShowInfo", "Timeout"})) << Log();
    // The handler tells a time-out while receiving from one while connecting by the stage.
    EXPECT_EQ(m_events.stages, (std::vector<DccThreadStage>{Connecting, Receiving, Receiving, Receiving}));
    // 4096 = 2049 + 2047, the two chunks sent before the stall.
    EXPECT_EQ(m_progress->Position.load(), 4096);
}

TEST_F(TxDccThreadTest, SenderSendingMoreThanAnnouncedGetsOnlyTheSizeWritten)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 9000);
    script.chunk = 9000; // one write: the surplus arrives in the same read
    script.waitForAcks = false;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    // Only 5000 of the 9000 bytes are written; the file counts as complete and is moved, and the
    // last ack says 5000, not 9000.
    job.FileSize = 5000;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    EXPECT_EQ(m_events.log, kCompletedMoved) << Log();
    EXPECT_EQ(m_progress->Position.load(), 5000);
    EXPECT_TRUE(ReadRange(job.CompletedPath, 0, 20000) == Pattern(0, 5000));
    ASSERT_TRUE(WaitWithMessagePumping([&] { return sender.Done(); }, kWaitMs));
    ASSERT_FALSE(sender.Acks().empty());
    EXPECT_EQ(sender.Acks().back(), 5000u);
}

TEST_F(TxDccThreadTest, BandwidthLimitPacesTheTransfer)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 60000);
    script.chunk = 60000;
    script.waitForAcks = false;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 60000;
    job.BandwidthLimit = 200000; // 60000 bytes take at least 300 ms

    QElapsedTimer timer;
    timer.start();
    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    // 300 ms is the minimum the limit allows; the check uses 280.
    EXPECT_GE(timer.elapsed(), 280);
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 60000) == script.data);
}

// New settings reach a running transfer: a limit lifted mid-file lets the
// rest come at once (at the old 2000 bytes per second it would take over a
// minute, far beyond the wait).
TEST_F(TxDccThreadTest, ALimitChangedMidFileTakesEffect)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 150000);
    script.chunk = 150000;
    script.waitForAcks = false;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 150000;
    job.BandwidthLimit = 2000;

    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    // The limit is already in the shared progress once the thread exists, before Start; that is
    // the value the test changes later.
    EXPECT_EQ(m_progress->BandwidthLimit.load(), 2000);
    m_thread->Start();
    // Waits for the first bytes, then checks the transfer is still short of the end, so the limit
    // was in force.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_progress->Position.load() > 0; }, kWaitMs)) << Log();
    EXPECT_LT(m_progress->Position.load(), 150000);
    // Storing 0 in the shared progress while the thread runs lifts the limit.
    m_progress->BandwidthLimit.store(0);
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_events.Ended(); }, kWaitMs)) << Log();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_thread->Finished(); }, kWaitMs));
    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 150000) == script.data);
}

TEST_F(TxDccThreadTest, ConnectsThroughSocks4ProxyFromTheLocalPort)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 5000);
    script.socks4 = true;
    ScriptedSender proxy(script);
    // The sender's address, only ever seen by the proxy.
    DccJob job = Job(0);
    job.DccHost = QStringLiteral("10.1.2.3");
    job.DccPort = 4567;
    job.UseProxy = true;
    job.ProxyType = FirewallType::Socks4;
    job.ProxyHost = QStringLiteral("127.0.0.1");
    job.ProxyPort = proxy.Port();
    job.ProxyUser = QStringLiteral("quser");
    job.FileSize = 5000;
    // A local port nobody uses: the one the proxy saw last, now free again.
    {
        // Binds port 0 to obtain a free loopback port, then closes it so the thread can bind that
        // port as its local port.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof any;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
        job.LocalPort = ntohs(any.sin_port);
        close(fd);
    }

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    // The proxy saw the connection come from LocalPort, so the thread bound that port before
    // connecting.
    EXPECT_EQ(proxy.PeerPort(), job.LocalPort);
    const QByteArray expectedRequest = QByteArray("\x04\x01\x11\xD7\x0A\x01\x02\x03quser", 13) + '\0';
    // Compared as hex strings, so a mismatch prints readable bytes.
    EXPECT_EQ(proxy.SocksRequest().toHex().toStdString(), expectedRequest.toHex().toStdString());
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 5000) == script.data);
}

TEST_F(TxDccThreadTest, ProxyRefusingTheTunnelRaisesItsError)
{
    ScriptedSender::Script script;
    script.socks4 = true;
    // Any code other than 90 makes the proxy end the connection right after its reply.
    script.socks4Reply = 91;
    ScriptedSender proxy(script);
    DccJob job = Job(0);
    job.DccPort = 4567;
    job.UseProxy = true;
    job.ProxyType = FirewallType::Socks4;
    job.ProxyHost = QStringLiteral("127.0.0.1");
    job.ProxyPort = proxy.Port();

    Receive(job);

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Error"})) << Log();
    EXPECT_FALSE(m_events.errorText.isEmpty());
    // The download file is not created when the tunnel is refused.
    EXPECT_FALSE(QFile::exists(job.DownloadPath));
}

TEST_F(TxDccThreadTest, PortAboveTheRangeConnectsTo8000)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 3000);
    // The sender listens on 8000 itself, because that is where the thread goes for an out-of-range
    // port.
    ScriptedSender sender(script, 8000);
    if (!sender.Listening()) GTEST_SKIP() << "port 8000 on 127.0.0.1 is taken on this machine";
    DccJob job = Job(0);
    // 70000 is beyond the 16-bit port range.
    job.DccPort = 70000;
    job.FileSize = 3000;

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 3000) == script.data);
}

// ------------------------------------------------------------ failures

// A loopback port with nobody listening.
quint16 ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is bound but never listened on, then closed, so a connect to it is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

struct ConnectFailureCase
{
    const char* name;
    // 0 with closedPort: a loopback port nobody listens on.
    bool closedPort;
    qint64 port;
    int expectedCode;
    const char* expectedText;
};

void PrintTo(const ConnectFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccConnectFailureTest : public TxDccThreadTest, public ::testing::WithParamInterface<ConnectFailureCase>
{
};

TEST_P(TxDccConnectFailureTest, RaisesTheErrorAndTracesTheTarget)
{
    const ConnectFailureCase& c = GetParam();
    TraceCapture traces;
    // Only Refused uses a real port; the other cases pass 0 and -5 straight to the job.
    const qint64 port = c.closedPort ? ClosedPort() : c.port;
    DccJob job = Job(0);
    job.DccPort = port;
    job.FileSize = 1000;

    Receive(job);

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Error"})) << Log();
    EXPECT_EQ(m_events.errorCode, c.expectedCode);
    EXPECT_TRUE(m_events.errorText.contains(QLatin1String(c.expectedText))) << m_events.errorText.toStdString();
    // The target is traced even when the connect fails, with the port exactly as given, including
    // 0 and -5.
    EXPECT_TRUE(traces.Lines().contains(QStringLiteral("[TxDCCthread.Execute (1)] ->127.0.0.1 - ")
                                        + QString::number(port)))
        << traces.Lines().join(QLatin1Char('\n')).toStdString();
    // None of these failures creates the download file.
    EXPECT_FALSE(QFile::exists(job.DownloadPath));
}

INSTANTIATE_TEST_SUITE_P(Targets, TxDccConnectFailureTest,
                         ::testing::Values(ConnectFailureCase{"Refused", true, 0, ECONNREFUSED, "refused"},
                                           ConnectFailureCase{"PortZero", false, 0, EINVAL, "Invalid DCC port 0"},
                                           ConnectFailureCase{"NegativePort", false, -5, EINVAL,
                                                              "Invalid DCC port -5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxDccThreadTest, ConnectTimeOutRaisesTimeout)
{
    FullListener listener;
    ASSERT_TRUE(listener.Open());
    DccJob job = Job(listener.Port());
    // The full backlog never completes the handshake, so the 300 ms connect time-out fires.
    job.ConnectTimeoutMs = 300;

    Receive(job);

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Timeout"})) << Log();
    // Both events see the connecting stage, which is how a connect time-out is told apart from one
    // while receiving.
    EXPECT_EQ(m_events.stages, (std::vector<DccThreadStage>{Connecting, Connecting}));
}

struct FileFailureCase
{
    const char* name;
    bool resume;
    // The download path below the test folder.
    const char* path;
};

void PrintTo(const FileFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccFileFailureTest : public TxDccThreadTest, public ::testing::WithParamInterface<FileFailureCase>
{
};

TEST_P(TxDccFileFailureTest, RaisesTheFileError)
{
    const FileFailureCase& c = GetParam();
    ScriptedSender::Script script;
    script.data = Pattern(0, 3000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    // Replaces the path that Job built, placing it under the test folder.
    job.DownloadPath = m_dir.filePath(QLatin1String(c.path));
    job.ResumeFile = c.resume;
    job.FileSize = 3000;

    Receive(job);

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Error"})) << Log();
    // File errors report code -1 with this fixed text, and the log has no Connected, so the
    // failure ends the transfer before Connected is reported.
    EXPECT_EQ(m_events.errorCode, -1);
    EXPECT_EQ(m_events.errorText, QStringLiteral("Errors during creating/opening file"));
}

INSTANTIATE_TEST_SUITE_P(Files, TxDccFileFailureTest,
                         ::testing::Values(FileFailureCase{"FolderMissing", false, "no/such/folder/file.bin"},
                                           // The sender resumes where the old file ended; without it
                                           // the bytes would land at the wrong place.
                                           FileFailureCase{"ResumedFileMissing", true, "downloads/gone.bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxDccThreadTest, WriteFailureEndsWithReasonOne)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 10000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    // Links the download path to /dev/full, where every write fails for lack of space.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), job.DownloadPath));
    job.FileSize = 10000;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    // A write failure ends with reason 1, after the connection was up.
    EXPECT_EQ(m_events.log, (Events{"Connecting", "Connected", "ShowInfo", "Disconnected 1"})) << Log();
    // Position stays 0: received bytes that could not be written are not counted.
    EXPECT_EQ(m_progress->Position.load(), 0);
    EXPECT_FALSE(QFile::exists(job.CompletedPath));
}

// ------------------------------------------------------------ rollback

// A partial file of 20000 bytes (or 200000 with a rollback of 100000) is
// resumed; the sender's bytes follow the same pattern unless a case changes one.
struct RollbackCase
{
    const char* name;
    int rollbackBytes;
    // Offset, from the resume position, of the one byte the sender has different.
    qint64 differentAt;
};

void PrintTo(const RollbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccRollbackTest : public TxDccThreadTest, public ::testing::WithParamInterface<RollbackCase>
{
};

TEST_P(TxDccRollbackTest, DifferentResentBytesEndWithReasonTwoAndKeepTheFile)
{
    const RollbackCase& c = GetParam();
    // With 8192 the old file is 20000 bytes, the full file 40000, and the resume point 11808; with
    // 100000 they are 203616, 407232 and 103616.
    const qint64 oldSize = c.rollbackBytes * 2 + 3616;
    const qint64 size = oldSize * 2;
    const qint64 start = oldSize - c.rollbackBytes;
    DccJob job = Job(0);
    const QByteArray old = Pattern(0, oldSize);
    QFile file(job.DownloadPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(old), oldSize);
    file.close();

    ScriptedSender::Script script;
    script.data = Pattern(start, size - start);
    // Flips one byte of the resent part, differentAt bytes past the resume point.
    script.data[qsizetype(c.differentAt)] = char(script.data[qsizetype(c.differentAt)] ^ 0x5A);
    ScriptedSender sender(script);
    job.DccPort = sender.Port();
    job.ResumeFile = true;
    job.RollbackBytes = c.rollbackBytes;
    job.FileSize = size;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    // Reason 2 reports the mismatch.
    EXPECT_EQ(m_events.log, (Events{"Connecting", "Connected", "ShowInfo", "Disconnected 2"})) << Log();
    EXPECT_EQ(m_progress->StartPosition.load(), start);
    // The transfer stops no later than the differing byte, so no byte past it counts as received.
    EXPECT_LE(m_progress->Position.load(), start + c.differentAt);
    // The old file is unchanged byte for byte: the differing byte was not written and nothing was
    // appended.
    EXPECT_TRUE(ReadRange(job.DownloadPath, 0, 1000000) == old);
    EXPECT_FALSE(QFile::exists(job.CompletedPath));
}

// The first half of the rolled-back part is compared, at most 32 KiB of it.
INSTANTIATE_TEST_SUITE_P(Mismatches, TxDccRollbackTest,
                         ::testing::Values(RollbackCase{"FirstByte", 8192, 0},
                                           RollbackCase{"InALaterRead", 8192, 3000},
                                           RollbackCase{"LastComparedByte", 8192, 4095},
                                           RollbackCase{"LastByteOfTheLargestComparison", 100000, 32767}),
                         [](const auto& info) { return std::string(info.param.name); });

// A partial file whose last bytes were damaged (a power cut while writing):
// what arrives overwrites them, and the transfer completes.
struct TornTailCase
{
    const char* name;
    qint64 oldSize;
    int rollbackBytes;
    // Bytes at the end of the old file that are zeros instead of the file's.
    qint64 tornBytes;
};

void PrintTo(const TornTailCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccTornTailTest : public TxDccThreadTest, public ::testing::WithParamInterface<TornTailCase>
{
};

TEST_P(TxDccTornTailTest, HealsOnResumeAndCompletes)
{
    const TornTailCase& c = GetParam();
    const qint64 size = c.oldSize + 30000;
    // The resume point never goes below 0, so a rollback longer than the file starts from the
    // beginning.
    const qint64 start = std::max<qint64>(0, c.oldSize - c.rollbackBytes);
    DccJob job = Job(0);
    QByteArray old = Pattern(0, c.oldSize);
    // Replaces the last tornBytes bytes of the old file with zeros.
    old.replace(qsizetype(c.oldSize - c.tornBytes), qsizetype(c.tornBytes),
                QByteArray(qsizetype(c.tornBytes), '\0'));
    QFile file(job.DownloadPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(old), c.oldSize);
    file.close();

    ScriptedSender::Script script;
    script.data = Pattern(start, size - start);
    ScriptedSender sender(script);
    job.DccPort = sender.Port();
    job.ResumeFile = true;
    job.RollbackBytes = c.rollbackBytes;
    job.FileSize = size;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    EXPECT_EQ(m_events.log, kCompletedMoved) << Log();
    EXPECT_EQ(m_progress->StartPosition.load(), start);
    // The whole completed file matches, so every torn byte was overwritten by what arrived.
    EXPECT_TRUE(ReadRange(job.CompletedPath, 0, 1000000) == Pattern(0, size));
}

// SecondHalfOfTheRollback resumes at 20000 - 8192 = 11808 and compares up to 15904, where the 4096
// zeros begin; BeyondTheLargestComparison resumes at 100000 and compares up to 132768, where its
// 67232 zeros begin.
INSTANTIATE_TEST_SUITE_P(
    Tails, TxDccTornTailTest,
    ::testing::Values(TornTailCase{"SecondHalfOfTheRollback", 20000, 8192, 4096},
                      TornTailCase{"LastBytes", 20000, 8192, 100},
                      // Half of this rollback is more than 32 KiB: only 32 KiB are compared.
                      TornTailCase{"BeyondTheLargestComparison", 200000, 100000, 100000 - 32768},
                      TornTailCase{"RollbackLongerThanTheFile", 5000, 8192, 2500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxDccThreadTest, MatchingRollbackCompletesAndMoves)
{
    DccJob job = Job(0);
    const QByteArray old = Pattern(0, 20000);
    QFile file(job.DownloadPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(old), 20000);
    file.close();
    ScriptedSender::Script script;
    // Resumes 8192 bytes before the old end, at 11808, for a 40000-byte file.
    script.data = Pattern(20000 - 8192, 40000 - (20000 - 8192));
    script.chunk = 3000; // reads that straddle the end of the checked part
    ScriptedSender sender(script);
    job.DccPort = sender.Port();
    job.ResumeFile = true;
    job.FileSize = 40000;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));

    Receive(job);

    EXPECT_EQ(m_events.log, kCompletedMoved) << Log();
    EXPECT_TRUE(ReadRange(job.CompletedPath, 0, 100000) == Pattern(0, 40000));
}

// ------------------------------------------------------------ moving

struct MoveCase
{
    const char* name;
    // Below the download folder.
    const char* downloadName;
    // Below the test folder; empty: no completed folder.
    const char* completedName;
    // Another file stays in the download file's folder.
    bool siblingLeft;
    bool expectMoved;
    bool expectFolderRemoved;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccMoveTest : public TxDccThreadTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(TxDccMoveTest, MovesCompleteFilesAndTidiesThePerBotFolder)
{
    const MoveCase& c = GetParam();
    ScriptedSender::Script script;
    script.data = Pattern(0, 7000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port(), QLatin1String(c.downloadName));
    QDir().mkpath(QFileInfo(job.DownloadPath).absolutePath());
    if (c.siblingLeft) m_dir.write(QStringLiteral("downloads/bot/other.bin"), "x");
    job.CompletedPath = QString::fromLatin1(c.completedName);
    // "=" marks a completed path that is the download path in capitals.
    if (job.CompletedPath.startsWith(QLatin1String("=")))
        job.CompletedPath = job.DownloadPath.toUpper(); // the same file, spelt differently
    else if (!job.CompletedPath.isEmpty())
        job.CompletedPath = m_dir.filePath(job.CompletedPath);
    job.FileSize = 7000;
    const QString folder = QFileInfo(job.DownloadPath).absolutePath();

    Receive(job);

    // There is no Moving event when there is no completed path, or when the completed path is the
    // download path spelt in capitals.
    EXPECT_EQ(m_events.log, c.expectMoved ? kCompletedMoved : kCompleted) << Log();
    const QString finalPath = c.expectMoved ? job.CompletedPath : job.DownloadPath;
    EXPECT_TRUE(ReadRange(finalPath, 0, 100000) == script.data);
    if (c.expectMoved) {
        EXPECT_FALSE(QFile::exists(job.DownloadPath));
        EXPECT_EQ(m_events.movedTo, QStringList{job.CompletedPath});
    } else {
        EXPECT_TRUE(m_events.movedTo.isEmpty());
    }
    // The download file's own folder is removed only when it is a subfolder of the download folder
    // and is empty after the move.
    EXPECT_EQ(QFileInfo::exists(folder), !c.expectFolderRemoved);
    // The download folder itself always remains.
    EXPECT_TRUE(QFileInfo::exists(job.DownloadDir));
}

// Fields: name, download name, completed name, sibling left, expect moved, expect folder removed.
INSTANTIATE_TEST_SUITE_P(
    Folders, TxDccMoveTest,
    ::testing::Values(MoveCase{"PerBotFolderRemoved", "bot/file.bin", "done/sub/file.bin", false, true, true},
                      MoveCase{"PerBotFolderWithOtherFilesKept", "bot/file.bin", "done/file.bin", true, true, false},
                      MoveCase{"DownloadFolderItselfKept", "file.bin", "done/file.bin", false, true, false},
                      MoveCase{"NoCompletedFolder", "bot/file.bin", "", false, false, false},
                      MoveCase{"CompletedIsTheDownloadPath", "bot/file.bin", "=", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of the same name already in the completed folder is the user's: it
// stays, and the finished file takes the first free "name (n).ext".
struct NameTakenCase
{
    const char* name;
    // The completed folder on another file system (a copy, not a rename).
    bool otherFileSystem;
    // Files already in the completed folder.
    std::vector<const char*> taken;
    const char* expectedName;
};

void PrintTo(const NameTakenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TxDccNameTakenTest : public TxDccThreadTest, public ::testing::WithParamInterface<NameTakenCase>
{
};

TEST_P(TxDccNameTakenTest, NeverReplacesAFileInTheCompletedFolder)
{
    const NameTakenCase& c = GetParam();
    std::unique_ptr<QTemporaryDir> other;
    QString completed = m_dir.filePath(QStringLiteral("done"));
    if (c.otherFileSystem) {
        struct stat here = {};
        struct stat shm = {};
        // Compares the device numbers of the test folder and /dev/shm; the same device means a
        // cross-file-system move cannot be tested, so the case is skipped.
        if (::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0 ||
            ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
            GTEST_SKIP() << "no second file system (/dev/shm) on this machine";
        // A temporary folder on /dev/shm, removed when other goes out of scope.
        other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillon-test-XXXXXX"));
        ASSERT_TRUE(other->isValid());
        completed = other->path();
    }
    QDir().mkpath(completed);
    for (const char* taken : c.taken) {
        QFile file(completed + QLatin1Char('/') + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each taken file holds "the user's own" plus its name, so its content shows it was not
        // replaced.
        file.write(QByteArray("the user's own ") + taken);
    }
    ScriptedSender::Script script;
    script.data = Pattern(0, 7000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.CompletedPath = completed + QStringLiteral("/file.bin");
    job.FileSize = 7000;

    Receive(job);

    EXPECT_EQ(m_events.log, kCompletedMoved) << Log();
    for (const char* taken : c.taken)
        EXPECT_EQ(ReadRange(completed + QLatin1Char('/') + QLatin1String(taken), 0, 1000),
                  QByteArray("the user's own ") + taken)
            << taken;
    const QString finalPath = completed + QLatin1Char('/') + QLatin1String(c.expectedName);
    EXPECT_TRUE(ReadRange(finalPath, 0, 100000) == script.data) << finalPath.toStdString();
    // OnMoved reports the name actually used, not CompletedPath.
    EXPECT_EQ(m_events.movedTo, QStringList{finalPath});
    EXPECT_FALSE(QFile::exists(job.DownloadPath));
}

// With file.bin and file (1).bin taken, the first free name is file (2).bin; on another file
// system with nothing taken, the name stays as given.
INSTANTIATE_TEST_SUITE_P(
    Names, TxDccNameTakenTest,
    ::testing::Values(NameTakenCase{"SameFileSystem", false, {"file.bin"}, "file (1).bin"},
                      NameTakenCase{"SeveralTaken", false, {"file.bin", "file (1).bin"}, "file (2).bin"},
                      NameTakenCase{"OtherFileSystem", true, {"file.bin"}, "file (1).bin"},
                      NameTakenCase{"OtherFileSystemFree", true, {}, "file.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ stopping

TEST_F(TxDccThreadTest, TerminateMidTransferEndsDisconnectedWithoutMoving)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    script.holdOpen = true;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 100000;
    job.CompletedPath = m_dir.filePath(QStringLiteral("done/file.bin"));
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    // 4096 bytes are all the sender has, so the thread is now waiting for more.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_progress->Position.load() == 4096; }, kWaitMs)) << Log();

    QElapsedTimer timer;
    timer.start();
    m_thread->Terminate();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_events.Ended(); }, kWaitMs)) << Log();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_thread->Finished(); }, kWaitMs));

    // Terminating reports Disconnected 0, like a normal end, but the file stays where it is.
    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_TRUE(QFile::exists(job.DownloadPath));
    EXPECT_FALSE(QFile::exists(job.CompletedPath));
    // The read was cut short, not left to its 15 s time-out.
    EXPECT_LT(timer.elapsed(), kWaitMs / 2);
}

TEST_F(TxDccThreadTest, TerminateWhileConnectingEndsDisconnected)
{
    FullListener listener;
    ASSERT_TRUE(listener.Open());
    DccJob job = Job(listener.Port());
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    // The first event means the thread is inside the connect that never completes.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return !m_events.log.empty(); }, kWaitMs));

    QElapsedTimer timer;
    timer.start();
    m_thread->Terminate();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_events.Ended(); }, kWaitMs)) << Log();

    EXPECT_EQ(m_events.log, (Events{"Connecting", "Disconnected 0"})) << Log();
    // The connect was cut short, not left to its 15 s time-out.
    EXPECT_LT(timer.elapsed(), kWaitMs / 2);
}

TEST_F(TxDccThreadTest, DestroyingDuringATransferDeliversNoMoreEvents)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    script.holdOpen = true;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 100000;
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_progress->Position.load() == 4096; }, kWaitMs)) << Log();

    // Destroys the thread while it waits for more data.
    m_thread.reset();
    const Events before = m_events.log;
    QCoreApplication::processEvents();

    // ShowInfo was not delivered before the destruction, and it is never delivered after it.
    EXPECT_EQ(before, (Events{"Connecting", "Connected"}));
    EXPECT_EQ(m_events.log, before);
}

// Destroying the thread joins it without running the main thread's events:
// nothing the caller did not expect runs inside it.
TEST_F(TxDccThreadTest, DestroyingRunsNoEventsOfTheMainThread)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    script.holdOpen = true;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 100000;
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_progress->Position.load() == 4096; }, kWaitMs))
        << Log();

    bool ran = false;
    // Queued to m_context, so it can run only when the main thread processes events.
    QMetaObject::invokeMethod(
        &m_context, [&] { ran = true; }, Qt::QueuedConnection);
    m_thread.reset();
    // reset returned without running the queued call; the next processEvents runs it.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(TxDccThreadTest, DestroyingWhileAnEventIsQueuedDeliversNothing)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();
    // No events are run here, so the thread stops in its first event.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    // Spins without pumping events until the thread reaches the connecting stage, so its first
    // event stays queued.
    while (m_progress->DccStage.load() != Connecting && Clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(m_progress->DccStage.load(), Connecting);

    // Destroying the thread now must drop the queued Connecting event.
    m_thread.reset();
    QCoreApplication::processEvents();

    // Not even Connecting is delivered.
    EXPECT_TRUE(m_events.log.empty()) << Log();
}

// The handler of an event destroys the thread, as a request that is removed
// while it receives does: the thread waiting for that very handler must end.
TEST_F(TxDccThreadTest, DestroyingFromInsideAnEventDoesNotDeadlock)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 4096);
    script.holdOpen = true;
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 100000;
    m_events.hook = [&](const std::string& event) {
        // Destroys the thread from inside its own Connected handler, while the thread waits for
        // that handler to return.
        if (event == "Connected") m_thread.reset();
    };
    m_thread = std::make_unique<TxDCCThread>(job, m_progress, m_events, &m_context);
    m_thread->Start();

    // The hook cleared m_thread, so reaching null means reset returned instead of deadlocking.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_thread == nullptr; }, kWaitMs)) << Log();
    QCoreApplication::processEvents();
    // No event follows once the thread is gone.
    EXPECT_EQ(m_events.log, (Events{"Connecting", "Connected"})) << Log();
}

TEST_F(TxDccThreadTest, EventsRunWhileTheThreadWaits)
{
    ScriptedSender::Script script;
    script.data = Pattern(0, 3000);
    ScriptedSender sender(script);
    DccJob job = Job(sender.Port());
    job.FileSize = 3000;
    // Nothing may be received while the main thread still handles OnConnected.
    std::vector<qint64> positions;
    DccThreadStage stage = DccThreadStage::Finished;
    m_events.hook = [&](const std::string& event) {
        if (event != "Connected") return;
        // Samples the position before and after 100 ms of busy waiting inside the handler; both
        // are 0 because the thread waits for the handler before it reads.
        positions.push_back(m_progress->Position.load());
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until) std::this_thread::yield();
        positions.push_back(m_progress->Position.load());
        // The stage is already Receiving while Connected is being handled.
        stage = m_progress->DccStage.load();
    };

    Receive(job);

    EXPECT_EQ(m_events.log, kCompleted) << Log();
    EXPECT_EQ(positions, (std::vector<qint64>{0, 0}));
    EXPECT_EQ(stage, Receiving);
}

} // namespace
} // namespace quillon
