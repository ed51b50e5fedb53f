/*
 * Holds the request list and schedules it. A two-second timer starts at most one request per tick
 * while fewer than maxtransfers are active. A one-second timer asks again for packs that have
 * waited in a bot's queue longer than the rerequest minutes. Starting a request marks it
 * Requesting and launches a processing thread that asks the bot; the thread's log lines come back
 * through a mailbox to this thread. All requests share one context of settings, clock, recent
 * files, sounds and change callbacks, and their changes are batched into the requestsAdded and
 * requestsChanged signals. Start must run before the timers tick. Stop ends the timers and
 * threads, and the destructor runs it too.
 */
#include "queue/downloadqueue.h"

#include "common/trace.h"
#include "core/settings.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/txdccthread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace quillon {

namespace {

// Fallback settings for when the environment gives none. It is a function-local static, so it is
// built on first use and shared by every queue.
const Settings& DefaultSettings()
{
    static const Settings settings;
    return settings;
}

} // namespace

DownloadQueue::DownloadQueue(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_recentFiles(m_environment.recentFilesPath),
      m_sounds(m_environment.showMessage), m_random(std::random_device{}()),
      m_changes(this, [this](const QList<quint64>& added, const QList<quint64>& changed) {
          // Added ids are emitted before changed ones, so a view knows a row before it is told the
          // row changed.
          if (!added.isEmpty()) emit requestsAdded(added);
          if (!changed.isEmpty()) emit requestsChanged(changed);
      })
{
    // The context points at this queue's own members, so it is only valid while the queue lives.
    m_context.settings = &CurrentSettings();
    m_context.nowMs = m_environment.nowMs;
    m_context.recentFiles = &m_recentFiles;
    m_context.sounds = &m_sounds;
    m_context.changed = [this](const TXiRCRequest& request) {
        NoteChanged(request.Id);
        // The signal fires only when the count differs from the last one emitted. For example,
        // after 3 is emitted, further changes that leave the count at 3 emit nothing, and a drop
        // to 2 emits 2.
        if (m_context.activeRequestCount != m_lastActiveCount) {
            m_lastActiveCount = m_context.activeRequestCount;
            emit activeCountChanged(m_lastActiveCount);
        }
    };
    m_context.stateChanged = [this](const TXiRCRequest& request, RequestState previous) {
        emit requestStateChanged(request.Id, request.CurrentState(), previous);
    };
    // The scheduling pass runs every 2 s and the re-request check every 1 s. Neither runs until
    // Start.
    m_schedulingTimer.setInterval(2000);
    m_reRequestTimer.setInterval(1000);
    connect(&m_schedulingTimer, &QTimer::timeout, this, &DownloadQueue::SchedulingTick);
    connect(&m_reRequestTimer, &QTimer::timeout, this, &DownloadQueue::ReRequestTick);
}

DownloadQueue::~DownloadQueue()
{
    // Stopping first keeps the timers and processing threads from starting new work while the
    // requests are taken out.
    Stop();
    // Requests may stop transfers whose handlers reach this queue: take them
    // out one by one while the queue is still whole.
    for (const auto& request : m_requests.Snapshot()) {
        m_requests.Remove(request);
    }
}

const Settings& DownloadQueue::CurrentSettings() const
{
    return m_environment.settings ? *m_environment.settings : DefaultSettings();
}

bool DownloadQueue::Closing() const
{
    // No closing flag in the environment means the queue never counts as closing.
    return m_environment.closing && m_environment.closing->load();
}

void DownloadQueue::Start()
{
    // The recent files are loaded before the timers start, so the first scheduled request already
    // sees them.
    m_recentFiles.Load();
    m_schedulingTimer.start();
    m_reRequestTimer.start();
}

void DownloadQueue::Stop()
{
    m_schedulingTimer.stop();
    m_reRequestTimer.stop();
    // Each processing thread is asked to stop and is then released from the list.
    for (auto& thread : m_threads)
        thread->RequestStop();
    m_threads.clear();
    for (const auto& request : m_requests.Snapshot()) {
        request->TimeoutTimer.stop();
        // Resetting DccThread releases each request's receive thread. The request itself stays in
        // the list.
        if (request->DccThread) request->DccThread.reset();
    }
}

std::shared_ptr<TXiRCRequest> DownloadQueue::NewRequest(const std::shared_ptr<TXiRCPack>& pack,
                                                        quint8 priority)
{
    // Ids come from a counter that only grows, so every request of this queue gets its own id. The
    // retry count is taken from maxretries as it is at creation.
    auto request =
        std::make_shared<TXiRCRequest>(m_context, pack, CurrentSettings().maxretries, priority, m_nextId++);
    m_requests.Add(request);
    m_changes.Added(request->Id);
    // Nothing running: the first request need not wait for the next tick.
    if (m_context.activeRequestCount == 0) ScheduleSoon();
    return request;
}

void DownloadQueue::ScheduleSoon()
{
    // A pass is queued only while the timer runs, and only one at a time. Many adds within one
    // event-loop turn therefore yield a single extra pass.
    if (m_passPending || !m_schedulingTimer.isActive()) return;
    m_passPending = true;
    QTimer::singleShot(0, this, [this] {
        m_passPending = false;
        // Checked again because Stop may have run between the posting and the call.
        if (m_schedulingTimer.isActive()) SchedulingTick();
    });
}

TxQueueProcessingThread::Timing DownloadQueue::ProcessingTiming() const
{
    // Timing given in the environment takes precedence over the settings.
    if (m_environment.processingTiming) return *m_environment.processingTiming;
    TxQueueProcessingThread::Timing timing;
    // requestdelay is in seconds, clamped to 0..kMaxRequestDelay and then turned into ms. For
    // example, 5 gives 5000, and -3 gives 0.
    timing.firstSleepMs = qBound(0, CurrentSettings().requestdelay, Settings::kMaxRequestDelay) * 1000;
    return timing;
}

std::shared_ptr<TXiRCRequest> DownloadQueue::AddPack(const std::shared_ptr<TXiRCPack>& pack)
{
    // A pack without a bot cannot be asked for, so nothing is added.
    if (!pack || !pack->Bot) return {};
    // A second request for the same bot nick and pack number is refused. The refusal is shown
    // through inform, or through showMessage when inform is not set.
    if (m_requests.FindRequestOfNick(pack->Bot->Nick, pack->PackNo)) {
        const QString text = QStringLiteral("You can only download the same pack once -> cancelled adding packet.");
        if (m_environment.inform)
            m_environment.inform(text);
        else if (m_environment.showMessage)
            m_environment.showMessage(text);
        return {};
    }
    return NewRequest(pack, TXiRCRequest::kNormalPriority);
}

std::shared_ptr<TXiRCRequest> DownloadQueue::AddPackToLocalQueue(const std::shared_ptr<TXiRCPack>& pack)
{
    try {
        auto request = AddPack(pack);
        // The back-up is written only when a request was actually added.
        if (request) SaveBackupIfEnabled();
        return request;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.AddPackToLocalQueue]"));
        return {};
    }
}

void DownloadQueue::AddPacksToLocalQueue(const std::vector<std::shared_ptr<TXiRCPack>>& packs)
{
    bool added = false;
    for (const auto& pack : packs) {
        try {
            // AddPack is evaluated first, so it runs for every pack even after an earlier one was
            // added. An exception from one pack is traced, and the loop continues with the next.
            added = AddPack(pack) != nullptr || added;
        } catch (...) {
            Trace(QStringLiteral("[Tmainform.AddPackToLocalQueue]"));
        }
    }
    // One back-up is written for the whole batch.
    if (added) SaveBackupIfEnabled();
}

std::shared_ptr<TXiRCRequest> DownloadQueue::AddPackToLocalQueue2(const std::shared_ptr<TXiRCPack>& pack,
                                                                  quint8 priority)
{
    try {
        if (!pack || !pack->Bot) return {};
        // A duplicate is dropped here without any message, and this path writes no back-up.
        if (m_requests.FindRequestOfNick(pack->Bot->Nick, pack->PackNo)) return {};
        return NewRequest(pack, priority);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.AddPackToLocalQueue2]"));
        return {};
    }
}

void DownloadQueue::SaveBackupIfEnabled()
{
    if (!CurrentSettings().disablerecovery && m_environment.saveBackup) m_environment.saveBackup();
}

bool DownloadQueue::Eligible(const TXiRCRequest& request, qint64 nowMs) const
{
    // A request may start only when its bot is a good bot, its network is logged in and the bot's
    // channel is joined.
    if (!request.Pack || !request.Pack->Bot) return false;
    const TXiRCBot& bot = *request.Pack->Bot;
    if (!m_requests.IsGoodBot(bot.Nick)) return false;
    const auto network = bot.Network.lock();
    if (!network || network->Status() != NetworkStatus::Loggedin) return false;
    const auto channel = bot.Channel.lock();
    if (!channel || channel->Status() != ChannelStatus::Joined) return false;
    // A first attempt may start at once. Later attempts wait until whole seconds since the last
    // state change reach RetryDelay. For example, with RetryDelay 10, 10 000 ms gives 10 and
    // starts, while 9 999 ms gives 9 and waits.
    return request.Attempts == 0 || (nowMs - request.StateTime) / 1000 >= request.RetryDelay;
}

std::shared_ptr<TXiRCRequest> DownloadQueue::GetNextPacket()
{
    try {
        std::vector<std::shared_ptr<TXiRCRequest>> first;
        std::vector<std::shared_ptr<TXiRCRequest>> second;
        const qint64 now = m_context.Now();
        {
            // The items are walked under the list's lock, because the processing threads use the
            // same list.
            auto lock = m_requests.Items().Lock();
            for (const auto& request : m_requests.Items()) {
                if (!request) continue;
                const RequestState state = request->CurrentState();
                if (!IsRetryableState(state) || !Eligible(*request, now)) continue;
                // High-priority requests and failed or timed-out retries form the first group.
                // Normal requests are chosen only when that group is empty.
                const bool retry = state == RequestState::Failed || state == RequestState::TimedOut;
                if (request->Priority == TXiRCRequest::kHighPriority || retry)
                    first.push_back(request);
                else
                    second.push_back(request);
            }
        }
        auto choose = [this](const std::vector<std::shared_ptr<TXiRCRequest>>& group) {
            // The pick is random within the group unless the environment injects one. An
            // out-of-range injected index is clamped to the last entry. The group is never empty
            // here, which the distribution's upper bound size-1 needs.
            const size_t index = m_environment.pick
                                     ? m_environment.pick(group.size())
                                     : std::uniform_int_distribution<size_t>(0, group.size() - 1)(m_random);
            return group[std::min(index, group.size() - 1)];
        };
        if (!first.empty()) return choose(first);
        if (!second.empty()) return choose(second);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.GetNextPacket]"));
    }
    return {};
}

void DownloadQueue::MovefromLocalToActive()
{
    try {
        // An empty list skips the search.
        if (m_requests.Count() == 0) return;
        const auto request = GetNextPacket();
        if (!request) return;
        request->SetState(RequestState::Requesting, {}, QStringLiteral("Requesting Packet"));
        StartRequestThread(request);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.MoveFromLocalToActive]"));
    }
}

void DownloadQueue::ShowForNetwork(const std::weak_ptr<TxIrcNetwork>& network, const QString& text)
{
    Show(MessageDisplay::NetworkMessages(network), text);
}

void DownloadQueue::Show(const MessageDisplay& display, const QString& text)
{
    // Without a show callback the text goes to showMessage, and the network target is lost.
    if (m_environment.show)
        m_environment.show(display, text);
    else
        ShowMessage(text);
}

void DownloadQueue::ShowMessage(const QString& text)
{
    if (m_environment.showMessage) m_environment.showMessage(text);
}

void DownloadQueue::StartRequestThread(const std::shared_ptr<TXiRCRequest>& request)
{
    if (!request->Pack || !request->Pack->Bot) return;
    const TXiRCBot& bot = *request->Pack->Bot;
    const auto network = bot.Network.lock();
    if (!network) return;
    // Finished threads are dropped before a new one is added.
    ReapThreads();
    const std::weak_ptr<TxIrcNetwork> weakNetwork = network;
    // The thread's log lines reach the displays on this thread.
    TxQueueProcessingThread::LogLine logLine = [this, weakNetwork](const QString& text) {
        // logLine is called on the processing thread, so the text is posted to this thread. The
        // network is held weakly, so a queued line does not keep it alive.
        m_mailbox.Post([this, weakNetwork, text] { ShowForNetwork(weakNetwork, text); });
    };
    TxQueueProcessingThread::Ask ask{bot.Nick, request->Pack->PackNo, bot.RequestCommand, bot.RequestByCtcp,
                                     bot.NeedsDccAllow, {}};
    // Each fetch asks afresh: the bot may offer another file under the number now.
    request->ExpectedMd5.clear();
    // The answer flag of the previous fetch is released so the new thread starts from nothing.
    request->PackInfoAnswered.reset();
    request->PackInfoStarted = false;
    // The flag is shared with the thread only for bots that offer pack info. Otherwise the ask
    // carries none.
    if (bot.OffersPackInfo) {
        request->PackInfoAnswered = std::make_shared<std::atomic<bool>>(false);
        ask.PackInfoAnswered = request->PackInfoAnswered;
    }
    auto thread = std::make_unique<TxQueueProcessingThread>(
        m_requests, network, std::move(ask), logLine, m_environment.closing, ProcessingTiming());
    // On DALnet networks the DCC allow is sent from this thread before the thread starts, and its
    // replies are shown directly.
    if (network->IsDalnet.load())
        TxQueueProcessingThread::SendDccAllow(*network, bot.Nick, [this, weakNetwork](const QString& text) {
            ShowForNetwork(weakNetwork, text);
        });
    thread->Start();
    // The thread is kept until ReapThreads finds it finished or Stop releases it.
    m_threads.push_back(std::move(thread));
}

void DownloadQueue::ReapThreads()
{
    m_threads.remove_if(
        [](const std::unique_ptr<TxQueueProcessingThread>& thread) { return thread->Finished(); });
}

void DownloadQueue::SchedulingTick()
{
    try {
        // While the program closes, no request is started.
        if (Closing()) return;
        ReapThreads();
        // At most one request starts per tick. For example, with maxtransfers 3 and one active,
        // filling both free slots takes two ticks, about 4 s, unless ScheduleSoon adds passes.
        if (m_context.activeRequestCount < CurrentSettings().maxtransfers) MovefromLocalToActive();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.Timer3Timer]"));
    }
}

void DownloadQueue::ReRequestTick()
{
    try {
        const int minutes = CurrentSettings().rerequest;
        // A rerequest of 0 or less turns the check off.
        if (minutes <= 0 || Closing()) return;
        const qint64 now = m_context.Now();
        for (const auto& request : m_requests.Snapshot()) {
            // Only requests queued at a bot with a recorded state time are asked again.
            if (request->CurrentState() != RequestState::Queued || request->StateTime == 0) continue;
            if (!request->Pack || !request->Pack->Bot || request->Pack->Bot->NoReRequest) continue;
            // Minutes become ms in 64 bits. For example, 30 gives 1 800 000, and a large setting
            // cannot overflow an int.
            if (now - request->StateTime < qint64(minutes) * 60 * 1000) continue;
            request->SetState(RequestState::Requesting, {}, QStringLiteral("Requesting Packet"));
            // The bot's old queue position is cleared before the pack is asked for again.
            request->QueuePosition.clear();
            StartRequestThread(request);
        }
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.Timer4Timer]"));
    }
}

void DownloadQueue::SendRemoveAnswer(TxIrcNetwork& network, const QString& nick)
{
    // Uses any request of the nick to choose the form: a CTCP XDCC REMOVE for bots that take
    // requests by CTCP, otherwise a plain "XDCC REMOVE" message. The message goes to the bot's
    // nick, or to the given nick when no request or bot is known.
    const auto request = m_requests.FindAnyOfNick(nick);
    if (request && request->Pack && request->Pack->Bot && request->Pack->Bot->RequestByCtcp)
        network.CTCPQuery(request->Pack->Bot->Nick, QStringLiteral("XDCC"), QStringLiteral("REMOVE"));
    else
        network.Say(request && request->Pack && request->Pack->Bot ? request->Pack->Bot->Nick : nick,
                    QStringLiteral("XDCC REMOVE"));
}

void DownloadQueue::DestroyRequest(const std::shared_ptr<TXiRCRequest>& request)
{
    if (request) DestroyRequests({request});
}

void DownloadQueue::DestroyRequests(const std::vector<std::shared_ptr<TXiRCRequest>>& requests)
{
    QList<quint64> ids;
    for (const auto& request : requests) {
        if (request) ids.append(request->Id);
    }
    if (ids.isEmpty()) return;
    // The two signals bracket the removal, so views hear of every id before any request goes and
    // again after all are gone.
    emit requestsAboutToBeRemoved(ids);
    for (const auto& request : requests) {
        if (!request) continue;
        // Pending change notes are dropped, so no change signal names an id that was removed.
        m_changes.Forget(request->Id);
        m_requests.Remove(request);
    }
    emit requestsRemoved(ids);
}

void DownloadQueue::NoteChanged(quint64 id)
{
    m_changes.Changed(id);
}

void DownloadQueue::RemoveRequest(const std::shared_ptr<TXiRCRequest>& request)
{
    RemoveRequests({request});
}

void DownloadQueue::RemoveRequests(const std::vector<std::shared_ptr<TXiRCRequest>>& requests)
{
    // Running requests are cancelled one by one; the rest go in one batch
    // and the back-up is written once for the whole command.
    std::vector<std::shared_ptr<TXiRCRequest>> gone;
    for (const auto& request : requests) {
        try {
            if (!request) continue;
            switch (request->CurrentState()) {
            // A request still being asked for is only marked Cancelled and stays in the list.
            case RequestState::Requesting:
                request->SetState(RequestState::Cancelled, {}, QStringLiteral("Manually cancelled"));
                break;
            // Connecting and Moving requests are left exactly as they are.
            case RequestState::Connecting:
            case RequestState::Moving:
                break;
            case RequestState::Resuming:
                // The resume time-out is stopped, the cancel text is kept, and the port is
                // cleared.
                request->TimeoutTimer.stop();
                request->KeepMessage = true;
                request->Message = QStringLiteral("Manually cancelled");
                request->SetState(RequestState::Cancelled, {}, QStringLiteral("Manually cancelled"));
                request->DccPort = 0;
                break;
            case RequestState::Receiving:
                // The state is set before the transfer is stopped.
                request->SetState(RequestState::Cancelled, {}, QStringLiteral("Forced Disconnected DCC"));
                request->StopDCC();
                break;
            case RequestState::Queued: {
                // A request waiting in the bot's queue is marked Removing, and XDCC REMOVE is sent
                // the way the bot takes requests. Nothing is sent when the network is gone.
                request->SetState(RequestState::Removing, {}, QStringLiteral("Removing from queue"));
                const TXiRCBot* bot = request->Pack && request->Pack->Bot ? request->Pack->Bot.get() : nullptr;
                if (const auto network = bot ? bot->Network.lock() : nullptr) {
                    if (bot->RequestByCtcp)
                        network->CTCPQuery(bot->Nick, QStringLiteral("XDCC"), QStringLiteral("REMOVE"));
                    else
                        network->Say(bot->Nick, QStringLiteral("XDCC REMOVE"));
                }
                break;
            }
            case RequestState::Cancelling:
            case RequestState::TimingOut:
            case RequestState::Removing:
                // A pending time-out is stopped before the request is marked Cancelled.
                request->TimeoutTimer.stop();
                request->SetState(RequestState::Cancelled, {}, QStringLiteral("Manually cancelled"));
                break;
            default:
                // A request in any other state is removed outright in the batch below.
                gone.push_back(request);
                break;
            }
        } catch (...) {
            Trace(QStringLiteral("[Tmainform.TBXItem2Click]"));
        }
    }
    // With nothing to remove, no signals fire and no back-up is written.
    if (gone.empty()) return;
    try {
        DestroyRequests(gone);
        SaveBackupIfEnabled();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.TBXItem2Click]"));
    }
}

bool DownloadQueue::Clear()
{
    bool removed = false;
    try {
        std::vector<std::shared_ptr<TXiRCRequest>> finished;
        for (const auto& request : m_requests.Snapshot()) {
            // Only requests in a finished state are cleared.
            if (IsFinishedState(request->CurrentState())) finished.push_back(request);
        }
        removed = !finished.empty();
        DestroyRequests(finished);
        if (removed) SaveBackupIfEnabled();
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.TBXItem3Click]"));
    }
    return removed;
}

void DownloadQueue::SetPaused(const std::shared_ptr<TXiRCRequest>& request, bool paused)
{
    if (!request) return;
    const RequestState state = request->CurrentState();
    if (paused) {
        // Pausing applies only to retryable or finished requests. Unpausing applies only to a
        // paused request, which goes back to LocallyQueued.
        if (IsRetryableState(state) || IsFinishedState(state))
            request->SetState(RequestState::Paused, {}, QStringLiteral("Pausing request"));
    } else if (state == RequestState::Paused) {
        request->SetState(RequestState::LocallyQueued, {}, QStringLiteral("Locally queued"));
    }
}

void DownloadQueue::ResetRequest(const std::shared_ptr<TXiRCRequest>& request)
{
    if (!request) return;
    const RequestState state = request->CurrentState();
    if (!IsRetryableState(state) && !IsFinishedState(state) && state != RequestState::Paused) return;
    // Resetting Attempts to 0 lets Eligible start the request without waiting for its retry delay.
    request->Attempts = 0;
    request->SetState(RequestState::LocallyQueued, {}, QStringLiteral("Locally queued"));
}

void DownloadQueue::SetPriority(const std::shared_ptr<TXiRCRequest>& request, quint8 priority)
{
    // Active requests keep their priority. Any value other than high is stored as normal.
    if (!request || IsActiveState(request->CurrentState())) return;
    request->Priority =
        priority == TXiRCRequest::kHighPriority ? TXiRCRequest::kHighPriority : TXiRCRequest::kNormalPriority;
    NoteChanged(request->Id);
    SaveBackupIfEnabled();
}

QString DownloadQueue::FileOf(const TXiRCRequest& request) const
{
    // The completed path counts only once the request is Done and has one set. Otherwise the
    // download path is used, which may be empty.
    if (request.CurrentState() == RequestState::Done && !request.CompletedPath.isEmpty())
        return request.CompletedPath;
    return request.DownloadPath;
}

QString DownloadQueue::FolderOf(const TXiRCRequest& request) const
{
    const QString file = FileOf(request);
    // When the request has no file yet, its folder is the download folder.
    if (file.isEmpty()) return CurrentSettings().downloaddir;
    return QFileInfo(file).absolutePath();
}

bool DownloadQueue::DeleteFile(const TXiRCRequest& request)
{
    const QString file = FileOf(request);
    if (file.isEmpty() || !QFileInfo::exists(file)) return false;
    // Without a confirm callback, nothing is ever deleted.
    if (!m_environment.confirm ||
        !m_environment.confirm(QStringLiteral("Are you sure you want to delete file?")))
        return false;
    return QFile::remove(file);
}

void DownloadQueue::FailRequest(TXiRCRequest& request, const QString& text)
{
    switch (request.CurrentState()) {
    case RequestState::LocallyQueued:
    case RequestState::Requesting:
    case RequestState::Fatal:
    case RequestState::Queued:
    case RequestState::QueueFull:
    case RequestState::TimedOut:
        // A request that is waiting or queued fails with the new text, and the text is not kept.
        request.KeepMessage = false;
        request.SetState(RequestState::Failed, {}, text);
        break;
    case RequestState::Resuming:
    case RequestState::Cancelling:
    case RequestState::TimingOut:
    case RequestState::Removing:
        // A request that is resuming or winding down fails, keeps its message, and has its DCC
        // stopped.
        request.SetState(RequestState::Failed, {}, text);
        request.KeepMessage = true;
        request.StopDCC();
        break;
    // Requests in any other state are left as they are.
    default:
        break;
    }
}

void DownloadQueue::FailRequestsOfNetwork(const TxIrcNetwork& network, const QString& text)
{
    for (const auto& request : m_requests.Snapshot()) {
        if (!request->Pack || !request->Pack->Bot) continue;
        // Networks are matched by identity. A bot whose network is gone gives null and never
        // matches.
        if (request->Pack->Bot->Network.lock().get() != &network) continue;
        FailRequest(*request, text);
    }
}

int DownloadQueue::RemoveRequestsOf(const NetworkSelection& selection)
{
    // An empty selection removes nothing.
    if (selection.IsEmpty()) return 0;
    std::vector<std::shared_ptr<TXiRCRequest>> gone;
    for (const auto& request : m_requests.Snapshot()) {
        if (!request->Pack || !request->Pack->Bot) continue;
        const TXiRCBot& bot = *request->Pack->Bot;
        // A network or channel that has expired is passed to Holds as null.
        if (selection.Holds(bot.Network.lock().get(), bot.Channel.lock().get())) gone.push_back(request);
    }
    if (gone.empty()) return 0;
    DestroyRequests(gone);
    SaveBackupIfEnabled();
    return int(gone.size());
}

void DownloadQueue::BotOffline(const QString& nick)
{
    try {
        for (const auto& request : m_requests.Snapshot()) {
            // Bot nicks are matched regardless of case.
            if (request->BotNick().compare(nick, Qt::CaseInsensitive) != 0) continue;
            FailRequest(*request, QStringLiteral("Failed because of bot disconnection"));
        }
    } catch (...) {
        Trace(QStringLiteral("[tmainform.BotOfflineNotification]"));
    }
}

void DownloadQueue::UpdateRequest(quint64 id, RequestState state, const QString& text)
{
    try {
        // An id that names no request is ignored.
        if (const auto request = m_requests.FindById(id)) request->SetState(state, {}, text);
    } catch (...) {
        Trace(QStringLiteral("[tmainform.UpdateRequestNotification]"));
    }
}

void DownloadQueue::SetBandwidthLimit(qint64 bytesPerSecond)
{
    // Only requests with a running DCC thread and a transfer get the new limit. A negative value
    // is stored as 0, meaning no limit.
    auto lock = m_requests.Items().Lock();
    for (const auto& request : m_requests.Items()) {
        if (request && request->DccThread && request->Transfer)
            request->Transfer->BandwidthLimit.store(std::max<qint64>(0, bytesPerSecond), std::memory_order_relaxed);
    }
}

} // namespace quillon
