#pragma once

#include "queue/dcctransfer.h"
#include "queue/requeststate.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace quillon {

class RecentFiles;
class RequestSounds;
class TxDCCThread;
struct Settings;
struct TXiRCPack;

// What every request needs from the queue that holds it: the settings (read
// when a state is entered), the clock, the count of active requests, the
// recently finished files, the sounds, and a way to tell the views that a
// request changed. The queue fills it once; tests fill it with their own.
struct RequestContext
{
    const Settings* settings = nullptr;
    // Milliseconds since 1970-01-01 UTC; empty: the system clock.
    std::function<qint64()> nowMs;
    // ActiveRequestCount: requests whose state is active. Only SetState writes it.
    int activeRequestCount = 0;
    RecentFiles* recentFiles = nullptr;
    RequestSounds* sounds = nullptr;
    // After a state change or a progress update (repaint, re-sort, panels).
    std::function<void(const class TXiRCRequest&)> changed;
    // After every change of State, with the state left.
    std::function<void(const class TXiRCRequest&, RequestState)> stateChanged;

    qint64 Now() const;
};

// One queued download: a pack of a bot, its state, the figures the queue list
// shows (raw: the views format them), its timers, its retry bookkeeping and the DCC transfer data. All
// state changes go through SetState, which also does the bookkeeping of the
// state entered. Requests live on the main thread; the receive thread writes
// only the DccProgress it was given and raises the DccEvents below through
// blocking queued calls, and connection threads read State through the
// request list's finders (hence the atomic).
class TXiRCRequest : public QObject, public DccEvents
{
    Q_OBJECT

public:
    static constexpr quint8 kHighPriority = 0;
    static constexpr quint8 kNormalPriority = 1;

    TXiRCRequest(RequestContext& context, std::shared_ptr<TXiRCPack> pack, int maxAttempts,
                 quint8 priority = kNormalPriority, quint64 id = 0);
    // Stops the timers and, when a receive thread runs, stops it first.
    ~TXiRCRequest() override;

    // The only way to change State. position is used by Queued only.
    void SetState(RequestState state, const QString& position, const QString& message);
    // One tick of the TimeoutTimer.
    void Timeout();
    // One tick of the InfoTimer: progress, speed, estimate and received size.
    void ShowDCCInfo();
    // Asks a running receive thread to stop; its final event (OnDisconnected)
    // arrives later as a queued call, so nothing waits here. Without a running
    // thread the DCC side is finished at once.
    void StopDCC();

    RequestState CurrentState() const { return State.load(); }
    // A receive thread has been started and has not reported its end.
    bool HasRunningThread() const;
    // The bot's nick, "" when the pack has no bot.
    QString BotNick() const;
    qint64 Position() const { return Transfer->Position.load(); }

    // DccEvents: forwarded to the handlers attached by the DCC offer work.
    void OnConnected() override;
    void ShowInfo() override;
    void OnMoving() override;
    void OnMoved(const QString& path) override;
    void OnError(int code, const QString& text) override;
    void OnTimeout() override;
    void OnDisconnected(int reason) override;

    // Starts the once-a-second display of a transfer; StopInfoTimer stops it
    // and shows the final figures once, when it ran.
    void StartInfoTimer();
    void StopInfoTimer();

    const quint64 Id;
    std::atomic<RequestState> State{RequestState::LocallyQueued};
    // Milliseconds since 1970-01-01 UTC of the last state change; 0: never.
    qint64 StateTime = 0;
    QString Message;
    int Attempts = 0;
    QTimer TimeoutTimer;
    QString QueuePosition;
    // The figures of the last progress display; "none" leaves the column blank.
    static constexpr qint64 kNone = -1;
    // Time left while the speed is 0.
    static constexpr qint64 kUnknownEta = -2;
    // Received part of the file, 0..1; -1: none.
    double Progress = -1.0;
    qint64 ReceivedBytes = kNone;
    // KiB per second (1024 bytes); -1: none.
    double SpeedKiBps = -1.0;
    // Seconds; kNone or kUnknownEta.
    qint64 EtaSeconds = kNone;
    bool KeepMessage = false;
    int TimeoutTicks = 0;
    int TimeoutLimit = 0;
    int RetryDelay = 0;
    int MaxAttempts = 0;
    quint8 Priority = kNormalPriority;
    QString DccHost;
    qint64 DccPort = 0;
    // A passive offer's token (the bot connects to us; port 0 in its offer):
    // the bot's ACCEPT and our answer carry it. Empty for ordinary offers.
    QString DccToken;
    std::unique_ptr<TxDCCThread> DccThread;
    bool ResumeFile = false;
    QString DownloadPath;
    QString CompletedPath;
    qint64 FileSize = 0;
    // The last DCC offer was refused because its file is already whole in
    // the download or completed folder.
    bool AlreadyComplete = false;
    // Position, StartPosition, TransferStart and DccStage, shared with the
    // receive thread.
    std::shared_ptr<DccProgress> Transfer;
    std::unique_ptr<QTimer> InfoTimer;

    // The check of a finished file against the sums it should have.
    enum class FileCheck : quint8 { None, Checking, Verified, Mismatch };
    FileCheck Check = FileCheck::None;
    // A damaged file already made the request fetch the pack again once.
    bool CheckRefetched = false;
    // The MD5 (lower-case hex) the bot gave in the pack's details; empty: none.
    QByteArray ExpectedMd5;
    // Set once the bot's pack details have arrived (or cannot come any
    // more); the request thread waits on it a little before asking for the pack.
    std::shared_ptr<std::atomic<bool>> PackInfoAnswered;
    // A first line of those details has come (the rest may still be on its way).
    bool PackInfoStarted = false;

    std::function<void(TXiRCRequest&)> OnConnectedHandler;
    std::function<void(TXiRCRequest&)> OnMovingHandler;
    std::function<void(TXiRCRequest&, const QString&)> OnMovedHandler;
    std::function<void(TXiRCRequest&, int)> OnDisconnectedHandler;
    std::function<void(TXiRCRequest&, int, const QString&)> OnErrorHandler;
    std::function<void(TXiRCRequest&)> OnTimeoutHandler;

    const std::shared_ptr<TXiRCPack> Pack;

private:
    void PlaySound(bool completion);
    void Changed();

    RequestContext& m_context;
};

// "Could not get DCC within N attempts. Giving up."
QString GiveUpMessage(int maxAttempts);
// The received size as the queue list shows it: "1023b", "1K", "1.00M", "1.000G".
QString ReceivedSizeText(qint64 position);
// "1h:2m:3s" from seconds.
QString EtaTextFromSeconds(double seconds);
// The queue list's texts of the figures: "" for none.
QString PercentText(double progress);
QString SpeedText(double kibPerSecond);
QString EtaText(qint64 seconds);
QString ReceivedText(qint64 bytes);

} // namespace quillon
