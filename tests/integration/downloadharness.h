#pragma once

#include "core/userprompt.h"
#include "queue/requeststate.h"
#include "support/tempdir.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace quillon {
class Engine;
class TXiRCRequest;
} // namespace quillon

namespace quillon::test {

class RawIrcClient;

// The whole client (an Engine) on a fresh data home, set up for downloads on
// loopback: the settings it starts with, links queued the way a user pastes
// them, quick connecting and joining, and bounded waits that keep the main
// thread's events flowing (the receive threads wait for the main thread).
class DownloadHarness
{
public:
    // settings: keys of "[settings]" that replace or add to the defaults
    // (nick, folders below the temp folder, no ident, no DNS).
    explicit DownloadHarness(const QString& nick, const QMap<QString, QString>& settings = {});
    ~DownloadHarness();
    DownloadHarness(const DownloadHarness&) = delete;
    DownloadHarness& operator=(const DownloadHarness&) = delete;

    // Starts the engine, takes out the pause before requests and shortens the
    // receive thread's time-outs; false with the reason in errorString().
    bool Start(int inactivityTimeoutMs = 10000, int settleMs = 0);
    // Queues an xdcc:// link (network, server, channel, bot and pack added).
    std::shared_ptr<TXiRCRequest> Queue(const QString& link);
    // Auto-connect and auto-join on, the connect pump ticking every second.
    void Connect();
    // The link's network is logged in and its channel joined.
    bool WaitJoined(const QString& network, const QString& channel,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void Shutdown();

    // Waits while the main thread's events run.
    static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    bool WaitForState(const TXiRCRequest& request, std::initializer_list<RequestState> states,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A line from a raw IRC client, read in short slices between the main
    // thread's events.
    static std::optional<QByteArray>
    WaitForLine(RawIrcClient& client, const QRegularExpression& pattern,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // State, message, queue position, position and the message log's tail.
    QString Describe(const TXiRCRequest& request) const;
    std::string Why(const TXiRCRequest& request) const { return Describe(request).toStdString(); }
    // The main message log so far.
    QStringList Log() const { return m_log; }
    bool LogContains(const QString& text) const;
    // Every state a request entered, in order (from the queue's change signal).
    QList<RequestState> History(const TXiRCRequest& request) const;

    Engine& engine() { return *m_engine; }
    QString nick() const { return m_nick; }
    QString root() const { return m_dir.path(); }
    QString downloadDir() const;
    QString completedDir() const;
    QString errorString() const { return m_error; }

private:
    TempDir m_dir;
    QString m_nick;
    DefaultAnswerPrompt m_prompt;
    std::unique_ptr<Engine> m_engine;
    QStringList m_log;
    QMap<quint64, QList<RequestState>> m_history;
    QString m_error;
    QMap<QString, QString> m_settings;
    bool m_shutdown = false;
};

// SHA-256 of a file's bytes, hex; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

} // namespace quillon::test
