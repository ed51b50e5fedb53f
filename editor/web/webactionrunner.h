#pragma once

#include "web/requestpacer.h"
#include "web/webactionsteps.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace quillon::veldtan {

class WebActionWorker;

// One web action's thread: it waits between runs, runs one script at a time
// and reports back to the owner's thread through the signals, in order,
// Finished last. Cancel stops the running request at once and returns when
// the script has ended; the destructor cancels and ends the thread.
class WebActionRunner : public QObject
{
    Q_OBJECT
public:
    using Script = std::function<WebOutcome(WebActionSteps&)>;

    WebActionRunner(std::shared_ptr<RequestPacer> pacer, const WebLimits& limits, QObject* parent = nullptr);
    ~WebActionRunner() override;

    // False when a run is still going.
    bool Start(Script script);
    // False when the script did not end within the limits' deadline.
    bool Cancel();
    bool IsRunning() const { return m_running; }

signals:
    void StatusChanged(const QString& text);
    void ProgressChanged(qint64 done, qint64 total);
    void LinksFound(const QStringList& links);
    void ServiceSelected(int service);
    void Finished(const quillon::veldtan::WebOutcome& outcome);

private:
    QThread m_thread;
    WebActionWorker* m_worker = nullptr; // lives on m_thread
    bool m_running = false;
};

} // namespace quillon::veldtan
