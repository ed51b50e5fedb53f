/*
 * Blocking IRC client over a QTcpSocket. readMore appends raw bytes to m_buffer; splitLines cuts
 * complete lines out of it, answers PINGs, and appends each line to both m_history and m_pending.
 * waitForLine removes the first pending line that matches. The raw readers take bytes directly
 * from m_buffer, so they only see bytes that splitLines has not yet turned into lines.
 */
#include "support/peers/rawircclient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace quillon::test {

namespace {

// Bound on waiting for the server to close after QUIT, and on each flush wait in sendRaw.
constexpr int kQuitWaitMs = 3000;
constexpr int kWriteWaitMs = 5000;

QRegularExpression Pattern(const QString& text)
{
    // Case-insensitive, so channel names and words such as ERROR match in any case.
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

RawIrcClient::RawIrcClient() : m_socket(std::make_unique<QTcpSocket>()) {}

RawIrcClient::~RawIrcClient()
{
    close();
}

bool RawIrcClient::connectToHost(const QString& host, quint16 port, std::chrono::milliseconds timeout)
{
    // Old buffered and pending lines are dropped so a new connection never matches them; m_history
    // is kept.
    close();
    m_buffer.clear();
    m_pending.clear();
    m_socket->connectToHost(host, port);
    if (!m_socket->waitForConnected(static_cast<int>(timeout.count()))) {
        m_error =
            QStringLiteral("connect to %1:%2 failed: %3").arg(host).arg(port).arg(m_socket->errorString());
        m_socket->abort();
        return false;
    }
    return true;
}

bool RawIrcClient::login(const QString& nick, std::chrono::milliseconds timeout, const QString& user)
{
    m_nick = nick;
    const QByteArray userName = (user.isEmpty() ? nick : user).toUtf8();
    if (!send("NICK " + nick.toUtf8()) || !send("USER " + userName + " 0 * :Quillon test user")) return false;
    // Welcome, or one of the refusals a registration can get.
    const auto line =
        waitForLine(Pattern(QStringLiteral("^(:\\S+ (001|432|433|436|464|465) |ERROR )")), timeout);
    if (!line) {
        m_error = QStringLiteral("no welcome for %1: %2").arg(nick, m_error);
        return false;
    }
    if (!QRegularExpression(QStringLiteral("^:\\S+ 001 ")).match(QString::fromUtf8(*line)).hasMatch()) {
        m_error = QStringLiteral("registration of %1 refused: %2").arg(nick, QString::fromUtf8(*line));
        return false;
    }
    return true;
}

bool RawIrcClient::join(const QString& channel, std::chrono::milliseconds timeout)
{
    if (!send("JOIN " + channel.toUtf8())) return false;
    // Escaped so characters such as '.' or '+' in the channel match literally; the channel must be
    // the third field of the numeric.
    const QString name = QRegularExpression::escape(channel);
    const auto line = waitForLine(
        Pattern(QStringLiteral("^:\\S+ (366 \\S+ %1 |(403|405|471|473|474|475) \\S+ %1 )").arg(name)),
        timeout);
    // Any matched line other than 366 is a refusal and is quoted in the error.
    if (!line || !QString::fromUtf8(*line).contains(QStringLiteral(" 366 "))) {
        m_error =
            QStringLiteral("join %1 failed: %2").arg(channel, line ? QString::fromUtf8(*line) : m_error);
        return false;
    }
    return true;
}

bool RawIrcClient::send(const QByteArray& line)
{
    return sendRaw(line + "\r\n");
}

bool RawIrcClient::sendRaw(const QByteArray& bytes)
{
    if (!isConnected()) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    bool ok = m_socket->write(bytes) == bytes.size();
    // Returns only once everything is flushed, or when a wait fails.
    while (ok && m_socket->bytesToWrite() > 0)
        ok = m_socket->waitForBytesWritten(kWriteWaitMs);
    if (!ok) {
        m_error = QStringLiteral("write failed: %1").arg(m_socket->errorString());
        return false;
    }
    return true;
}

std::optional<QByteArray> RawIrcClient::waitForLine(const QRegularExpression& pattern,
                                                    std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    for (;;) {
        // Splitting first finds lines already buffered without reading the socket.
        splitLines();
        // Only the matching line is removed; earlier pending lines stay for later waits.
        if (const auto at = findPending(pattern)) return m_pending.takeAt(*at);
        // readMore returns false once the connection is closed and nothing new came. A last split
        // still catches a line that arrived together with the close.
        if (deadline.hasExpired() || !readMore(deadline.remainingTime())) {
            splitLines();
            if (const auto at = findPending(pattern)) return m_pending.takeAt(*at);
            m_error = QStringLiteral("no line matching \"%1\" within %2 ms%3")
                          .arg(pattern.pattern())
                          .arg(timeout.count())
                          .arg(isConnected() ? QString() : QStringLiteral(" (connection closed)"));
            return std::nullopt;
        }
    }
}

QRegularExpressionMatch RawIrcClient::waitForMatch(const QRegularExpression& pattern,
                                                   std::chrono::milliseconds timeout)
{
    const auto line = waitForLine(pattern, timeout);
    // The line is matched again to get its captures; on a time-out the empty match has no match.
    return line ? pattern.match(QString::fromUtf8(*line)) : QRegularExpressionMatch();
}

bool RawIrcClient::waitForDisconnected(std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // Reading keeps going so that lines the server sends before closing land in the buffer; the
    // final split moves them into pending and history.
    while (isConnected() && !deadline.hasExpired())
        readMore(deadline.remainingTime());
    splitLines();
    return !isConnected();
}

void RawIrcClient::quit(const QByteArray& message)
{
    // The wait for the server to close happens only if QUIT was actually sent.
    if (isConnected() && send("QUIT :" + message))
        waitForDisconnected(std::chrono::milliseconds(kQuitWaitMs));
    close();
}

void RawIrcClient::close()
{
    // abort drops the connection at once, discarding unsent data.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->abort();
}

QByteArray RawIrcClient::readRaw(qsizetype count, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The loop ends when `count` bytes are buffered, when the deadline passes, or when the peer
    // has closed. With 5 bytes buffered and a count of 3, it returns 3 and leaves 2.
    while (m_buffer.size() < count && !deadline.hasExpired() && readMore(deadline.remainingTime())) {
    }
    const QByteArray bytes = m_buffer.left(count);
    m_buffer.remove(0, bytes.size());
    return bytes;
}

QByteArray RawIrcClient::readRawUntil(const QByteArray& terminator, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!m_buffer.contains(terminator) && !deadline.hasExpired() && readMore(deadline.remainingTime())) {
    }
    const qsizetype end = m_buffer.indexOf(terminator);
    // With no terminator, the whole buffer is returned and emptied.
    const qsizetype length = end < 0 ? m_buffer.size() : end + terminator.size();
    const QByteArray bytes = m_buffer.left(length);
    m_buffer.remove(0, length);
    return bytes;
}

bool RawIrcClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool RawIrcClient::readMore(qint64 remainingMs)
{
    if (m_socket->bytesAvailable() == 0) {
        if (!isConnected()) return false;
        // A remaining time of 0, or -1 from an unbounded deadline, becomes a 1 ms wait, so this
        // call never blocks without limit.
        m_socket->waitForReadyRead(static_cast<int>(qMax<qint64>(1, remainingMs)));
    }
    const QByteArray bytes = m_socket->readAll();
    m_buffer += bytes;
    // Still true while connected even if nothing came, so callers run until their deadline.
    return !bytes.isEmpty() || isConnected();
}

void RawIrcClient::splitLines()
{
    // Only lines ending in LF are taken; a partial line stays buffered. CR is optional.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        // Echoes the token, so "PING :abc" is answered with "PONG :abc".
        if (m_autoPong && line.startsWith("PING ")) send("PONG " + line.mid(5));
        m_history.append(line);
        m_pending.append(line);
    }
}

std::optional<qsizetype> RawIrcClient::findPending(const QRegularExpression& pattern) const
{
    // Returns the earliest pending match, in order of arrival.
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (pattern.match(QString::fromUtf8(m_pending[i])).hasMatch()) return i;
    }
    return std::nullopt;
}

} // namespace quillon::test
