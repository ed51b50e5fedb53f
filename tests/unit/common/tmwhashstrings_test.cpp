#include "common/tmwhashstrings.h"
#include "tracecapture.h"

#include <QStringList>
#include <gtest/gtest.h>

using quillon::TmwHash;
using quillon::TmwHashStrings;

namespace {

// Hashes worked out by hand: h = 0, then h = h * 991 + c over the
// Windows-1252 bytes, wrapping at 32 bits; c in upper case when case-insensitive.
struct HashCase
{
    const char* key;
    quint32 insensitive;
    quint32 sensitive;
};

// "AAAAAB" and "RKUOSA" share a hash. Without wrapping a key would be a number
// in base 991 whose digits (bytes) are all below 991, and two such numbers are
// equal only when the keys are, so a collision needs the 32-bit wrap. The byte
// differences (17, 10, 20, 14, 18, -1) weighted by 991^5 .. 991^0 sum to a
// multiple of 2^32; any pair with those differences collides.
const HashCase kHashes[] = {
    {"", 0u, 0u},
    {"A", 65u, 65u},
    {"a", 65u, 97u},
    {"AB", 64481u, 64481u},
    {"Zz", 89280u, 89312u},
    {"irc.example.net", 1591907749u, 3065899525u},
    {"#Channel", 631405792u, 3153129696u},
    {"a.aa", 3176445677u, 4255459021u}, // high bit set: sorts last, not first
    {"AAAAAB", 558848929u, 558848929u},
    {"RKUOSA", 558848929u, 558848929u},
    {"aaaaab", 558848929u, 3080572833u},
    {"é", 233u, 233u}, // 0xE9, not folded
    {"€", 128u, 128u}, // 0x80 in Windows-1252
    {"Ж", 63u, 63u},   // not in Windows-1252: '?'
};

TEST(TmwHashStringsTest, HashOverSingleByteForm)
{
    for (const HashCase& c : kHashes) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(TmwHash(key, true), c.insensitive) << c.key;
        EXPECT_EQ(TmwHash(key, false), c.sensitive) << c.key;
    }
}

// The keys of the hash table added in a scrambled order.
QStringList AddScrambled(TmwHashStrings<int>& list, bool unsorted)
{
    const QStringList keys = {"a.aa", "AB", "irc.example.net", "A", "#Channel", "Zz", "AAAAAB"};
    for (int i = 0; i < keys.size(); ++i) {
        if (unsorted)
            list.AddUnsorted(keys[i], i);
        else
            list.Add(keys[i], i);
    }
    return keys;
}

const QStringList kHashOrder = {"A", "AB", "Zz", "AAAAAB", "#Channel", "irc.example.net", "a.aa"};

QStringList Keys(const TmwHashStrings<int>& list)
{
    QStringList keys;
    for (int i = 0; i < list.Count(); ++i)
        keys.append(list.Key(i));
    return keys;
}

TEST(TmwHashStringsTest, PositionsFollowUnsignedHashOrder)
{
    TmwHashStrings<int> list;
    const QStringList added = AddScrambled(list, false);
    EXPECT_EQ(Keys(list), kHashOrder);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(list.Hash(i - 1), list.Hash(i));
    for (int i = 0; i < added.size(); ++i) {
        EXPECT_EQ(list.Find(added[i]), i);
        EXPECT_EQ(list.Key(list.IndexOf(added[i])), added[i]);
    }
    EXPECT_EQ(list.Add(QStringLiteral("B"), 99), 1); // 66: right after "A"
}

TEST(TmwHashStringsTest, UnsortedBulkLoadIsSortedBeforeNextUse)
{
    TmwHashStrings<int> list;
    AddScrambled(list, true);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Key(0), QStringLiteral("a.aa")); // still in load order
    EXPECT_EQ(list.IndexOf(QStringLiteral("zz")), 2);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(Keys(list), kHashOrder);

    TmwHashStrings<int> inserted;
    AddScrambled(inserted, true);
    EXPECT_EQ(inserted.Add(QStringLiteral("B"), 99), 1);
    EXPECT_EQ(Keys(inserted).mid(2), kHashOrder.mid(1));
}

TEST(TmwHashStringsTest, EqualHashesAreToldApartByKey)
{
    TmwHashStrings<int> list;
    list.Add(QStringLiteral("zz"), 0);
    EXPECT_EQ(list.Add(QStringLiteral("RKUOSA"), 1), 1);
    EXPECT_EQ(list.Add(QStringLiteral("AAAAAB"), 2), 2); // after the equal hash already there
    list.Add(QStringLiteral("irc.example.net"), 3);
    ASSERT_EQ(list.Hash(1), list.Hash(2));

    EXPECT_EQ(list.IndexOf(QStringLiteral("aaaaab")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("rkuosa")), 1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("AAAAAC")), -1);
    EXPECT_TRUE(list.Remove(QStringLiteral("RKUOSA")));
    EXPECT_EQ(list.Find(QStringLiteral("AAAAAB")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("RKUOSA")), -1);
    EXPECT_FALSE(list.Remove(QStringLiteral("RKUOSA")));

    // Case-sensitive: the lower-case forms hash differently and match nothing.
    TmwHashStrings<int> exact;
    ASSERT_TRUE(exact.SetCaseInsensitive(false));
    exact.Add(QStringLiteral("AAAAAB"), 1);
    exact.Add(QStringLiteral("RKUOSA"), 2);
    EXPECT_EQ(exact.Find(QStringLiteral("RKUOSA")), 2);
    EXPECT_EQ(exact.IndexOf(QStringLiteral("aaaaab")), -1);
    EXPECT_EQ(exact.IndexOf(QStringLiteral("rkuosa")), -1);
}

TEST(TmwHashStringsTest, ModeChangesOnlyWhileEmpty)
{
    quillon::test::TraceCapture traces;
    TmwHashStrings<int> list;
    EXPECT_TRUE(list.CaseInsensitive());
    list.Add(QStringLiteral("Net"), 1);
    EXPECT_FALSE(list.SetCaseInsensitive(false));
    EXPECT_TRUE(list.CaseInsensitive());
    EXPECT_EQ(list.Find(QStringLiteral("NET")), 1);
    ASSERT_EQ(traces.Lines().size(), 1);
    EXPECT_TRUE(traces.Lines().front().contains(QStringLiteral("Must be empty")));

    EXPECT_TRUE(list.SetCaseInsensitive(true)); // no change asked
    list.Clear();
    EXPECT_TRUE(list.SetCaseInsensitive(false));
    EXPECT_FALSE(list.CaseInsensitive());
}

TEST(TmwHashStringsTest, PositionErrorsGiveNeutralResults)
{
    quillon::test::TraceCapture traces;
    TmwHashStrings<int*> list;
    int value = 7;
    list.Add(QStringLiteral("a"), &value);
    EXPECT_EQ(list.Find(QStringLiteral("b")), nullptr);
    EXPECT_EQ(list.Object(1), nullptr);
    EXPECT_EQ(list.Key(-1), QString());
    EXPECT_FALSE(list.Delete(1));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(traces.Lines().size(), 3);
}

} // namespace
