/*
 * Tests for PacketListOrder and PacketListColour. MakePack builds a pack from a PackFields of
 * defaults, overridden by designated initialisers. Unless noBot is set, the pack also gets a bot
 * of its own on the first or second network's channel. Table cases check each column's three-way
 * compare in both argument orders, and the ascending and descending less-than built on it. Random
 * packs check that every column is a strict weak ordering and that std::sort honours it. Further
 * tables check the first-cell colour and its setting key, and the bold mark against request
 * lookups.
 */
#include "offers/packetlistcolour.h"
#include "offers/packetlistorder.h"
#include "offersfixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace quillon;
using namespace quillon::test;

namespace {

// ---- Sort keys ------------------------------------------------------------------

struct PackFields
{
    const char* nick = "bot";
    qint32 number = 1;
    const char* description = "desc";
    qint64 sizeKB = 100;
    bool secondNetwork = false;
    qint32 freeSlots = 1;
    qint32 freeQueue = 1;
    double speed = 1.0;
    double record = 1.0;
    qint32 score = 0;
    bool noBot = false;
};

std::shared_ptr<TXiRCPack> MakePack(IrcModel& irc, const PackFields& fields)
{
    auto pack = std::make_shared<TXiRCPack>();
    pack->Number = fields.number;
    pack->PackNo = QStringLiteral("#%1").arg(fields.number);
    pack->Description = QString::fromUtf8(fields.description);
    pack->SizeKB = fields.sizeKB;
    // Without a bot the pack's Bot stays unset, which the "NoBot" cases rely on.
    if (fields.noBot) return pack;
    // Each call makes a new bot, so two packs built here never share one.
    auto bot = fields.secondNetwork
                   ? std::make_shared<TXiRCBot>(QString::fromUtf8(fields.nick), irc.second, irc.secondChannel)
                   : std::make_shared<TXiRCBot>(QString::fromUtf8(fields.nick), irc.first, irc.firstChannel);
    bot->FreeSlots = fields.freeSlots;
    bot->FreeQueue = fields.freeQueue;
    bot->CurrentSpeed = fields.speed;
    bot->RecordSpeed = fields.record;
    bot->Score = fields.score;
    pack->Bot = bot;
    return pack;
}

struct OrderCase
{
    const char* name;
    int column;
    PackFields a;
    PackFields b;
    int expected;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColumnOrder : public ::testing::TestWithParam<OrderCase>
{
protected:
    IrcModel m_irc;
};

TEST_P(ColumnOrder, ComparesTheKey)
{
    const OrderCase& c = GetParam();
    const auto a = MakePack(m_irc, c.a);
    const auto b = MakePack(m_irc, c.b);
    EXPECT_EQ(PacketListOrder::Compare(*a, *b, c.column), c.expected);
    // Swapping the arguments must negate the result, so every case also checks antisymmetry.
    EXPECT_EQ(PacketListOrder::Compare(*b, *a, c.column), -c.expected);
    // The second constructor argument picks descending; then a comes first when Compare says a is
    // greater.
    EXPECT_EQ(PacketListOrder(c.column, false)(*a, *b), c.expected < 0);
    EXPECT_EQ(PacketListOrder(c.column, true)(*a, *b), c.expected > 0);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Keys, ColumnOrder,
    ::testing::Values(
        OrderCase{"NickIgnoresCase", 0, {.nick = "alpha"}, {.nick = "BETA"}, -1},
        OrderCase{"EqualNicks", 0, {.nick = "Alpha"}, {.nick = "aLPHA"}, 0},
        OrderCase{"NoBotFirst", 0, {.noBot = true}, {.nick = "a"}, -1},
        OrderCase{"NumberNotText", 1, {.number = 2}, {.number = 10}, -1},
        OrderCase{"DescriptionIgnoresCase", 2, {.description = "b"}, {.description = "A"}, 1},
        // 2^32 apart: a difference cut to 32 bits would say equal.
        OrderCase{"SizeBeyond32Bits", 3, {.sizeKB = (qint64(1) << 32) + 1}, {.sizeKB = 1}, 1},
        OrderCase{"SizeExtremes",
                  3,
                  {.sizeKB = std::numeric_limits<qint64>::max()},
                  {.sizeKB = std::numeric_limits<qint64>::min()},
                  1},
        OrderCase{"Channel", 4, {.secondNetwork = false}, {.secondNetwork = true}, 1},  // #xdcc, #other
        OrderCase{"Network", 5, {.secondNetwork = false}, {.secondNetwork = true}, -1}, // first, second
        OrderCase{"UnadvertisedSlotsFirst", 6, {.freeSlots = -1}, {.freeSlots = 0}, -1},
        OrderCase{"EqualQueues", 7, {.freeQueue = 3}, {.freeQueue = 3}, 0},
        OrderCase{"UnknownSpeedSlowest", 8, {.speed = -1}, {.speed = 0.0}, -1},
        OrderCase{"UnknownSpeedsEqual", 8, {.speed = -1}, {.speed = -1}, 0},
        OrderCase{"NaNSpeedIsUnknown", 8, {.speed = kNaN}, {.speed = -1}, 0},
        OrderCase{"SameTenth", 8, {.speed = 12.31}, {.speed = 12.39}, 0},
        OrderCase{"NextTenth", 8, {.speed = 12.39}, {.speed = 12.41}, -1},
        OrderCase{"InfiniteSpeedFastest", 8, {.speed = kInf}, {.speed = 1e12}, 1},
        OrderCase{"NoBotBelowUnknownSpeed", 8, {.noBot = true}, {.speed = -1}, -1},
        OrderCase{"Record", 9, {.record = 100}, {.record = 50}, 1},
        OrderCase{"UnknownRecordSlowest", 9, {.record = -1}, {.record = 0.05}, -1},
        OrderCase{"NegativeScore", 10, {.score = -5}, {.score = 3}, -1},
        OrderCase{"UnknownColumn", 11, {.score = -5}, {.score = 3}, 0}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Random packs from small value sets (many ties, unknown speeds, speeds a
// hair apart) for every column: each order is a strict weak ordering on
// random triples, and std::sort leaves the packs in that order.
class RandomPacks : public ::testing::Test
{
protected:
    RandomPacks()
    {
        // The fixed seed makes every run test the same 10000 packs.
        std::mt19937 random(20261215);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const char* nicks[] = {"alpha", "Alpha", "beta", "BETA", "gamma", ""};
        const char* descriptions[] = {"x", "X", "show", "Show.S01", "a b", ""};
        // The speeds include NaN, infinity, negatives and values just either side of a tenth, so
        // ties and unordered values come up often.
        const double speeds[] = {-1.0, kNaN, 0.0, 0.04, 0.05, 0.09, 0.1, 0.11, 12.3, 12.35, 1e9, kInf, -3.0};
        for (int i = 0; i < 10000; ++i) {
            PackFields fields;
            fields.nick = nicks[pick(6)];
            fields.number = pick(50);
            fields.description = descriptions[pick(6)];
            // One size in three is a multiple of 2^40 minus 0 to 2 KiB. This reaches values far
            // past 32 bits and, for a zero multiple, negative ones. The rest are under 100.
            fields.sizeKB = pick(3) == 0 ? (qint64(pick(4)) << 40) - pick(3) : pick(100);
            fields.secondNetwork = pick(2) == 1;
            fields.freeSlots = pick(5) - 1;
            fields.freeQueue = pick(5) - 1;
            fields.speed = speeds[pick(13)];
            fields.record = speeds[pick(13)];
            fields.score = pick(7) - 3;
            // About one pack in 40 has no bot.
            fields.noBot = pick(40) == 0;
            m_packs.push_back(MakePack(m_irc, fields));
        }
    }

    IrcModel m_irc;
    std::vector<std::shared_ptr<TXiRCPack>> m_packs;
};

TEST_F(RandomPacks, EveryColumnIsAStrictWeakOrdering)
{
    std::mt19937 random(7);
    const auto n = unsigned(m_packs.size());
    for (int column = 0; column < 11; ++column) {
        for (const bool descending : {false, true}) {
            const PacketListOrder less(column, descending);
            int faults = 0;
            // Each column and direction stops after five faults to keep the output short.
            for (int i = 0; i < 20000 && faults < 5; ++i) {
                const TXiRCPack& a = *m_packs[random() % n];
                const TXiRCPack& b = *m_packs[random() % n];
                const TXiRCPack& c = *m_packs[random() % n];
                const bool ok =
                    !less(a, a) && !(less(a, b) && less(b, a)) &&
                    !(less(a, b) && less(b, c) && !less(a, c)) &&
                    // Incomparability is transitive.
                    !(!less(a, b) && !less(b, a) && !less(b, c) && !less(c, b) && (less(a, c) || less(c, a)));
                if (!ok) ++faults;
            }
            EXPECT_EQ(faults, 0) << "column " << column << " descending " << descending;
        }
    }
}

TEST_F(RandomPacks, SortLeavesEveryColumnInOrder)
{
    for (int column = 0; column < 11; ++column) {
        for (const bool descending : {false, true}) {
            auto packs = m_packs;
            const PacketListOrder less(column, descending);
            // std::sort needs a strict weak ordering. With one, no adjacent pair is left reversed,
            // which the loop counts.
            std::sort(packs.begin(), packs.end(),
                      [&less](const auto& a, const auto& b) { return less(*a, *b); });
            int outOfOrder = 0;
            for (size_t i = 1; i < packs.size(); ++i)
                if (less(*packs[i], *packs[i - 1])) ++outOfOrder;
            EXPECT_EQ(outOfOrder, 0) << "column " << column << " descending " << descending;
            EXPECT_EQ(packs.size(), m_packs.size());
        }
    }
}

// ---- Colours --------------------------------------------------------------------

using Colour = PacketListColour::Colour;

struct ColourCase
{
    const char* name;
    ChannelStatus channel;
    bool online;
    const char* freeSlots;
    const char* freeQueue;
    Colour colour;
    const char* key;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirstCellColour : public ::testing::TestWithParam<ColourCase>
{
protected:
    IrcModel m_irc;
};

TEST_P(FirstCellColour, FollowsTheBot)
{
    const ColourCase& c = GetParam();
    m_irc.firstChannel->SetStatus(c.channel);
    // The bot is built on the fixture's first network and channel, whose status the case sets just
    // before.
    TXiRCBot bot("bot", m_irc.first, m_irc.firstChannel);
    bot.Online = c.online;
    bot.FreeSlotsText = QString::fromUtf8(c.freeSlots);
    bot.FreeQueueText = QString::fromUtf8(c.freeQueue);
    const Colour colour = PacketListColour::FirstCell(&bot);
    EXPECT_EQ(int(colour), int(c.colour));
    EXPECT_STREQ(PacketListColour::SettingKey(colour), c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FirstCellColour,
    ::testing::Values(
        // Seen online, but its channel was left: disconnected wins.
        ColourCase{"LeftChannel", ChannelStatus::Left, true, "2", "2", Colour::Disconnected, "color5"},
        ColourCase{"JoiningChannel", ChannelStatus::Joining, false, "0", "0", Colour::Disconnected, "color5"},
        ColourCase{"Offline", ChannelStatus::Joined, false, "2", "2", Colour::OfflineBot, "color4"},
        ColourCase{"NothingAdvertised", ChannelStatus::Joined, true, "n", "0", Colour::FreeSlots, "color2"},
        ColourCase{"FreeSlots", ChannelStatus::Joined, true, "3", "n", Colour::FreeSlots, "color2"},
        ColourCase{"FreeQueue", ChannelStatus::Joined, true, "0", "5", Colour::FreeQueues, "color3"},
        ColourCase{"QueueNotAdvertised", ChannelStatus::Joined, true, "0", "n", Colour::FreeQueues, "color3"},
        ColourCase{"Full", ChannelStatus::Joined, true, "0", "0", Colour::Plain, "color6"}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(FirstCellColourGone, ChannelGoneOrNoBotIsDisconnected)
{
    // A null bot reads as disconnected.
    EXPECT_EQ(int(PacketListColour::FirstCell(nullptr)), int(Colour::Disconnected));
    std::unique_ptr<TXiRCBot> bot;
    {
        // The IrcModel, with its networks and channels, lives only in this block, while the bot
        // outlives it.
        IrcModel irc;
        bot = std::make_unique<TXiRCBot>("bot", irc.first, irc.firstChannel);
        bot->Online = true;
        bot->FreeSlotsText = "0";
        bot->FreeQueueText = "0";
        EXPECT_EQ(int(PacketListColour::FirstCell(bot.get())), int(Colour::Plain));
    }
    // Once that model is gone, the same bot reads as disconnected even though Online is still
    // true.
    EXPECT_EQ(int(PacketListColour::FirstCell(bot.get())), int(Colour::Disconnected));
}

TEST(BoldRow, WhenARequestRefersToThePack)
{
    IrcModel irc;
    FakeRequests requests;
    // The key is stored lower-case. FakeRequests lower-cases the nick "Bot", so the lookup key for
    // pack #1 is "bot@#1".
    requests.packs.insert("bot@#1");
    const auto queued = MakePack(irc, {.nick = "Bot", .number = 1});
    const auto other = MakePack(irc, {.nick = "Bot", .number = 2});
    const auto orphan = MakePack(irc, {.number = 1, .noBot = true});
    EXPECT_TRUE(PacketListColour::Bold(*queued, requests));
    EXPECT_FALSE(PacketListColour::Bold(*other, requests));
    // The pack without a bot is not bold, even though its number matches the stored request.
    EXPECT_FALSE(PacketListColour::Bold(*orphan, requests));
}

} // namespace
