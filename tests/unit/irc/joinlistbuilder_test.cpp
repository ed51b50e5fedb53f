/*
 * Tests JoinListBuilder, which takes channels one at a time through Add and sends JOIN lists
 * through a callback. Finish sends whatever is still held. Build collects each sent (names, key)
 * pair in order. The tests expect each keyed channel alone, ahead of the keyless names. The
 * keyless names are joined with commas into lists of at most 250 characters, and a name that would
 * overflow starts the next list.
 */
#include "irc/joinlistbuilder.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quillon;

namespace {

using Join = std::pair<QString, QString>; // channels, key
using Joins = std::vector<Join>;

// "#" + letters to the given total length, distinct by the tag.
QString Name(int length, char tag)
{
    // The length includes the "#": Name(124, 'a') is "#" followed by 123 letters.
    return QStringLiteral("#") + QString(length - 1, QLatin1Char(tag));
}

// Uses the builder's own limit unless a test passes another.
Joins Build(const std::vector<Join>& channels, int limit = JoinListBuilder::kMaxListLength)
{
    Joins sent;
    JoinListBuilder builder([&](const QString& names, const QString& key) { sent.emplace_back(names, key); }, limit);
    for (const auto& [name, key] : channels)
        builder.Add(name, key);
    builder.Finish();
    return sent;
}

struct SplitCase
{
    const char* name;
    std::vector<Join> channels;
    Joins expected;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoinLists : public ::testing::TestWithParam<SplitCase> {};

TEST_P(JoinLists, SendsKeyedChannelsAloneAndTheRestInListsOfAtMost250Characters)
{
    EXPECT_EQ(Build(GetParam().channels), GetParam().expected);
}

// 124 + 1 + 125 = 250 characters: exactly at the limit.
const QString kA124 = Name(124, 'a');
const QString kB125 = Name(125, 'b');
// One longer than kB125, so kA124, a comma and kB126 make 251 characters, one over the limit.
const QString kB126 = Name(126, 'b');

// In the 251 case, kA124 is sent alone before kB126, and kB126 then starts a list that #c joins. A
// name longer than the limit is still sent, alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinLists,
    ::testing::Values(
        SplitCase{"nothing", {}, {}},
        SplitCase{"keyed alone, the others in one list after them",
                  {{"#one", ""}, {"#locked", "sesame"}, {"#two", ""}, {"#safe", "k2"}, {"#three", ""}},
                  {{"#locked", "sesame"}, {"#safe", "k2"}, {"#one,#two,#three", ""}}},
        SplitCase{"only keyed", {{"#a", "x"}, {"#b", "y"}}, {{"#a", "x"}, {"#b", "y"}}},
        SplitCase{"exactly 250 characters stay one list", {{kA124, ""}, {kB125, ""}}, {{kA124 + "," + kB125, ""}}},
        SplitCase{"251 characters split before the name that overflows",
                  {{kA124, ""}, {kB126, ""}, {"#c", ""}},
                  {{kA124, ""}, {kB126 + ",#c", ""}}},
        SplitCase{"a name longer than the limit goes alone", {{"#x", ""}, {Name(300, 'z'), ""}},
                  {{"#x", ""}, {Name(300, 'z'), ""}}}));

TEST(JoinListsMany, EveryNameGoesOutOnceInOrderAndNoListExceedsTheLimit)
{
    std::vector<Join> channels;
    QStringList names;
    // The 120 names "#channel0" to "#channel119" are 9 to 11 characters each, too many for one
    // 250-character list.
    for (int i = 0; i < 120; ++i) {
        names.append(QStringLiteral("#channel%1").arg(i));
        channels.emplace_back(names.last(), QString());
    }
    const Joins sent = Build(channels);
    ASSERT_GT(sent.size(), 1u);
    QStringList seen;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_LE(sent[i].first.size(), 250) << i;
        EXPECT_TRUE(sent[i].second.isEmpty());
        // Full: the next list's first name would not have fitted.
        if (i + 1 < sent.size()) {
            EXPECT_GT(sent[i].first.size() + 1 + sent[i + 1].first.section(',', 0, 0).size(), 250) << i;
        }
        seen += sent[i].first.split(',');
    }
    // Concatenating the lists must give back the input exactly, so no name may be dropped,
    // repeated or reordered.
    EXPECT_EQ(seen, names);
}

} // namespace
