/*
 * Tests THashTable: the bucket hash, move-to-front look-ups, deleting entries during a ForEach
 * pass, the Iterating flag, ASCII-only case folding, switching case mode, the change callback, and
 * freeing of owned values. The chain order is observed through ForEach, using keys chosen to fall
 * into one bucket.
 */
#include "common/thashtable.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using quillon::THashTable;
using quillon::THashTableBucket;

namespace {

// Buckets worked out by hand from h = n, h = h * 9 + b, (h mod 251) + 1.
struct BucketCase
{
    const char* key;
    bool caseInsensitive;
    int bucket;
};

class THashTableBucketTest : public ::testing::TestWithParam<BucketCase>
{
};

TEST_P(THashTableBucketTest, MatchesHashOfKeyBytes)
{
    const BucketCase& c = GetParam();
    EXPECT_EQ(THashTableBucket(QString::fromUtf8(c.key), c.caseInsensitive), c.bucket);
}

// Worked example for "A": h = 1, then 1*9+65 = 74, 74 mod 251 + 1 = 75. Case-insensitive "a" also
// gives 75 because it is hashed as 'A'. For "AB": 2*9+65 = 83, 83*9+66 = 813, 813 mod 251 = 60,
// plus 1 gives 61.
INSTANTIATE_TEST_SUITE_P(Keys, THashTableBucketTest,
                         ::testing::Values(BucketCase{"", false, 1}, BucketCase{"", true, 1},
                                           BucketCase{"A", false, 75}, BucketCase{"a", false, 107},
                                           BucketCase{"a", true, 75}, BucketCase{"AB", false, 61},
                                           // 15 bytes: the hash wraps at 32 bits.
                                           BucketCase{"irc.example.net", false, 54},
                                           BucketCase{"irc.example.net", true, 83},
                                           // Single-byte forms: é is 0xE9, € is 0x80 in Windows-1252.
                                           BucketCase{"é", true, 243}, BucketCase{"€", false, 138}));

// Keys of one bucket, so their chain order shows in a pass.
QStringList KeysOfOneBucket(int wanted, bool caseInsensitive)
{
    QStringList keys;
    // Scans "k0", "k1", … and keeps those that share the bucket of "k0". The limit of 100000 means
    // fewer than wanted can come back, so callers assert the size.
    for (int i = 0; i < 100000 && keys.size() < wanted; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        if (THashTableBucket(key, caseInsensitive) == THashTableBucket(QStringLiteral("k0"), caseInsensitive))
            keys.append(key);
    }
    return keys;
}

// Records the keys in the order ForEach visits them.
template <typename V> QStringList PassOrder(THashTable<V>& table)
{
    QStringList keys;
    table.ForEach([&](const QString& key, V&) { keys.append(key); });
    return keys;
}

TEST(THashTableTest, LookUpMovesHitToHeadOfChain)
{
    const QStringList k = KeysOfOneBucket(3, false);
    ASSERT_EQ(k.size(), 3);
    THashTable<int> table;
    table.Add(k[0], 0);
    table.Add(k[1], 1);
    table.Add(k[2], 2);
    EXPECT_EQ(PassOrder(table), (QStringList{k[2], k[1], k[0]})); // new entries go to the head

    // Find moves k[0] to the head of the chain. Value then moves k[1] ahead of it.
    ASSERT_NE(table.Find(k[0]), nullptr);
    EXPECT_EQ(*table.Find(k[0]), 0);
    EXPECT_EQ(PassOrder(table), (QStringList{k[0], k[2], k[1]}));
    EXPECT_EQ(table.Value(k[1]), 1);
    EXPECT_EQ(PassOrder(table), (QStringList{k[1], k[0], k[2]}));

    // Look-ups during a pass leave the chains alone, or the pass would skip or repeat entries.
    QStringList visited;
    table.ForEach([&](const QString& key, int&) {
        visited.append(key);
        EXPECT_TRUE(table.Contains(k[2]));
    });
    EXPECT_EQ(visited, (QStringList{k[1], k[0], k[2]}));
    EXPECT_EQ(PassOrder(table), (QStringList{k[1], k[0], k[2]}));
    EXPECT_EQ(table.Find(QStringLiteral("absent")), nullptr);
    EXPECT_EQ(table.Value(QStringLiteral("absent"), -1), -1);
}

// Deleting the visited key inside the pass must not stop the pass: all 2000 entries are still
// visited. The multiples of 3 from 0 to 1998 remain, which is 667 entries.
TEST(THashTableTest, PassMayDeleteTheVisitedEntry)
{
    THashTable<int> table;
    for (int i = 0; i < 2000; ++i) // about eight entries per chain
        table.Add(QString::number(i), i);
    int visits = 0;
    table.ForEach([&](const QString& key, int& value) {
        ++visits;
        EXPECT_TRUE(table.Iterating());
        if (value % 3 != 0) {
            EXPECT_TRUE(table.Delete(key));
        }
    });
    EXPECT_EQ(visits, 2000);
    EXPECT_FALSE(table.Iterating());
    EXPECT_EQ(table.Count(), 667);
    EXPECT_EQ(PassOrder(table).size(), 667);
    EXPECT_NE(table.Find(QStringLiteral("999")), nullptr);
    EXPECT_EQ(table.Find(QStringLiteral("998")), nullptr);

    // Deleting each visited entry in turn leaves the table empty.
    table.ForEach([&](const QString& key, int&) { table.Delete(key); });
    EXPECT_EQ(table.Count(), 0);
}

// The inner pass ends first, but Iterating stays true until the outer pass finishes.
TEST(THashTableTest, NestedPassRestoresIteratingFlag)
{
    THashTable<int> table;
    table.Add(QStringLiteral("a"), 1);
    table.Add(QStringLiteral("b"), 2);
    table.ForEach([&](const QString&, int&) {
        table.ForEach([](const QString&, int&) {});
        EXPECT_TRUE(table.Iterating());
    });
    EXPECT_FALSE(table.Iterating());
}

// Keys are stored upper-cased, as the pass shows "XDCCBOT". "ÉMILE" matches "Émile" because É is
// kept as is and only "mile" is folded. "émile" differs in its first character.
TEST(THashTableTest, CaseInsensitiveFoldsAsciiOnly)
{
    THashTable<int> table(true);
    table.Add(QStringLiteral("XdccBot"), 1);
    table.Add(QStringLiteral("Émile"), 2);
    EXPECT_EQ(table.Value(QStringLiteral("xDCCbOT")), 1);
    EXPECT_EQ(table.Value(QStringLiteral("ÉMILE")), 2);
    EXPECT_EQ(table.Find(QStringLiteral("émile")), nullptr); // é is not a-z
    EXPECT_TRUE(PassOrder(table).contains(QStringLiteral("XDCCBOT")));

    table.Add(QStringLiteral("xdccbot"), 3); // the same key: replaced
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Value(QStringLiteral("XDCCBOT")), 3);
    EXPECT_TRUE(table.Delete(QStringLiteral("xdccBOT")));
    EXPECT_EQ(table.Count(), 1);

    THashTable<int> exact;
    exact.Add(QStringLiteral("Bot"), 1);
    EXPECT_EQ(exact.Find(QStringLiteral("bot")), nullptr);
}

TEST(THashTableTest, SwitchingModeReinsertsEntries)
{
    THashTable<int> table;
    int changes = 0;
    table.SetChangeCallback([&] { ++changes; });
    table.Add(QStringLiteral("abc"), 1);
    table.Add(QStringLiteral("ABC"), 2);
    table.Add(QStringLiteral("other"), 3);
    changes = 0;

    // Re-keying merges "abc" and "ABC", so the count drops from 3 to 2 and the callback fires
    // once. The stored keys become upper case, which is why no "other" shows in the pass.
    table.SetCaseInsensitive(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(table.Count(), 2);
    ASSERT_NE(table.Find(QStringLiteral("Abc")), nullptr);
    EXPECT_EQ(table.Value(QStringLiteral("OTHER")), 3);
    EXPECT_EQ(PassOrder(table).filter(QStringLiteral("other"), Qt::CaseSensitive).size(), 0);

    // Switching back does not restore the original spelling: only "OTHER" matches afterwards.
    table.SetCaseInsensitive(false);
    EXPECT_EQ(table.Find(QStringLiteral("other")), nullptr);
    EXPECT_EQ(table.Value(QStringLiteral("OTHER")), 3);
}

// The callback fires after each change: once for replacing "a" (count stays 2), once for the
// delete, and once for Clear. Deleting an absent key fires nothing.
TEST(THashTableTest, ChangeCallbackAfterAddDeleteAndClear)
{
    THashTable<int> table;
    QStringList seen;
    table.SetChangeCallback([&] { seen.append(QString::number(table.Count())); });
    table.Add(QStringLiteral("a"), 1);
    table.Add(QStringLiteral("b"), 2);
    table.Add(QStringLiteral("a"), 3);
    table.Delete(QStringLiteral("b"));
    table.Delete(QStringLiteral("b")); // absent: no change
    table.Clear();
    // The callback sees the table as it is after the change.
    EXPECT_EQ(seen, (QStringList{"1", "2", "2", "1", "0"}));
}

// Counts its own destruction through the shared counter, so the test can see when the table frees
// a value.
struct Tracked
{
    explicit Tracked(int* counter) : destroyed(counter) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
};

// Adding "A" replaces "a" in the case-insensitive table and frees the old value (1). Deleting "B"
// frees "b" (2). Clear frees the last two (4).
TEST(THashTableTest, OwnedValuesAreFreedOnDeleteReplaceAndClear)
{
    int destroyed = 0;
    THashTable<std::unique_ptr<Tracked>> table(true);
    table.Add(QStringLiteral("a"), std::make_unique<Tracked>(&destroyed));
    table.Add(QStringLiteral("b"), std::make_unique<Tracked>(&destroyed));
    table.Add(QStringLiteral("c"), std::make_unique<Tracked>(&destroyed));
    table.Add(QStringLiteral("A"), std::make_unique<Tracked>(&destroyed));
    EXPECT_EQ(destroyed, 1);
    table.Delete(QStringLiteral("B"));
    EXPECT_EQ(destroyed, 2);
    table.Clear();
    EXPECT_EQ(destroyed, 4);
}

} // namespace
