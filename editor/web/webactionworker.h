#pragma once

#include "web/requestpacer.h"
#include "web/webactionsteps.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

namespace quillon::veldtan {

// The part of a web action that lives on its thread: it runs the script and
// downloads pages for it, each held in memory for that request alone, through
// the system's proxy settings, within the limits.
class WebActionWorker : public QObject, public WebActionSteps
{
    Q_OBJECT
public:
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

    WebActionWorker(std::shared_ptr<RequestPacer> pacer, const WebLimits& limits);
    ~WebActionWorker() override;

    // On the worker's thread.
    void Run(const std::function<WebOutcome(WebActionSteps&)>& script);

    // From any thread: the running script ends at its next step, the running
    // request at once.
    void RequestStop();
    // From any thread: waits until no script runs; false after the time-out.
    bool WaitIdle(int timeoutMs);
    void MarkBusy();

    QString Fetch(const QString& address) override;
    bool Cancelled() const override { return m_stop.load(); }
    void Status(const QString& text) override { emit StatusChanged(text); }
    void Progress(qint64 done, qint64 total) override { emit ProgressChanged(done, total); }
    void Links(const QStringList& links) override
    {
        if (!links.isEmpty()) emit LinksFound(links);
    }
    void Service(WebService service) override { emit ServiceSelected(int(service)); }
    const WebLimits& Limits() const override { return m_limits; }

signals:
    void StatusChanged(const QString& text);
    void ProgressChanged(qint64 done, qint64 total);
    void LinksFound(const QStringList& links);
    void ServiceSelected(int service);
    void Done(const quillon::veldtan::WebOutcome& outcome);

private:
    void AbortCurrent();
    bool WaitMs(int ms);
    bool WaitForHost(const QString& host);
    QByteArray Download(const QUrl& url, QString* error);

    std::shared_ptr<RequestPacer> m_pacer;
    const WebLimits m_limits;
    std::atomic<bool> m_stop{false};
    std::mutex m_idleMutex;
    std::condition_variable m_idleChanged;
    bool m_busy = false;
    QNetworkAccessManager* m_manager = nullptr; // made on the worker's thread
    QPointer<QNetworkReply> m_reply;
    QEventLoop* m_loop = nullptr;
    int m_requests = 0;
    int m_failed = 0;
};

} // namespace quillon::veldtan
