/*
 * Keeps the offers database: bots and packs in two keyed indexes, each behind its own mutex,
 * filled by connection threads and read through snapshots. New or changed packs are reported to
 * the GUI job queue or straight to the packet list view. Removal sets Freed on the object, then
 * purges its queued jobs and view rows. Removal passes take a snapshot of an index, test each
 * entry outside the lock and delete matches under it. They call the let-messages-through hook
 * between entries, so an entry may be gone by the time it is reached. Counters are recomputed from
 * the index sizes after the passes.
 */
#include "offers/txircoffers.h"

#include "common/irctext.h"
#include "common/trace.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerunits.h"
#include "offers/packetlistview.h"
#include "offers/tdxqueue.h"

#include <algorithm>
#include <unordered_map>

namespace quillon {

namespace {

// Whether two weak references name the same object, even one that has gone.
template <typename A, typename B> bool SameOwner(const std::weak_ptr<A>& a, const std::weak_ptr<B>& b)
{
    // Compares control blocks rather than locked pointers, so references to an object that has
    // already expired still compare equal.
    return !a.owner_before(b) && !b.owner_before(a);
}

bool IsFilterCharacter(QChar c, bool dropAmpersand)
{
    // Quotes and angle brackets always count; '&' counts only when the caller asks for it.
    switch (c.unicode()) {
    case '"':
    case '\'':
    case '<':
    case '>':
        return true;
    case '&':
        return dropAmpersand;
    default:
        return false;
    }
}

QString PackNoOf(const QString& packNumber)
{
    // Example: "12" becomes "#12" and "#12" stays as it is, so both forms give the same key.
    return packNumber.startsWith(QLatin1Char('#')) ? packNumber : QLatin1Char('#') + packNumber;
}

QString PackTrace(const char* step, const TXiRCPack& pack)
{
    // Builds "[step] -> #n nick", with an empty nick when the pack has no bot.
    return QLatin1Char('[') + QLatin1String(step) + QStringLiteral("] -> ") + pack.PackNo + QLatin1Char(' ') +
           (pack.Bot ? pack.Bot->Nick : QString());
}

} // namespace

OfferKey KeyOf(const TXiRCBot& bot)
{
    return OfferKey::Bot(bot.Nick);
}

OfferKey KeyOf(const TXiRCPack& pack)
{
    // A pack without a bot is keyed with an empty nick.
    return OfferKey::Pack(pack.Bot ? QStringView(pack.Bot->Nick) : QStringView(), pack.PackNo);
}

// Requests start as the built-in empty set, so m_requests is never null.
TxIrcOffers::TxIrcOffers(TDXQueue* jobs) : m_jobs(jobs), m_requests(&m_noRequests) {}

TxIrcOffers::~TxIrcOffers()
{
    ClearPacks();
    ClearBots();
}

void TxIrcOffers::SetRequests(OfferRequests* requests)
{
    // Null restores the empty set, keeping every call through m_requests valid.
    m_requests = requests ? requests : &m_noRequests;
}

void TxIrcOffers::SetPacketListView(PacketListView* view)
{
    m_view = view;
}

void TxIrcOffers::SetCountersChanged(std::function<void()> changed)
{
    m_countersChanged = std::move(changed);
}

void TxIrcOffers::SetLetMessagesThrough(std::function<void()> letThrough)
{
    m_letMessagesThrough = std::move(letThrough);
}

// ---- Bots -------------------------------------------------------------------

std::shared_ptr<TXiRCBot> TxIrcOffers::FindBot(const QString& nick)
{
    std::lock_guard<std::mutex> lock(m_botLock);
    return m_bots.Find(OfferKey::Bot(nick));
}

std::shared_ptr<TXiRCBot> TxIrcOffers::NewBot(const QString& nick,
                                              const std::shared_ptr<TxIrcChannel>& channel,
                                              const std::shared_ptr<TxIrcNetwork>& network)
{
    // Runs under m_botLock from both add paths; the counter already includes the bot about to be
    // added.
    m_botsCounter = m_bots.Count() + 1;
    try {
        return std::make_shared<TXiRCBot>(nick, network, channel);
    } catch (const std::exception&) {
        Trace(QStringLiteral("[TxIrcOffers.NewBot]-B"));
        return nullptr;
    }
}

std::shared_ptr<TXiRCBot> TxIrcOffers::AddBot(const QString& nick,
                                              const std::shared_ptr<TxIrcChannel>& channel,
                                              const std::shared_ptr<TxIrcNetwork>& network)
{
    std::shared_ptr<TXiRCBot> bot;
    {
        std::lock_guard<std::mutex> lock(m_botLock);
        // An existing nick gives null here, whereas FindOrAddBot returns the known bot; a bot
        // keeps the network and channel of its first sighting.
        if (m_bots.Find(OfferKey::Bot(nick))) return nullptr;
        bot = NewBot(nick, channel, network);
        if (!bot) return nullptr;
        m_bots.Add(bot);
        // DestroyBot2 takes this count back down when the bot leaves.
        if (channel) ++channel->BotCount;
    }
    // Runs outside the lock, so the callback may take m_botLock itself.
    CountersChanged();
    return bot;
}

std::shared_ptr<TXiRCBot> TxIrcOffers::FindOrAddBot(const QString& nick,
                                                    const std::shared_ptr<TxIrcChannel>& channel,
                                                    const std::shared_ptr<TxIrcNetwork>& network)
{
    std::shared_ptr<TXiRCBot> bot;
    {
        std::lock_guard<std::mutex> lock(m_botLock);
        if (auto known = m_bots.Find(OfferKey::Bot(nick))) return known;
        bot = NewBot(nick, channel, network);
        if (!bot) return nullptr;
        m_bots.Add(bot);
        if (channel) ++channel->BotCount;
    }
    CountersChanged();
    return bot;
}

// ---- Packs ------------------------------------------------------------------

QString TxIrcOffers::FilterDescription(const QString& description, bool dropAmpersand)
{
    const auto needsFilter = [dropAmpersand](QChar c) { return IsFilterCharacter(c, dropAmpersand); };
    // Fast path: text without any filter character is returned unchanged.
    if (std::none_of(description.begin(), description.end(), needsFilter)) return description;
    QString filtered;
    filtered.reserve(description.size());
    bool inRun = false;
    for (const QChar c : description) {
        // Each run of filter characters collapses into one space. Example with dropAmpersand:
        // "a<&>b" becomes "a b", and "\"x\"" becomes " x ".
        if (IsFilterCharacter(c, dropAmpersand)) {
            if (!inRun) filtered.append(QLatin1Char(' '));
            inRun = true;
        } else {
            filtered.append(c);
            inRun = false;
        }
    }
    return filtered;
}

std::shared_ptr<TXiRCPack> TxIrcOffers::newPack()
{
    try {
        return std::make_shared<TXiRCPack>();
    } catch (const std::exception&) {
        Trace(QStringLiteral("[TxIrcOffers.newPack]"));
        return nullptr;
    }
}

std::shared_ptr<TXiRCPack> TxIrcOffers::CreatePack(const QString& packNo, const QString& sizeText,
                                                   const QString& filtered,
                                                   const std::shared_ptr<TXiRCBot>& bot)
{
    // Runs under m_packLock; bot must be non-null, which both callers check. A number that
    // ParseInt32 rejects after removing '#' gives null and a trace line.
    qint32 number = 0;
    QString digits = packNo;
    digits.remove(QLatin1Char('#'));
    if (!ParseInt32(digits, number)) {
        Trace(QStringLiteral("[AddPack] -> ") + bot->Nick + QLatin1Char('@') + packNo);
        return nullptr;
    }
    // As with bots, the counter already includes the pack about to be added.
    m_packsCounter = m_packs.Count() + 1;
    auto pack = newPack();
    if (!pack) return nullptr;
    pack->Bot = bot;
    pack->PackNo = packNo;
    pack->Number = number;
    pack->Description = filtered;
    pack->SizeText = sizeText;
    pack->SizeKB = GetExactSize(pack->SizeText);
    // Replaces the size text with an equal stored one, so packs of the same size share one string.
    ShareSizeText(*pack);
    m_packs.Add(pack);
    return pack;
}

void TxIrcOffers::UpdatePack(const std::shared_ptr<TXiRCPack>& pack, const QString& filtered,
                             const QString& sizeText)
{
    // Unchanged texts leave the pack alone and queue nothing.
    if (filtered == pack->Description && sizeText == pack->SizeText) return;
    pack->Description = filtered;
    pack->SizeText = sizeText;
    pack->SizeKB = GetExactSize(pack->SizeText);
    ShareSizeText(*pack);
    // Queues a repaint of the pack's row, then tells the requests object whether a request exists
    // for this bot and pack number.
    if (m_jobs) m_jobs->AddToQueue(pack, TDXQueue::RefreshItem);
    const bool requested = pack->Bot && m_requests->FindRequest(*pack->Bot, pack->PackNo);
    m_requests->QueuedPackChanged(requested);
}

std::shared_ptr<TXiRCPack> TxIrcOffers::AddPack(const QString& packNumber, const QString& sizeText,
                                                const QString& description,
                                                const std::shared_ptr<TXiRCBot>& bot)
{
    if (!bot) return nullptr;
    std::shared_ptr<TXiRCPack> created;
    try {
        const QString packNo = PackNoOf(packNumber);
        // Ampersands are dropped on this path but kept by AddOrUpdatePack.
        const QString filtered = FilterDescription(description, true);
        std::lock_guard<std::mutex> lock(m_packLock);
        // A known pack is updated and null is returned, so null means either already known or
        // failed.
        if (auto existing = m_packs.Find(OfferKey::Pack(bot->Nick, packNo))) {
            // The bot itself now names the pack.
            existing->ManualEntry = false;
            UpdatePack(existing, filtered, sizeText);
            return nullptr;
        }
        created = CreatePack(packNo, sizeText, filtered, bot);
        // The new row reaches the list through the job queue; AddOrUpdatePack appends to the view
        // directly instead.
        if (created && m_jobs) m_jobs->AddToQueue(created, TDXQueue::AddItem);
    } catch (const std::exception&) {
        Trace(QStringLiteral("[AddPack] -> ") + bot->Nick + QLatin1Char('@') + packNumber);
    }
    if (created) CountersChanged();
    return created;
}

std::shared_ptr<TXiRCPack> TxIrcOffers::AddOrUpdatePack(const QString& packNumber, const QString& sizeText,
                                                        const QString& description,
                                                        const std::shared_ptr<TXiRCBot>& bot)
{
    if (!bot) return nullptr;
    std::shared_ptr<TXiRCPack> pack;
    bool created = false;
    try {
        const QString packNo = PackNoOf(packNumber);
        const QString filtered = FilterDescription(description, false);
        std::lock_guard<std::mutex> lock(m_packLock);
        pack = m_packs.Find(OfferKey::Pack(bot->Nick, packNo));
        if (pack) {
            // A description of "?" keeps the stored texts, the size included.
            if (description != QLatin1String("?")) UpdatePack(pack, filtered, sizeText);
        } else {
            pack = CreatePack(packNo, sizeText, filtered, bot);
            created = pack != nullptr;
        }
    } catch (const std::exception&) {
        Trace(QStringLiteral("[AddOrUpdatePack] -> ") + bot->Nick + QLatin1Char('@') + packNumber);
    }
    if (created) {
        // Appended outside m_packLock; this path queues no AddItem job.
        if (m_view) m_view->AppendRow(pack);
        CountersChanged();
    }
    // The existing or new pack; null when the bot is missing, creation failed, or an exception
    // came before the lookup.
    return pack;
}

std::shared_ptr<TXiRCPack> TxIrcOffers::FindPack(const QString& nick, const QString& packNo)
{
    std::lock_guard<std::mutex> lock(m_packLock);
    return m_packs.Find(OfferKey::Pack(nick, PackNoOf(packNo)));
}

bool TxIrcOffers::RemovePack(const std::shared_ptr<TXiRCPack>& pack)
{
    // Refused for a pack already dead, one with a pending request, or one the index no longer
    // holds.
    if (!pack || !pack->Alive()) return false;
    if (pack->Bot && m_requests->FindRequest(*pack->Bot, pack->PackNo)) return false;
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        if (!m_packs.Delete(*pack)) return false;
    }
    // Outside the lock, because DestroyPack takes m_packLock itself to refresh the counter.
    DestroyPack(pack);
    if (m_view) m_view->RemoveFreedRows();
    return true;
}

void TxIrcOffers::DestroyPack(const std::shared_ptr<TXiRCPack>& pack)
{
    try {
        pack->Freed = true;
        // Marks the pack and drops its queued jobs; the counter then takes the index size, which
        // no longer includes it.
        if (m_jobs) m_jobs->DropJobsOf(*pack);
    } catch (const std::exception&) {
        Trace(QStringLiteral("[TxIrcOffers.DestroyPack]-B"));
    }
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        m_packsCounter = m_packs.Count();
    }
    CountersChanged();
}

void TxIrcOffers::DestroyPack2(const std::shared_ptr<TXiRCPack>& pack)
{
    // Only marks the pack; callers drop freed jobs and rows once per pass instead of once per
    // pack.
    pack->Freed = true;
}

void TxIrcOffers::DestroyBot2(const std::shared_ptr<TXiRCBot>& bot)
{
    // Takes back the BotCount increment from adding, if the channel still exists.
    if (const auto channel = bot->Channel.lock()) --channel->BotCount;
    bot->Freed = true;
}

void TxIrcOffers::ClearPacks()
{
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        // The index is emptied under the lock and the packs are marked afterwards, so marking
        // holds no lock.
        packs = m_packs.Snapshot();
        m_packs.Clear();
    }
    for (const auto& pack : packs)
        DestroyPack2(pack);
    if (m_jobs) m_jobs->DropFreedJobs();
}

void TxIrcOffers::ClearBots()
{
    std::vector<std::shared_ptr<TXiRCBot>> bots;
    {
        std::lock_guard<std::mutex> lock(m_botLock);
        bots = m_bots.Snapshot();
        m_bots.Clear();
    }
    for (const auto& bot : bots)
        DestroyBot2(bot);
}

// ---- Removal passes -----------------------------------------------------------

void TxIrcOffers::RemovePacksWhere(const char* step, const std::function<bool(const TXiRCPack&)>& condition,
                                   bool keepRequested)
{
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        // A snapshot, so the tests and the hook run without m_packLock held.
        packs = m_packs.Snapshot();
    }
    RemovePacksIn(packs, step, condition, keepRequested);
}

void TxIrcOffers::RemovePacksIn(const std::vector<std::shared_ptr<TXiRCPack>>& candidates, const char* step,
                                const std::function<bool(const TXiRCPack&)>& condition, bool keepRequested)
{
    for (const auto& pack : candidates) {
        // Work done between entries may have removed this one already.
        if (pack->Alive()) {
            try {
                // With keepRequested, a pack that has a pending request survives.
                if (condition(*pack) &&
                    !(keepRequested && pack->Bot && m_requests->FindRequest(*pack->Bot, pack->PackNo))) {
                    std::lock_guard<std::mutex> lock(m_packLock);
                    // Delete fails if another path removed the pack meanwhile, so each pack is
                    // marked freed once.
                    if (m_packs.Delete(*pack)) DestroyPack2(pack);
                }
            } catch (const std::exception&) {
                Trace(PackTrace(step, *pack));
            }
        }
        // Called for every entry, tested or not; each call raises m_letThroughCalls, which
        // RemoveBotsOf reads to tell whether messages ran.
        LetMessagesThrough();
    }
    // Freed jobs and view rows are purged once, after the whole pass.
    if (m_jobs) m_jobs->DropFreedJobs();
    if (m_view) m_view->RemoveFreedRows();
}

void TxIrcOffers::RemoveBotsWhere(const char* step, const std::function<bool(const TXiRCBot&)>& condition,
                                  bool keepQueued)
{
    std::vector<std::shared_ptr<TXiRCBot>> bots;
    {
        std::lock_guard<std::mutex> lock(m_botLock);
        bots = m_bots.Snapshot();
    }
    bool removed = false;
    for (const auto& bot : bots) {
        if (!bot->Freed) {
            try {
                // With keepQueued, a bot that has queued requests is spared.
                if (condition(*bot) && !(keepQueued && m_requests->FindQueuedBot(bot->Nick))) {
                    std::lock_guard<std::mutex> lock(m_botLock);
                    if (m_bots.Delete(*bot)) {
                        DestroyBot2(bot);
                        removed = true;
                    }
                }
            } catch (const std::exception&) {
                Trace(QLatin1Char('[') + QLatin1String(step) + QStringLiteral("] -> ") + bot->Nick);
            }
        }
        LetMessagesThrough();
    }
    // The orphan scan runs only when at least one bot went.
    if (removed) RemoveOrphanPacks();
}

void TxIrcOffers::RemoveOrphanPacks()
{
    // A pack announced while its bot's removal pass ran would outlive the bot;
    // it goes with it.
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        packs = m_packs.Snapshot();
        for (const auto& pack : packs) {
            // Unlike the other passes, this one tests and deletes within a single hold of the
            // lock.
            if (pack->Bot && pack->Bot->Freed && m_packs.Delete(*pack)) DestroyPack2(pack);
        }
    }
    if (m_jobs) m_jobs->DropFreedJobs();
    if (m_view) m_view->RemoveFreedRows();
}

void TxIrcOffers::RemovePackBasedOnStatus()
{
    // Offline means not online while the channel is joined; packs with pending requests stay.
    RemovePacksWhere(
        "RemovePackBasedOnStatus", [](const TXiRCPack& pack) { return pack.Bot && pack.Bot->Offline(); },
        true);
}

void TxIrcOffers::RemoveBotBasedOnStatus()
{
    RemoveBotsWhere(
        "RemoveBotBasedOnStatus", [](const TXiRCBot& bot) { return bot.Offline(); }, true);
}

void TxIrcOffers::RemovePackBasedOnDisconnect()
{
    // Picks packs whose bot's channel is not joined or has gone; requested packs stay.
    RemovePacksWhere(
        "RemovePackBasedOnDisconnect",
        [](const TXiRCPack& pack) { return pack.Bot && !pack.Bot->ChannelJoined(); }, true);
}

void TxIrcOffers::RemoveBotBasedOnDisconnect()
{
    RemoveBotsWhere(
        "RemoveBotBasedOnDisconnect", [](const TXiRCBot& bot) { return !bot.ChannelJoined(); }, true);
}

void TxIrcOffers::RemovePackBasedOnNetwork(const TxIrcNetwork& network)
{
    const std::weak_ptr<const TxIrcNetwork> target = network.weak_from_this();
    RemovePacksWhere(
        "RemovePackBasedOnNetwork",
        [&target](const TXiRCPack& pack) { return pack.Bot && SameOwner(pack.Bot->Network, target); }, false);
}

void TxIrcOffers::RemoveBotBasedOnNetwork(const TxIrcNetwork& network)
{
    const std::weak_ptr<const TxIrcNetwork> target = network.weak_from_this();
    RemoveBotsWhere(
        "RemoveBotBasedOnNetwork", [&target](const TXiRCBot& bot) { return SameOwner(bot.Network, target); },
        false);
}

void TxIrcOffers::RemovePackBasedOnChannel(const TxIrcChannel& channel)
{
    const std::weak_ptr<const TxIrcChannel> target = channel.weak_from_this();
    RemovePacksWhere(
        "RemovePackBasedOnChannel",
        [&target](const TXiRCPack& pack) { return pack.Bot && SameOwner(pack.Bot->Channel, target); }, false);
}

void TxIrcOffers::RemoveBotBasedOnChannel(const TxIrcChannel& channel)
{
    const std::weak_ptr<const TxIrcChannel> target = channel.weak_from_this();
    RemoveBotsWhere(
        "RemoveBotBasedOnChannel", [&target](const TXiRCBot& bot) { return SameOwner(bot.Channel, target); },
        false);
}

void TxIrcOffers::ClearOfflineBots()
{
    // Packs go first under their own keep rule. Removing bots first would sweep their packs
    // through RemoveOrphanPacks, which keeps none.
    RemovePackBasedOnStatus();
    RemoveBotBasedOnStatus();
    CountersFromIndexes();
}

void TxIrcOffers::ClearDisconnectedBots()
{
    // Same order as ClearOfflineBots, for bots whose channel is not joined.
    RemovePackBasedOnDisconnect();
    RemoveBotBasedOnDisconnect();
    CountersFromIndexes();
}

void TxIrcOffers::RemoveOffersOfNetwork(const TxIrcNetwork& network)
{
    NetworkSelection selection;
    // The bots are judged once; the same set then drives the job drop, the pack removal and the
    // bot removal.
    selection.Networks.insert(&network);
    const BotSet bots = BotsOf(selection);
    // Jobs are matched by the pack's bot, so jobs of packs the index no longer holds go as well.
    DropJobsOf(bots);
    RemovePacksOf(bots);
    RemoveBotsOf(selection, bots);
}

void TxIrcOffers::RemoveOffersOfChannel(const TxIrcChannel& channel)
{
    NetworkSelection selection;
    selection.Channels.insert(&channel);
    const BotSet bots = BotsOf(selection);
    DropJobsOf(bots);
    RemovePacksOf(bots);
    RemoveBotsOf(selection, bots);
}

namespace {

bool Selected(const NetworkSelection& selection, const TXiRCBot& bot)
{
    // Only the owners the selection can hold are looked at: a removal of
    // channels never locks a bot's network.
    if (!selection.Channels.isEmpty() && selection.Holds(nullptr, bot.Channel.lock().get())) return true;
    return !selection.Networks.isEmpty() && selection.Holds(bot.Network.lock().get(), nullptr);
}

} // namespace

TxIrcOffers::BotSet TxIrcOffers::BotsOf(const NetworkSelection& selection)
{
    BotSet judged;
    // Records the hook count at judging time, so RemoveBotsOf can tell whether messages ran since.
    judged.letThrough = m_letThroughCalls;
    if (selection.IsEmpty()) return judged;
    std::lock_guard<std::mutex> lock(m_botLock);
    m_bots.ForEach([&](const std::shared_ptr<TXiRCBot>& bot) {
        if (Selected(selection, *bot)) judged.bots.insert(bot.get());
    });
    return judged;
}

void TxIrcOffers::DropJobsOf(const BotSet& bots)
{
    if (m_jobs && !bots.empty())
        m_jobs->DropJobsWhere([&bots](const TXiRCPack& pack) { return pack.Bot && bots.contains(pack.Bot.get()); });
}

void TxIrcOffers::RemovePacksOf(const BotSet& bots)
{
    // A pack's bot is in the bot list while the pack lives (a pack whose bot
    // goes during a pass goes with it), so the packs to take are those of the
    // chosen bots, picked under the lock without copying the whole list.
    if (bots.empty()) return;
    std::vector<std::shared_ptr<TXiRCPack>> picked;
    {
        std::lock_guard<std::mutex> lock(m_packLock);
        m_packs.ForEach([&](const std::shared_ptr<TXiRCPack>& pack) {
            if (pack->Bot && bots.contains(pack->Bot.get())) picked.push_back(pack);
        });
    }
    // Every picked pack goes, requested or not.
    RemovePacksIn(picked, "RemovePacksOf", [](const TXiRCPack&) { return true; }, false);
    CountersFromIndexes();
}

void TxIrcOffers::RemoveBotsOf(const NetworkSelection& selection, const BotSet& judged)
{
    if (selection.IsEmpty()) return;
    // Example: bots judged at count 7 and the count is still 7 here, so the set is used as is. If
    // the pack pass made five hook calls, the count is now 12 and bots are judged again against
    // the selection, which catches bots added meanwhile.
    if (judged.letThrough == m_letThroughCalls) {
        // Nothing came in since the bots were judged: the verdict stands.
        if (judged.empty()) return;
        RemoveBotsWhere(
            "RemoveBotsOf", [&judged](const TXiRCBot& bot) { return judged.contains(&bot); }, false);
    } else {
        RemoveBotsWhere(
            "RemoveBotsOf", [&selection](const TXiRCBot& bot) { return Selected(selection, bot); }, false);
    }
    CountersFromIndexes();
}

// ---- Presence -------------------------------------------------------------------

void TxIrcOffers::MarkBotsOfflineOfNetwork(const TxIrcNetwork& network)
{
    const std::weak_ptr<const TxIrcNetwork> target = network.weak_from_this();
    std::lock_guard<std::mutex> lock(m_botLock);
    m_bots.ForEach([&target](const std::shared_ptr<TXiRCBot>& bot) {
        // Only the flag changes; the bots stay, and later tests see them as offline or
        // disconnected.
        if (SameOwner(bot->Network, target)) bot->Online = false;
    });
}

void TxIrcOffers::MarkBotsOfflineOfChannel(const TxIrcChannel& channel)
{
    const std::weak_ptr<const TxIrcChannel> target = channel.weak_from_this();
    std::lock_guard<std::mutex> lock(m_botLock);
    m_bots.ForEach([&target](const std::shared_ptr<TXiRCBot>& bot) {
        if (SameOwner(bot->Channel, target)) bot->Online = false;
    });
}

// ---- Reading ----------------------------------------------------------------------

int TxIrcOffers::BotIndexCount()
{
    std::lock_guard<std::mutex> lock(m_botLock);
    return m_bots.Count();
}

int TxIrcOffers::PackIndexCount()
{
    std::lock_guard<std::mutex> lock(m_packLock);
    return m_packs.Count();
}

std::vector<std::shared_ptr<TXiRCBot>> TxIrcOffers::Bots()
{
    std::lock_guard<std::mutex> lock(m_botLock);
    return m_bots.Snapshot();
}

std::vector<std::shared_ptr<TXiRCPack>> TxIrcOffers::Packs()
{
    std::lock_guard<std::mutex> lock(m_packLock);
    return m_packs.Snapshot();
}

QString TxIrcOffers::BotsCounterText() const
{
    // The counters are atomics, read here without either index lock.
    return PadNumber(m_botsCounter.load(), 5);
}

QString TxIrcOffers::PacksCounterText() const
{
    return PadNumber(m_packsCounter.load(), 5);
}

void TxIrcOffers::ShareSizeText(TXiRCPack& pack)
{
    // Bounded, so odd texts cannot make it grow without end; beyond the
    // bound texts are simply not shared.
    constexpr qsizetype kMaxSizeTexts = 4096;
    // Both callers hold m_packLock, which also guards m_sizeTexts.
    const auto known = m_sizeTexts.constFind(pack.SizeText);
    if (known != m_sizeTexts.constEnd())
        pack.SizeText = *known;
    else if (m_sizeTexts.size() < kMaxSizeTexts)
        m_sizeTexts.insert(pack.SizeText);
}

void TxIrcOffers::CountersFromIndexes()
{
    // Each count takes its own lock in turn, so the two are not read at the same instant.
    m_botsCounter = BotIndexCount();
    m_packsCounter = PackIndexCount();
    CountersChanged();
}

void TxIrcOffers::CountersChanged()
{
    if (m_countersChanged) m_countersChanged();
}

void TxIrcOffers::LetMessagesThrough()
{
    // Counted before the callback, even when no callback is set.
    ++m_letThroughCalls;
    if (m_letMessagesThrough) m_letMessagesThrough();
}

} // namespace quillon
