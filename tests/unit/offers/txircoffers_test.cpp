/*
 * Tests TxIrcOffers, the store of bots keyed by nick and packs keyed by bot and number. New
 * announcements reach the packet view as AddItem jobs on a TDXQueue, while AddOrUpdatePack puts
 * its row in at once. Removal passes, for offline or disconnected bots, a network, a channel, or a
 * selection of them, ask FakeRequests which packs and bots must survive. They keep counters and
 * channel bot counts in step, and drop the jobs of what they remove. A callback set with
 * SetLetMessagesThrough runs between entries of a pass, and the tests use it to change the store
 * mid-pass.
 */
#include "offers/tdxqueue.h"
#include "irc/networkselection.h"
#include "offers/txircoffers.h"
#include "offersfixture.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

class OffersDatabase : public ::testing::Test
{
protected:
    // Wires in the fake requests and view, and counts how often the counters are reported as
    // changed.
    OffersDatabase()
    {
        m_offers.SetRequests(&m_requests);
        m_offers.SetPacketListView(&m_view);
        m_offers.SetCountersChanged([this] { ++m_counterChanges; });
    }

    // Finds or adds the bot on the given channel, using a shared pointer to that channel's
    // network.
    std::shared_ptr<TXiRCBot> Bot(const QString& nick, const std::shared_ptr<TxIrcChannel>& channel)
    {
        return m_offers.FindOrAddBot(nick, channel, channel->Network->weak_from_this().lock());
    }

    IrcModel m_irc;
    std::atomic<bool> m_closing{false};
    // Declared after m_closing and before m_offers, because each member is built from a pointer to
    // the one before it.
    TDXQueue m_jobs{&m_closing};
    FakeRequests m_requests;
    FakeView m_view;
    TxIrcOffers m_offers{&m_jobs};
    int m_counterChanges = 0;
};

TEST_F(OffersDatabase, SameNickOnTwoNetworksIsOneBotOfTheFirstMeeting)
{
    const auto bot = Bot("XBot", m_irc.firstChannel);
    // The nick is matched without regard to case, so the second network gets the existing bot,
    // which keeps its first network and channel; only the first channel's BotCount rises.
    EXPECT_EQ(Bot("xbot", m_irc.secondChannel), bot);
    EXPECT_EQ(bot->Network.lock(), m_irc.first);
    EXPECT_EQ(bot->Channel.lock(), m_irc.firstChannel);
    EXPECT_EQ(m_irc.firstChannel->BotCount, 1);
    EXPECT_EQ(m_irc.secondChannel->BotCount, 0);

    const auto pack = m_offers.AddPack("5", "700M", "first", bot);
    ASSERT_TRUE(pack);
    // Heard again on the second network: the same bot, the same pack.
    EXPECT_FALSE(m_offers.AddPack("5", "700M", "second", m_offers.FindBot("XBOT")));
    EXPECT_EQ(pack->Description, "second");
    EXPECT_EQ(m_offers.PackIndexCount(), 1);
}

TEST_F(OffersDatabase, LeadingZerosMakeAnotherPackWithTheSameNumber)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const auto padded = m_offers.AddPack("#05", "1M", "a", bot);
    const auto plain = m_offers.AddPack("5", "1M", "a", bot);
    ASSERT_TRUE(padded && plain);
    EXPECT_NE(padded, plain);
    // The padded number is kept as written, while "5" is stored as "#5". Both parse to Number 5,
    // yet they are separate packs. The lookup matches the bot ignoring case and accepts the number
    // without "#".
    EXPECT_EQ(padded->PackNo, "#05");
    EXPECT_EQ(plain->PackNo, "#5");
    EXPECT_EQ(padded->Number, 5);
    EXPECT_EQ(plain->Number, 5);
    EXPECT_EQ(m_offers.FindPack("BOT", "05"), padded);
}

TEST_F(OffersDatabase, KeysFoldOnlyAsciiLetters)
{
    const auto ascii = Bot("Mixed", m_irc.firstChannel);
    EXPECT_EQ(m_offers.FindBot("mIXED"), ascii);
    const auto accented = Bot(QString::fromUtf8("Bötchen"), m_irc.firstChannel);
    // Only ASCII letters are folded: "Ö" is not matched with "ö", while the ASCII letters around
    // it are.
    EXPECT_FALSE(m_offers.FindBot(QString::fromUtf8("BÖTCHEN")));
    EXPECT_EQ(m_offers.FindBot(QString::fromUtf8("BöTCHEN")), accented);
    // AddBot refuses a known nick, so BotCount stays at 2.
    EXPECT_FALSE(m_offers.AddBot("MIXED", m_irc.firstChannel, m_irc.first)) << "a known nick is no new bot";
    EXPECT_EQ(m_irc.firstChannel->BotCount, 2);
}

TEST_F(OffersDatabase, NewPackIsQueuedForItsRowWithItsSize)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const auto pack = m_offers.AddPack("12", "1.4 GB", "movie", bot);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->Bot, bot);
    // "1.4 GB" is normalised to "1.4G". SizeKB is 1.4 × 1048576 = 1468006.4, truncated to 1468006.
    // PacketsNode -1 means the pack has no row yet.
    EXPECT_EQ(pack->SizeText, "1.4G");
    EXPECT_EQ(pack->SizeKB, 1468006);
    EXPECT_EQ(pack->PacketsNode, -1);
    EXPECT_TRUE(m_view.rows.empty()) << "announced packs get their rows through the job queue";
    const TDXQueue::Batch batch = m_jobs.Timer1Timer();
    ASSERT_EQ(batch.Added.size(), 1u);
    EXPECT_EQ(batch.Added[0], pack);
}

TEST_F(OffersDatabase, ReAnnouncementChangesOnlyWhatDiffers)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    // Requests refer to a pack by a key of nick, "@" and pack number.
    m_requests.packs.insert("bot@#1");
    const auto pack = m_offers.AddPack("1", "700M", "name", bot);
    m_jobs.Timer1Timer();

    // Unchanged: nothing happens, not even a repaint.
    EXPECT_FALSE(m_offers.AddPack("1", "700M", "name", bot));
    EXPECT_EQ(m_jobs.Count(), 0);
    EXPECT_TRUE(m_requests.changes.empty());

    // Another description: updated in place, repainted, queue re-sorted
    // because a request refers to the pack.
    EXPECT_FALSE(m_offers.AddPack("1", "700M", "new name", bot));
    EXPECT_EQ(m_offers.FindPack("bot", "#1"), pack);
    EXPECT_EQ(pack->Description, "new name");
    // The requests are told of the change, and the flag is true here because a request refers to
    // the pack.
    EXPECT_EQ(m_requests.changes, std::vector<bool>{true});

    // Another size: SizeKB follows.
    EXPECT_FALSE(m_offers.AddPack("1", "1G", "new name", bot));
    // 1G is 1048576 KB. The drain then holds both refreshes and asks for a resort.
    EXPECT_EQ(pack->SizeKB, 1048576);
    const TDXQueue::Batch batch = m_jobs.Timer1Timer();
    EXPECT_EQ(batch.Refreshed.size(), 2u);
    EXPECT_TRUE(batch.Resort);
}

TEST_F(OffersDatabase, SizeTextThatNormalisesCountsAsChangedEveryTime)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    m_offers.AddPack("1", "1.4 GB", "name", bot);
    m_jobs.Timer1Timer();
    for (int i = 0; i < 3; ++i)
        m_offers.AddPack("1", "1.4 GB", "name", bot);
    // The stored text "1.4G" never equals the announced "1.4 GB", so each re-announcement counts
    // as a change and queues a refresh. The flag is false because no request refers to the pack.
    EXPECT_EQ(m_jobs.Count(), 3);
    EXPECT_EQ(m_requests.changes, (std::vector<bool>{false, false, false}));
}

TEST_F(OffersDatabase, AmpersandStaysOnlyForImportsAndLinks)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const QString description = QStringLiteral("a&b \"c\"<<>>d");
    EXPECT_EQ(m_offers.AddPack("1", "1M", description, bot)->Description, "a b  c d");
    // Both paths treat the quotes and angle brackets the same; only AddOrUpdatePack keeps the
    // ampersand.
    EXPECT_EQ(m_offers.AddOrUpdatePack("2", "1M", description, bot)->Description, "a&b  c d");
}

TEST_F(OffersDatabase, AddOrUpdatePackShowsAtOnceAndIgnoresUnknownDescription)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const auto pack = m_offers.AddOrUpdatePack("7", "?", "?", bot);
    ASSERT_TRUE(pack);
    // A size of "?" gives 0 KB. The row goes into the view directly and no job is queued.
    EXPECT_EQ(pack->SizeKB, 0);
    ASSERT_EQ(m_view.rows.size(), 1u);
    EXPECT_EQ(m_view.rows[0], pack);
    EXPECT_EQ(m_jobs.Count(), 0);

    // "#7" finds the pack made as "7". 700M is 700 × 1024 = 716800 KB.
    EXPECT_EQ(m_offers.AddOrUpdatePack("#7", "700M", "real", bot), pack);
    EXPECT_EQ(pack->Description, "real");
    EXPECT_EQ(pack->SizeKB, 716800);
    // A link that knows only the number leaves what the bot said.
    EXPECT_EQ(m_offers.AddOrUpdatePack("7", "?", "?", bot), pack);
    EXPECT_EQ(pack->Description, "real");
    EXPECT_EQ(pack->SizeText, "700M");
    EXPECT_EQ(m_view.rows.size(), 1u);
}

TEST_F(OffersDatabase, PackNumberThatIsNoNumberAddsNothing)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    // Neither an over-long number nor letters can become a pack, and nothing is indexed.
    EXPECT_FALSE(m_offers.AddPack("99999999999", "1M", "x", bot));
    EXPECT_FALSE(m_offers.AddOrUpdatePack("abc", "1M", "x", bot));
    EXPECT_EQ(m_offers.PackIndexCount(), 0);
}

TEST_F(OffersDatabase, RemoveKeepsRequestedPacksAndDropsTheJobsOfOthers)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const auto kept = m_offers.AddPack("1", "1M", "a", bot);
    const auto gone = m_offers.AddPack("2", "1M", "b", bot);
    m_requests.packs.insert("bot@#1");
    // A requested pack is refused and stays. The other one is removed: it is no longer alive, no
    // longer indexed, and its AddItem job is gone.
    EXPECT_FALSE(m_offers.RemovePack(kept));
    EXPECT_TRUE(m_offers.RemovePack(gone));
    EXPECT_FALSE(gone->Alive());
    EXPECT_FALSE(m_offers.FindPack("bot", "#2"));
    EXPECT_EQ(m_jobs.Count(), 1) << "the add job of the removed pack must go";
    EXPECT_EQ(m_offers.PacksCounter(), 1);
}

TEST_F(OffersDatabase, CountersShowCreationsAndPassResults)
{
    Bot("a", m_irc.firstChannel);
    const auto b = Bot("b", m_irc.firstChannel);
    m_offers.AddPack("1", "1M", "x", b);
    // Counter texts are zero-padded to five digits.
    EXPECT_EQ(m_offers.BotsCounterText(), "00002");
    EXPECT_EQ(m_offers.PacksCounterText(), "00001");
    const int before = m_counterChanges;
    // Bots start offline, so this pass removes both bots and the pack, resets the counters and
    // reports the change.
    m_offers.ClearOfflineBots(); // both offline in a Joined channel
    EXPECT_EQ(m_offers.BotsCounter(), 0);
    EXPECT_EQ(m_offers.PacksCounter(), 0);
    EXPECT_GT(m_counterChanges, before);
    EXPECT_EQ(m_irc.firstChannel->BotCount, 0);
}

// ---- Removal passes -----------------------------------------------------------

struct PassCase
{
    // name labels the case. The flags set up the channel and bot and say what each pass must
    // remove.
    const char* name;
    ChannelStatus status;
    bool channelGone;
    bool online;
    bool packRequested;
    bool botQueued;
    bool packGoesOffline; // by "All offline bots"
    bool botGoesOffline;
    bool packGoesDisconnected; // by "All disconnected bots"
    bool botGoesDisconnected;
};

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the case table to the database fixture. Each case builds its own channel on the first
// network.
class RemovalPasses : public OffersDatabase, public ::testing::WithParamInterface<PassCase>
{
protected:
    // One bot with one pack in a channel of the case's state.
    void SetUpCase()
    {
        const PassCase& c = GetParam();
        auto channel = m_irc.first->AddChannel("#case");
        channel->SetStatus(c.status);
        m_bot = Bot("casebot", channel);
        m_bot->Online = c.online;
        m_pack = m_offers.AddPack("1", "1M", "x", m_bot);
        if (c.packRequested) m_requests.packs.insert("casebot@#1");
        if (c.botQueued) m_requests.bots.insert("casebot");
        // Removing the channel and dropping the last strong reference leaves the bot's weak
        // Channel pointer expired.
        if (c.channelGone) {
            m_irc.first->Channels.Remove("#case");
            channel.reset();
            ASSERT_FALSE(m_bot->Channel.lock());
        }
    }

    std::shared_ptr<TXiRCBot> m_bot;
    std::shared_ptr<TXiRCPack> m_pack;
};

TEST_P(RemovalPasses, AllOfflineBots)
{
    SetUpCase();
    m_offers.ClearOfflineBots();
    // Checks the pack's own liveness and its index entry separately.
    EXPECT_EQ(!m_pack->Alive(), GetParam().packGoesOffline);
    EXPECT_EQ(!m_offers.FindPack("casebot", "#1"), GetParam().packGoesOffline);
    EXPECT_EQ(!m_offers.FindBot("casebot"), GetParam().botGoesOffline);
}

TEST_P(RemovalPasses, AllDisconnectedBots)
{
    SetUpCase();
    m_offers.ClearDisconnectedBots();
    EXPECT_EQ(!m_offers.FindPack("casebot", "#1"), GetParam().packGoesDisconnected);
    EXPECT_EQ(!m_offers.FindBot("casebot"), GetParam().botGoesDisconnected);
}

// The offline pass removes offline bots only in Joined channels. A requested pack keeps its bot
// and itself, and a queued bot keeps the bot but not an unrequested pack. The disconnected pass
// removes Joining, Leaving and vanished channels, even for online bots, but keeps the requested
// pack of a Left one. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    States, RemovalPasses,
    ::testing::Values(
        PassCase{"online", ChannelStatus::Joined, false, true, false, false, false, false, false, false},
        PassCase{"offline", ChannelStatus::Joined, false, false, false, false, true, true, false, false},
        PassCase{"offlineRequested", ChannelStatus::Joined, false, false, true, true, false, false, false,
                 false},
        PassCase{"offlineQueuedOtherPack", ChannelStatus::Joined, false, false, false, true, true, false,
                 false, false},
        PassCase{"joining", ChannelStatus::Joining, false, false, false, false, false, false, true, true},
        PassCase{"leavingOnline", ChannelStatus::Leaving, false, true, false, false, false, false, true,
                 true},
        PassCase{"leftRequested", ChannelStatus::Left, false, false, true, true, false, false, false, false},
        PassCase{"channelGone", ChannelStatus::Joined, true, false, false, false, false, false, true, true}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST_F(OffersDatabase, OfflineBotWithARequestKeepsOnlyTheRequestedPack)
{
    const auto bot = Bot("bot", m_irc.firstChannel);
    const auto requested = m_offers.AddPack("1", "1M", "a", bot);
    const auto other = m_offers.AddPack("2", "1M", "b", bot);
    m_requests.packs.insert("bot@#1");
    m_requests.bots.insert("bot");
    m_offers.ClearOfflineBots();
    // Because the bot is queued it survives, but only its requested pack survives with it.
    EXPECT_TRUE(requested->Alive());
    EXPECT_FALSE(other->Alive());
    EXPECT_EQ(m_offers.FindBot("bot"), bot);
    EXPECT_EQ(m_offers.PacksCounter(), 1);
}

TEST_F(OffersDatabase, NetworkRemovalTakesItsBotsAndPacksWhateverTheRequests)
{
    const auto here = Bot("here", m_irc.firstChannel);
    const auto there = Bot("there", m_irc.secondChannel);
    here->Online = true;
    m_offers.AddPack("1", "1M", "a", here);
    m_offers.AddPack("1", "1M", "b", there);
    m_requests.packs.insert("here@#1");
    m_requests.bots.insert("here");
    ASSERT_EQ(m_jobs.Count(), 2);

    // Requests do not protect anything here. The removed pack's AddItem job goes too, dropping the
    // count from 2 to 1.
    m_offers.RemoveOffersOfNetwork(*m_irc.first);
    EXPECT_FALSE(m_offers.FindBot("here"));
    EXPECT_FALSE(m_offers.FindPack("here", "#1"));
    EXPECT_TRUE(m_offers.FindPack("there", "#1"));
    EXPECT_EQ(m_jobs.Count(), 1);
    EXPECT_EQ(m_irc.firstChannel->BotCount, 0);
    EXPECT_EQ(m_offers.BotsCounter(), 1);

    m_offers.RemoveOffersOfChannel(*m_irc.secondChannel);
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
    EXPECT_EQ(m_offers.PackIndexCount(), 0);
    EXPECT_EQ(m_jobs.Count(), 0);
}

// The batch forms take many channels or networks in one pass and leave the rest.
TEST_F(OffersDatabase, BatchRemovalTakesEveryNamedChannelOrNetworkInOnePass)
{
    const auto here = Bot("here", m_irc.firstChannel);
    const auto there = Bot("there", m_irc.secondChannel);
    m_offers.AddPack("1", "1M", "a", here);
    m_offers.AddPack("2", "1M", "b", here);
    m_offers.AddPack("1", "1M", "c", there);
    m_requests.packs.insert("here@#1");

    // The order matters: choose the bots once, drop their jobs, take their packs, then take the
    // bots and their channel counts.
    const auto removeAll = [this](const NetworkSelection& selection) {
        const TxIrcOffers::BotSet bots = m_offers.BotsOf(selection);
        m_offers.DropJobsOf(bots);
        m_offers.RemovePacksOf(bots);
        m_offers.RemoveBotsOf(selection, bots);
    };
    // An empty selection removes nothing.
    removeAll({});
    EXPECT_EQ(m_offers.PackIndexCount(), 3);
    // The selection's first set holds networks and the second channels. The request on here@#1
    // does not save it.
    removeAll({{}, {m_irc.firstChannel.get()}});
    EXPECT_FALSE(m_offers.FindBot("here"));
    EXPECT_EQ(m_offers.PackIndexCount(), 1);
    EXPECT_TRUE(m_offers.FindPack("there", "#1"));
    EXPECT_EQ(m_irc.firstChannel->BotCount, 0);
    EXPECT_EQ(m_jobs.Count(), 1);
    EXPECT_EQ(m_offers.PacksCounter(), 1);

    const auto again = Bot("again", m_irc.firstChannel);
    m_offers.AddPack("1", "1M", "d", again);
    removeAll({{m_irc.first.get(), m_irc.second.get()}, {}});
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
    EXPECT_EQ(m_offers.PackIndexCount(), 0);
    EXPECT_EQ(m_jobs.Count(), 0);
    EXPECT_EQ(m_offers.BotsCounter(), 0);
}

// Between entries a pass lets other work run; that work may remove the entry
// the pass would visit next and announce packs for a bot being removed.
TEST_F(OffersDatabase, PassSurvivesWorkDoneBetweenEntries)
{
    const auto leaving = Bot("leaving", m_irc.firstChannel);
    const auto staying = Bot("staying", m_irc.firstChannel);
    staying->Online = true;
    m_offers.AddPack("1", "1M", "a", leaving);
    const auto next = m_offers.AddPack("2", "1M", "b", leaving);
    m_offers.AddPack("1", "1M", "c", staying);

    int calls = 0;
    std::shared_ptr<TXiRCPack> late;
    // The first call, made between entries, removes the pack the pass would visit next and
    // announces a pack for the bot being removed.
    m_offers.SetLetMessagesThrough([&] {
        if (++calls == 1) {
            EXPECT_TRUE(m_offers.RemovePack(next));
            late = m_offers.AddPack("3", "1M", "late", leaving);
        }
    });
    m_offers.ClearOfflineBots();

    // The pass stops at least once per entry. The late pack dies with its bot, and only the
    // staying bot's AddItem job survives.
    EXPECT_GE(calls, 5);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->Alive()) << "a pack of a removed bot must not outlive it";
    EXPECT_EQ(m_offers.PackIndexCount(), 1);
    EXPECT_EQ(m_offers.BotIndexCount(), 1);
    EXPECT_EQ(m_offers.Packs()[0]->Bot, staying);
    EXPECT_EQ(m_jobs.Timer1Timer().Added.size(), 1u);
}

// The batch removal judges each bot once; a bot announced on a removed
// channel while the packs were being taken is judged again and goes too, and
// a selection that holds no bot walks no pack at all.
TEST_F(OffersDatabase, BatchRemovalCatchesBotsAnnouncedDuringThePass)
{
    const auto leaving = Bot("leaving", m_irc.firstChannel);
    const auto staying = Bot("staying", m_irc.secondChannel);
    m_offers.AddPack("1", "1M", "a", leaving);
    m_offers.AddPack("1", "1M", "b", staying);

    int calls = 0;
    std::shared_ptr<TXiRCBot> newcomer;
    std::shared_ptr<TXiRCPack> late;
    // Adds a bot and pack on the channel being removed while the pass is already taking packs.
    m_offers.SetLetMessagesThrough([&] {
        if (++calls == 1) {
            newcomer = Bot("newcomer", m_irc.firstChannel);
            late = m_offers.AddPack("7", "1M", "late", newcomer);
        }
    });
    NetworkSelection selection;
    selection.Channels.insert(m_irc.firstChannel.get());
    const TxIrcOffers::BotSet bots = m_offers.BotsOf(selection);
    m_offers.DropJobsOf(bots);
    m_offers.RemovePacksOf(bots);
    m_offers.RemoveBotsOf(selection, bots);

    ASSERT_TRUE(newcomer);
    // The newcomer was not among the chosen bots, yet it is freed with its pack.
    EXPECT_TRUE(newcomer->Freed);
    EXPECT_FALSE(late->Alive());
    EXPECT_FALSE(m_offers.FindBot("leaving"));
    EXPECT_EQ(m_offers.BotIndexCount(), 1);
    EXPECT_EQ(m_offers.PackIndexCount(), 1);

    calls = 0;
    NetworkSelection empty;
    empty.Channels.insert(m_irc.firstChannel.get());
    const TxIrcOffers::BotSet none = m_offers.BotsOf(empty);
    EXPECT_TRUE(none.empty());
    m_offers.DropJobsOf(none);
    m_offers.RemovePacksOf(none);
    m_offers.RemoveBotsOf(empty, none);
    // No bot is chosen, so no pack is walked and the callback never runs.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m_offers.PackIndexCount(), 1);
    EXPECT_TRUE(m_offers.FindBot("staying"));
}

TEST_F(OffersDatabase, MarkingOfflineFollowsNetworkAndChannel)
{
    const auto a = Bot("a", m_irc.firstChannel);
    const auto b = Bot("b", m_irc.secondChannel);
    a->Online = true;
    b->Online = true;
    // Only bots of that network or channel are marked offline.
    m_offers.MarkBotsOfflineOfNetwork(*m_irc.first);
    EXPECT_FALSE(a->Online);
    EXPECT_TRUE(b->Online);
    m_offers.MarkBotsOfflineOfChannel(*m_irc.secondChannel);
    EXPECT_FALSE(b->Online);
}

TEST_F(OffersDatabase, PacksKeepTheOrderOfAdding)
{
    const auto z = Bot("zz", m_irc.firstChannel);
    const auto a = Bot("aa", m_irc.firstChannel);
    const QStringList order{"zz#9", "aa#1", "zz#1", "aa#10"};
    for (const QString& key : order) {
        const QString nick = key.section('#', 0, 0);
        // The number after "#" is announced without it, and stored as "#9", so nick plus PackNo
        // rebuilds the key.
        m_offers.AddPack(key.section('#', 1), "1M", "x", nick == "zz" ? z : a);
    }
    QStringList seen;
    for (const auto& pack : m_offers.Packs())
        seen << pack->Bot->Nick + pack->PackNo;
    // Packs() follows the order of adding, not nick or number order: "aa#10" comes after "zz#1".
    EXPECT_EQ(seen, order);
}

} // namespace
