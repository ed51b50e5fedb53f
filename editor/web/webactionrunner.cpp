#include "web/webactionrunner.h"

#include "web/webactionworker.h"

namespace quillon::veldtan {

WebActionRunner::WebActionRunner(std::shared_ptr<RequestPacer> pacer, const WebLimits& limits, QObject* parent)
    : QObject(parent), m_worker(new WebActionWorker(std::move(pacer), limits))
{
    m_thread.setObjectName(QStringLiteral("web action"));
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &WebActionWorker::StatusChanged, this, &WebActionRunner::StatusChanged);
    connect(m_worker, &WebActionWorker::ProgressChanged, this, &WebActionRunner::ProgressChanged);
    connect(m_worker, &WebActionWorker::LinksFound, this, &WebActionRunner::LinksFound);
    connect(m_worker, &WebActionWorker::ServiceSelected, this, &WebActionRunner::ServiceSelected);
    connect(m_worker, &WebActionWorker::Done, this, [this](const WebOutcome& outcome) {
        m_running = false;
        emit Finished(outcome);
    });
    m_thread.start();
}

WebActionRunner::~WebActionRunner()
{
    Cancel();
    // The worker and its network objects go on their own thread.
    WebActionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool WebActionRunner::Start(Script script)
{
    if (m_running) return false;
    m_running = true;
    m_worker->MarkBusy();
    WebActionWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, script = std::move(script)] { worker->Run(script); },
                              Qt::QueuedConnection);
    return true;
}

bool WebActionRunner::Cancel()
{
    if (!m_running) return true;
    m_worker->RequestStop();
    // A script checks for the stop at every step and its request ends at
    // once, so this wait is short; the bound covers a page being parsed.
    return m_worker->WaitIdle(60000);
}

} // namespace quillon::veldtan
