/*
 * Tests for the list cleaner and the bulk tools, run with no network. FakeLookup stands in for
 * DNS: it answers from a table set before the run and records each host asked under a mutex, since
 * look-ups may run several at once. Table-driven suites cover which DNS answers merge or delete
 * networks, when two channels count as the same, and how big networks are cloned. Single tests
 * cover cancelling, time-outs, delete, sort and case steps, modify-all, adding links and list
 * search.
 */
#include "editortestdata.h"
#include "tools/bulktools.h"
#include "tools/listcleaner.h"

#include <QHash>
#include <algorithm>
#include <QSet>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

// Answers from a table; a name marked "slow" waits for its time-out (or the
// stop flag), like a server that never answers.
class FakeLookup : public HostLookup
{
public:
    // Unlisted hosts answer Unreachable. Every outcome except Addresses carries the error text
    // "fake".
    void Set(const QString& host, Outcome outcome, const QStringList& addresses = {})
    {
        m_answers.insert(host, {outcome, addresses, outcome == Outcome::Addresses ? QString() : QStringLiteral("fake")});
    }
    void SetSlow(const QString& host) { m_slow.insert(host); }

    // Records the host before answering, so Asked counts slow and cancelled look-ups too.
    // m_answers and m_slow are only filled before the run and only read here.
    Answer Lookup(const QString& host, int timeoutMs, const std::atomic<bool>& stop) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.append(host);
        }
        if (m_slow.contains(host)) {
            // Bounded: at most the time-out, in steps.
            for (int waited = 0; waited < timeoutMs && !stop.load(); waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Cancelled when the stop flag ended the wait, TimedOut when the full time-out passed.
            return {stop.load() ? Outcome::Cancelled : Outcome::TimedOut, {}, QStringLiteral("timed out")};
        }
        return m_answers.value(host, Answer{Outcome::Unreachable, {}, QStringLiteral("offline")});
    }

    // Returns a copy taken under the lock, so a caller never reads the list while a look-up
    // appends to it.
    QStringList Asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    QHash<QString, Answer> m_answers;
    QSet<QString> m_slow;
    std::mutex m_mutex;
    QStringList m_asked;
};

using O = HostLookup::Outcome;

struct CleanerCase
{
    const char* name;
    // host -> outcome and addresses; a missing host is unreachable
    std::vector<std::tuple<QString, O, QStringList>> answers;
    bool deleteNoIps;
    QStringList expectedNames;
    int duplicateServers;
};

void PrintTo(const CleanerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListCleanerRun : public ::testing::TestWithParam<CleanerCase> {};

} // namespace

// Four networks, each with its own server. With three look-ups at once and 200 ms each, all four
// hosts must be asked exactly once whatever the answers.
TEST_P(ListCleanerRun, ResolvesMergesAndDeletesOnlyOnAuthoritativeAnswers)
{
    TVeldtanDB db;
    AddNetwork(db, "a", "irc.a.net", {"#a"});
    AddNetwork(db, "b", "irc.b.net", {"#b"});
    AddNetwork(db, "c", "irc.c.net", {"#c"});
    AddNetwork(db, "d", "irc.d.net", {"#d"});
    FakeLookup lookup;
    for (const auto& [host, outcome, addresses] : GetParam().answers)
        lookup.Set(host, outcome, addresses);
    CleanOptions options;
    options.RemoveDuplicates = true;
    options.DeleteNoIps = GetParam().deleteNoIps;
    options.LookupTimeoutMs = 200;
    options.LookupsAtOnce = 3;
    ListCleaner cleaner(db, lookup);
    EXPECT_TRUE(cleaner.Run(options));
    EXPECT_EQ(Names(db), GetParam().expectedNames);
    EXPECT_EQ(cleaner.Count().DuplicateServers, GetParam().duplicateServers);
    EXPECT_EQ(lookup.Asked().size(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ListCleanerRun,
    ::testing::Values(
        CleanerCase{"DistinctAddressesStay",
                    {{"irc.a.net", O::Addresses, {"1.0.0.1"}},
                     {"irc.b.net", O::Addresses, {"1.0.0.2"}},
                     {"irc.c.net", O::Addresses, {"1.0.0.3"}},
                     {"irc.d.net", O::Addresses, {"1.0.0.4"}}},
                    true, {"a", "b", "c", "d"}, 0},
        CleanerCase{"SharedAddressMergesIntoTheOneWithMoreAddresses",
                    {{"irc.a.net", O::Addresses, {"1.0.0.1"}},
                     {"irc.b.net", O::Addresses, {"1.0.0.1", "1.0.0.9"}},
                     {"irc.c.net", O::Addresses, {"1.0.0.3"}},
                     {"irc.d.net", O::Addresses, {"1.0.0.4"}}},
                    true, {"b", "c", "d"}, 1},
        CleanerCase{"TransitiveGroupHasOneSurvivorTheEarliestOnATie",
                    {{"irc.a.net", O::Addresses, {"1.0.0.1", "1.0.0.5"}},
                     {"irc.b.net", O::Addresses, {"1.0.0.2", "1.0.0.7"}},
                     {"irc.c.net", O::Addresses, {"1.0.0.1", "1.0.0.2"}},
                     {"irc.d.net", O::Addresses, {"1.0.0.4"}}},
                    true, {"a", "d"}, 2},
        CleanerCase{"NoSuchNameAndNoRecordsDeleteWhenAsked",
                    {{"irc.a.net", O::NoSuchName, {}},
                     {"irc.b.net", O::NoAddresses, {}},
                     {"irc.c.net", O::Addresses, {"127.0.0.1", "0.0.0.0"}},
                     {"irc.d.net", O::Addresses, {"1.0.0.4"}}},
                    true, {"d"}, 0},
        CleanerCase{"NoSuchNameKeptWithoutTheOption",
                    {{"irc.a.net", O::NoSuchName, {}}, {"irc.d.net", O::Addresses, {"1.0.0.4"}}}, false,
                    {"a", "b", "c", "d"}, 0},
        CleanerCase{"AddressesCompareAsText",
                    {{"irc.a.net", O::Addresses, {"1.0.0.1"}},
                     {"irc.b.net", O::Addresses, {"1.0.0.01"}},
                     {"irc.c.net", O::Addresses, {"::1", "1.0.0.3"}},
                     {"irc.d.net", O::Addresses, {"::1"}}},
                    true, {"a", "b", "c"}, 1},
        CleanerCase{"OfflineDeletesNothing", {}, true, {"a", "b", "c", "d"}, 0},
        CleanerCase{"TimeOutsDeleteNothing",
                    {{"irc.a.net", O::TimedOut, {}},
                     {"irc.b.net", O::Unreachable, {}},
                     {"irc.c.net", O::NoSuchName, {}},
                     {"irc.d.net", O::TimedOut, {}}},
                    true, {"a", "b", "d"}, 0}));

TEST(ListCleaner, MergedChannelsMoveToTheSurvivorOnceAndNoMarkerIsLeft)
{
    TVeldtanDB db;
    AddNetwork(db, "small", "irc.small.net", {"#Shared", "#only-small:key", "#dup"});
    TDBItem* big = AddNetwork(db, "big", "irc.big.net", {"#shared", "#dup", "#dup"});
    FakeLookup lookup;
    lookup.Set("irc.small.net", O::Addresses, {"9.9.9.9"});
    lookup.Set("irc.big.net", O::Addresses, {"9.9.9.9", "8.8.8.8"});
    QStringList log;
    // Only the second hook is set: a callback that collects each log line.
    ListCleaner cleaner(db, lookup, {{}, [&](const QString& line) { log.append(line); }, {}, {}});
    CleanOptions options;
    options.RemoveDuplicates = true;
    ASSERT_TRUE(cleaner.Run(options));
    ASSERT_EQ(db.Count(), 1);
    EXPECT_EQ(db.First(), big);
    // The scan inside a network is case-sensitive; the merge compares case-insensitively.
    EXPECT_EQ(ChannelNames(*big), QStringList({"#shared", "#dup", "#only-small"}));
    EXPECT_EQ(big->Channels[2].Key, "key");
    // One duplicate from the scan inside big and two from the merge.
    EXPECT_EQ(cleaner.Count().DuplicateChannels, 1 + 2);
    // Addresses are counted per network, not as distinct values: one for small plus two for big
    // gives 3.
    EXPECT_EQ(cleaner.Count().ResolvedIps, 3);
    EXPECT_TRUE(log.contains("found duplicate server: small contains 9.9.9.9 which also exists in big"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("moved 1 channels from small to big - found 2 duplicate channels"));
    EXPECT_TRUE(log.contains("found duplicate channel: #dup on network: big"));
    EXPECT_TRUE(log.contains("resolved 2 networks to 3 ip addresses"));
    // No channel may keep "/delete" as its name after the run.
    for (const TItemChannel& channel : big->Channels)
        EXPECT_NE(channel.Name, "/delete");
}

// Channels are the same when name, key and autojoin run together agree
// without regard to case; lists of any length must give the same verdicts.
struct MergeCase
{
    const char* what;
    TItemChannel target;
    TItemChannel source;
    bool duplicate;
};

class MergeChannelsTable : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeChannelsTable, SmallAndLargeListsAgree)
{
    const MergeCase& c = GetParam();
    // Each case runs with no other channels and with 40 distinct fillers on both sides, so the
    // verdict must not depend on list length.
    for (const int filler : {0, 40}) {
        TDBItem target;
        TDBItem source;
        for (int f = 0; f < filler; ++f) {
            target.Channels.push_back({QStringLiteral("#t%1").arg(f), {}, QStringLiteral("true")});
            source.Channels.push_back({QStringLiteral("#s%1").arg(f), {}, QStringLiteral("true")});
        }
        target.Channels.push_back(c.target);
        source.Channels.push_back(c.source);
        int moved = -1;
        const int duplicates = ListCleaner::MergeChannels(source, target, &moved);
        EXPECT_EQ(duplicates, c.duplicate ? 1 : 0) << c.what << " filler " << filler;
        // Fillers always move. For filler 40 and a duplicate, moved is 40 and the target holds 40
        // + 40 + 1 = 81 channels.
        EXPECT_EQ(moved, filler + (c.duplicate ? 0 : 1)) << c.what << " filler " << filler;
        EXPECT_EQ(target.ChannelCount(), 2 * filler + (c.duplicate ? 1 : 2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MergeChannelsTable,
    ::testing::Values(MergeCase{"same but case", {"#Chan", "Key", "true"}, {"#chan", "KEY", "TRUE"}, true},
                      MergeCase{"other key", {"#chan", "a", "true"}, {"#chan", "b", "true"}, false},
                      MergeCase{"run together", {"#ab", "c", "true"}, {"#a", "bc", "true"}, true},
                      MergeCase{"empty autojoin", {"#chan", "", ""}, {"#chan", "", "true"}, false},
                      MergeCase{"cyrillic case", {"#\u041A\u0430\u043D\u0430\u043B", "", "true"},
                                {"#\u043A\u0430\u043D\u0430\u043B", "", "true"}, true},
                      MergeCase{"cyrillic other", {"#\u041A\u0430", "", "true"}, {"#\u041A\u043E", "", "true"}, false}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces in the
        // case text become underscores.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ListCleaner, SourceDuplicatesInsideItselfCountOnce)
{
    TDBItem target;
    TDBItem source;
    source.Channels = {{"#a", "", ""}, {"#A", "", ""}, {"#b", "", "true"}};
    int moved = 0;
    // "#a" and "#A" inside the source count as one duplicate, so "#a" and "#b" move: moved is 2.
    EXPECT_EQ(ListCleaner::MergeChannels(source, target, &moved), 1);
    EXPECT_EQ(moved, 2);
    // An empty autojoin is written as the default.
    EXPECT_EQ(target.Channels[0].AutoJoin, "true");
}

TEST(ListCleaner, ChannellessNetworkDoesNotStopTheDuplicateChannelScan)
{
    TVeldtanDB db;
    AddNetwork(db, "empty", "irc.e.net");
    // The channel-less network comes first. The scan must still reach "full", where the
    // case-sensitive comparison removes only the second "#x".
    TDBItem* full = AddNetwork(db, "full", "irc.f.net", {"#x", "#X", "#x"});
    FakeLookup lookup;
    ListCleaner cleaner(db, lookup);
    EXPECT_EQ(cleaner.RemoveDuplicateChannels(), 1);
    EXPECT_EQ(ChannelNames(*full), QStringList({"#x", "#X"}));
}

TEST(ListCleaner, CancelEndsTheLookUpsEarlyAndChangesNothing)
{
    TVeldtanDB db;
    for (int i = 0; i < 20; ++i)
        AddNetwork(db, QString::number(i), QStringLiteral("irc.slow%1.net").arg(i), {"#c"});
    FakeLookup lookup;
    for (int i = 0; i < 20; ++i)
        lookup.SetSlow(QStringLiteral("irc.slow%1.net").arg(i));
    std::atomic<int> polls{0};
    CleanerHooks hooks;
    // True from the fourth poll on, so the run is cancelled while the slow look-ups are still
    // waiting.
    hooks.Cancelled = [&] { return ++polls > 3; };
    ListCleaner cleaner(db, lookup, hooks);
    CleanOptions options;
    options.RemoveDuplicates = true;
    options.DeleteNoIps = true;
    options.LookupTimeoutMs = 60000; // only the cancel can end these
    options.LookupsAtOnce = 4;
    // A cancelled run returns false and deletes nothing, even with DeleteNoIps set.
    EXPECT_FALSE(cleaner.Run(options));
    EXPECT_EQ(db.Count(), 20);
    // At most twice LookupsAtOnce hosts may have been asked.
    EXPECT_LE(lookup.Asked().size(), 8) << "no new look-ups start after the cancel";
}

TEST(ListCleaner, TimedOutLookUpsAreCountedAndKept)
{
    TVeldtanDB db;
    AddNetwork(db, "slow", "irc.slow.net", {"#c"}, {"5.5.5.5"});
    FakeLookup lookup;
    lookup.SetSlow("irc.slow.net");
    ListCleaner cleaner(db, lookup);
    CleanOptions options;
    options.RemoveDuplicates = true;
    options.DeleteNoIps = true;
    // The slow host waits out the 20 ms and ends TimedOut, which deletes nothing and keeps the
    // network's earlier address.
    options.LookupTimeoutMs = 20;
    ASSERT_TRUE(cleaner.Run(options));
    ASSERT_EQ(db.Count(), 1);
    EXPECT_EQ(db.First()->IPs.size(), 1u) << "addresses known before stay";
    EXPECT_EQ(cleaner.Count().Unanswered, 1);
}

TEST(ListCleaner, DisabledSortAndCase)
{
    TVeldtanDB db;
    AddNetwork(db, "zeta", "irc.z.net", {"#1"});
    // Only the exact text "false" marks a network disabled, so "Off" is deleted while "spaced",
    // with " false", stays.
    AddNetwork(db, "Off", "irc.o.net", {"#1"})->AutoConnect = "false";
    AddNetwork(db, "Alpha", "irc.a.net", {"#1", "#2"});
    AddNetwork(db, "spaced", "irc.s.net")->AutoConnect = " false";
    FakeLookup lookup;
    QStringList log;
    ListCleaner cleaner(db, lookup, {{}, [&](const QString& line) { log.append(line); }, {}, {}});
    CleanOptions options;
    options.DeleteDisabled = true;
    options.SortKey = TVeldtanDB::ByName;
    // Both case options are set; the names and the log show only the upper-case pass.
    options.UpperCase = true;
    options.LowerCase = true;
    ASSERT_TRUE(cleaner.Run(options));
    EXPECT_EQ(Names(db), QStringList({"ALPHA", "SPACED", "ZETA"}));
    // No step here needs addresses, so no host is asked.
    EXPECT_TRUE(lookup.Asked().isEmpty());
    EXPECT_EQ(log, QStringList({"deleting disabled network: Off", "done sorting serverlist",
                                "done converting network names to uppercase", "done serverlist cleanup"}));
}

struct CloneCase
{
    int channels, threshold, maxClones;
    QStringList names;
    QList<int> counts;
};

class CloneNetworksTable : public ::testing::TestWithParam<CloneCase> {};

// "big" has the channels and one address, and "last" follows it, which shows where clones are
// appended.
TEST_P(CloneNetworksTable, SplitsBigNetworks)
{
    TVeldtanDB db;
    QStringList channels;
    for (int i = 0; i < GetParam().channels; ++i)
        channels.append(QStringLiteral("#c%1").arg(i));
    AddNetwork(db, "big", "irc.big.net", channels, {"1.1.1.1"});
    AddNetwork(db, "last", "irc.last.net", {"#x"});
    CloneNetworks(db, GetParam().threshold, GetParam().maxClones);
    EXPECT_EQ(Names(db), GetParam().names);
    QList<int> counts;
    for (int i = 0; i < db.Count(); ++i)
        counts.append(db.ItemAt(i)->ChannelCount());
    EXPECT_EQ(counts, GetParam().counts);
    for (int i = 0; i < db.Count(); ++i) {
        if (db.ItemAt(i)->Name.startsWith("big") && db.ItemAt(i)->Name != "big") {
            // Clones keep big's server but take none of its addresses.
            EXPECT_TRUE(db.ItemAt(i)->IPs.empty());
            EXPECT_EQ(db.ItemAt(i)->Server, "irc.big.net");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CloneNetworksTable,
    ::testing::Values(CloneCase{45, 20, 2, {"big", "last", "big2", "big1"}, {5, 1, 20, 20}},
                      CloneCase{45, 20, 3, {"big", "last", "big2", "big1"}, {5, 1, 20, 20}},
                      CloneCase{20, 20, 2, {"big", "last"}, {20, 1}},
                      CloneCase{45, 0, 0, {"big", "last", "big2", "big1"}, {5, 1, 20, 20}},
                      CloneCase{7, 3, 5, {"big", "last", "big2", "big1"}, {1, 1, 3, 3}}));

TEST(ModifyAll, SwitchesAndNames)
{
    TVeldtanDB db;
    AddNetwork(db, "one", "irc.undernet.org", {"#a"})->AutoConnect = "false";
    AddNetwork(db, "two", "irc.eu.rizon.net", {"#b"});
    AddNetwork(db, "keep", "irc.ab.net", {"#c"});
    ModifyAllOptions options;
    options.AutoConnect = ModifyAllOptions::Switch::AllOn;
    options.AutoJoin = ModifyAllOptions::Switch::AllOff;
    options.DccAllow = ModifyAllOptions::Switch::AllOn; // Bottler only: ignored in XML mode
    options.NetworkNames = ModifyAllOptions::Names::OneWord;
    ModifyAllNetworks(db, options);
    // One-word names come from the server for the first two: "irc.undernet.org" gives "undernet"
    // and "irc.eu.rizon.net" gives "rizon". "keep" keeps its name.
    EXPECT_EQ(Names(db), QStringList({"undernet", "rizon", "keep"}));
    EXPECT_EQ(db.ItemAt(0)->AutoConnect, "true");
    EXPECT_EQ(db.ItemAt(1)->Channels[0].AutoJoin, "false");
    // DccAllow was never set by AddNetwork and stays empty outside Bottler mode.
    EXPECT_EQ(db.ItemAt(1)->DccAllow, "");

    options = {};
    options.BottlerMode = true;
    options.Passive = ModifyAllOptions::Switch::AllOff;
    options.AutoJoin = ModifyAllOptions::Switch::AllOn; // XML only
    options.NetworkNames = ModifyAllOptions::Names::ServerAddress;
    ModifyAllNetworks(db, options);
    EXPECT_EQ(db.ItemAt(2)->Name, "irc.ab.net");
    EXPECT_EQ(db.ItemAt(2)->Passive, "false");
    // In Bottler mode the autojoin switch is ignored, so the channel keeps the "false" from the
    // first pass.
    EXPECT_EQ(db.ItemAt(1)->Channels[0].AutoJoin, "false");
}

TEST(AddLinks, ToTheMatchingServerOrANewNetwork)
{
    TVeldtanDB db;
    AddNetwork(db, "rizon", "Irc.Rizon.net", {"#have"});
    // The server match ignores case ("Irc.Rizon.net"). "have" finds "#have", and "#New" and "new"
    // both become "#new" once. irc.xs.ab gets a new network with "#chan" and "#two", the trailing
    // slash dropped. The link without a channel adds nothing, and efnet gets a new network: 4
    // channels added in all.
    const int added = AddLinks(db, {"irc://irc.rizon.net/have", "irc://irc.rizon.net/#New", "irc://irc.rizon.net/new",
                                    "irc://irc.xs.ab/chan", "irc://irc.xs.ab/#two/", "irc://nochannel.net/",
                                    "irc://irc.eu.efnet.org/x"});
    EXPECT_EQ(added, 4);
    EXPECT_EQ(Names(db), QStringList({"rizon", "irc.xs.ab", "efnet"}));
    EXPECT_EQ(ChannelNames(*db.ItemAt(0)), QStringList({"#have", "#new"}));
    EXPECT_EQ(ChannelNames(*db.ItemAt(1)), QStringList({"#chan", "#two"}));
    const TDBItem& fresh = *db.ItemAt(2);
    EXPECT_EQ(fresh.Server, "irc.eu.efnet.org");
    EXPECT_EQ(fresh.Port, "6667");
    // New networks from links get passive and autojoin on besides the default port.
    EXPECT_EQ(fresh.Passive, "true");
    EXPECT_EQ(fresh.Channels[0].AutoJoin, "true");
}

TEST(ListSearchTool, FindsTheLastNetworkAndSearchesOnFromTheSelection)
{
    TVeldtanDB db;
    AddNetwork(db, "alpha", "irc.a.net", {"#music"});
    AddNetwork(db, "beta", "irc.b.net", {"#Music"});
    AddNetwork(db, "omega", "irc.o.net");
    ListSearch search;
    // Before Set there is no expression, so even Next finds nothing.
    EXPECT_EQ(search.Next(db, 0).Item, nullptr) << "no stored expression: nothing";
    search.Set("omega", false, false, TVeldtanDB::FindName);
    EXPECT_EQ(search.First(db).Item, db.ItemAt(2));
    search.Set("MUSIC", false, true, TVeldtanDB::FindChannel);
    // "MUSIC" finds both "#music" and "#Music" with this Set. Next searches on from the given
    // index, so from 1 only "omega" is left, and it has no channels.
    EXPECT_EQ(search.First(db).Item, db.ItemAt(0));
    EXPECT_EQ(search.Next(db, 0).Item, db.ItemAt(1));
    EXPECT_EQ(search.Next(db, 1).Item, nullptr);
    EXPECT_EQ(search.NotFoundText(), "\"MUSIC\" not found!");
}
