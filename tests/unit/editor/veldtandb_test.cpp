/*
 * Tests the network database: positions and item identity across swaps, inserts and deletes, the
 * filtering of blank channels and addresses, sorting a range by name, server or channel count, a
 * ranged search, and the statistics line. Every test builds its own TVeldtanDB through the
 * AddNetwork helper and reads the order back through Names, so a test depends only on its own
 * setup. The sort and find tests are tables of cases, each run against the same fixed set of
 * networks.
 */
#include "db/veldtandb.h"
#include "editortestdata.h"

#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

TEST(VeldtanDB, PositionsAndIdentity)
{
    TVeldtanDB db;
    EXPECT_EQ(db.First(), nullptr);
    TDBItem* a = AddNetwork(db, "a", "irc.a.net");
    TDBItem* b = AddNetwork(db, "b", "irc.b.net");
    TDBItem* c = AddNetwork(db, "c", "irc.c.net");
    // Both indices lie just outside the three items, -1 and Count(), and each gives nullptr.
    EXPECT_EQ(db.ItemAt(-1), nullptr);
    EXPECT_EQ(db.ItemAt(db.Count()), nullptr);
    EXPECT_EQ(db.ItemAt(2), c);
    EXPECT_EQ(db.IndexOf(b), 1);
    // A null item is not in the list, so IndexOf answers -1.
    EXPECT_EQ(db.IndexOf(nullptr), -1);

    // Swapping the head with the second makes the second the head; items keep their identity.
    db.Swap(a, b);
    EXPECT_EQ(db.First(), b);
    EXPECT_EQ(Names(db), QStringList({"b", "a", "c"}));
    // After the first swap the order is b, a, c; swapping c and b exchanges positions 2 and 0,
    // which gives c, a, b.
    db.Swap(c, b);
    EXPECT_EQ(Names(db), QStringList({"c", "a", "b"}));

    auto front = TVeldtanDB::NewItem();
    front->Name = "front";
    // A null anchor inserts at the head. The item is moved in, so front must not be used after
    // this call.
    db.InsertAfter(nullptr, std::move(front));
    auto middle = TVeldtanDB::NewItem();
    middle->Name = "middle";
    // Here a is at index 2 (front, c, a, b), so middle lands at index 3, just before b.
    db.InsertAfter(a, std::move(middle));
    EXPECT_EQ(Names(db), QStringList({"front", "c", "a", "middle", "b"}));

    db.Delete(a);
    EXPECT_EQ(Names(db), QStringList({"front", "c", "middle", "b"}));
    // Deleting shifts the later items down: b moves from index 4 to 3.
    EXPECT_EQ(db.IndexOf(b), 3);
    db.Clear();
    EXPECT_EQ(db.Count(), 0);
}

TEST(VeldtanDB, BlankChannelsAndAddressesAreNotAdded)
{
    TVeldtanDB db;
    TDBItem* item = AddNetwork(db, "n", "irc.n.net", {"#a", "#b", "#c"}, {"1.2.3.4"});
    // A channel name made only of blanks is refused. So is the blank address on the next line, and
    // the counts stay at 3 and 1.
    TVeldtanDB::AddChannel("   ", "key", *item, "true");
    TVeldtanDB::AddIP(" ", *item);
    EXPECT_EQ(item->ChannelCount(), 3);
    EXPECT_EQ(item->IPCount(), 1);
    // Index 1 removes "#b". Index 7 is past the end and leaves the channels as they are.
    TVeldtanDB::DeleteChannel(*item, 1);
    TVeldtanDB::DeleteChannel(*item, 7);
    EXPECT_EQ(ChannelNames(*item), QStringList({"#a", "#c"}));
    TVeldtanDB::ClearChannels(*item);
    TVeldtanDB::ClearIPs(*item);
    EXPECT_EQ(item->ChannelCount(), 0);
    EXPECT_EQ(item->IPCount(), 0);
}

// One sort run: the key, the range of positions from low to high, and the names expected
// afterwards.
struct SortCase
{
    TVeldtanDB::SortKey key;
    int low, high;
    QStringList expected;
};

class VeldtanDBSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(VeldtanDBSort, SortsTheRangeOnly)
{
    TVeldtanDB db;
    // The servers are chosen so that each key gives a different order. "Irc.mid.net" comes first
    // by server because 'I' sorts before 'i'. Channel counts of 1, 3, 0 and 2 sort descending to
    // Zulu, gamma, beta, alpha.
    AddNetwork(db, "beta", "irc.zeta.net", {"#1"});
    AddNetwork(db, "Zulu", "irc.alpha.net", {"#1", "#2", "#3"});
    AddNetwork(db, "alpha", "Irc.mid.net", {});
    AddNetwork(db, "gamma", "irc.beta.net", {"#1", "#2"});
    db.Sort(GetParam().key, GetParam().low, GetParam().high);
    EXPECT_EQ(Names(db), GetParam().expected);
}

// In the two range cases, positions 1 to 2 hold "Zulu" and "alpha", which are already in byte
// order, so nothing moves. A high bound of 99, past the end, is accepted and sorts up to the last
// item.
INSTANTIATE_TEST_SUITE_P(
    Keys, VeldtanDBSort,
    ::testing::Values(
        // Byte-wise: upper case sorts before lower case.
        SortCase{TVeldtanDB::ByName, 0, 3, {"Zulu", "alpha", "beta", "gamma"}},
        SortCase{TVeldtanDB::ByServer, 0, 3, {"alpha", "Zulu", "gamma", "beta"}},
        SortCase{TVeldtanDB::ByChannelCount, 0, 3, {"Zulu", "gamma", "beta", "alpha"}},
        SortCase{TVeldtanDB::ByName, 1, 2, {"beta", "Zulu", "alpha", "gamma"}},
        SortCase{TVeldtanDB::ByName, 2, 99, {"beta", "Zulu", "alpha", "gamma"}}));

// key 1 searches names, 2 servers and 3 channels, as the cases below show. partial allows a
// substring match, and matchCase makes the comparison case-sensitive.
struct FindCase
{
    int from, to, key;
    bool partial, matchCase;
    QString text;
    QString item; // "" for none
    // The matching channel's index within the item, or -1 when the key is not channels or nothing
    // matched.
    int channel;
};

class VeldtanDBFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(VeldtanDBFind, FindsTheFirstHit)
{
    TVeldtanDB db;
    AddNetwork(db, "Alpha", "irc.alpha.net", {"#chat"});
    AddNetwork(db, "beta", "irc.beta.net", {"#news", "#Music"});
    AddNetwork(db, "last one", "irc.omega.org", {"#music"});
    const FindCase& c = GetParam();
    // With case ignored, partial "mus" first hits beta's "#Music" at index 1, after "#news". With
    // case matched, it skips that and reaches the "#music" of "last one" at index 0. As a whole
    // match, "mus" matches nothing.
    const TVeldtanDB::FindResult found = db.Find(c.from, c.to, c.key, c.partial, c.matchCase, c.text);
    // When no item is found an empty QString stands for it, which matches the "" of the case.
    EXPECT_EQ(found.Item ? found.Item->Name : QString(), c.item);
    EXPECT_EQ(found.ChannelIndex, c.channel);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, VeldtanDBFind,
    ::testing::Values(FindCase{0, 3, 3, true, false, "mus", "beta", 1},
                      FindCase{0, 3, 3, true, true, "mus", "last one", 0},
                      FindCase{0, 3, 3, false, false, "mus", "", -1},
                      FindCase{0, 3, 1, false, false, "alpha", "Alpha", -1},
                      FindCase{0, 3, 1, false, true, "alpha", "", -1},
                      FindCase{0, 3, 1, false, false, "last one", "last one", -1},
                      FindCase{0, 3, 2, true, false, ".org", "last one", -1},
                      // "to" is not examined; "from" skips what is before it.
                      FindCase{0, 2, 1, false, false, "last one", "", -1},
                      FindCase{2, 3, 3, true, false, "mus", "last one", 0}));

TEST(VeldtanDB, Statistics)
{
    TVeldtanDB empty;
    // An empty database still yields the full line, with every count at zero.
    EXPECT_EQ(empty.Statistics(),
              "0kb database size | 0 networks total - 0 disabled  | 0 channels total - 0 require a key");

    TVeldtanDB db;
    QStringList channels;
    // 100 plain channels, one with key "k" and one whose key is a single blank. Only the first
    // keyed one counts as requiring a key.
    for (int i = 0; i < 100; ++i)
        channels.append(QStringLiteral("#c%1").arg(i));
    channels.append("#keyed:k");
    channels.append("#blank-key: ");
    TDBItem* a = AddNetwork(db, "a", "irc.a.net", channels, {"1.1.1.1", "2.2.2.2"});
    TDBItem* b = AddNetwork(db, "b", "irc.b.net", {"#x"});
    // Of the two AutoConnect spellings, exactly one is counted as disabled, as the "1 disabled"
    // below shows.
    b->AutoConnect = " false ";
    a->AutoConnect = "False";
    // (52*2 + 16*103 + 8*2) / 1024 = 1
    EXPECT_EQ(db.Statistics(),
              "1kb database size | 2 networks total - 1 disabled  | 103 channels total - 1 require a key");
}
