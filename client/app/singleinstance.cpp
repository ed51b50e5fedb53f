/*
 * Keeps one instance per data home and lets later starts pass their arguments to it. Claim opens a
 * lock file in the home and tries an exclusive flock on it. The winner listens on a local socket
 * named from a hash of the home's canonical path and writes its pid and socket path into the lock
 * file. A start that finds the lock held reads that file, connects to the socket, sends one
 * HandOverFrame and waits for a two-word reply: delivered, and whether the holder has a window.
 * The holder checks each peer's user, reads one frame under a timer and replies; it delivers the
 * texts once StartDelivering has been called. TakeHome turns the outcome into a message and an
 * exit code.
 */
#include "app/singleinstance.h"

#include "app/handoverframe.h"
#include "common/trace.h"
#include "core/datahome.h"
#include "core/userprompt.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillon {

namespace {

// Peers served at once; more are turned away at once.
constexpr int kMaxPeers = 8;
// The holder's reply is two short words.
constexpr qsizetype kMaxReplyBytes = 1024;
// The lock file holds two short lines.
constexpr qsizetype kMaxLockFileBytes = 4096;
constexpr int kRetryMs = 50;
constexpr int kConnectTryMs = 500;

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Private to the user when the session has one, else the temporary folder;
// the path has to fit a socket address.
QString SocketFolder(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // 16 bytes are kept free below the size of sun_path; the folder, a slash and the name must fit
    // under that.
    const qsizetype limit = qsizetype(sizeof(sockaddr_un::sun_path)) - 16;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() &&
        QFile::encodeName(runtime).size() + 1 + name.size() < limit)
        return runtime;
    const QString temp = QDir::tempPath();
    if (QFile::encodeName(temp).size() + 1 + name.size() < limit) return temp;
    // When even the temporary folder is too long, /tmp is taken without a length check.
    return QStringLiteral("/tmp");
}

struct LockFileText
{
    QString pid;
    QString socket;
};

LockFileText ReadLockFile(int fd)
{
    QByteArray bytes(kMaxLockFileBytes, '\0');
    // pread reads from offset 0 whatever the file position is. A failed or empty read gives no
    // fields, and bytes past 4096 are not read.
    const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(got > 0 ? qsizetype(got) : 0);
    LockFileText text;
    // A later line with the same key replaces an earlier one; unknown lines are skipped.
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith("pid="))
            text.pid = QString::fromUtf8(line.mid(4));
        else if (line.startsWith("socket="))
            text.socket = QFile::decodeName(line.mid(7));
    }
    return text;
}

} // namespace

SingleInstance::SingleInstance(const QString& homeRoot, QObject* parent)
    : QObject(parent), m_homeRoot(QDir::cleanPath(QFileInfo(homeRoot).absoluteFilePath()))
{}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd >= 0) {
        // Later starts must not look for a socket that is gone.
        [[maybe_unused]] const int truncated = ::ftruncate(m_lockFd, 0);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

QString SingleInstance::LockFilePath() const
{
    return m_homeRoot + QLatin1Char('/') + QLatin1String(kLockFileName);
}

QString SingleInstance::ServerPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

QString SingleInstance::ServerName(const QString& canonicalHome)
{
    // Taken from the canonical path, so two spellings of one home share one socket. The uid keeps
    // users apart, and the first 16 hex digits of the hash keep the name short.
    const QByteArray hash =
        QCryptographicHash::hash(canonicalHome.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("quillon-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(16)));
}

SingleInstance::Outcome SingleInstance::Claim(const QStringList& texts, bool mayHandOver, QString* detail)
{
    auto fail = [detail](Outcome outcome, const QString& reason) {
        if (detail) *detail = reason;
        return outcome;
    };
    if (IsOwner()) return Outcome::Owner;
    if (!MakeFolders(m_homeRoot))
        return fail(Outcome::Failed, QStringLiteral("Can't create the folder %1.").arg(m_homeRoot));
    // Falls back to the cleaned absolute path when no canonical path can be found.
    m_canonicalHome = QFileInfo(m_homeRoot).canonicalFilePath();
    if (m_canonicalHome.isEmpty()) m_canonicalHome = m_homeRoot;

    // O_CLOEXEC keeps the lock descriptor out of child processes, which would otherwise go on
    // holding the lock after this process ends.
    const int fd = ::open(QFile::encodeName(LockFilePath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(Outcome::Failed,
                    QStringLiteral("Can't open the lock file %1 (%2).").arg(LockFilePath(), ErrnoText()));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return Become();
    }
    if (errno != EWOULDBLOCK) {
        const QString reason = ErrnoText();
        ::close(fd);
        return fail(Outcome::Failed, QStringLiteral("Can't lock %1 (%2).").arg(LockFilePath(), reason));
    }
    // Without hand-over, the holder's pid is read only for the message.
    if (!mayHandOver) {
        const QString pid = ReadLockFile(fd).pid;
        ::close(fd);
        return fail(Outcome::Held, pid.isEmpty() ? QString() : QStringLiteral("process %1").arg(pid));
    }
    return HandOver(fd, texts, detail);
}

SingleInstance::Outcome SingleInstance::Become()
{
    // Listen comes first so the socket path can go into the lock file. A failed listen still
    // leaves this process the owner, only without a socket line.
    Listen();
    WriteLockFile();
    return Outcome::Owner;
}

void SingleInstance::Listen()
{
    const QString name = ServerName(m_canonicalHome);
    const QString path = SocketFolder(name) + QLatin1Char('/') + name;
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to this user; PeerIsThisUser checks each peer as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxPeers);
    if (!m_server->listen(path)) {
        // We hold the home, so a socket left at its path belongs to an
        // instance that ended without closing it.
        QLocalServer::removeServer(path);
        m_server->listen(path);
    }
    // On failure the reason is kept for ServerError and the server is deleted; the home stays
    // owned.
    if (!m_server->isListening()) {
        m_serverError = QStringLiteral("%1: %2").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

void SingleInstance::WriteLockFile()
{
    // The pid= and socket= lines that ReadLockFile parses; there is no socket line when no server
    // listens.
    QByteArray text = "pid=" + QByteArray::number(qint64(::getpid())) + '\n';
    if (m_server) text += "socket=" + QFile::encodeName(m_server->fullServerName()) + '\n';
    // Emptied first, so no tail of a longer old text is left after the new one.
    if (::ftruncate(m_lockFd, 0) != 0 ||
        ::pwrite(m_lockFd, text.constData(), size_t(text.size()), 0) != text.size()) {
        // A lock file error is kept only when no server error is kept already, so the first reason
        // wins.
        if (m_serverError.isEmpty())
            m_serverError = QStringLiteral("%1: %2").arg(LockFilePath(), ErrnoText());
    }
}

SingleInstance::Outcome SingleInstance::HandOver(int heldFd, const QStringList& texts, QString* detail)
{
    auto fail = [detail](Outcome outcome, const QString& reason) {
        if (detail) *detail = reason;
        return outcome;
    };
    // Encoded first, so texts too long for one frame fail without contacting the holder.
    const QByteArray frame = HandOverFrame::Encode(texts);
    if (frame.isEmpty()) {
        ::close(heldFd);
        return fail(Outcome::Failed,
                    QStringLiteral("The arguments are too long to hand over (more than %1 bytes).")
                        .arg(HandOverFrame::kMaxPayloadBytes));
    }

    // The holder may not listen yet, or may be ending: then the lock frees up
    // and this start takes the home after all.
    QLocalSocket socket;
    QString holder;
    QDeadlineTimer findDeadline(m_timeouts.findOwnerMs);
    for (;;) {
        // The lock is tried again each round, so a holder that ends meanwhile lets this start
        // become the owner.
        if (::flock(heldFd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = heldFd;
            return Become();
        }
        // The file is read again each round, because a holder that is still starting may not have
        // written its socket yet.
        const LockFileText lockText = ReadLockFile(heldFd);
        if (!lockText.pid.isEmpty()) holder = QStringLiteral("process %1").arg(lockText.pid);
        if (!lockText.socket.isEmpty()) {
            socket.connectToServer(lockText.socket);
            // Each try waits at least 1 ms, at most 500 ms, and never past the search deadline:
            // with 1200 ms left it gets 500, with 30 left it gets 30.
            const int wait = int(qBound(qint64(1), findDeadline.remainingTime(), qint64(kConnectTryMs)));
            if (socket.waitForConnected(wait)) break;
            socket.abort();
        }
        if (findDeadline.hasExpired()) {
            ::close(heldFd);
            return fail(Outcome::NotAnswering, holder.isEmpty()
                                                   ? QStringLiteral("nobody listens")
                                                   : holder + QStringLiteral(", nobody listens"));
        }
        QThread::msleep(kRetryMs);
    }
    ::close(heldFd);

    QDeadlineTimer answerDeadline(m_timeouts.answerMs);
    // Clamped to at least 1 ms, so a deadline that has run out still gives each wait a short
    // bound.
    auto remaining = [&answerDeadline] { return int(qMax<qint64>(1, answerDeadline.remainingTime())); };
    socket.write(frame);
    while (socket.bytesToWrite() > 0 && !answerDeadline.hasExpired())
        if (!socket.waitForBytesWritten(remaining())) break;
    HandOverReader reply(kMaxReplyBytes);
    // Reads only what the reply still wants, and stops when the frame is done or refused or when
    // nothing more arrives before the deadline.
    while (reply.Wanted() > 0) {
        if (socket.bytesAvailable() > 0) {
            reply.Feed(socket.read(reply.Wanted()));
            continue;
        }
        if (answerDeadline.hasExpired() || !socket.waitForReadyRead(remaining())) {
            // Bytes that arrived together with the timeout are still read before giving up.
            if (socket.bytesAvailable() > 0) continue;
            break;
        }
    }
    socket.abort();
    // Anything other than a whole frame whose first text is the delivered word is reported as no
    // answer.
    if (reply.CurrentStatus() != HandOverReader::Status::Complete ||
        reply.Texts().value(0) != QLatin1String(kDelivered)) {
        const QString what =
            holder.isEmpty() ? QStringLiteral("no reply") : holder + QStringLiteral(", no reply");
        return fail(Outcome::NotAnswering, what);
    }
    // A missing second word counts as no window.
    m_peerHasWindow = reply.Texts().value(1) == QLatin1String(kFaceWindow);
    return Outcome::HandedOver;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Over the limit, a peer's socket is closed at once instead of being served.
        if (m_peers >= kMaxPeers) {
            Trace(QStringLiteral(
                "[SingleInstance.OnNewConnection] -> too many later starts at once, one turned away"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // SO_PEERCRED gives the connecting process's uid; a failed query turns the peer away.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            Trace(QStringLiteral("[SingleInstance.OnNewConnection] -> a start of another user turned away"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_peers;
        // The count drops when the socket is destroyed, whichever path below deletes it.
        connect(socket, &QObject::destroyed, this, [this] { --m_peers; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Qt buffers no more than one frame for us.
        socket->setReadBufferSize(HandOverFrame::kHeaderBytes + HandOverFrame::kMaxPayloadBytes);

        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            Trace(QStringLiteral(
                "[SingleInstance.OnNewConnection] -> a later start sent no whole message in time"));
            socket->abort();
            socket->deleteLater();
        });
        // A peer that does not finish its frame in time is dropped; the timer is a child of the
        // socket and goes with it.
        timer->start(m_timeouts.peerMs);

        // Shared, so the reader lives as long as the readyRead handler that holds it.
        auto reader = std::make_shared<HandOverReader>();
        auto onReadyRead = [this, socket, reader, timer] {
            // Reading stops at the end of the frame, so bytes a peer sends past it are not taken.
            while (reader->Wanted() > 0 && socket->bytesAvailable() > 0)
                reader->Feed(socket->read(reader->Wanted()));
            const HandOverReader::Status status = reader->CurrentStatus();
            if (status == HandOverReader::Status::Incomplete) return;
            timer->stop();
            // Once the frame is decided, later readyRead signals are not handled, so each frame is
            // acted on only once.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            if (status != HandOverReader::Status::Complete) {
                Trace(QStringLiteral(
                          "[SingleInstance.OnNewConnection] -> message of a later start ignored (%1)")
                          .arg(reader->Error()));
                socket->abort();
                socket->deleteLater();
                return;
            }
            // The reply says delivered as soon as the frame is whole, and tells the waiting start
            // whether this instance has a window; the texts are delivered after it is written.
            socket->write(HandOverFrame::Encode(
                {QLatin1String(kDelivered), QLatin1String(m_hasWindow ? kFaceWindow : kFaceHeadless)}));
            socket->disconnectFromServer();
            Deliver(reader->Texts());
        };
        connect(socket, &QLocalSocket::readyRead, this, onReadyRead);
        // Bytes may already be waiting when the connection is taken, and readyRead is not emitted
        // again for them.
        if (socket->bytesAvailable() > 0) onReadyRead();
    }
}

bool SingleInstance::PeerIsThisUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    // A short answer is refused, as is any uid other than this process's effective one.
    return size == sizeof credentials && credentials.uid == ::geteuid();
}

void SingleInstance::Deliver(const QStringList& texts)
{
    // Before StartDelivering, each received list is held separately, in arrival order.
    if (!m_delivering) {
        m_held.append(texts);
        return;
    }
    // Activation is asked for on every delivery; an empty list asks for nothing else.
    emit activationRequested();
    if (!texts.isEmpty()) emit argumentsReceived(texts);
}

void SingleInstance::StartDelivering()
{
    m_delivering = true;
    // m_held is emptied and m_delivering is already set before the loop, so each held list is
    // delivered exactly once.
    const QList<QStringList> held = std::exchange(m_held, {});
    for (const QStringList& texts : held)
        Deliver(texts);
}

std::optional<int> SingleInstance::TakeHome(const QStringList& texts, UserPrompt& prompt, bool mayHandOver)
{
    QString detail;
    switch (Claim(texts, mayHandOver, &detail)) {
    case Outcome::Owner:
        return std::nullopt;
    case Outcome::HandedOver:
        // With no texts, the start only tells which kind of holder it found. With texts, the
        // message appears only when this start has no window of its own.
        if (texts.isEmpty()) {
            prompt.tell(
                UserPrompt::Kind::Information,
                m_peerHasWindow
                    ? QStringLiteral("Quillon is already running on %1; its window was brought to the front.")
                          .arg(m_homeRoot)
                    : QStringLiteral("Quillon is already running on %1 (without a window).").arg(m_homeRoot));
        } else if (!m_hasWindow) {
            prompt.tell(UserPrompt::Kind::Information,
                        QStringLiteral("Quillon is already running on %1; handed over to it: %2")
                            .arg(m_homeRoot, texts.join(QLatin1Char(' '))));
        }
        return 0;
    case Outcome::Held:
        prompt.tell(
            UserPrompt::Kind::Error,
            QStringLiteral("Quillon is already running on %1%2; this start needs the data home to itself.")
                .arg(m_homeRoot, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail)));
        return 1;
    case Outcome::NotAnswering:
        prompt.tell(
            UserPrompt::Kind::Error,
            QStringLiteral("Quillon holds the data home %1 but does not answer (%2); nothing was changed. "
                           "End that instance, or start with another --home.")
                .arg(m_homeRoot, detail));
        return 1;
    case Outcome::Failed:
        prompt.tell(UserPrompt::Kind::Error, detail);
        return 1;
    }
    // Reached only for an outcome value outside the enum.
    return 1;
}

} // namespace quillon
