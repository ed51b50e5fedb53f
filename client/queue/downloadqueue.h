#pragma once

#include "common/callmailbox.h"
#include "common/changebatch.h"
#include "irc/networkselection.h"
#include "irc/notifications.h"
#include "queue/recentfiles.h"
#include "queue/requestlist.h"
#include "queue/requestsounds.h"
#include "queue/txircrequest.h"
#include "queue/txqueueprocessingthread.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <random>

namespace quillon {

struct Settings;
class TxIrcNetwork;
struct TXiRCPack;

// The local queue: the request list seen as a work queue. It adds packs,
// picks the next request to send (at most "maxtransfers" active, one per
// bot, only to bots whose network is logged in and whose channel is joined,
// each after its retry delay), sends the request on a short-lived thread,
// re-requests packs that waited too long in a bot's queue, fails requests
// when their bot or network goes, and carries out the user's queue
// operations. Main thread only, except the look-ups of the request list.
class DownloadQueue : public QObject
{
    Q_OBJECT

public:
    struct Environment
    {
        const Settings* settings = nullptr;
        const std::atomic<bool>* closing = nullptr;
        // Milliseconds since 1970-01-01 UTC; empty: the system clock.
        std::function<qint64()> nowMs;
        // A line for the main message log.
        std::function<void(const QString&)> showMessage;
        // A line for a display (a network's Messages window or the main log).
        std::function<void(const MessageDisplay&, const QString&)> show;
        // An information box; empty: the main message log.
        std::function<void(const QString&)> inform;
        // A yes/no question; empty: no.
        std::function<bool(const QString&)> confirm;
        // The automatic back-up of the queue; empty: none is written.
        std::function<void()> saveBackup;
        // "ini/recentfiles.xdc" of the data home.
        QString recentFilesPath;
        // The pause before a request goes out; empty: "requestdelay" of the
        // settings, read for every request.
        std::optional<TxQueueProcessingThread::Timing> processingTiming;
        // Random choice within a priority group; fixed in tests.
        std::function<size_t(size_t)> pick;
    };

    explicit DownloadQueue(Environment environment, QObject* parent = nullptr);
    // Stop, then the requests go (stopping their transfers).
    ~DownloadQueue() override;

    // Loads the recent files and starts the scheduling (2000 ms) and
    // re-request (1000 ms) timers. From then on a pack added while no request
    // is active gets a scheduling pass of its own as soon as the event loop
    // runs, rather than at the next tick.
    void Start();
    // Stops the timers, the request threads and every transfer.
    void Stop();

    // The pause before a request goes out (tests shorten it).
    void SetProcessingTiming(TxQueueProcessingThread::Timing timing) { m_environment.processingTiming = timing; }
    // What the next request thread waits: the fixed timing, else "requestdelay".
    TxQueueProcessingThread::Timing ProcessingTiming() const;
    RequestList& Requests() { return m_requests; }
    const RequestList& Requests() const { return m_requests; }
    RequestContext& Context() { return m_context; }
    int ActiveRequestCount() const { return m_context.activeRequestCount; }
    RecentFiles& Recent() { return m_recentFiles; }
    const Settings& CurrentSettings() const;

    // A pack the user queued. A request for the same pack in any state
    // already exists: the user is told and none is added (null).
    std::shared_ptr<TXiRCRequest> AddPackToLocalQueue(const std::shared_ptr<TXiRCPack>& pack);
    // Several packs the user queued in one command: each as above, the
    // back-up written once.
    void AddPacksToLocalQueue(const std::vector<std::shared_ptr<TXiRCPack>>& packs);
    // A pack from a queue file: a duplicate is skipped silently; no back-up.
    std::shared_ptr<TXiRCRequest> AddPackToLocalQueue2(const std::shared_ptr<TXiRCPack>& pack, quint8 priority);

    // The next request to send among the retryable ones, or null.
    std::shared_ptr<TXiRCRequest> GetNextPacket();
    // Starts the next request, if any.
    void MovefromLocalToActive();
    // The scheduling timer's tick: one request started at most.
    void SchedulingTick();
    // The re-request timer's tick.
    void ReRequestTick();

    // The user's queue operations.
    void RemoveRequest(const std::shared_ptr<TXiRCRequest>& request);
    // Remove on several selected rows: each as RemoveRequest, the back-up
    // written once.
    void RemoveRequests(const std::vector<std::shared_ptr<TXiRCRequest>>& requests);
    // Removes (destroys) every finished request; true when one went.
    bool Clear();
    void SetPaused(const std::shared_ptr<TXiRCRequest>& request, bool paused);
    void ResetRequest(const std::shared_ptr<TXiRCRequest>& request);
    void SetPriority(const std::shared_ptr<TXiRCRequest>& request, quint8 priority);
    // The file of a request ("Open"/"Delete file"), and its folder.
    QString FileOf(const TXiRCRequest& request) const;
    QString FolderOf(const TXiRCRequest& request) const;
    // Asks first; false when the file was not deleted.
    bool DeleteFile(const TXiRCRequest& request);

    // New settings: every running transfer paces to this limit (bytes per
    // second, 0: none) from its next read on; later transfers take the
    // settings' limit when they start. Walks the list under its lock.
    void SetBandwidthLimit(qint64 bytesPerSecond);

    // Fails a request because its bot or network went away.
    void FailRequest(TXiRCRequest& request, const QString& text);
    void FailRequestsOfNetwork(const TxIrcNetwork& network, const QString& text);
    // Networks or channels leave the list: the requests whose bot is on one
    // of them go, in one walk and one batch, and the back-up is written once
    // (unless "disablerecovery"). The number of requests removed.
    int RemoveRequestsOf(const NetworkSelection& selection);
    // BOTOFFLINE: every request of the bot fails.
    void BotOffline(const QString& nick);
    // UPDATEREQUEST.
    void UpdateRequest(quint64 id, RequestState state, const QString& text);

    // Asks the bot of the nick to drop our pack from its queue: "XDCC
    // REMOVE" as a private message, or as a CTCP query for a bot that takes
    // its requests by CTCP.
    void SendRemoveAnswer(TxIrcNetwork& network, const QString& nick);
    // Take requests out of the list and destroy them, announced as one batch.
    void DestroyRequest(const std::shared_ptr<TXiRCRequest>& request);
    void DestroyRequests(const std::vector<std::shared_ptr<TXiRCRequest>>& requests);
    // The request's row needs repainting (announced with the next batch).
    void NoteChanged(quint64 id);
    void SaveBackupIfEnabled();
    // A line for the main message log.
    void ShowMessage(const QString& text);
    // Runs the call on the main thread, from any thread (dropped unrun when the queue goes first).
    void Post(std::function<void()> call) { m_mailbox.Post(std::move(call)); }
    // A line for the network's Messages window, else the main message log.
    void ShowForNetwork(const std::weak_ptr<TxIrcNetwork>& network, const QString& text);
    // A line for a display.
    void Show(const MessageDisplay& display, const QString& text);

signals:
    // For views, in batches: additions and changes are collected and
    // announced once per turn of the event loop (each id at most once);
    // removals are announced before and after they happen.
    void requestsAdded(const QList<quint64>& ids);
    void requestsChanged(const QList<quint64>& ids);
    void requestsAboutToBeRemoved(const QList<quint64>& ids);
    void requestsRemoved(const QList<quint64>& ids);
    // Every state change as it happens (notifications, logs), with the state left.
    void requestStateChanged(quint64 id, RequestState state, RequestState previous);
    // The "#Requests:" panel.
    void activeCountChanged(int count);

private:
    std::shared_ptr<TXiRCRequest> AddPack(const std::shared_ptr<TXiRCPack>& pack);
    std::shared_ptr<TXiRCRequest> NewRequest(const std::shared_ptr<TXiRCPack>& pack, quint8 priority);
    bool Eligible(const TXiRCRequest& request, qint64 nowMs) const;
    // Steps after Requesting: DCCALLOW on DALnet, then the request thread.
    void StartRequestThread(const std::shared_ptr<TXiRCRequest>& request);
    void ReapThreads();
    bool Closing() const;
    // A scheduling pass from the event loop, when none is pending yet.
    void ScheduleSoon();

    Environment m_environment;
    RecentFiles m_recentFiles;
    RequestSounds m_sounds;
    RequestContext m_context;
    // Carries the request threads' log lines here; outlives the threads.
    CallMailbox m_mailbox;
    std::list<std::unique_ptr<TxQueueProcessingThread>> m_threads;
    QTimer m_schedulingTimer;
    QTimer m_reRequestTimer;
    bool m_passPending = false;
    std::mt19937 m_random;
    quint64 m_nextId = 1;
    int m_lastActiveCount = 0;
    // Not yet announced, in the order they came.
    ChangeBatch m_changes;
    // Last: the requests go first, stopping their transfers.
    RequestList m_requests;
};

} // namespace quillon
