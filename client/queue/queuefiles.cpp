/*
 * Runs the program's queue file work on the main thread. Saves go straight to SaveBinaryQueue and
 * put its lines in the message log. Loads wait in a first-in, first-out list and run one at a
 * time, each as a Load that pairs a queueing sink with a QueueFileLoad reading into it. A
 * zero-interval timer calls Slice, which gives the running load one Step of sliceMs; when a step
 * says the reading is over, Complete reports it and the next waiting load starts. BeginRun and
 * EndRun keep the run marker, a file naming this run's back-up that stays behind when a run does
 * not end in order.
 */
#include "queue/queuefiles.h"

#include "core/atomicfile.h"
#include "core/settings.h"
#include "queue/downloadqueue.h"

#include <QFile>
#include <QFileInfo>

namespace quillon {

struct QueueFiles::Load
{
    Load(const Pending& pending, TxIrcOffers& offers, PackListNetworks& networks, DownloadQueue& queue,
         const QString& passphrase)
        : confirm(pending.confirm), sink(offers, networks, queue), file(pending.path, sink, passphrase)
    {}

    bool confirm;
    // Declared before file, so it is built first and destroyed last: the reader is handed a sink
    // that already exists and never outlives it.
    QueueingTreeSink sink;
    QueueFileLoad file;
};

QueueFiles::QueueFiles(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // Interval 0: the timer fires whenever the event loop is free, so slices run back to back
    // while paint and input events still get through between them.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &QueueFiles::Slice);
}

QueueFiles::~QueueFiles() = default;

void QueueFiles::Show(const QString& text) const
{
    // Empty text is dropped, so a result without a message adds no blank line to the log.
    if (m_environment.showMessage && !text.isEmpty()) m_environment.showMessage(text);
}

QueueFileResult QueueFiles::SaveBinaryQueue(const QString& path)
{
    const QueueFileResult result = quillon::SaveBinaryQueue(path, m_environment.queue->Requests(),
                                                            m_environment.settings->cipherpassphrase);
    // The notes come before the summary line.
    for (const QString& note : result.Notes)
        Show(note);
    Show(result.Message);
    return result;
}

void QueueFiles::SaveBackup()
{
    // No back-up path, or recovery switched off: nothing is written and an existing back-up stays
    // as it is.
    if (m_environment.backupPath.isEmpty() || m_environment.settings->disablerecovery) return;
    const QueueFileResult result = SaveBinaryQueue(m_environment.backupPath);
    // Nothing left to restore: a back-up of the old queue would bring removed requests back.
    if (result.Ok && !result.Written) QFile::remove(m_environment.backupPath);
}

bool QueueFiles::NetworkListOpen() const
{
    // An empty networkListOpen callback counts as open.
    return !m_environment.networkListOpen || m_environment.networkListOpen();
}

std::unique_ptr<QueueFiles::Load> QueueFiles::NewLoad(const Pending& pending)
{
    // Refused loads log one line and give a null pointer; no reader is made.
    if (!NetworkListOpen()) {
        Show(QStringLiteral("*** Error while loading queue from %1: no network list is open").arg(pending.path));
        return {};
    }
    return std::make_unique<Load>(pending, *m_environment.offers, *m_environment.networks, *m_environment.queue,
                                  m_environment.settings->cipherpassphrase);
}

void QueueFiles::LoadBinaryQueue(const QString& path, bool confirm)
{
    m_waiting.push_back({path, confirm});
    // A load already running keeps the new path waiting in m_waiting until Slice finishes it.
    if (!m_load) StartNext();
}

QueueFileResult QueueFiles::LoadBinaryQueueNow(const QString& path, bool confirm)
{
    const auto load = NewLoad({path, confirm});
    // Refused: a default result (not Ok, no requests), with the refusal already logged by NewLoad.
    if (!load) return {};
    load->file.Run();
    return Complete(*load);
}

void QueueFiles::StartNext()
{
    // A refused entry gives no Load, so the loop goes on to the next; one bad entry never stalls
    // the rest.
    while (!m_load && !m_waiting.empty()) {
        const Pending next = m_waiting.front();
        m_waiting.pop_front();
        m_load = NewLoad(next);
    }
    if (m_load) m_sliceTimer.start();
}

void QueueFiles::Slice()
{
    // The timer fired after Stop or with nothing to load: stopped so it does not spin.
    if (!m_load) {
        m_sliceTimer.stop();
        return;
    }
    // False: the reading goes on and the timer calls again.
    if (!m_load->file.Step(m_environment.sliceMs)) return;
    m_sliceTimer.stop();
    // Taken out first: the confirmation box runs an event loop, in which another load may be asked for.
    const std::unique_ptr<Load> load = std::move(m_load);
    const QueueFileResult result = Complete(*load);
    emit loadFinished(result);
    StartNext();
}

QueueFileResult QueueFiles::Complete(Load& load)
{
    const QueueFileResult result = load.file.Result(load.sink.Queued());
    Show(result.Message);
    // Requests queued before a fault still get a back-up; an Ok read gets one even when it queued
    // nothing.
    if (result.Requests > 0 || result.Ok) m_environment.queue->SaveBackupIfEnabled();
    if (result.Ok && load.confirm && m_environment.inform)
        m_environment.inform(QStringLiteral("Queue successfully loaded from ") + load.file.Path());
    return result;
}

void QueueFiles::Stop()
{
    m_sliceTimer.stop();
    m_waiting.clear();
    // Destroys the reader mid-file; packs already handed to the sink stay queued.
    m_load.reset();
}

QString QueueFiles::BeginRun()
{
    const QString marker = m_environment.runMarkerPath;
    if (marker.isEmpty()) return {};
    QString lastBackup;
    QFile last(marker);
    // Read before it is overwritten below; reading afterwards would only find this run's own path.
    if (last.open(QIODevice::ReadOnly)) lastBackup = QString::fromUtf8(last.read(4096)).trimmed();
    last.close();
    WriteFileAtomically(marker, m_environment.backupPath.toUtf8() + '\n');
    // Only a back-up beside this run's: the marker names nothing else.
    const QFileInfo backup(lastBackup);
    // Example: the marker still holds qvl/back_A.qvl after a run that did not end, this run's
    // back-up is qvl/back_B.qvl, and back_A.qvl is a file in the same folder: back_A.qvl is
    // returned. An empty marker, the same path, a missing file or another folder give "".
    if (lastBackup.isEmpty() || lastBackup == m_environment.backupPath || !backup.isFile() ||
        backup.absolutePath() != QFileInfo(m_environment.backupPath).absolutePath())
        return {};
    return lastBackup;
}

void QueueFiles::EndRun()
{
    // With the marker gone, the next BeginRun finds no back-up to offer.
    if (!m_environment.runMarkerPath.isEmpty()) QFile::remove(m_environment.runMarkerPath);
}

} // namespace quillon
