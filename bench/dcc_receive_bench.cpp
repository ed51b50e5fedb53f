// Receives a 1 GiB DCC stream on loopback with the real receive thread
// (TxDCCThread, zero-copy where the kernel allows it, and once more with plain
// reads and writes) and with a bare socket receiver of the same stream (64 KiB
// reads, written to a file, the same 4-byte acknowledgement after every
// read), measured in the same run, from two sources: a sender in this program
// that never waits for acknowledgements, and a real iroffer behind ngircd.
// Prints medians of three runs and the ratio client/bare.
//
//   dcc_receive_bench [--mib N] [--runs N] [--no-memory] [--no-iroffer] [--only client|bare]
//   (--only runs one side, for profiling it alone)
//
// Both figures cover the same window, from the connection made to the file
// closed. CPU seconds are those of the receiving thread alone: the bare
// receiver reads its own thread clock; the client's thread is read from
// /proc/self/task/<tid>/schedstat (the scheduler's run time, the same count)
// while it waits in its OnConnected and ShowInfo events, taking every thread
// of the process but the main thread and the in-process sender. On two or
// more CPUs each receiving thread runs on CPU 1 and the in-process sender on
// CPU 0 (see PinThread).

#include "common/pumpingwait.h"
#include "queue/dcctransfer.h"
#include "queue/txdccthread.h"
#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <ctime>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillon;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qsizetype kBareReadBytes = 64 * 1024;

// The in-process sender's thread, left out of the client's CPU time.
std::atomic<pid_t> g_senderTid{0};

double ThisThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// With two or more CPUs the receiving thread runs on CPU 1 and the
// in-process sender on CPU 0, whichever receiver is measured: left to the
// scheduler, the two sometimes share a CPU for a whole run, which doubles the
// CPU time of either receiver and would make the ratio a coin toss.
bool PinningWanted()
{
    static const bool wanted = std::thread::hardware_concurrency() >= 2;
    return wanted;
}

void PinThread(pid_t tid, int cpu)
{
    if (!PinningWanted()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(tid, sizeof set, &set);
}

void UnpinThread(pid_t tid)
{
    if (!PinningWanted()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (unsigned cpu = 0; cpu < std::thread::hardware_concurrency() && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    sched_setaffinity(tid, sizeof set, &set);
}

// Every thread of the process but this one and the sender.
std::vector<pid_t> OtherThreads()
{
    std::vector<pid_t> threads;
    const pid_t self = pid_t(syscall(SYS_gettid));
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const pid_t tid = pid_t(task.toInt());
        if (tid != self && tid != g_senderTid.load()) threads.push_back(tid);
    }
    return threads;
}

// Run time of the given threads of this process.
double ThreadsCpuSeconds(const std::vector<pid_t>& threads)
{
    double total = 0;
    for (const pid_t tid : threads) {
        QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (file.open(QIODevice::ReadOnly)) total += file.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

struct Measurement
{
    bool ok = false;
    qint64 bytes = 0;
    double seconds = 0; // from the connection made to the file closed
    double cpuSeconds = 0;
    qint64 reads = 0; // known for the in-process sender only
    double MBps() const { return seconds > 0 ? double(bytes) / 1e6 / seconds : 0; }
    double CpuPerGiB() const { return bytes > 0 ? cpuSeconds * double(qint64(1) << 30) / double(bytes) : 0; }
};

// Streams `size` bytes of a pattern from memory as fast as the socket takes
// them, reading and dropping the acknowledgements; one connection.
class MemorySender
{
public:
    explicit MemorySender(qint64 size) : m_size(size), m_pattern(4 << 20)
    {
        for (size_t i = 0; i < m_pattern.size(); ++i) m_pattern[i] = char((i * 2654435761u) >> 13);
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listenFd, 1) != 0)
            return;
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
        // The receiver's figures leave the sender out, so it must be known
        // before the receiver connects.
        const auto deadline = Clock::now() + 5s;
        while (g_senderTid.load() == 0 && Clock::now() < deadline) std::this_thread::yield();
    }
    ~MemorySender()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listenFd >= 0) close(m_listenFd);
    }
    quint16 Port() const { return m_port; }
    // Joins the sender; the receiver's reads (one acknowledgement each).
    qint64 Finish()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_ackBytes / 4;
    }

private:
    void Serve()
    {
        g_senderTid = pid_t(syscall(SYS_gettid));
        PinThread(0, 0);
        pollfd p{m_listenFd, POLLIN, 0};
        const auto deadline = Clock::now() + 30s;
        while (!m_stop && Clock::now() < deadline && poll(&p, 1, 50) <= 0) {
        }
        const int fd = m_stop ? -1 : accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            char acks[65536];
            qint64 sent = 0;
            while (sent < m_size && !m_stop) {
                const size_t count = size_t(std::min<qint64>(qint64(m_pattern.size()), m_size - sent));
                const ssize_t n = send(fd, m_pattern.data(), count, MSG_NOSIGNAL);
                if (n <= 0) {
                    if (n < 0 && errno == EINTR) continue;
                    break;
                }
                sent += n;
                for (ssize_t got; (got = recv(fd, acks, sizeof acks, MSG_DONTWAIT)) > 0;) m_ackBytes += got;
            }
            shutdown(fd, SHUT_WR);
            // The rest of the acknowledgements, until the receiver closes.
            timeval timeout{30, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            for (ssize_t got; (got = recv(fd, acks, sizeof acks, 0)) > 0;) m_ackBytes += got;
            close(fd);
        }
        g_senderTid = 0;
    }

    qint64 m_size;
    std::vector<char> m_pattern;
    qint64 m_ackBytes = 0;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The baseline: a plain blocking socket, 64 KiB reads, write(), a 4-byte
// big-endian acknowledgement of the position after every read.
Measurement BareReceive(const QString& host, quint16 port, qint64 size, const QString& path)
{
    Measurement m;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return m;
    }
    PinThread(0, 1);
    const auto start = Clock::now();
    const double cpuStart = ThisThreadCpuSeconds();
    const int file = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(kBareReadBytes);
    qint64 position = 0;
    while (file >= 0 && (size <= 0 || position < size)) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (write(file, buffer.data(), size_t(n)) != n) break;
        position += n;
        const quint32 low = quint32(quint64(position) & 0xFFFFFFFFu);
        const unsigned char ack[4] = {uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low)};
        if (send(fd, ack, 4, MSG_NOSIGNAL) != 4) break;
    }
    if (file >= 0) close(file);
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuSeconds = ThisThreadCpuSeconds() - cpuStart;
    UnpinThread(0);
    close(fd);
    m.bytes = position;
    m.ok = position == size;
    return m;
}

class BenchEvents : public DccEvents
{
public:
    // Both run while the receiving thread waits for them.
    void OnConnected() override
    {
        receivers = OtherThreads();
        for (const pid_t tid : receivers) PinThread(tid, 1);
        connected = Clock::now();
        cpuAtConnected = ThreadsCpuSeconds(receivers);
    }
    void ShowInfo() override
    {
        closed = Clock::now();
        cpuAtClosed = ThreadsCpuSeconds(receivers);
    }
    void OnMoving() override {}
    void OnError(int, const QString& text) override
    {
        error = text;
        ended = true;
    }
    void OnTimeout() override
    {
        error = QStringLiteral("time-out");
        ended = true;
    }
    void OnDisconnected(int reason) override
    {
        if (reason != 0) error = QStringLiteral("reason %1").arg(reason);
        ended = true;
    }
    Clock::time_point connected;
    Clock::time_point closed;
    // The receiving thread: every thread but the main thread and the sender.
    std::vector<pid_t> receivers;
    double cpuAtConnected = 0;
    double cpuAtClosed = 0;
    QString error;
    bool ended = false;
};

Measurement ClientReceive(bool zeroCopy, const QString& host, quint16 port, qint64 size, const QString& path)
{
    Measurement m;
    DccJob job;
    job.ZeroCopy = zeroCopy;
    job.DccHost = host;
    job.DccPort = port;
    job.DownloadPath = path;
    job.DownloadDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    job.FileSize = size;
    job.SettleMs = 0;
    job.InactivityTimeoutMs = 30000;
    auto progress = std::make_shared<DccProgress>();
    BenchEvents events;
    QObject context;
    {
        TxDCCThread thread(job, progress, events, &context);
        thread.Start();
        WaitWithMessagePumping([&] { return events.ended; }, 600000, 10);
    }
    if (!events.error.isEmpty()) std::fprintf(stderr, "client: %s\n", qPrintable(events.error));
    m.bytes = progress->Position.load();
    m.seconds = std::chrono::duration<double>(events.closed - events.connected).count();
    m.cpuSeconds = events.cpuAtClosed - events.cpuAtConnected;
    m.ok = events.ended && events.error.isEmpty() && m.bytes == size;
    return m;
}

using Receiver = std::function<Measurement(const QString&, quint16, qint64, const QString&)>;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series
{
    std::vector<double> mbps;
    std::vector<double> cpu;
    bool ok = true;
    const char* name = "";
    void Add(const Measurement& m)
    {
        std::printf("  run  %-7s %10.1f MB/s %8.3f CPU s/GiB", name, m.MBps(), m.CpuPerGiB());
        if (m.reads > 0) std::printf(" %8.1f KiB per read", double(m.bytes) / 1024.0 / double(m.reads));
        std::printf("%s\n", m.ok ? "" : "  FAILED");
        std::fflush(stdout);
        ok = ok && m.ok;
        mbps.push_back(m.MBps());
        cpu.push_back(m.CpuPerGiB());
    }
};

// client: the receive thread as it runs (zero-copy where the kernel allows);
// copying: the same thread with plain reads and writes, for reference.
void Print(const char* source, const Series& client, const Series& copying, const Series& bare)
{
    const double cm = Median(client.mbps), bm = Median(bare.mbps), pm = Median(copying.mbps);
    const double cc = Median(client.cpu), bc = Median(bare.cpu), pc = Median(copying.cpu);
    std::printf("%-24s %-8s %10.1f MB/s %8.3f CPU s/GiB%s\n", source, "client", cm, cc, client.ok ? "" : "  (FAILED runs)");
    if (!copying.mbps.empty())
        std::printf("%-24s %-8s %10.1f MB/s %8.3f CPU s/GiB%s\n", source, "copying", pm, pc,
                    copying.ok ? "" : "  (FAILED runs)");
    std::printf("%-24s %-8s %10.1f MB/s %8.3f CPU s/GiB%s\n", source, "bare", bm, bc, bare.ok ? "" : "  (FAILED runs)");
    std::printf("%-24s %-8s %10.2f x speed %8.2f x CPU (client/bare; speed goal >= 1.0, CPU goal <= 0.6)\n", source,
                "ratio", bm > 0 ? cm / bm : 0, bc > 0 ? cc / bc : 0);
    if (!copying.mbps.empty())
        std::printf("%-24s %-8s %10.2f x speed %8.2f x CPU (copying/bare)\n", source, "ratio", bm > 0 ? pm / bm : 0,
                    bc > 0 ? pc / bc : 0);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs one receive from the in-process sender.
Measurement FromMemory(const Receiver& receive, qint64 size, const QString& path)
{
    MemorySender sender(size);
    Measurement m = receive(QStringLiteral("127.0.0.1"), sender.Port(), size, path);
    m.reads = sender.Finish();
    QFile::remove(path);
    return m;
}

struct Offer
{
    QString host;
    quint16 port = 0;
    qint64 size = 0;
};

std::optional<Offer> RequestPack(test::RawIrcClient& irc, const QString& bot)
{
    if (!irc.send("PRIVMSG " + bot.toUtf8() + " :xdcc send #1")) return std::nullopt;
    const QRegularExpressionMatch match = irc.waitForMatch(
        QRegularExpression(QStringLiteral("DCC SEND \\S+ (\\d+) (\\d+) (\\d+)")), 60s);
    if (!match.hasMatch()) return std::nullopt;
    Offer offer;
    offer.host = QHostAddress(match.captured(1).toUInt()).toString();
    offer.port = quint16(match.captured(2).toUInt());
    offer.size = match.captured(3).toLongLong();
    return offer;
}

Measurement FromIroffer(const Receiver& receive, test::RawIrcClient& irc, const QString& bot, const QString& path)
{
    const std::optional<Offer> offer = RequestPack(irc, bot);
    if (!offer) {
        std::fprintf(stderr, "iroffer: no DCC SEND offer: %s\n", qPrintable(irc.errorString()));
        return {};
    }
    const Measurement m = receive(offer->host, offer->port, offer->size, path);
    QFile::remove(path);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mib = 1024;
    int runs = 3;
    bool iroffer = true;
    bool memory = true;
    QByteArray only;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--mib" && i + 1 < argc) mib = QByteArray(argv[++i]).toLongLong();
        else if (arg == "--runs" && i + 1 < argc) runs = QByteArray(argv[++i]).toInt();
        else if (arg == "--no-iroffer") iroffer = false;
        else if (arg == "--no-memory") memory = false;
        else if (arg == "--only" && i + 1 < argc) only = QByteArray(argv[++i]);
    }
    const qint64 size = mib << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("received.bin"));
    using namespace std::placeholders;
    const Receiver client = std::bind(ClientReceive, true, _1, _2, _3, _4);
    const Receiver copying = std::bind(ClientReceive, false, _1, _2, _3, _4);
    const Receiver bare = BareReceive;
    std::printf("DCC receive of %lld MiB on loopback, median of %d runs; client reads %lld KiB, bare 64 KiB\n\n",
                mib, runs, qlonglong(TxDCCThread::kReadBlockBytes / 1024));

    if (memory) {
        Series c, p, b;
        c.name = "client";
        p.name = "copying";
        b.name = "bare";
        // Untimed runs of each side first: the first transfers of a process
        // are often much slower, which would only measure the order.
        for (int r = 0; r < 2; ++r) {
            FromMemory(client, size, path);
            FromMemory(bare, size, path);
        }
        // Alternating which side goes first, so neither always follows the other.
        for (int r = 0; r < runs; ++r) {
            if (r % 2 == 1 && only != "client") b.Add(FromMemory(bare, size, path));
            if (only != "bare") c.Add(FromMemory(client, size, path));
            if (only.isEmpty()) p.Add(FromMemory(copying, size, path));
            if (r % 2 == 0 && only != "client") b.Add(FromMemory(bare, size, path));
        }
        Print("sender ignoring acks", c, p, b);
    }

    if (!iroffer) return 0;
    test::NgircdServer server;
    if (!server.start()) {
        std::fprintf(stderr, "ngircd: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    test::IrofferBot::Options options;
    options.serverPort = server.port();
    test::IrofferBot bot(options);
    if (!bot.start()) {
        std::fprintf(stderr, "iroffer: %s\n", qPrintable(bot.errorString()));
        return 1;
    }
    // A sparse pack: the bot reads zeros from the page cache, no disk.
    const QString pack = QDir(bot.filesDir()).filePath(QStringLiteral("pack.bin"));
    {
        QFile file(pack);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size)
            || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(pack));
            return 1;
        }
    }
    {
        // Read once, so the first measured run does not pay for filling the page cache.
        QFile file(pack);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(chunk.data(), chunk.size()) > 0) {
            }
    }
    if (bot.addPack(pack) != 1) {
        std::fprintf(stderr, "iroffer: cannot add the pack: %s\n", qPrintable(bot.errorString()));
        return 1;
    }
    test::RawIrcClient irc;
    if (!irc.connectToHost(server.host(), server.port()) || !irc.login(QStringLiteral("benchuser"))) {
        std::fprintf(stderr, "irc: %s\n", qPrintable(irc.errorString()));
        return 1;
    }
    Series c, b;
    c.name = "client";
    b.name = "bare";
    if (!memory) {
        // The untimed first runs, when the in-process source did not have them.
        FromIroffer(client, irc, bot.nick(), path);
        FromIroffer(bare, irc, bot.nick(), path);
    }
    for (int r = 0; r < runs; ++r) {
        if (r % 2 == 1 && only != "client") b.Add(FromIroffer(bare, irc, bot.nick(), path));
        if (only != "bare") c.Add(FromIroffer(client, irc, bot.nick(), path));
        if (r % 2 == 0 && only != "client") b.Add(FromIroffer(bare, irc, bot.nick(), path));
    }
    Print("iroffer via ngircd", c, Series{}, b);
    irc.quit();
    bot.stop();
    server.stop();
    return 0;
}
