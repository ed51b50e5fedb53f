#include "queue/txdccthread.h"

#include "common/callmailbox.h"
#include "common/trace.h"
#include "irc/proxyconnector.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {

namespace {

// A port above the TCP range is the old clients' way of saying "the usual one".
constexpr qint64 kOutOfRangePort = 8000;
// Longest single sleep while pacing to the bandwidth limit.
constexpr qint64 kPacingStepMs = 50;
// Of the rolled-back part of a resumed file, the first half (at most this
// much) must arrive unchanged: a different file is caught there, while a tail
// torn by a crash, which lies at the very end, is simply overwritten.
constexpr qint64 kRollbackCheckMaxBytes = 32768;
// Free names tried beside a taken one in the completed folder ("name (n).ext").
constexpr int kMaxNumberedNames = 999;

// Writes all of `length` bytes at the file's current offset; false on any failure.
bool WriteAll(int fd, const char* data, qsizetype length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

// Reads exactly `length` bytes at `offset`; false on any failure or short file.
bool ReadAt(int fd, char* data, qsizetype length, qint64 offset)
{
    while (length > 0) {
        const ssize_t count = ::pread(fd, data, size_t(length), off_t(offset));
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) return false;
        data += count;
        length -= count;
        offset += count;
    }
    return true;
}

// The pipe that zero-copy receiving moves the stream through: socket → pipe
// → file, all inside the kernel.
class SplicePipe
{
public:
    SplicePipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) {
            m_fds[0] = m_fds[1] = -1;
            return;
        }
        // A bigger pipe moves more per splice: fewer calls and acknowledgements
        // a megabyte. The default size is enough where the system refuses.
        ::fcntl(m_fds[1], F_SETPIPE_SZ, int(TxDCCThread::kSpliceBlockBytes));
        m_capacity = ::fcntl(m_fds[1], F_GETPIPE_SZ);
        if (m_capacity <= 0) Close();
    }
    ~SplicePipe() { Close(); }
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;
    bool IsOpen() const { return m_fds[0] >= 0; }
    int ReadEnd() const { return m_fds[0]; }
    int WriteEnd() const { return m_fds[1]; }
    qsizetype Capacity() const { return m_capacity; }
    void Close()
    {
        for (int& fd : m_fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

private:
    int m_fds[2] = {-1, -1};
    qsizetype m_capacity = 0;
};

enum class PipeToFile { Written, Unsupported, Failed };

// Moves `length` bytes waiting in the pipe to the file's current offset.
// Unsupported: the file cannot take a splice (known on the first call, before
// any byte moved): the caller copies the bytes instead.
PipeToFile SplicePipeToFile(int pipeFd, int fd, qsizetype length)
{
    bool first = true;
    while (length > 0) {
        const ssize_t moved = ::splice(pipeFd, nullptr, fd, nullptr, size_t(length), SPLICE_F_MOVE);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return first && errno == EINVAL ? PipeToFile::Unsupported : PipeToFile::Failed;
        }
        if (moved == 0) return PipeToFile::Failed;
        first = false;
        length -= moved;
    }
    return PipeToFile::Written;
}

// Copies `length` bytes waiting in the pipe to the file through the buffer.
bool CopyPipeToFile(int pipeFd, int fd, qsizetype length, std::vector<char>& buffer)
{
    while (length > 0) {
        const ssize_t got = ::read(pipeFd, buffer.data(), std::min(buffer.size(), size_t(length)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !WriteAll(fd, buffer.data(), got)) return false;
        length -= got;
    }
    return true;
}

enum class MoveResult { Moved, NameTaken, Failed };

bool PathTaken(const QByteArray& name)
{
    struct stat info = {};
    return ::lstat(name.constData(), &info) == 0;
}

// Copies the file into a new file `to`, never into one that is there; the
// copy is whole or removed again, and the original goes only once it is whole.
MoveResult CopyNoReplace(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return MoveResult::Failed;
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return PathTaken(QFile::encodeName(to)) ? MoveResult::NameTaken : MoveResult::Failed;
    std::vector<char> buffer(static_cast<size_t>(TxDCCThread::kReadBlockBytes));
    bool ok = true;
    for (;;) {
        const qint64 count = source.read(buffer.data(), qint64(buffer.size()));
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (target.write(buffer.data(), count) != count) {
            ok = false;
            break;
        }
    }
    target.close();
    ok = ok && target.error() == QFileDevice::NoError;
    if (ok && QFile::remove(from)) return MoveResult::Moved;
    QFile::remove(to); // the copy made here, nothing of the user's
    return MoveResult::Failed;
}

// Moves the file to `to` unless something is there already.
MoveResult MoveNoReplace(const QString& from, const QString& to)
{
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST) return MoveResult::NameTaken;
    if (errno == EXDEV) return CopyNoReplace(from, to);
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return MoveResult::Failed;
    // A file system without the no-replace rename: look first.
    if (PathTaken(toName)) return MoveResult::NameTaken;
    if (::rename(fromName.constData(), toName.constData()) == 0) return MoveResult::Moved;
    return errno == EXDEV ? CopyNoReplace(from, to) : MoveResult::Failed;
}

// "folder/name.ext" → "folder/name (n).ext"; a name without an extension
// (or with only a leading dot) gets " (n)" at its end.
QString NumberedPath(const QString& path, int n)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    const QString numbered = dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
    return info.path() + QLatin1Char('/') + numbered;
}

void StoreAck(char* ack, qint64 position)
{
    const quint32 low = quint32(quint64(position) & 0xFFFFFFFFu);
    ack[0] = char(low >> 24);
    ack[1] = char((low >> 16) & 0xFF);
    ack[2] = char((low >> 8) & 0xFF);
    ack[3] = char(low & 0xFF);
}

} // namespace

TxDCCThread::TxDCCThread(DccJob job, std::shared_ptr<DccProgress> progress, DccEvents& events,
                         QObject* mainContext)
    : m_job(std::move(job)), m_progress(progress ? std::move(progress) : std::make_shared<DccProgress>()),
      m_events(events), m_context(mainContext), m_shared(std::make_shared<Shared>()),
      m_mailbox(std::make_unique<CallMailbox>())
{
    if (m_context && m_context->thread() != m_mailbox->thread()) m_mailbox->moveToThread(m_context->thread());
    m_progress->BandwidthLimit.store(m_job.BandwidthLimit, std::memory_order_relaxed);
}

TxDCCThread::~TxDCCThread()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->abandoned = true;
    }
    m_shared->wake.notify_all();
    Terminate();
    // Once abandoned the thread waits for the main thread no more (an event
    // it raised returns at once, and calls still queued find it abandoned and
    // do nothing whenever they run), so a plain join cannot hang on it.
    if (m_thread.joinable()) m_thread.join();
}

void TxDCCThread::Start()
{
    if (m_thread.joinable() || m_finished) return;
    m_thread = std::thread([this] { Execute(); });
}

void TxDCCThread::Terminate()
{
    m_terminated = true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->terminated = true;
    }
    m_shared->wake.notify_all();
    m_socket.Abort();
}

bool TxDCCThread::Finished() const
{
    return m_finished.load();
}

bool TxDCCThread::Terminated() const
{
    return m_terminated.load(std::memory_order_relaxed);
}

bool TxDCCThread::SleepInterruptibly(qint64 ms)
{
    if (ms <= 0) return Terminated();
    std::unique_lock lock(m_shared->mutex);
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return m_shared->terminated || m_shared->abandoned; });
}

void TxDCCThread::Raise(const std::function<void(DccEvents&)>& call)
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (m_context == nullptr || QThread::currentThread() == m_context->thread()) {
        if (!shared->abandoned) call(m_events);
        return;
    }
    {
        std::lock_guard lock(shared->mutex);
        if (shared->abandoned) return;
    }
    // Done once the queued call has run, or has been dropped unrun (the
    // mailbox went first): the ticket goes with the last copy of the call, so
    // the wait below always ends.
    struct Ticket
    {
        Ticket(std::shared_ptr<Shared> s, std::shared_ptr<bool> d) : shared(std::move(s)), done(std::move(d)) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        std::shared_ptr<Shared> shared;
        std::shared_ptr<bool> done;
        ~Ticket()
        {
            {
                std::lock_guard lock(shared->mutex);
                *done = true;
            }
            shared->wake.notify_all();
        }
    };
    auto done = std::make_shared<bool>(false);
    auto ticket = std::make_shared<Ticket>(shared, done);
    DccEvents* events = &m_events;
    m_mailbox->Post([ticket = std::move(ticket), events, call] {
        // Runs on the main thread, where the destructor sets the flag.
        bool abandoned = false;
        {
            std::lock_guard lock(ticket->shared->mutex);
            abandoned = ticket->shared->abandoned;
        }
        if (!abandoned) call(*events);
    });
    std::unique_lock lock(shared->mutex);
    // Abandonment ends the wait at once: the destructor may be running inside
    // this very handler and is about to join this thread.
    shared->wake.wait(lock, [&] { return *done || shared->abandoned; });
}

void TxDCCThread::RaiseFinal(const std::function<void(DccEvents&)>& call)
{
    // The stage still tells the handler how far the transfer got (a time-out
    // while connecting or while receiving); it reads "finished" only after.
    Raise(call);
    m_progress->DccStage = DccThreadStage::Finished;
}

void TxDCCThread::Execute()
{
    try {
        Run();
    } catch (...) {
        // Only allocation failures get here, before the final event.
        Trace(QStringLiteral("[TxDCCthread.Execute] -> unexpected error"));
        m_socket.Abort();
        SleepInterruptibly(m_job.SettleMs);
        RaiseFinal([](DccEvents& e) { e.OnError(-1, QStringLiteral("Errors during DCC transfer")); });
    }
    m_socket.Close();
    m_finished = true;
}

bool TxDCCThread::ConnectSocket(const QString& host, quint16 port, int& error, QString& text)
{
    if (m_job.LocalPort != 0)
        m_socket.SetLocalPort(m_job.LocalPort);
    if (!m_job.UseProxy) {
        if (m_socket.Connect(host, port, m_job.ConnectTimeoutMs))
            return true;
        error = m_socket.LastError();
        text = m_socket.LastErrorText();
        return false;
    }
    const QString proxy = ProxyConnector::ResolveProxyHost(m_job.ProxyHost);
    if (proxy.isEmpty()) {
        error = -1;
        text = QStringLiteral("Can't resolve the proxy ") + m_job.ProxyHost;
        return false;
    }
    if (!m_socket.Connect(proxy, m_job.ProxyPort, m_job.ConnectTimeoutMs)) {
        error = m_socket.LastError();
        text = m_socket.LastErrorText() + QStringLiteral(" (proxy ") + m_job.ProxyHost + QLatin1Char(')');
        return false;
    }
    ProxyConnector connector(m_socket);
    connector.SetReadTimeout(m_job.ConnectTimeoutMs);
    const ProxyResult result =
        connector.Connect(ProxyConnector::TypeOf(m_job.ProxyType), host, port, m_job.ProxyUser, m_job.ProxyPassword);
    if (result.Ok)
        return true;
    error = m_socket.LastError() != 0 ? m_socket.LastError() : -1;
    text = result.Error;
    m_socket.Close();
    return false;
}

bool TxDCCThread::AcceptSender(int& error, QString& text)
{
    const quint16 port = m_job.Listener->Port();
    if (m_socket.Accept(*m_job.Listener, m_job.PassiveWaitMs)) return true;
    error = m_socket.LastError();
    text = error == ETIMEDOUT
               ? QStringLiteral("Nobody connected to passive DCC port %1 within %2 s")
                     .arg(port)
                     .arg((m_job.PassiveWaitMs + 999) / 1000)
               : m_socket.LastErrorText();
    return false;
}

void TxDCCThread::Run()
{
    m_progress->DccStage = DccThreadStage::Connecting;
    Raise([](DccEvents& e) { e.OnConnecting(); });

    const QString host = m_job.DccHost;
    const qint64 port = m_job.DccPort > 65535 ? kOutOfRangePort : m_job.DccPort;
    int error = 0;
    QString errorText;
    bool connected = false;
    if (m_job.Listener) {
        if (!Terminated()) connected = AcceptSender(error, errorText);
        if (!connected && error == ETIMEDOUT && !Terminated()) {
            // Nobody came: a failure of its own, not the connect time-out
            // (the bot may not reach this address or port at all).
            Trace(QStringLiteral("[TxDCCthread.Execute (1)] -> passive, no connection"));
            RaiseFinal([errorText](DccEvents& e) { e.OnError(ETIMEDOUT, errorText); });
            return;
        }
    } else if (port <= 0) {
        error = EINVAL;
        errorText = QStringLiteral("Invalid DCC port ") + QString::number(m_job.DccPort);
    } else if (!Terminated()) {
        connected = ConnectSocket(host, quint16(port), error, errorText);
    }
    if (!connected) {
        Trace(QStringLiteral("[TxDCCthread.Execute (1)] ->") + host + QStringLiteral(" - ") + QString::number(port));
        RaiseConnectFailure(error, errorText);
        return;
    }

    m_progress->TransferStartMs = QDateTime::currentMSecsSinceEpoch();
    qint64 position = 0;
    QByteArray rollbackTail;
    const int fd = OpenFile(position, rollbackTail);
    if (fd < 0) {
        m_socket.Close();
        RaiseFinal([](DccEvents& e) { e.OnError(-1, QStringLiteral("Errors during creating/opening file")); });
        return;
    }
    m_progress->StartPosition = position;
    m_progress->Position = position;
    m_progress->DccStage = DccThreadStage::Receiving;
    Raise([](DccEvents& e) { e.OnConnected(); });

    LoopEnd end;
    try {
        end = ReceiveLoop(fd, position, rollbackTail);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCthread.Execute] -> unexpected error while receiving"));
        end.unexpected = true;
    }
    m_socket.Close();
    if (::close(fd) != 0 && !end.unexpected) {
        // Delayed write errors (quota, network file systems) show up here.
        Trace(QStringLiteral("[TxDCCthread.Execute] -> closing failed: ") + m_job.DownloadPath);
        end.writeFailed = true;
    }
    if (end.unexpected) {
        SleepInterruptibly(m_job.SettleMs);
        RaiseFinal([](DccEvents& e) { e.OnError(-1, QStringLiteral("Errors during DCC transfer")); });
        return;
    }
    Raise([](DccEvents& e) { e.ShowInfo(); });
    SleepInterruptibly(m_job.SettleMs);

    const qint64 finalPosition = m_progress->Position.load();
    if (!end.socketError && !end.timedOut && !end.writeFailed && !end.rollbackFailed && !Terminated()
        && finalPosition == m_job.FileSize && !m_job.CompletedPath.isEmpty()
        && m_job.DownloadPath.compare(m_job.CompletedPath, Qt::CaseInsensitive) != 0) {
        MoveCompleted();
    }

    if (end.rollbackFailed)
        RaiseFinal([](DccEvents& e) { e.OnDisconnected(2); });
    else if (end.timedOut)
        RaiseFinal([](DccEvents& e) { e.OnTimeout(); });
    else if (end.writeFailed)
        RaiseFinal([](DccEvents& e) { e.OnDisconnected(1); });
    else
        RaiseFinal([](DccEvents& e) { e.OnDisconnected(0); });
}

void TxDCCThread::RaiseConnectFailure(int error, const QString& text)
{
    // A connect cut short by Terminate is a stop, not a failure.
    if (Terminated() && (error == ECONNABORTED || error == 0)) {
        RaiseFinal([](DccEvents& e) { e.OnDisconnected(0); });
        return;
    }
    if (error == ETIMEDOUT || text.contains(QStringLiteral("timed"), Qt::CaseInsensitive)) {
        RaiseFinal([](DccEvents& e) { e.OnTimeout(); });
        return;
    }
    RaiseFinal([error, text](DccEvents& e) { e.OnError(error, text); });
}

int TxDCCThread::OpenFile(qint64& position, QByteArray& rollbackTail)
{
    const QByteArray path = QFile::encodeName(m_job.DownloadPath);
    position = 0;
    rollbackTail.clear();
    if (!m_job.ResumeFile) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            Trace(QStringLiteral("[TxDCCthread.OpenFile] -> ") + m_job.DownloadPath + QStringLiteral(": ")
                  + BlockingSocket::ErrorText(errno));
        return fd;
    }
    // The sender was asked to resume at the position worked out from this
    // file, so a missing file is an error rather than a fresh start.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Trace(QStringLiteral("[TxDCCthread.OpenFile] -> ") + m_job.DownloadPath + QStringLiteral(": ")
              + BlockingSocket::ErrorText(errno));
        return -1;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    const qint64 size = S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    position = size;
    if (m_job.RollbackEnabled && m_job.RollbackBytes > 0) {
        position = std::max<qint64>(0, size - m_job.RollbackBytes);
        // The start of the old tail is checked against what arrives before it is overwritten.
        rollbackTail.resize(qsizetype(std::min<qint64>((size - position) / 2, kRollbackCheckMaxBytes)));
        if (!rollbackTail.isEmpty() && !ReadAt(fd, rollbackTail.data(), rollbackTail.size(), position)) {
            Trace(QStringLiteral("[TxDCCthread.OpenFile] -> reading the tail failed: ") + m_job.DownloadPath);
            ::close(fd);
            return -1;
        }
    }
    if (S_ISREG(info.st_mode) && ::lseek(fd, off_t(position), SEEK_SET) != off_t(position)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TxDCCThread::LoopEnd TxDCCThread::ReceiveLoop(int fd, qint64 position, const QByteArray& rollbackTail)
{
    LoopEnd end;
    const qint64 fileSize = m_job.FileSize;
    qint64 limit = m_progress->BandwidthLimit.load(std::memory_order_relaxed);
    // With a limit, reads are kept to about a tenth of a second's worth so the
    // pacing stays smooth.
    const auto blockFor = [](qint64 bytesPerSecond) {
        return bytesPerSecond > 0 ? qsizetype(std::clamp<qint64>(bytesPerSecond / 10, 1024, kReadBlockBytes))
                                  : kReadBlockBytes;
    };
    qsizetype blockBytes = blockFor(limit);
    // Room for the largest block: the limit may be lifted mid-file.
    std::vector<char> buffer(static_cast<size_t>(kReadBlockBytes));
    QByteArray ack(4, '\0');
    char* ackBytes = ack.data(); // detached once here; SendAll only reads it

    // The stretch of the file, [tailStart, tailEnd), that must arrive unchanged;
    // the rest of the rolled-back part is overwritten whatever it held.
    const qint64 tailStart = position;
    const qint64 tailEnd = position + rollbackTail.size();
    Clock::time_point paceStart = Clock::now();
    qint64 received = 0;

    // Zero-copy: past the rollback check the stream goes socket → pipe → file
    // inside the kernel; the bytes are acknowledged once they are in the file.
    SplicePipe pipe;
    if (!m_job.ZeroCopy) pipe.Close();
    bool spliceProven = false;

    while (!Terminated()) {
        if (fileSize > 0 && position >= fileSize) break;
        // A new limit counts from now: the average before it says nothing
        // about the pace wanted after it.
        if (const qint64 now = m_progress->BandwidthLimit.load(std::memory_order_relaxed); now != limit) {
            limit = now;
            blockBytes = blockFor(limit);
            paceStart = Clock::now();
            received = 0;
        }

        qsizetype count = 0;
        const bool splicing = pipe.IsOpen() && position >= tailEnd;
        BlockingSocket::Status status;
        if (splicing) {
            // Never more than the file still needs: the rest of a longer stream stays unread.
            qint64 want = std::min<qint64>(limit > 0 ? blockBytes : kSpliceBlockBytes, pipe.Capacity());
            if (fileSize > 0) want = std::min(want, fileSize - position);
            status = m_socket.SpliceTo(pipe.WriteEnd(), qsizetype(want), m_job.InactivityTimeoutMs, &count);
            if (status == BlockingSocket::Status::Error && !spliceProven && m_socket.LastError() == EINVAL) {
                // This socket cannot be spliced: plain reads from here on.
                pipe.Close();
                continue;
            }
        } else {
            status = m_socket.Receive(buffer.data(), blockBytes, m_job.InactivityTimeoutMs, &count);
        }
        if (status == BlockingSocket::Status::Timeout) {
            end.timedOut = true;
            break;
        }
        if (status != BlockingSocket::Status::Ok) {
            // Closed by the sender, a socket error, or Terminate.
            end.socketError = true;
            break;
        }
        if (count <= 0) continue;
        received += count;
        bool overran = false;
        bool written = false;
        if (splicing) {
            spliceProven = true;
            const PipeToFile moved = SplicePipeToFile(pipe.ReadEnd(), fd, count);
            written = moved == PipeToFile::Written;
            if (moved == PipeToFile::Unsupported) {
                // A file system that takes no splice: copy, now and from here on.
                written = CopyPipeToFile(pipe.ReadEnd(), fd, count, buffer);
                pipe.Close();
            }
        } else {
            // Never past the announced size: the rest of a longer stream is dropped.
            if (fileSize > 0 && position + count > fileSize) {
                count = qsizetype(fileSize - position);
                overran = true;
            }

            if (position < tailEnd) {
                const qsizetype overlap = qsizetype(std::min<qint64>(count, tailEnd - position));
                if (std::memcmp(buffer.data(), rollbackTail.constData() + (position - tailStart), size_t(overlap)) !=
                    0) {
                    Trace(QStringLiteral("[TxDCCthread.Execute] -> rollback check failed at ") +
                          QString::number(position) + QStringLiteral(": ") + m_job.DownloadPath);
                    end.rollbackFailed = true;
                    break;
                }
            }

            written = WriteAll(fd, buffer.data(), count);
        }
        if (!written) {
            Trace(QStringLiteral("[TxDCCthread.Execute] -> writing failed: ") + m_job.DownloadPath +
                  QStringLiteral(": ") + BlockingSocket::ErrorText(errno));
            end.writeFailed = true;
            break;
        }
        position += count;
        m_progress->Position.store(position, std::memory_order_relaxed);

        StoreAck(ackBytes, position);
        if (!m_socket.SendAll(ack)) {
            end.socketError = !(fileSize > 0 && position >= fileSize);
            break;
        }
        if (overran) break;
        Pace(paceStart, received, limit);
    }
    return end;
}

void TxDCCThread::Pace(Clock::time_point start, qint64 received, qint64 limit)
{
    if (limit <= 0) return;
    // Ahead of the allowed average: wait until the bytes so far are due.
    const auto due = start + std::chrono::milliseconds(received * 1000 / limit);
    // A changed limit ends the wait: the loop starts counting anew.
    while (!Terminated() && m_progress->BandwidthLimit.load(std::memory_order_relaxed) == limit) {
        const qint64 ahead = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        if (ahead <= 0) break;
        SleepInterruptibly(std::min(ahead, kPacingStepMs));
    }
}

void TxDCCThread::MoveCompleted()
{
    const QString from = m_job.DownloadPath;
    const QString to = m_job.CompletedPath;
    const QString folder = QFileInfo(from).absolutePath();
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        Trace(QStringLiteral("[TxDCCthread.Execute (9)] -> ") + from + QStringLiteral(" - ") + to);
        return;
    }
    Raise([](DccEvents& e) { e.OnMoving(); });

    // A file of that name in the completed folder is the user's and stays:
    // the finished file takes the first free numbered name beside it.
    QString target = to;
    MoveResult result = MoveNoReplace(from, target);
    for (int n = 1; result == MoveResult::NameTaken && n <= kMaxNumberedNames; ++n) {
        target = NumberedPath(to, n);
        result = MoveNoReplace(from, target);
    }
    if (result != MoveResult::Moved) {
        Trace(QStringLiteral("[TxDCCthread.Execute (9)] -> ") + from + QStringLiteral(" - ") + to);
        Raise([from](DccEvents& e) { e.OnMoved(from); });
        return;
    }
    Raise([target](DccEvents& e) { e.OnMoved(target); });

    // A per-bot folder below the download folder is left empty by the move.
    QString downloadDir = m_job.DownloadDir;
    if (!downloadDir.isEmpty() && !downloadDir.endsWith(QLatin1Char('/'))) downloadDir += QLatin1Char('/');
    const QString folderPath = folder + QLatin1Char('/');
    if (!downloadDir.isEmpty() && folderPath.length() > downloadDir.length() + 1 && folderPath.startsWith(downloadDir)) {
        QDir().rmdir(folder); // fails, as wanted, while anything is left in it
    }
}

} // namespace quillon
