#pragma once

#include "irc/networkselection.h"
#include "offers/offerrequests.h"
#include "offers/offersindex.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

namespace quillon {

class PacketListView;
class TDXQueue;
class TxIrcChannel;
class TxIrcNetwork;

// The index keys: a bot's nick; a pack's bot nick, "@" and PackNo.
OfferKey KeyOf(const TXiRCBot& bot);
OfferKey KeyOf(const TXiRCPack& pack);

// The offers database: every bot heard of and every pack they offer, in two
// indexes (bots by nick, packs by nick@#number, both with ASCII case folded)
// that keep the order of adding. It is fed by announcements, advertisements,
// links, queue files and imports, and emptied by removal passes (offline,
// disconnected, a network's or a channel's bots). BotLock guards the bot
// index (connection threads look bots up), PackLock the pack index; neither
// is held while the other is taken, and a pass holds them only around each
// deletion. Everything that creates, changes or removes bots and packs runs
// on the main thread. Requests are asked about through OfferRequests, new
// and changed packs go to the GUI job queue, and the "Bots:"/"Packs:"
// counters are kept here for the network list panel.
class TxIrcOffers
{
public:
    // The jobs queue may be null (nothing queued).
    explicit TxIrcOffers(TDXQueue* jobs = nullptr);
    // ClearPacks, then ClearBots.
    ~TxIrcOffers();
    TxIrcOffers(const TxIrcOffers&) = delete;
    TxIrcOffers& operator=(const TxIrcOffers&) = delete;

    // Null restores the default: no requests.
    void SetRequests(OfferRequests* requests);
    void SetPacketListView(PacketListView* view);
    // Called after a counter changed, outside the locks.
    void SetCountersChanged(std::function<void()> changed);
    // Called after every entry of a removal pass. Whatever it runs may add or
    // remove bots and packs; the pass copes. It must not run the event loop:
    // a pass is an engine path, and a handler run inside it could reach the
    // pass's own structures (passes are short, in memory, and need no break).
    void SetLetMessagesThrough(std::function<void()> letThrough);

    std::mutex& BotLock() { return m_botLock; }
    std::mutex& PackLock() { return m_packLock; }

    // ---- Bots -------------------------------------------------------------
    // Any thread, under BotLock.
    std::shared_ptr<TXiRCBot> FindBot(const QString& nick);
    // Main thread, under BotLock. AddBot gives none when the nick is known.
    std::shared_ptr<TXiRCBot> AddBot(const QString& nick, const std::shared_ptr<TxIrcChannel>& channel,
                                     const std::shared_ptr<TxIrcNetwork>& network);
    std::shared_ptr<TXiRCBot> FindOrAddBot(const QString& nick, const std::shared_ptr<TxIrcChannel>& channel,
                                           const std::shared_ptr<TxIrcNetwork>& network);
    // A new bot record with the initial values; shows the bot count + 1.
    std::shared_ptr<TXiRCBot> NewBot(const QString& nick, const std::shared_ptr<TxIrcChannel>& channel,
                                     const std::shared_ptr<TxIrcNetwork>& network);

    // ---- Packs (main thread) ----------------------------------------------
    // An announced pack: created (and queued for its row), or refreshed when
    // its description or size text changed. Gives the new pack, none when it
    // existed. Runs of " & ' < > in the description become one blank.
    std::shared_ptr<TXiRCPack> AddPack(const QString& packNumber, const QString& sizeText,
                                       const QString& description, const std::shared_ptr<TXiRCBot>& bot);
    // A pack named by a link, chat window, queue file or import: created with
    // its row at once, or updated unless the description is "?". Runs of " '
    // < > become one blank ('&' stays). Gives the new or existing pack.
    std::shared_ptr<TXiRCPack> AddOrUpdatePack(const QString& packNumber, const QString& sizeText,
                                               const QString& description,
                                               const std::shared_ptr<TXiRCBot>& bot);
    std::shared_ptr<TXiRCPack> FindPack(const QString& nick, const QString& packNo);
    std::shared_ptr<TXiRCPack> newPack();
    // The user's "Remove" for one pack: unless a request refers to it, it
    // leaves the index, its jobs and row go, and it is freed. False when kept.
    bool RemovePack(const std::shared_ptr<TXiRCPack>& pack);
    // Free a pack or bot that has already left its index: DestroyPack also
    // drops its jobs and shows the pack count; DestroyBot2 takes it off its
    // channel's BotCount.
    void DestroyPack(const std::shared_ptr<TXiRCPack>& pack);
    void DestroyPack2(const std::shared_ptr<TXiRCPack>& pack);
    void DestroyBot2(const std::shared_ptr<TXiRCBot>& bot);
    void ClearPacks();
    void ClearBots();

    // ---- Removal passes (main thread) -------------------------------------
    // Status: bot not Online in a Joined channel; disconnect: channel not
    // Joined (or gone). Both keep what a request refers to.
    void RemovePackBasedOnStatus();
    void RemoveBotBasedOnStatus();
    void RemovePackBasedOnDisconnect();
    void RemoveBotBasedOnDisconnect();
    void RemovePackBasedOnNetwork(const TxIrcNetwork& network);
    void RemoveBotBasedOnNetwork(const TxIrcNetwork& network);
    void RemovePackBasedOnChannel(const TxIrcChannel& channel);
    void RemoveBotBasedOnChannel(const TxIrcChannel& channel);
    // The commands built on them: the pack pass, the bot pass, then both
    // counters from the index counts. The network and channel forms drop
    // the GUI jobs of their packs first.
    void ClearOfflineBots();
    void ClearDisconnectedBots();
    void RemoveOffersOfNetwork(const TxIrcNetwork& network);
    void RemoveOffersOfChannel(const TxIrcChannel& channel);
    // The same for many networks and channels at once, in three steps that
    // each walk their list once: the GUI jobs of the selection's packs, its
    // packs, its bots (and the counters after each of the last two). Jobs and
    // packs are picked by their bot, so a selection that holds no bot leaves
    // the pack list untouched.
    // The bots lying on a selection's networks and channels, judged once for
    // the steps that follow. The verdict holds until messages are let
    // through: a bot announced meanwhile may lie on the selection too.
    struct BotSet
    {
        std::unordered_set<const TXiRCBot*> bots;
        quint64 letThrough = 0; // LetMessagesThrough calls when judged

        bool empty() const { return bots.empty(); }
        bool contains(const TXiRCBot* bot) const { return bots.count(bot) != 0; }
    };
    BotSet BotsOf(const NetworkSelection& selection);
    void DropJobsOf(const BotSet& bots);
    void RemovePacksOf(const BotSet& bots);
    // Judges each bot again if messages came through since `judged` was made.
    void RemoveBotsOf(const NetworkSelection& selection, const BotSet& judged);

    // ---- Presence ---------------------------------------------------------
    void MarkBotsOfflineOfNetwork(const TxIrcNetwork& network);
    void MarkBotsOfflineOfChannel(const TxIrcChannel& channel);

    // ---- Reading ----------------------------------------------------------
    int BotIndexCount();
    int PackIndexCount();
    // In database order, taken under the lock.
    std::vector<std::shared_ptr<TXiRCBot>> Bots();
    std::vector<std::shared_ptr<TXiRCPack>> Packs();
    // The values of the "Bots:" and "Packs:" counters, and their texts
    // (zero-padded to five digits).
    int BotsCounter() const { return m_botsCounter.load(); }
    int PacksCounter() const { return m_packsCounter.load(); }
    QString BotsCounterText() const;
    QString PacksCounterText() const;

    // Runs of the filter characters become one blank.
    static QString FilterDescription(const QString& description, bool dropAmpersand);

private:
    std::shared_ptr<TXiRCPack> CreatePack(const QString& packNo, const QString& sizeText,
                                          const QString& filtered, const std::shared_ptr<TXiRCBot>& bot);
    void UpdatePack(const std::shared_ptr<TXiRCPack>& pack, const QString& filtered, const QString& sizeText);
    void RemovePacksWhere(const char* step, const std::function<bool(const TXiRCPack&)>& condition,
                          bool keepRequested);
    void RemovePacksIn(const std::vector<std::shared_ptr<TXiRCPack>>& candidates, const char* step,
                       const std::function<bool(const TXiRCPack&)>& condition, bool keepRequested);
    void RemoveBotsWhere(const char* step, const std::function<bool(const TXiRCBot&)>& condition,
                         bool keepQueued);
    void RemoveOrphanPacks();
    // Packs share the data of equal size texts ("700M", "1.4G", …).
    void ShareSizeText(TXiRCPack& pack);
    void CountersFromIndexes();
    void CountersChanged();
    void LetMessagesThrough();

    TDXQueue* m_jobs;
    OfferRequests m_noRequests;
    OfferRequests* m_requests;
    PacketListView* m_view = nullptr;
    std::function<void()> m_countersChanged;
    std::function<void()> m_letMessagesThrough;
    quint64 m_letThroughCalls = 0; // main thread
    std::mutex m_botLock;
    std::mutex m_packLock;
    TOffersIndex<TXiRCBot> m_bots;
    TOffersIndex<TXiRCPack> m_packs;
    QSet<QString> m_sizeTexts;
    std::atomic<int> m_botsCounter{0};
    std::atomic<int> m_packsCounter{0};
};

} // namespace quillon
