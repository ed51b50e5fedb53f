#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

namespace quillon::test {

// A bare IRC connection for tests: plays another user on a real server, or
// the administrator of a real bot, and shows what the peers say. Blocking; every
// wait has a bound. Lines are kept as received (bytes); patterns are matched
// against their UTF-8 reading. PINGs are answered unless turned off.
class RawIrcClient
{
public:
    RawIrcClient();
    ~RawIrcClient();
    RawIrcClient(const RawIrcClient&) = delete;
    RawIrcClient& operator=(const RawIrcClient&) = delete;

    bool connectToHost(const QString& host, quint16 port,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends NICK and USER and waits for the welcome (001); false on a refused
    // nick, an ERROR or the time-out. The user name is the nick unless given
    // (a nick may hold characters a user name must not).
    bool login(const QString& nick, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               const QString& user = {});
    // Joins and waits for the end of the channel's names list.
    bool join(const QString& channel, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends one line; CR LF is appended.
    bool send(const QByteArray& line);

    // Waits for a received line matching `pattern` that no earlier wait took;
    // takes it and returns it. Lines before it stay for later waits.
    std::optional<QByteArray> waitForLine(const QRegularExpression& pattern,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The same, returning the match (no match on time-out) for its captures.
    QRegularExpressionMatch waitForMatch(const QRegularExpression& pattern,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the server closes the connection (reading what still comes).
    bool waitForDisconnected(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // QUIT, then waits (bounded) for the server to close; closes anyway.
    void quit(const QByteArray& message = "bye");
    void close();

    // Byte-level access for a proxy handshake before any IRC line is read.
    bool sendRaw(const QByteArray& bytes);
    // Exactly `count` bytes, or fewer when the time ran out or the peer closed.
    QByteArray readRaw(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Bytes up to and including `terminator`, or what came before the time-out.
    QByteArray readRawUntil(const QByteArray& terminator,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void setAutoPong(bool on) { m_autoPong = on; }
    bool isConnected() const;
    QString nick() const { return m_nick; }
    // Every line received so far, in order, taken or not.
    QList<QByteArray> history() const { return m_history; }
    QString errorString() const { return m_error; }

private:
    bool readMore(qint64 remainingMs);
    void splitLines();
    std::optional<qsizetype> findPending(const QRegularExpression& pattern) const;

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_pending;
    QList<QByteArray> m_history;
    QString m_nick;
    QString m_error;
    bool m_autoPong = true;
};

} // namespace quillon::test
