/*
 * Runs a web action's script on the worker's thread and serves the script's fetches. Run resets
 * the request counts, calls the script, forces the Cancelled ending when a stop was asked, emits
 * Done and then clears the busy flag that WaitIdle waits on; MarkBusy must set that flag before
 * the run is queued. Each fetch first gets its host from the shared pacer, then downloads into
 * memory inside a nested event loop. RequestStop reaches that loop through a queued AbortCurrent,
 * since the reply and the loop belong to this thread.
 */
#include "web/webactionworker.h"

#include "common/codepage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quillon::veldtan {

namespace {

// The system's proxy settings for every request of this manager alone, so
// the rest of the program keeps its own.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

} // namespace

WebActionWorker::WebActionWorker(std::shared_ptr<RequestPacer> pacer, const WebLimits& limits)
    : m_pacer(std::move(pacer)), m_limits(limits)
{}

WebActionWorker::~WebActionWorker() = default;

void WebActionWorker::MarkBusy()
{
    const std::lock_guard lock(m_idleMutex);
    m_busy = true;
    // Clears a stop left over from the previous run, so a new run does not start out cancelled.
    m_stop = false;
}

void WebActionWorker::Run(const std::function<WebOutcome(WebActionSteps&)>& script)
{
    m_requests = 0;
    m_failed = 0;
    WebOutcome outcome = script(*this);
    // A script may return Done after its fetches came back empty because of a stop; this makes the
    // ending report the stop.
    if (m_stop.load()) outcome.Ending = WebOutcome::Cancelled;
    outcome.Requests = m_requests;
    outcome.FailedRequests = m_failed;
    emit Done(outcome);
    {
        const std::lock_guard lock(m_idleMutex);
        // Busy is cleared only after Done is emitted, so a WaitIdle that returns true comes after
        // Done.
        m_busy = false;
    }
    m_idleChanged.notify_all();
}

void WebActionWorker::RequestStop()
{
    m_stop = true;
    // The abort is queued to the worker's thread, where the reply and the loop live. The nested
    // loop in Download or WaitMs processes it.
    QMetaObject::invokeMethod(this, [this] { AbortCurrent(); }, Qt::QueuedConnection);
}

bool WebActionWorker::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_idleMutex);
    return m_idleChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_busy; });
}

void WebActionWorker::AbortCurrent()
{
    // m_reply is a QPointer, so a reply that has already been deleted reads as null here.
    if (m_reply) m_reply->abort();
    if (m_loop) m_loop->quit();
}

bool WebActionWorker::WaitMs(int ms)
{
    if (m_stop.load()) return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // False on a stop, whether it came before the wait or during it through AbortCurrent quitting
    // this loop.
    return !m_stop.load();
}

bool WebActionWorker::WaitForHost(const QString& host)
{
    // Another action holds the host at most for one transfer's deadline.
    QElapsedTimer waited;
    waited.start();
    // With the defaults, 120000 + 1000 + 1000 gives 122000 ms of trying before the host counts as
    // unavailable.
    const qint64 limit = qint64(m_limits.TransferDeadlineMs) + m_limits.RequestSpacingMs + 1000;
    while (waited.elapsed() <= limit) {
        const int wait = m_pacer->TryBegin(host);
        if (wait == 0) return true;
        if (!WaitMs(wait)) return false;
    }
    return false;
}

QString WebActionWorker::Fetch(const QString& address)
{
    // No request is counted once the action is stopped.
    if (m_stop.load()) return {};
    ++m_requests;
    const QUrl url(address);
    QString error;
    const QByteArray body = Download(url, &error);
    if (!error.isEmpty()) {
        ++m_failed;
        return {};
    }
    return DecodeIrcLine(body);
}

QByteArray WebActionWorker::Download(const QUrl& url, QString* error)
{
    if (!WebServiceRoots::IsWebAddress(url)) {
        *error = QStringLiteral("not an http or https address");
        return {};
    }
    const QString host = url.host();
    if (!WaitForHost(host)) {
        *error = QStringLiteral("cancelled");
        return {};
    }
    // Made on the first download, inside Run, so it belongs to the worker's thread; it goes with
    // the worker as its child.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setProxyFactory(new SystemProxyFactory);
        m_manager->setAutoDeleteReplies(false);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect waits for redirectAllowed, which the handler below gives only for http and
    // https targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.MaxRedirects);
    request.setTransferTimeout(m_limits.StallTimeoutMs);

    QByteArray body;
    QString failure;
    QEventLoop loop;
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    m_loop = &loop;
    // A 64 KiB read buffer keeps the reply from buffering far ahead of the size check in
    // readyRead.
    reply->setReadBufferSize(64 * 1024);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl& target) {
        if (WebServiceRoots::IsWebAddress(target)) {
            emit reply->redirectAllowed();
            return;
        }
        failure = QStringLiteral("redirected to a non-web address");
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        body += reply->readAll();
        // Checked as data arrives, so a page over MaxBodyBytes is aborted mid-transfer instead of
        // being held whole.
        if (body.size() > m_limits.MaxBodyBytes) {
            failure = QStringLiteral("page larger than %1 bytes").arg(m_limits.MaxBodyBytes);
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&, reply] {
        failure = QStringLiteral("transfer took longer than %1 ms").arg(m_limits.TransferDeadlineMs);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_limits.TransferDeadlineMs);
    // Skipped when the stop came first or the reply has already finished. finished, the deadline's
    // abort or AbortCurrent ends the loop.
    if (!m_stop.load() && !reply->isFinished()) loop.exec();
    deadline.stop();
    m_loop = nullptr;
    m_reply = nullptr;
    // A loop quit by AbortCurrent can leave the reply unfinished; it is aborted before deletion.
    if (failure.isEmpty() && !reply->isFinished()) reply->abort();
    // A stop outranks the error the abort leaves on the reply, so the failure reads "cancelled".
    // An earlier size, deadline or redirect failure still comes first.
    if (failure.isEmpty() && m_stop.load()) failure = QStringLiteral("cancelled");
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) failure = reply->errorString();
    // A redirect still standing at the end (one too many, or to itself) is no page.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means the reply carried no HTTP status. A 404, or an unfollowed 301, fails here.
    if (failure.isEmpty() && status != 0 && (status < 200 || status >= 300))
        failure = QStringLiteral("HTTP status %1").arg(status);
    if (failure.isEmpty()) {
        // Takes whatever arrived after the last readyRead, then checks the size once more.
        body += reply->readAll();
        if (body.size() > m_limits.MaxBodyBytes)
            failure = QStringLiteral("page larger than %1 bytes").arg(m_limits.MaxBodyBytes);
    }
    // Disconnecting first keeps the handlers, which capture this frame's locals, from running
    // during deletion.
    reply->disconnect();
    delete reply;
    // The host is released on every path that got past WaitForHost, failures included.
    m_pacer->End(host);
    *error = failure;
    return failure.isEmpty() ? body : QByteArray();
}

} // namespace quillon::veldtan
