#pragma once

#include "queue/queuefile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace quillon {

class DownloadQueue;
class PackListNetworks;
class TxIrcOffers;
struct Settings;

// The program's queue files: the automatic back-up of this run, rewritten
// whole after every change of the queue unless "disablerecovery" is set;
// exports; loads of queue files, one after another, each in slices of the
// main thread's time so that the window stays responsive; and the marker
// that tells the next start whether this run ended in order.
class QueueFiles : public QObject
{
    Q_OBJECT

public:
    struct Environment
    {
        DownloadQueue* queue = nullptr;
        TxIrcOffers* offers = nullptr;
        PackListNetworks* networks = nullptr;
        const Settings* settings = nullptr;
        // A line for the main message log.
        std::function<void(const QString&)> showMessage;
        // The box after a load asked to confirm; empty: none.
        std::function<void(const QString&)> inform;
        // Loads do nothing while it says no network list is open; empty: open.
        std::function<bool()> networkListOpen;
        // This run's back-up ("qvl/back_<date>_<time>.qvl").
        QString backupPath;
        // The marker of a run in progress; "" for none.
        QString runMarkerPath;
        // How long one slice of a load may hold the thread.
        int sliceMs = 20;
    };

    explicit QueueFiles(Environment environment, QObject* parent = nullptr);
    ~QueueFiles() override;

    const QString& BackupPath() const { return m_environment.backupPath; }

    // Export: the whole queue to a file the user chose, the outcome in the
    // message log. An empty queue writes nothing and leaves the file alone.
    QueueFileResult SaveBinaryQueue(const QString& path);
    // The back-up after a change of the queue, written whole and atomically.
    // An empty queue leaves no back-up of this run behind.
    void SaveBackup();

    // Loads a queue file after the loads asked for before it. With confirm
    // a box follows a load that read the whole file. The outcome goes to the
    // message log, then the back-up is written once.
    void LoadBinaryQueue(const QString& path, bool confirm);
    // Reads the whole file before it returns (no window is waiting on it).
    QueueFileResult LoadBinaryQueueNow(const QString& path, bool confirm);
    bool Loading() const { return bool(m_load); }
    // Ends the running load and drops the waiting ones; what was queued stays.
    void Stop();

    // Records that this run is in progress. Gives the back-up of the last
    // run when that run did not end in order and left a back-up, else "".
    QString BeginRun();
    // The run ends in order: the marker goes.
    void EndRun();

signals:
    void loadFinished(const QueueFileResult& result);

private:
    struct Pending
    {
        QString path;
        bool confirm = false;
    };
    struct Load;

    bool NetworkListOpen() const;
    std::unique_ptr<Load> NewLoad(const Pending& pending);
    void StartNext();
    void Slice();
    QueueFileResult Complete(Load& load);
    void Show(const QString& text) const;

    Environment m_environment;
    std::deque<Pending> m_waiting;
    std::unique_ptr<Load> m_load;
    QTimer m_sliceTimer;
};

} // namespace quillon
