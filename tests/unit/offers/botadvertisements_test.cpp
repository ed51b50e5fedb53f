/*
 * Tests BotAdvertisements::HandleBot, which matches a line from a nick against known advertisement
 * phrases and writes slot, queue, speed, record and request-command fields onto a TXiRCBot in
 * TxIrcOffers, creating the bot when the nick is new. The fixture wires a job queue, an offers
 * store that shares it, and the handler with a fixed clock. Fields() flattens a bot into one
 * string so each phrase row is checked with a single comparison. HandleBot returns true only when
 * the line counted as an advertisement.
 */
#include "offers/botadvertisements.h"
#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"
#include "offersfixture.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Fixed clock value that the handler receives, so LastSeen can be compared exactly.
constexpr qint64 kNow = 1700000000000;

// The fields an advertisement writes, in one comparable line.
QString Fields(const TXiRCBot& bot)
{
    // Prints each field as text then number, such as "slots 2/3 2" for free text, total text and
    // FreeSlots. As the expected strings show, a field no line has set reads n/a and -1, and a
    // count that was not a number reads n with -1.
    return QStringLiteral(
               "slots %1/%2 %3 | queue %4/%5 %6 | speed %7 %8 | record %9 %10 | %11 | %12 | %13 | score %14")
        .arg(bot.FreeSlotsText, bot.TotalSlotsText)
        .arg(bot.FreeSlots)
        .arg(bot.FreeQueueText, bot.TotalQueueText)
        .arg(bot.FreeQueue)
        .arg(bot.CurrentSpeedText)
        .arg(bot.CurrentSpeed)
        .arg(bot.RecordSpeedText)
        .arg(bot.RecordSpeed)
        .arg(bot.RequestCommand, bot.RequestByCtcp ? "ctcp" : "msg", bot.NeedsDccAllow ? "dccallow" : "-")
        .arg(bot.Score);
}

class Advertisements : public ::testing::Test
{
protected:
    // The handler gets the offers store, the job queue and a clock that always returns kNow.
    Advertisements() : m_adverts(m_offers, &m_jobs, [] { return kNow; }) {}

    // A channel line of the first network from the nick, as the notice path gives it.
    bool Channel(const QString& text, const QString& nick = QStringLiteral("Bot"))
    {
        // Sends the line as a channel line (true) in #xdcc on the first network, with its
        // lower-cased copy as a separate argument.
        return m_adverts.HandleBot(*m_irc.first, text, true, text.toLower(), nick, QStringLiteral("#xdcc"));
    }

    // Declaration order matters: m_jobs uses m_closing, m_offers uses m_jobs, and m_adverts, built
    // last, uses both.
    IrcModel m_irc;
    std::atomic<bool> m_closing{false};
    TDXQueue m_jobs{&m_closing};
    TxIrcOffers m_offers{&m_jobs};
    BotAdvertisements m_adverts;
};

struct RowCase
{
    const char* name;
    const char16_t* line;
    // Lines up field for field with Fields(); rows whose score reads 0 are the slot, queue and
    // speed rows, while the request-command rows keep the preset 5.
    const char* fields; // what Fields() shows afterwards
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhraseTable : public Advertisements, public ::testing::WithParamInterface<RowCase>
{
};

// Every row starts from a known bot whose score is 5, so the rows that reset
// the score show it.
TEST_P(PhraseTable, UpdatesTheBot)
{
    const auto bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    bot->Score = 5;
    EXPECT_TRUE(Channel(QString::fromUtf16(GetParam().line)));
    // Worked examples from the rows: "2 of 3 slots open, queue: 1/20" gives 2 free of 3 and 19
    // free of 20 (20 − 1); ">> Sends: 1/3, Queues: 0/10" treats both as used counts, giving 2 of 3
    // (3 − 1) and 10 of 10. In the ten-cutting row the slots come from "1/4" (4 − 1 = 3), not from
    // "sends: 9/9". "12345cps" is stored as 12.345 but the record "99000" stays 99000.
    EXPECT_EQ(Fields(*bot), QString::fromLatin1(GetParam().fields));
    EXPECT_TRUE(bot->Online);
    EXPECT_EQ(bot->LastSeen, kNow);
    // Every accepted line marks the bot online, stamps LastSeen with the clock, and flags a full
    // refresh on the jobs timer.
    EXPECT_TRUE(m_jobs.Timer1Timer().RefreshAll);
}

// Further traced rows: "queue: full" and "Sends:«full»" leave that field as it was; a line holding
// both the slot phrase and the bandwidth phrase is read only as slots, so no speed is set;
// "Current: 0.0KB/s," with nothing after the comma sets a speed of 0 and no record. Speed text is
// lower-cased to kb/s. /notice gives ctcp in the "To request a file" phrase but msg in the "Type:"
// phrase, and "/dccallow +" sets NeedsDccAllow. The nick named inside a command line may differ
// from the sender.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhraseTable,
    ::testing::Values(
        RowCase{
            "row1", u"** 5 packs ** 2 of 3 slots open, queue: 1/20, record: 99kb/s",
            "slots 2/3 2 | queue 19/20 19 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{
            "row1Iroffer", u"** 2 packs **  20 of 20 slots open, Record: 1172903.8KB/s",
            "slots 20/20 20 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1Singular", u"** 1 pack ** 1 of 1 slot open",
                "slots 1/1 1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1WithoutStarsCutsThree", u"!! 7 of 9 slots open",
                "slots 7/9 7 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1NotANumber", u"** 1 pack ** some of 3 slots open",
                "slots n/3 -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1QueueFull", u"** 1 pack ** 1 of 2 slots open, queue: full",
                "slots 1/2 1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1QueueNotNumbers", u"** 1 pack ** 1 of 2 slots open, queue: a/b",
                "slots 1/2 1 | queue n/n -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row1WinsOverRow2", u"** 2 packs ** 1 of 2 slots open ** Bandwidth Usage ** Current: 5KB/s",
                "slots 1/2 1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row2", u"** Bandwidth Usage ** Current: 26214.4KB/s, Record: 43690.7KB/s",
                "slots n/a -1 | queue n/a -1 | speed 26214.4kb/s 26214.4 | record 43690.7kb/s 43690.7 | xdcc "
                "send | "
                "msg | - | score 0"},
        RowCase{
            "row2NoRecord", u"** Bandwidth Usage ** Current: 0.0KB/s,",
            "slots n/a -1 | queue n/a -1 | speed 0.0kb/s 0 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row3", u"** To request a file, type \"/msg BenchBot xdcc send #x\" **",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 5"},
        RowCase{"row3Ctcp", u"** To request a file, type \"/ctcp Bot xdcc get #x\" **",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc get | ctcp | - | score 5"},
        RowCase{
            "row3NoticeIsNotMsg", u"To request a file, type /notice Bot xdcc send #n",
            "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | ctcp | - | score 5"},
        RowCase{
            "row4", u"*** To request a file type: \"/msg Bot xdcc batch #1\"",
            "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc batch | msg | - | score 5"},
        RowCase{"row5", u"Usage: /msg Bot xdcc get #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc get | msg | - | score 5"},
        RowCase{
            "row6", u">> Sends: 1/3, Queues: 0/10 kiri",
            "slots 2/3 2 | queue 10/10 10 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row6CutsTenWhereverThePhraseIs", u"KIRI 0123 1/4, >> sends: 9/9, queues: 1/5",
                "slots 3/4 3 | queue 4/5 4 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row7", u"Kiri Bandwidth >> Current: 12.5KB/s, Record: 80KB/s",
                "slots n/a -1 | queue n/a -1 | speed 12.5kb/s 12.5 | record 80kb/s 80 | xdcc send | msg | - "
                "| score 0"},
        RowCase{"row8", u"Bot to request a slut file type: \"/msg Bot xdcc send #1\"",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 5"},
        RowCase{"row9", u"Current BW:\u00AB12345cps\u00BB Record CPS:\u00AB99000b",
                "slots n/a -1 | queue n/a -1 | speed 12345cps 12.345 | record 99000 99000 | xdcc send | msg "
                "| - | "
                "score 0"},
        RowCase{
            "row10", u"Type: /ctcp Bot xdcc send #<pack number>",
            "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | ctcp | - | score 5"},
        RowCase{"row10StripsGuillemet", u"Type: \u00AB/msg Bot xdcc send #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 5"},
        RowCase{"row10NoticeIsMsg", u"Type: /notice Bot xdcc send #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 5"},
        RowCase{"row11", u"\u00BB\u00BB Receive file: /ctcp Bot xdcc get #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc get | ctcp | - | score 5"},
        RowCase{"row12DccAllow", u"Syntax: /dccallow +Bot then /ctcp Bot xdcc send #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | ctcp | dccallow | "
                "score 5"},
        RowCase{"row12Plain", u"Syntax: /msg Bot xdcc send #<pack number>",
                "slots n/a -1 | queue n/a -1 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 5"},
        RowCase{"row13", u"XDCC Server Active Sends:\u00AB1/2\u00BB Queues:\u00AB3/10\u00BB",
                "slots 1/2 1 | queue 7/10 7 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"},
        RowCase{"row13SlotWordLeavesSlots",
                u"XDCC Server Active Sends:\u00ABfull\u00BB Queues:\u00AB0/4\u00BB",
                "slots n/a -1 | queue 4/4 4 | speed n/a -1 | record n/a -1 | xdcc send | msg | - | score 0"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// iroffer's line on how to ask for a pack's details marks a known bot as one
// that gives them (with the file's MD5), and is otherwise no advertisement.
TEST_F(Advertisements, DetailsLineMarksABotThatGivesPackInfo)
{
    const auto bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    bot->Score = 5;
    const QString before = Fields(*bot);
    // The details line returns false, so it is not an advertisement, yet it sets OffersPackInfo
    // and leaves every other field exactly as it was.
    EXPECT_FALSE(Channel(QStringLiteral("** To request details, type \"/msg Bot xdcc info #x\" **")));
    EXPECT_TRUE(bot->OffersPackInfo);
    EXPECT_EQ(Fields(*bot), before);

    const auto other = m_offers.AddBot("Other", m_irc.firstChannel, m_irc.first);
    // A details line without an "xdcc info" command leaves the flag off.
    EXPECT_FALSE(Channel(QStringLiteral("** To request details, ask in the channel **"), QStringLiteral("Other")));
    EXPECT_FALSE(other->OffersPackInfo);
}

TEST_F(Advertisements, LinesWithoutAPhraseAreNoAdvertisement)
{
    // The details line is refused here as well, because no bot named Bot exists for it to mark.
    const char16_t* lines[] = {
        u" slots open and more",          // no digit before the phrase
        u"Usage: /msg Bot help",          // row 5 needs "#<pack number>" too
        u"Syntax: /msg Bot xdcc send #5", // so does row 12
        u"hello everybody",
        u"** To request details, type \"/msg BenchBot xdcc info #x\" **",
        u"Total Offered: 1034.0 MB  Total Transferred: 0.00 MB",
    };
    for (const char16_t* line : lines)
        EXPECT_FALSE(Channel(QString::fromUtf16(line))) << QString::fromUtf16(line).toStdString();
    // No bot was created and no job was queued for any of these lines.
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
    EXPECT_EQ(m_jobs.Count(), 0);
}

TEST_F(Advertisements, FileServerLinesAreLeftAlone)
{
    // A line starting as a file-server line is refused even though it contains a slot phrase.
    EXPECT_FALSE(Channel("File Server Online Trigger: !files ** 2 of 3 slots open"));
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
}

TEST_F(Advertisements, NewBotIsMadeOnTheLineChannel)
{
    // A new nick is created from a slot line on the line's channel; FindBot with a lower-case name
    // finds it, so lookup ignores case. The channel's BotCount goes up by one.
    EXPECT_TRUE(Channel("** 1 pack ** 1 of 2 slots open", "NewBot"));
    const auto bot = m_offers.FindBot("newbot");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->Channel.lock(), m_irc.firstChannel);
    EXPECT_EQ(bot->Network.lock(), m_irc.first);
    EXPECT_EQ(m_irc.firstChannel->BotCount, 1);
}

TEST_F(Advertisements, ChannelTheNetworkDoesNotKnowIsIgnored)
{
    const QString line = QStringLiteral("** 1 pack ** 1 of 2 slots open");
    // A channel the network does not know gives no bot, even for a valid slot line.
    EXPECT_FALSE(m_adverts.HandleBot(*m_irc.first, line, true, line.toLower(), "Bot", "#elsewhere"));
    EXPECT_EQ(m_offers.BotIndexCount(), 0);
}

TEST_F(Advertisements, PrivateLineUsesTheFirstChannelOrNothing)
{
    const QString line = QStringLiteral("** 1 pack ** 1 of 2 slots open");
    const auto bare = m_irc.MakeNetwork("bare");
    // For a private line (false) the bot is placed on the network's first channel, so a network
    // without channels gives no bot.
    EXPECT_FALSE(m_adverts.HandleBot(*bare, line, false, line.toLower(), "Bot", "quilltest"));
    EXPECT_EQ(m_offers.BotIndexCount(), 0);

    EXPECT_TRUE(m_adverts.HandleBot(*m_irc.second, line, false, line.toLower(), "Bot", "quilltest"));
    ASSERT_TRUE(m_offers.FindBot("Bot"));
    EXPECT_EQ(m_offers.FindBot("Bot")->Channel.lock(), m_irc.secondChannel);
}

TEST_F(Advertisements, KnownBotIsUpdatedFromAnyNetwork)
{
    const auto bot = m_offers.AddBot("Bot", m_irc.firstChannel, m_irc.first);
    const QString line = QStringLiteral("** 1 pack ** 3 of 4 slots open");
    // The known bot is found although the nick differs in case and comes from another network and
    // channel. It is updated in place, so the second channel's BotCount stays 0 and the bot keeps
    // its original channel.
    EXPECT_TRUE(m_adverts.HandleBot(*m_irc.second, line, true, line.toLower(), "BOT", "#other"));
    EXPECT_EQ(bot->FreeSlots, 3);
    EXPECT_EQ(m_offers.BotIndexCount(), 1);
    EXPECT_EQ(m_irc.secondChannel->BotCount, 0);
}

} // namespace
