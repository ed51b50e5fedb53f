#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace quillon {

class Engine;
class TXiRCRequest;

// Fetches the packs of xdcc:// links without a window: queues them (adding
// their networks, servers, channels and bots), makes the client connect and
// join at once, prints one status line per pack every second, and reports
// the end as soon as every pack is finished: 0 when all are complete, 1 otherwise.
// A pack whose file is already whole in the download or completed folder (the
// bot's offer is refused for it) counts as complete.
class HeadlessGet : public QObject
{
    Q_OBJECT

public:
    HeadlessGet(Engine& engine, FILE* out, QObject* parent = nullptr);

    // Queues the links and starts connecting; false with the reason when a
    // link cannot be used (nothing is started then).
    bool Begin(const QStringList& links, QString* error);
    // Every pack is finished (complete, already there, given up or cancelled).
    bool AllFinished() const;
    // 0 when every pack is complete (or already was), else 1.
    int ExitCode() const;
    // One line per pack that is not complete, with its last message.
    QStringList Failures() const;
    // The status line of a request: state, percent, received, speed, estimate, queue position.
    static QString StatusLine(const TXiRCRequest& request);

signals:
    void finished(int exitCode);

private:
    void Tick();
    void Print(const QString& line);

    Engine& m_engine;
    FILE* m_out;
    QTimer m_statusTimer;
    std::vector<std::shared_ptr<TXiRCRequest>> m_requests;
    bool m_reported = false;
};

} // namespace quillon
