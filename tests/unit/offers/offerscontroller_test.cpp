/*
 * Tests OffersController, which owns the TxIrcOffers store and a job queue and exposes hook sets:
 * ProcessingHooks recognise pack announcements with IsPack and track bot presence,
 * IRCPackNotification applies a recognised record to the store, DownloadHooks take bots offline
 * and request repaints, and Register attaches the controller to a TMsgPump. Recognition only
 * builds a TIrcPackRec and touches nothing in the store; bots and packs are made only when the
 * record is applied, which may happen after the bot or network it names has gone.
 */
#include "irc/notifications.h"
#include "irc/tmsgpump.h"
#include "offers/offerscontroller.h"
#include "offersfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace quillon;
using namespace quillon::test;

namespace {

// Fixed clock value handed to the controller, so LastSeen can be compared exactly.
constexpr qint64 kControllerNow = 1700000000000;
const QString kOurNick = QStringLiteral("quilltest");
// As the record checks show, this parses to pack number "1", size text "1.0G" and the description
// after the bracket.
const QString kLine = QStringLiteral("#1  0x [1.0G] peerbench 1GiB random");

class Controller : public ::testing::Test
{
protected:
    std::unique_ptr<TIrcPackRec> IsPack(TxIrcNetwork& network, const QString& nick, const QString& text,
                                        const QString& target)
    {
        return m_controller.ProcessingHooks().IsPack(network, nick, text, target);
    }

    IrcModel m_irc;
    std::atomic<bool> m_closing{false};
    OffersController m_controller{&m_closing, [] { return kControllerNow; }};
    // Initialised from m_controller, which works only because m_controller is declared first.
    TxIrcOffers& m_offers = m_controller.Offers();
};

TEST_F(Controller, AnnouncementOfKnownBotNamesTheBotEvenInPrivate)
{
    m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    // The nick "BOT" matches the known bot, so the record carries the stored spelling in Bot while
    // Nick keeps the sender's spelling; a private target leaves Channel empty.
    const auto record = IsPack(*m_irc.first, "BOT", kLine, kOurNick);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Bot, "Bot");
    EXPECT_FALSE(record->Channel.lock());
    EXPECT_EQ(record->Network.lock(), m_irc.first);
    EXPECT_EQ(record->PackNumber, "1");
    EXPECT_EQ(record->SizeText, "1.0G");
    EXPECT_EQ(record->Description, "peerbench 1GiB random");
    EXPECT_EQ(record->Target, kOurNick);
    EXPECT_EQ(record->Nick, "BOT");
}

TEST_F(Controller, AnnouncementOfUnknownNickNeedsAChannelOfTheNetwork)
{
    // A stranger's line is accepted only in a channel of this network, matched regardless of case
    // ("#XDCC" finds #xdcc); Bot stays empty because no known bot matched.
    const auto record = IsPack(*m_irc.first, "Stranger", kLine, "#XDCC");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Bot.isEmpty());
    EXPECT_EQ(record->Channel.lock(), m_irc.firstChannel);

    EXPECT_FALSE(IsPack(*m_irc.first, "Stranger", kLine, kOurNick)) << "a private line from a stranger";
    EXPECT_FALSE(IsPack(*m_irc.first, "Stranger", kLine, "#other")) << "a channel of another network";
    EXPECT_FALSE(IsPack(*m_irc.first, "Stranger", "just chatting", "#xdcc"));
    EXPECT_EQ(m_offers.BotIndexCount(), 0) << "recognition alone creates nothing";
}

TEST_F(Controller, ConnectionThreadsRecogniseAtTheSameTime)
{
    m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    std::atomic<int> records{0};
    std::vector<std::thread> threads;
    // Four threads each recognise 300 lines at the same time, so 1200 records are expected;
    // checking each record's pack number against its own loop index shows that no result was mixed
    // up between threads.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const QString line = QStringLiteral("#%1 %2x [%3M] file %1").arg(i).arg(t).arg(i + 1);
                if (auto record = IsPack(*m_irc.first, "Bot", line, "#xdcc");
                    record && record->PackNumber.toInt() == i)
                    ++records;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(records, 1200);
}

TEST_F(Controller, FirstAnnouncementCreatesBotAndPack)
{
    auto record = IsPack(*m_irc.first, "Stranger", kLine, "#xdcc");
    ASSERT_TRUE(record);
    // Applying the record creates the bot on the record's channel, online and stamped with the
    // clock; the lower-case lookup finds it, so names match regardless of case.
    m_controller.IRCPackNotification(*record);
    const auto bot = m_offers.FindBot("stranger");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->Channel.lock(), m_irc.firstChannel);
    EXPECT_TRUE(bot->Online);
    EXPECT_EQ(bot->LastSeen, kControllerNow);
    const auto pack = m_offers.FindPack("Stranger", "#1");
    ASSERT_TRUE(pack);
    // "1.0G" becomes 1.0 × 1024 × 1024 = 1048576 KB.
    EXPECT_EQ(pack->SizeKB, 1048576);
    EXPECT_EQ(m_controller.Jobs().Count(), 1);
}

TEST_F(Controller, BotRemovedAfterTheLineWasHeardIsNotUsed)
{
    const auto old = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    auto inChannel = IsPack(*m_irc.first, "Bot", kLine, "#xdcc");
    auto inPrivate = IsPack(*m_irc.first, "Bot", kLine, kOurNick);
    ASSERT_TRUE(inChannel && inPrivate);
    // Both records were built while the bot existed; removing it afterwards tests what applying a
    // stale record does.
    m_offers.ClearOfflineBots();
    ASSERT_FALSE(m_offers.FindBot("Bot"));

    // Said privately: nobody to attribute it to any more.
    m_controller.IRCPackNotification(*inPrivate);
    EXPECT_EQ(m_offers.PackIndexCount(), 0);
    // Said in a channel: a new bot of that channel.
    m_controller.IRCPackNotification(*inChannel);
    const auto renewed = m_offers.FindBot("Bot");
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(m_offers.FindPack("Bot", "#1")->Bot, renewed);
}

TEST_F(Controller, SameBotOnSecondNetworkUpdatesItsPack)
{
    auto first = IsPack(*m_irc.first, "Bot", QStringLiteral("#3 1x [1M] old name"), "#xdcc");
    m_controller.IRCPackNotification(*first);
    // Recognised on the second network, the line still names the known Bot. Applying it updates
    // the same pack (count stays 1) with the new description, and the bot stays on the first
    // network.
    auto second = IsPack(*m_irc.second, "Bot", QStringLiteral("#3 1x [1M] new name"), "#other");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Bot, "Bot");
    m_controller.IRCPackNotification(*second);
    EXPECT_EQ(m_offers.PackIndexCount(), 1);
    EXPECT_EQ(m_offers.FindPack("bot", "#3")->Description, "new name");
    EXPECT_EQ(m_offers.FindBot("bot")->Network.lock(), m_irc.first);
}

TEST_F(Controller, AnnouncementOfAGoneNetworkIsDropped)
{
    auto network = m_irc.MakeNetwork("short");
    network->AddChannel("#c");
    auto record = IsPack(*network, "Bot", kLine, "#c");
    ASSERT_TRUE(record);
    // The record holds the network weakly (lock() is used to read it), so once the network is
    // destroyed nothing is created from the record.
    network.reset();
    m_controller.IRCPackNotification(*record);
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
}

TEST_F(Controller, PumpCarriesAnnouncementsAndNoticesToTheDatabase)
{
    TMsgPump pump(&m_closing);
    m_controller.Register(pump);
    pump.Post(IsPack(*m_irc.first, "Bot", kLine, "#xdcc"));
    const QString advert = QStringLiteral("** 2 packs **  18 of 20 slots open, Record: 1172903.8KB/s");
    pump.Post(std::make_unique<TNoticeRec>(m_irc.first, "Bot", "bot@127.0.0.1", "#xdcc", advert, advert));
    // Pumps events for up to ten seconds until the pump has no pending records; the notice carries
    // the advertisement text twice, and it sets 18 free of 20 slots.
    QDeadlineTimer deadline(10000);
    while (pump.Pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto bot = m_offers.FindBot("Bot");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->FreeSlots, 18);
    EXPECT_EQ(bot->TotalSlotsText, "20");
    EXPECT_TRUE(m_offers.FindPack("Bot", "#1"));
    pump.Shutdown();
}

TEST_F(Controller, PresenceOfKnownBots)
{
    auto& hooks = m_controller.ProcessingHooks();
    // An unknown nick is not reported as seen. For a known bot the match ignores case, and seeing
    // it sets Online and LastSeen.
    EXPECT_FALSE(hooks.BotSeen(*m_irc.first, "Bot"));
    const auto bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    EXPECT_TRUE(hooks.BotSeen(*m_irc.first, "BOT"));
    EXPECT_TRUE(bot->Online);
    EXPECT_EQ(bot->LastSeen, kControllerNow);

    // BotGone returns the stored spelling of the name and takes the bot offline; for an unknown
    // nick it returns nullopt.
    EXPECT_EQ(hooks.BotGone(*m_irc.first, "bot"), std::optional<QString>("Bot"));
    EXPECT_FALSE(bot->Online);
    EXPECT_FALSE(hooks.BotGone(*m_irc.first, "other"));

    // "No such nick" takes a bot offline only when it was online.
    EXPECT_FALSE(hooks.TakeBotOffline(*m_irc.first, "Bot", std::nullopt));
    bot->Online = true;
    EXPECT_TRUE(hooks.TakeBotOffline(*m_irc.first, "Bot", std::nullopt));
    EXPECT_FALSE(bot->Online);
}

TEST_F(Controller, DisconnectionTakesBotsOfflineAndRepaints)
{
    const auto bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    bot->Online = true;
    auto& hooks = m_controller.DownloadHooks();
    // Marking another network's bots offline leaves this bot online; marking its own channel takes
    // it offline, and RefreshOffersViews sets the timer's full-refresh flag.
    hooks.MarkBotsOfflineOfNetwork(*m_irc.second);
    EXPECT_TRUE(bot->Online);
    hooks.MarkBotsOfflineOfChannel(*m_irc.firstChannel);
    EXPECT_FALSE(bot->Online);
    hooks.RefreshOffersViews();
    EXPECT_TRUE(m_controller.Jobs().Timer1Timer().RefreshAll);
}

} // namespace
