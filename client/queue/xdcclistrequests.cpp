/*
 * Owns the XDCC list requests and drives each through its states. Every change goes through
 * SetListState, which stamps the time, sets the status text, records the id with the batching
 * change collector and, on entering Requesting, asks the bot at once or falls back to
 * LocallyQueued until the channel is joined. The timer's Tick retries queued, timed-out and failed
 * requests, times out unanswered asks and ends lists after silence; BotLine and NoSuchNick move
 * waiting requests on incoming lines. Removals go through Destroy, which waits while Tick walks
 * the list and announces each removal before and after it.
 */
#include "queue/xdcclistrequests.h"

#include "common/trace.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/listnamechecks.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"

#include <QDateTime>

#include <algorithm>

namespace quillon {

namespace {

// One shared text for every move into Requesting, whether first ask, retry, reset or resume.
const QString kRequestingText = QStringLiteral("Requesting XDCC List");

// Holds the list for a walk; removals asked for meanwhile wait for its end.
class Walk
{
public:
    // The recursive lock lets code inside the walk lock the list again: Tick → SetListState(Done)
    // → Clear → Snapshot relocks, and Destroy sees m_walking above 0 and defers.
    Walk(TLinkedList<XdccListRequests::Request>& items, int& walking) : m_lock(items.Lock()), m_walking(walking)
    {
        ++m_walking;
    }
    ~Walk() { --m_walking; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    int& m_walking;
};

// Compares by address: true only when the weak pointer is still alive and points at that very
// object.
template <typename Pointer, typename Object> bool Is(const std::weak_ptr<Pointer>& weak, const Object& object)
{
    const auto strong = weak.lock();
    return strong && strong.get() == &object;
}

} // namespace

XdccListRequests::XdccListRequests(TxIrcOffers& offers, Clock now, QObject* parent)
    : QObject(parent), m_offers(offers), m_now(std::move(now)),
      m_changes(this, [this](const QList<quint64>& added, const QList<quint64>& changed) {
          // Within one batch the added ids are announced before the changed ones.
          if (!added.isEmpty()) emit requestsAdded(added);
          if (!changed.isEmpty()) emit requestsChanged(changed);
      })
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &XdccListRequests::Tick);
}

XdccListRequests::~XdccListRequests()
{
    m_timer.stop();
}

void XdccListRequests::Start()
{
    m_timer.start();
}

void XdccListRequests::Stop()
{
    m_timer.stop();
}

qint64 XdccListRequests::Now() const
{
    // An injected clock takes precedence over the system time.
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

std::vector<XdccListRequests::Request> XdccListRequests::Snapshot() const
{
    auto lock = m_items.Lock();
    // Callers loop over the copy without holding the lock, so they can change states or remove
    // requests as they go.
    return std::vector<Request>(m_items.begin(), m_items.end());
}

XdccListRequests::Request XdccListRequests::FindById(quint64 id) const
{
    auto lock = m_items.Lock();
    for (const auto& request : m_items) {
        if (request->Id == id) return request;
    }
    return {};
}

XdccListRequests::Request XdccListRequests::AddXdccListRequest(const std::shared_ptr<TxIrcNetwork>& network,
                                                                const std::shared_ptr<TxIrcChannel>& channel,
                                                                const QString& nick, const QString& pool)
{
    try {
        const QString botNick = nick.trimmed();
        const QString poolText = pool.trimmed();
        // The nick is the target of the request line, the pool part of its text.
        if (!IsIrcWord(botNick) || HasLineBreaker(poolText)) {
            Trace(QStringLiteral("[Tmainform.AddXdccListRequest] -> refused: ") + Displayable(botNick));
            return {};
        }
        // An open request for the same bot (case ignored), the same network object and the same
        // pool (case ignored) is returned instead of a new one; the channel is not compared, and
        // Done, Cancelled or Denied requests never match, so a finished list can be asked for
        // again.
        for (const auto& request : Snapshot()) {
            if (IsClearableListState(request->State)) continue;
            if (request->Nick.compare(botNick, Qt::CaseInsensitive) != 0) continue;
            if (request->Network.lock() != network) continue;
            if (request->Pool.compare(poolText, Qt::CaseInsensitive) != 0) continue;
            return request;
        }
        // Known before it answers: the pack lines of a known bot are taken
        // wherever they come from, a private notice included.
        if (network && channel) m_offers.FindOrAddBot(botNick, channel, network);

        auto request = std::make_shared<XdccListRequest>();
        // Ids only grow, so an id never names two requests in one run.
        request->Id = m_nextId++;
        request->Nick = botNick;
        request->Pool = poolText;
        request->Network = network;
        request->Channel = channel;
        m_items.Add(request);
        // Announced as added before SetListState records the change, which may already ask the
        // bot.
        m_changes.Added(request->Id);
        SetListState(*request, XdccListState::ListRequesting, kRequestingText);
        return request;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.AddXdccListRequest] -> ") + nick);
        return {};
    }
}

bool XdccListRequests::ChannelJoined(const XdccListRequest& request) const
{
    const auto channel = request.Channel.lock();
    return channel && channel->Status() == ChannelStatus::Joined;
}

void XdccListRequests::SetListState(XdccListRequest& request, XdccListState state,
                                    const std::optional<QString>& message)
{
    // Without a message the previous one stays, so a list closed by silence keeps the bot's last
    // line.
    if (message) request.Message = *message;
    request.LastTime = Now();
    request.State = state;
    request.StateText = XdccListStateText(state);
    // The change is recorded before the switch, so a nested move to LocallyQueued records the same
    // id a second time.
    m_changes.Changed(request.Id);
    switch (state) {
    case XdccListState::ListRequesting:
        // With its network or channel gone the request stays Requesting without an ask; Tick then
        // times it out like an unanswered one.
        if (request.Network.expired() || request.Channel.expired()) return;
        if (!ChannelJoined(request)) {
            // The nested call lands in the default case, so a queued request neither counts an
            // attempt nor asks.
            SetListState(request, XdccListState::ListLocallyQueued, QStringLiteral("Locally queued"));
            return;
        }
        // Attempts counts real asks only.
        ++request.Attempts;
        AskBot(request);
        return;
    case XdccListState::ListDone:
        // Auto-clear removes every clearable request, not just this one; during Tick the removal
        // is deferred to the end of the walk.
        if (m_autoClear) Clear();
        return;
    default:
        return;
    }
}

bool XdccListRequests::AsksByCtcp(const XdccListRequest& request) const
{
    const auto bot = m_offers.FindBot(request.Nick);
    // Known bot with RequestByCtcp and OtherMethod false: CTCP; after one time-out OtherMethod is
    // true and a private message goes out. An unknown bot starts with a message and switches to
    // CTCP after a time-out.
    return (bot && bot->RequestByCtcp) != request.OtherMethod;
}

void XdccListRequests::AskBot(XdccListRequest& request)
{
    const auto network = request.Network.lock();
    if (!network) return;
    if (AsksByCtcp(request)) {
        // CTCP form: XDCC with argument "list" or "list <pool>".
        const QString argument =
            request.Pool.isEmpty() ? QStringLiteral("list") : QStringLiteral("list ") + request.Pool;
        network->CTCPQuery(request.Nick, QStringLiteral("XDCC"), argument);
    } else {
        const QString text =
            request.Pool.isEmpty() ? QStringLiteral("xdcc list") : QStringLiteral("xdcc list ") + request.Pool;
        network->Say(request.Nick, text);
    }
}

void XdccListRequests::Tick()
{
    try {
        const qint64 now = Now();
        {
            Walk walk(m_items, m_walking);
            for (const auto& request : m_items) {
                XdccListRequest& r = *request;
                // LastTime moves on every state change and every bot line, so waited counts from
                // the latest of them.
                const qint64 waited = now - r.LastTime;
                switch (r.State) {
                case XdccListState::ListLocallyQueued:
                    // ChannelJoined also checks that the channel still exists.
                    if (!r.Network.expired() && ChannelJoined(r))
                        SetListState(r, XdccListState::ListRequesting, kRequestingText);
                    break;
                case XdccListState::ListRequesting:
                    if (waited >= kAnswerWaitMs) {
                        // Flipped before the time-out is recorded, so the retry below already asks
                        // the other way.
                        r.OtherMethod = !r.OtherMethod;
                        SetListState(r, XdccListState::ListTimedOut, QStringLiteral("Request timed out"));
                    }
                    break;
                case XdccListState::ListTimedOut:
                case XdccListState::ListFailed:
                    // A failed or timed-out request waits another kAnswerWaitMs: asked at t, timed
                    // out at t+W, asked again at t+2W.
                    if (waited >= kAnswerWaitMs) SetListState(r, XdccListState::ListRequesting, kRequestingText);
                    break;
                case XdccListState::ListReceiving:
                    // No message is passed, so the last line received stays visible.
                    if (waited >= kSilenceMs) SetListState(r, XdccListState::ListDone);
                    break;
                default:
                    break;
                }
            }
        }
        // Runs after the walk's scope has closed, so m_walking is back down and Destroy removes
        // the deferred requests now; exchange leaves m_deferred empty first.
        Destroy(std::exchange(m_deferred, {}));
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.TimerCTimer]"));
    }
}

bool XdccListRequests::IsRefusal(const QString& lower)
{
    // Substring tests on the lower-cased line: "denied" anywhere in it counts as a refusal.
    for (const char* word : {"denied", "disabled", "stfu", "the owner has requested that no lists be sent"}) {
        if (lower.contains(QLatin1String(word))) return true;
    }
    return false;
}

bool XdccListRequests::IsListEnd(const QString& lower)
{
    // A line mentioning "motd" or "total offered" ends the list at once rather than waiting for
    // silence.
    return lower.contains(QLatin1String("motd")) || lower.contains(QLatin1String("total offered"));
}

XdccListRequests::Request XdccListRequests::FindWaiting(const TxIrcNetwork& network, const QString& nick) const
{
    auto lock = m_items.Lock();
    for (const auto& request : m_items) {
        // Only Requesting and Receiving requests match, and the network must be the very object
        // the line came from.
        if (!IsWaitingForBot(request->State)) continue;
        if (request->Nick.compare(nick, Qt::CaseInsensitive) != 0) continue;
        if (Is(request->Network, network)) return request;
    }
    return {};
}

bool XdccListRequests::BotLine(const TxIrcNetwork& network, const QString& nick, const QString& text,
                               const QString& lower)
{
    const auto request = FindWaiting(network, nick);
    if (!request) return false;
    // Receiving is set first, so every line refreshes the message and LastTime; a refusal or end
    // line then moves on at once. false tells the caller no waiting request took the line.
    SetListState(*request, XdccListState::ListReceiving, text);
    // A refusal wins over a line that also reads like the end of a list.
    if (IsRefusal(lower))
        SetListState(*request, XdccListState::ListDenied, text);
    else if (IsListEnd(lower))
        SetListState(*request, XdccListState::ListDone, text);
    return true;
}

void XdccListRequests::NoSuchNick(const TxIrcNetwork& network, const QString& nick, const QString& text)
{
    try {
        // Only a request the bot should be answering: a finished one would
        // otherwise be asked again every few minutes for ever.
        if (const auto request = FindWaiting(network, nick))
            SetListState(*request, XdccListState::ListFailed, text);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.NoSuchNick] -> ") + nick);
    }
}

void XdccListRequests::PostNoSuchNick(std::weak_ptr<TxIrcNetwork> network, const QString& nick,
                                      const QString& text)
{
    // The call runs from m_mailbox; the network is held weakly, and if it is gone by then nothing
    // happens.
    m_mailbox.Post([this, network = std::move(network), nick, text] {
        if (const auto strong = network.lock()) NoSuchNick(*strong, nick, text);
    });
}

void XdccListRequests::FailRequestsOfNetwork(const TxIrcNetwork& network, const QString& text)
{
    // Only requests in progress on that network fail; queued, paused and finished ones are left,
    // and Tick retries the failed ones after kAnswerWaitMs.
    for (const auto& request : Snapshot()) {
        switch (request->State) {
        case XdccListState::ListRequesting:
        case XdccListState::ListTimedOut:
        case XdccListState::ListReceiving:
            if (Is(request->Network, network)) SetListState(*request, XdccListState::ListFailed, text);
            break;
        default:
            break;
        }
    }
}

void XdccListRequests::RemoveWhere(const std::function<bool(const XdccListRequest&)>& condition)
{
    // Matches are collected first and destroyed together, so listeners get one pair of removal
    // signals.
    std::vector<Request> gone;
    for (const auto& request : Snapshot()) {
        if (condition(*request)) gone.push_back(request);
    }
    Destroy(gone);
}

void XdccListRequests::RemoveRequestsOfNetwork(const TxIrcNetwork& network)
{
    RemoveWhere([&network](const XdccListRequest& request) { return Is(request.Network, network); });
}

void XdccListRequests::RemoveRequestsOfChannel(const TxIrcChannel& channel)
{
    RemoveWhere([&channel](const XdccListRequest& request) { return Is(request.Channel, channel); });
}

void XdccListRequests::RemoveRequestsOf(const NetworkSelection& selection)
{
    // Returns at once for an empty selection or an empty list, without walking it.
    if (selection.IsEmpty() || Count() == 0) return;
    RemoveWhere([&selection](const XdccListRequest& request) {
        // A gone network or channel is passed as null; Holds decides what that matches.
        return selection.Holds(request.Network.lock().get(), request.Channel.lock().get());
    });
}

void XdccListRequests::RemoveRequest(const Request& request)
{
    if (!request) return;
    // A waiting request is only cancelled and stays listed as Cancelled; removing it again
    // destroys it.
    if (IsWaitingForBot(request->State))
        SetListState(*request, XdccListState::ListCancelled, QStringLiteral("Manually cancelled"));
    else
        Destroy({request});
}

void XdccListRequests::ResetRequest(const Request& request)
{
    // Not while the bot is being asked or answering; the attempt count restarts at 0 and the first
    // new ask makes it 1.
    if (!request || IsWaitingForBot(request->State)) return;
    request->Attempts = 0;
    SetListState(*request, XdccListState::ListRequesting, kRequestingText);
}

void XdccListRequests::SetPaused(const Request& request, bool paused)
{
    if (!request) return;
    if (paused) {
        // A waiting request cannot be paused, and pausing a paused one does not touch its time or
        // message; resuming only works from Paused.
        if (!IsWaitingForBot(request->State) && request->State != XdccListState::ListPaused)
            SetListState(*request, XdccListState::ListPaused, QStringLiteral("Pausing request"));
    } else if (request->State == XdccListState::ListPaused) {
        SetListState(*request, XdccListState::ListRequesting, kRequestingText);
    }
}

bool XdccListRequests::Clear()
{
    std::vector<Request> finished;
    for (const auto& request : Snapshot()) {
        if (IsClearableListState(request->State)) finished.push_back(request);
    }
    Destroy(finished);
    // true when any request was in a clearable state.
    return !finished.empty();
}

void XdccListRequests::Destroy(const std::vector<Request>& requests)
{
    if (requests.empty()) return;
    // During a Tick walk removals are queued instead, each request once, and carried out at the
    // walk's end.
    if (m_walking > 0) {
        for (const auto& request : requests) {
            if (std::find(m_deferred.begin(), m_deferred.end(), request) == m_deferred.end())
                m_deferred.push_back(request);
        }
        return;
    }
    QList<quint64> ids;
    std::vector<Request> present;
    {
        auto lock = m_items.Lock();
        for (const auto& request : requests) {
            // Requests already gone and repeated ids are skipped, so each id is announced once and
            // only for a present request.
            if (std::find(m_items.begin(), m_items.end(), request) == m_items.end()) continue;
            if (ids.contains(request->Id)) continue;
            ids.append(request->Id);
            present.push_back(request);
        }
    }
    if (ids.isEmpty()) return;
    // Announced with the lock released and before removal, so the model can still drop its rows
    // while the requests exist.
    emit requestsAboutToBeRemoved(ids);
    for (const auto& request : present) {
        // A change still batched for this id is dropped, so no change is announced for a removed
        // request.
        m_changes.Forget(request->Id);
        m_items.Remove(request);
    }
    emit requestsRemoved(ids);
}

} // namespace quillon
