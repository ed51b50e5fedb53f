#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <mutex>

namespace quillon::veldtan {

// Keeps the editor polite to each web host: one request at a time, and the
// starts of two requests at least the spacing apart. Shared by the actions'
// threads.
class RequestPacer
{
public:
    explicit RequestPacer(int spacingMs);

    // 0 when the host was free and is now taken; otherwise the milliseconds
    // to wait before asking again.
    int TryBegin(const QString& host);
    void End(const QString& host);

private:
    struct Host
    {
        bool Busy = false;
        qint64 LastStartMs = -1;
    };

    const int m_spacingMs;
    std::mutex m_mutex;
    QElapsedTimer m_clock;
    QHash<QString, Host> m_hosts;
};

} // namespace quillon::veldtan
