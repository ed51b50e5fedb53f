/*
 * Drives one IRC pack request through its states on the main thread. SetState applies each state's
 * side effects: timeout timers, retry delays, cleared display figures, stored message,
 * active-request count, sounds and notifications. A one-second TimeoutTimer counts ticks up to
 * TimeoutLimit, then Timeout picks the next state. While a DCC thread receives, a second
 * one-second timer drives ShowDCCInfo, which derives progress, speed, ETA and received bytes from
 * the shared DccProgress. The On* methods pass the thread's events to the queue's handlers, each
 * guarded so an exception is only traced; the free helpers render the figures, with negative
 * values showing blank.
 */
#include "queue/txircrequest.h"

#include "common/trace.h"
#include "core/settings.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/recentfiles.h"
#include "queue/requestsounds.h"
#include "queue/txdccthread.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace quillon {

namespace {

// Ticks spent in TimingOut before it becomes TimedOut; each tick is one second of TimeoutTimer, so
// this is 210 seconds.
constexpr int kTimingOutTicks = 210;

// Reads one of the four slots of a settings array through a member pointer, so `index` must lie in
// 0..3; without a settings object the fallback is returned.
int SettingAt(const Settings* settings, const std::array<int, 4> Settings::*family, int index, int fallback)
{
    return settings ? (settings->*family)[size_t(index)] : fallback;
}

} // namespace

qint64 RequestContext::Now() const
{
    // When a clock function is set it replaces wall-clock time, so StateTime and every
    // elapsed-time figure come from it.
    return nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString GiveUpMessage(int maxAttempts)
{
    return QStringLiteral("Could not get DCC within %1 attempts. Giving up.").arg(maxAttempts);
}

// Uses binary units, formatted by the current locale. For example, 3000 bytes is 2.93 KiB, giving
// "3K" with no decimals, and 5,242,880 bytes gives "5.00M" in an English locale.
QString ReceivedSizeText(qint64 position)
{
    const QLocale locale;
    if (position < 1024) return QString::number(position) + QLatin1Char('b');
    if (position < 1048576) return locale.toString(double(position) / 1024.0, 'f', 0) + QLatin1Char('K');
    if (position < 1073741824)
        return locale.toString(double(position) / 1048576.0, 'f', 2) + QLatin1Char('M');
    return locale.toString(double(position) / 1073741824.0, 'f', 3) + QLatin1Char('G');
}

// Floors each part and does not zero-pad. For example, 3725.9 gives 1 hour, leaving 125.9; that is
// 2 minutes, and floor(125.9) − 120 = 5, so the result is "1h:2m:5s".
QString EtaTextFromSeconds(double rest)
{
    const qint64 hours = qint64(std::floor(rest / 3600.0));
    const double rest2 = rest - double(hours) * 3600.0;
    const qint64 minutes = qint64(std::floor(rest2 / 60.0));
    const qint64 seconds = qint64(std::floor(rest2)) - minutes * 60;
    return QStringLiteral("%1h:%2m:%3s").arg(hours).arg(minutes).arg(seconds);
}

QString PercentText(double progress)
{
    // A fraction rounded to whole percent: 0.456 gives "46%". A negative value means the size is
    // unknown and gives an empty string.
    return progress < 0 ? QString() : QString::number(qRound64(progress * 100.0)) + QLatin1Char('%');
}

QString SpeedText(double kibPerSecond)
{
    // Truncates to whole KiB/s. The -1 that SetState stores shows as blank.
    return kibPerSecond < 0 ? QString() : QString::number(qint64(std::floor(kibPerSecond)));
}

QString EtaText(qint64 seconds)
{
    // The unknown-ETA marker is tested before the sign, so it always shows "?" whatever its value.
    if (seconds == TXiRCRequest::kUnknownEta) return QStringLiteral("?");
    return seconds < 0 ? QString() : EtaTextFromSeconds(double(seconds));
}

QString ReceivedText(qint64 bytes)
{
    return bytes < 0 ? QString() : ReceivedSizeText(bytes);
}

TXiRCRequest::TXiRCRequest(RequestContext& context, std::shared_ptr<TXiRCPack> pack, int maxAttempts,
                           quint8 priority, quint64 id)
    : Id(id), Transfer(std::make_shared<DccProgress>()), Pack(std::move(pack)), m_context(context)
{
    // Retry delay and timeout start from settings slot 0 (fallbacks 150 and 180). The timer ticks
    // once a second but only runs in states that start it. An exception is traced and leaves the
    // remaining fields unset.
    try {
        Message = QStringLiteral("Locally queued");
        MaxAttempts = maxAttempts;
        Priority = priority;
        RetryDelay = SettingAt(context.settings, &Settings::retrydelay, 0, 150);
        TimeoutLimit = SettingAt(context.settings, &Settings::timeout, 0, 180);
        TimeoutTimer.setInterval(1000);
        connect(&TimeoutTimer, &QTimer::timeout, this, &TXiRCRequest::Timeout);
    } catch (...) {
        Trace(QStringLiteral("[TxIrcRequest.Create]"));
    }
}

TXiRCRequest::~TXiRCRequest()
{
    try {
        TimeoutTimer.stop();
        TimeoutTimer.disconnect();
    } catch (...) {
    }
    try {
        // The handlers belong to the queue, which may be going as well.
        OnConnectedHandler = nullptr;
        OnMovingHandler = nullptr;
        OnDisconnectedHandler = nullptr;
        OnErrorHandler = nullptr;
        OnTimeoutHandler = nullptr;
        // With the handlers already cleared, the OnDisconnectedHandler call in StopDCC's finished
        // branch has nothing to reach. With a live thread, StopDCC only terminates it, and the
        // reset below destroys it, which joins it.
        if (DccThread) StopDCC();
        DccThread.reset();
    } catch (...) {
    }
    try {
        InfoTimer.reset();
    } catch (...) {
    }
}

bool TXiRCRequest::HasRunningThread() const
{
    // The thread object outlives its body, so only a stage other than Finished counts as running.
    return DccThread && Transfer->DccStage.load() != DccThreadStage::Finished;
}

QString TXiRCRequest::BotNick() const
{
    return Pack && Pack->Bot ? Pack->Bot->Nick : QString();
}

void TXiRCRequest::SetState(RequestState newState, const QString& position, const QString& message)
{
    try {
        // Every transition stops the timer and resets the tick count, so a timeout runs only in
        // states that call startTimer below.
        TimeoutTimer.stop();
        TimeoutTicks = 0;
        const RequestState old = State.load();
        RequestState state = newState;
        QString text = message;
        // A request that has used up its attempts gives up instead of
        // waiting for another one. ">=": a re-request can count an attempt
        // beyond the limit, and such a request must still give up.
        if (Attempts >= MaxAttempts && IsRetryableState(state)) {
            KeepMessage = false;
            state = RequestState::Fatal;
            text = GiveUpMessage(MaxAttempts);
        }
        State.store(state);

        const bool wasActive = IsActiveState(old);
        const bool isActive = IsActiveState(state);
        // The count changes only when crossing between active and inactive, so moving between two
        // active states leaves it unchanged.
        if (wasActive && !isActive) --m_context.activeRequestCount;
        if (!wasActive && isActive) ++m_context.activeRequestCount;

        const Settings* settings = m_context.settings;
        const qint64 now = m_context.Now();
        auto clearMany = [this](bool queuePosition, bool speed, bool eta) {
            if (queuePosition) QueuePosition.clear();
            if (speed) SpeedKiBps = -1.0;
            if (eta) EtaSeconds = kNone;
        };
        auto startTimer = [this](int limit) {
            TimeoutLimit = limit;
            TimeoutTimer.start();
        };
        // always: the message is stored; unlessKept: only when KeepMessage is off.
        enum class Store { Always, UnlessKept };
        Store store = Store::Always;
        bool clearKeep = false;
        // Only Paused clears this, keeping StateTime at the moment the previous state began.
        bool stamp = true;

        // Timeout slots by state: Requesting 0, Removing 1, Cancelling 2 (fallback 240), Resuming
        // 3. Retry-delay slots: LocallyQueued 0, Failed 1, QueueFull 2, TimedOut 3.
        switch (state) {
        case RequestState::LocallyQueued:
            QueuePosition.clear();
            SpeedKiBps = -1.0;
            ReceivedBytes = kNone;
            EtaSeconds = kNone;
            Progress = -1.0;
            RetryDelay = SettingAt(settings, &Settings::retrydelay, 0, 150);
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::Requesting:
            startTimer(SettingAt(settings, &Settings::timeout, 0, 180));
            clearKeep = true;
            // Attempts grows only on entering Requesting; this is the count the give-up check
            // compares with MaxAttempts.
            ++Attempts;
            // A new fetch: whatever the last file's check said is history.
            Check = FileCheck::None;
            break;
        case RequestState::Connecting:
            break;
        case RequestState::Resuming:
            startTimer(SettingAt(settings, &Settings::timeout, 3, 180));
            break;
        case RequestState::Receiving:
            QueuePosition.clear();
            break;
        case RequestState::Done:
            EtaSeconds = kNone;
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::Failed:
            clearMany(false, true, true);
            RetryDelay = SettingAt(settings, &Settings::retrydelay, 1, 150);
            store = Store::UnlessKept;
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::Fatal:
            clearMany(false, true, true);
            store = Store::UnlessKept;
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::Queued:
            QueuePosition = position;
            break;
        case RequestState::QueueFull:
            RetryDelay = SettingAt(settings, &Settings::retrydelay, 2, 150);
            break;
        case RequestState::Cancelling:
            clearMany(true, true, true);
            startTimer(SettingAt(settings, &Settings::timeout, 2, 240));
            break;
        case RequestState::Cancelled:
            clearMany(true, true, true);
            store = Store::UnlessKept;
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::TimingOut:
            clearMany(true, true, true);
            startTimer(kTimingOutTicks);
            break;
        case RequestState::TimedOut:
            clearMany(true, true, true);
            RetryDelay = SettingAt(settings, &Settings::retrydelay, 3, 150);
            store = Store::UnlessKept;
            clearKeep = true;
            DccPort = 0;
            break;
        case RequestState::Paused:
            stamp = false;
            clearKeep = true;
            break;
        case RequestState::Removing:
            clearMany(true, true, true);
            startTimer(SettingAt(settings, &Settings::timeout, 1, 180));
            break;
        case RequestState::Moving:
            EtaSeconds = kNone;
            break;
        }
        if (stamp) StateTime = now;
        // UnlessKept states leave a message set beforehand while KeepMessage is on. clearKeep then
        // resets the flag, so the kept text survives one transition only.
        if (store == Store::Always || !KeepMessage) Message = text;
        if (clearKeep) KeepMessage = false;

        // The recent-files entry prefers the completed path, falling back to the download path. A
        // retryable state turned into Fatal above also plays the error sound.
        if (state == RequestState::Done) {
            if (m_context.recentFiles)
                m_context.recentFiles->Add(CompletedPath.isEmpty() ? DownloadPath : CompletedPath);
            PlaySound(true);
        } else if (state == RequestState::Failed || state == RequestState::Fatal) {
            PlaySound(false);
        }
        // stateChanged fires only on a real change of state, while Changed fires on every call, so
        // same-state refreshes still update the view.
        if (m_context.stateChanged && state != old) m_context.stateChanged(*this, old);
        Changed();
    } catch (...) {
        Trace(QStringLiteral("[TxIrcRequest.SetState]"));
    }
}

void TXiRCRequest::PlaySound(bool completion)
{
    // Both sounds and settings are required; the settings choose which sound plays.
    if (!m_context.sounds || !m_context.settings) return;
    if (completion)
        m_context.sounds->PlayCompletion(m_context.settings->soundoncompletion);
    else
        m_context.sounds->PlayError(m_context.settings->soundonerror);
}

void TXiRCRequest::Changed()
{
    if (m_context.changed) m_context.changed(*this);
}

void TXiRCRequest::Timeout()
{
    try {
        ++TimeoutTicks;
        // Ticks are seconds. In Requesting with a limit of 180, tick 180 stops the timer and
        // re-queues the request. States without a case below just stop counting.
        if (TimeoutTicks < TimeoutLimit) return;
        TimeoutTimer.stop();
        switch (State.load()) {
        case RequestState::Requesting:
            // The next request to this bot goes the other way.
            if (Pack && Pack->Bot) Pack->Bot->RequestByCtcp = !Pack->Bot->RequestByCtcp;
            SetState(RequestState::LocallyQueued, {}, QStringLiteral("Timeout while requesting"));
            break;
        case RequestState::Resuming:
            // Set before SetState so that TimedOut, an UnlessKept state, keeps this text instead
            // of overwriting it.
            KeepMessage = true;
            Message = QStringLiteral("Timeout while resuming");
            SetState(RequestState::TimedOut, {}, QStringLiteral("Timeout while resuming"));
            DccPort = 0;
            break;
        case RequestState::Cancelling:
            SetState(RequestState::Cancelled, {}, QStringLiteral("Timeout while cancelling"));
            break;
        case RequestState::TimingOut:
            SetState(RequestState::TimedOut, {}, QStringLiteral("Timeout while timing out"));
            break;
        case RequestState::Removing:
            SetState(RequestState::Cancelled, {}, QStringLiteral("Timeout while removing from queue"));
            break;
        default:
            break;
        }
    } catch (...) {
        Trace(QStringLiteral("[TxIrcRequest.Timeout]"));
    }
}

void TXiRCRequest::ShowDCCInfo()
{
    try {
        // Figures update only while Receiving, so the final call from StopInfoTimer changes
        // nothing in any other state.
        if (State.load() != RequestState::Receiving) return;
        const qint64 position = Transfer->Position.load();
        // An unknown size gives -1, which PercentText shows as blank.
        Progress = FileSize > 0 ? double(position) / double(FileSize) : -1.0;
        const qint64 elapsedMs = m_context.Now() - Transfer->TransferStartMs.load();
        const qint64 elapsed = elapsedMs / 1000;
        // Counts only bytes since StartPosition, so a resumed part does not inflate the speed.
        // Example: 4 MiB received in 8000 ms gives 512 KiB/s; with 6 MiB left, the ETA is 12 s.
        const double received = double(position - Transfer->StartPosition.load());
        SpeedKiBps = elapsed > 0 ? received / double(elapsed) / 1024.0 : 0.0;
        // Within its first second (a small pack may be whole by then) the
        // whole-second figure is still 0: the average to the millisecond is not.
        if (SpeedKiBps <= 0 && received > 0 && elapsedMs > 0)
            SpeedKiBps = received * 1000.0 / double(elapsedMs) / 1024.0;
        if (SpeedKiBps > 0)
            EtaSeconds = qint64(double(FileSize - position) / (SpeedKiBps * 1024.0));
        else
            EtaSeconds = elapsed > 0 ? kUnknownEta : kNone;
        ReceivedBytes = position;
        Changed();
    } catch (...) {
        Trace(QStringLiteral("[TxIrcRequest.ShowDCCInfo]"));
    }
}

void TXiRCRequest::StopDCC()
{
    // Two paths. With a live thread, only Terminate is called and the end arrives later as an
    // event. Otherwise this method drops the thread, marks the stage Finished and raises
    // OnDisconnected(0) itself, matching the end a thread would raise.
    if (Transfer->DccStage.load() != DccThreadStage::Finished && DccThread) {
        try {
            // The thread's last event follows as a queued call on this
            // thread, which handles it as it comes (and finishes the stage).
            DccThread->Terminate();
        } catch (...) {
            Trace(QStringLiteral("[TxIrcRequest.StopDCC]"));
        }
        return;
    }
    try {
        DccThread.reset();
    } catch (...) {
    }
    Transfer->DccStage.store(DccThreadStage::Finished);
    try {
        if (OnDisconnectedHandler) OnDisconnectedHandler(*this, 0);
    } catch (...) {
    }
}

void TXiRCRequest::StartInfoTimer()
{
    InfoTimer = std::make_unique<QTimer>();
    InfoTimer->setInterval(1000);
    // Each second, one ShowDCCInfo call refreshes the figures while the thread runs.
    connect(InfoTimer.get(), &QTimer::timeout, this, &TXiRCRequest::ShowDCCInfo);
    InfoTimer->start();
}

void TXiRCRequest::StopInfoTimer()
{
    if (!InfoTimer) return;
    InfoTimer->disconnect();
    InfoTimer->stop();
    InfoTimer.reset();
    // One last refresh so the shown figures match the final position.
    ShowDCCInfo();
}

void TXiRCRequest::OnConnected()
{
    try {
        // Per-second figures start as soon as the connection is made, before the handler runs.
        StartInfoTimer();
        if (OnConnectedHandler) OnConnectedHandler(*this);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnConnected]"));
    }
}

void TXiRCRequest::ShowInfo()
{
    try {
        // Stops the per-second figures and shows the final ones once, through StopInfoTimer.
        StopInfoTimer();
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.ShowInfo]"));
    }
}

void TXiRCRequest::OnMoving()
{
    try {
        if (OnMovingHandler) OnMovingHandler(*this);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnMoving]"));
    }
}

void TXiRCRequest::OnMoved(const QString& path)
{
    try {
        if (OnMovedHandler) OnMovedHandler(*this, path);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnMoved]"));
    }
}

void TXiRCRequest::OnError(int code, const QString& text)
{
    try {
        if (OnErrorHandler) OnErrorHandler(*this, code, text);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnError]"));
    }
}

void TXiRCRequest::OnTimeout()
{
    try {
        if (OnTimeoutHandler) OnTimeoutHandler(*this);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnError]"));
    }
}

void TXiRCRequest::OnDisconnected(int reason)
{
    try {
        if (OnDisconnectedHandler) OnDisconnectedHandler(*this, reason);
    } catch (...) {
        Trace(QStringLiteral("[TxDCCThread.OnDisconnected]"));
    }
}

} // namespace quillon
