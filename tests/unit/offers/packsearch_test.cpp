/*
 * Tests PackSearch: how it splits a query into words, how Apply validates and stores a search, and
 * how Run filters a snapshot of packs into a SearchResult. The fixture builds three bots on the
 * test IrcModel through TxIrcOffers, and results are compared as their descriptions joined in
 * order. Apply takes the text, field, mode, includeOffline and autoRefresh. It keeps the previous
 * search when it refuses new text. Other tests cover SearchOn, the network prefix search, the
 * history, and the time limit, using an injected clock.
 */
#include "offers/packsearch.h"
#include "offers/txircoffers.h"
#include "offersfixture.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// ---- Query splitting ----------------------------------------------------------

struct SplitCase
{
    // Raw UTF-8 query and the words SplitQuery must return for it.
    const char* query;
    QStringList words;
};

class SplitQuery : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitQuery, GivesTheWords)
{
    EXPECT_EQ(PackSearch::SplitQuery(QString::fromUtf8(GetParam().query)), GetParam().words);
}

// Worked cases of the quoting rules. In "ab\"c d\"" the quote continues the word, giving "abc d".
// In "\"\" x" the empty phrase leaves the quote open, so the blank and x join as " x". A lone
// "\"\"" yields no word at all.
INSTANTIATE_TEST_SUITE_P(Queries, SplitQuery,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"    ", {}},
                                           SplitCase{"one", {"one"}},
                                           SplitCase{"two words", {"two", "words"}},
                                           SplitCase{"  many   blanks  ", {"many", "blanks"}},
                                           SplitCase{"\"a phrase\" and", {"a phrase", "and"}},
                                           SplitCase{"x \"a  b \"", {"x", "a  b "}},
                                           // An unbalanced quote keeps the rest together.
                                           SplitCase{"first \"rest of it", {"first", "rest of it"}},
                                           // A quote does not end the word before it.
                                           SplitCase{"ab\"c d\"", {"abc d"}},
                                           // The word after a phrase starts afresh.
                                           SplitCase{"\"a b\"c", {"a b", "c"}},
                                           // An empty phrase leaves the quote open.
                                           SplitCase{"\"\" x", {" x"}}, SplitCase{"\"\"", {}}));

// ---- Matching ---------------------------------------------------------------

// Alpha (first, #xdcc, online), Beta (second, #other, offline) and Gamma
// (first, #xdcc, online) with descriptions that tell the escapes apart.
class SearchFixture
{
protected:
    // Alpha and Gamma sit on the first network's channel and Beta on the second. Only Alpha and
    // Gamma are online. Gamma's five packs, numbered 1 to 5, are chosen so that \D, \S, \W and \B
    // each select a different subset.
    SearchFixture()
    {
        auto alpha = m_offers.AddBot("Alpha", m_irc.firstChannel, m_irc.first);
        auto beta = m_offers.AddBot("Beta", m_irc.secondChannel, m_irc.second);
        auto gamma = m_offers.AddBot("Gamma", m_irc.firstChannel, m_irc.first);
        alpha->Online = true;
        gamma->Online = true;
        m_offers.AddPack("1", "700M", "Some.Show.S01E02.720p.MKV", alpha);
        m_offers.AddPack("1", "1G", "Other Show mkv", beta);
        int number = 1;
        for (const char* description : {"12345", "abcde", "a b", "ab", "a-b"})
            m_offers.AddPack(QString::number(number++), "1M", description, gamma);
    }

    // The descriptions of the results, joined by "|".
    static QString Descriptions(const SearchResult& result)
    {
        QStringList descriptions;
        for (const auto& pack : result.packs)
            descriptions << pack->Description;
        // The join keeps result order, so every expected string also pins the order of the packs.
        return descriptions.join(QLatin1Char('|'));
    }

    IrcModel m_irc;
    TxIrcOffers m_offers;
};

// found is the expected join of descriptions; an empty string means no pack may match.
struct MatchCase
{
    SearchField field;
    SearchMode mode;
    const char* text;
    bool includeOffline;
    const char* found;
};

// Prints the enums as integers, so a failing case is still readable in the test name.
void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << int(c.field) << '/' << int(c.mode) << " '" << c.text << "' offline " << c.includeOffline;
}

class SearchMatches : public SearchFixture, public ::testing::TestWithParam<MatchCase>
{
};

// The error text is printed if Apply refuses, which separates a bad expression from a wrong match.
TEST_P(SearchMatches, FindsThePacks)
{
    const MatchCase& c = GetParam();
    PackSearch search;
    QString error;
    ASSERT_TRUE(search.Apply(QString::fromUtf8(c.text), c.field, c.mode, c.includeOffline, true, &error))
        << error.toStdString();
    const SearchResult result = search.Run(m_offers.Packs());
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(Descriptions(result), QString::fromUtf8(c.found));
}

// Short aliases keep each table row on one line.
constexpr auto Bot = SearchField::Bot;
constexpr auto Desc = SearchField::Description;
constexpr auto Net = SearchField::Network;
constexpr auto Chan = SearchField::Channel;
constexpr auto Words = SearchMode::Normal;
constexpr auto Regex = SearchMode::RegularExpression;

// Normal mode matches case-insensitive substrings. "ALP" finds Alpha, "#XD" finds every pack on
// the first channel, and blanks alone give every pack of an online bot.
INSTANTIATE_TEST_SUITE_P(
    Normal, SearchMatches,
    ::testing::Values(
        // Every word, in any order and case.
        MatchCase{Desc, Words, "show MKV", true, "Some.Show.S01E02.720p.MKV|Other Show mkv"},
        MatchCase{Desc, Words, "MKV other", true, "Other Show mkv"},
        // Beta is offline.
        MatchCase{Desc, Words, "show MKV", false, "Some.Show.S01E02.720p.MKV"},
        // A phrase keeps its blank.
        MatchCase{Desc, Words, "\"show mkv\"", true, "Other Show mkv"},
        // Blanks only: no words, every pack (of an online bot).
        MatchCase{Desc, Words, "   ", false, "Some.Show.S01E02.720p.MKV|12345|abcde|a b|ab|a-b"},
        MatchCase{Bot, Words, "ALP", true, "Some.Show.S01E02.720p.MKV"},
        MatchCase{Bot, Words, "show", true, ""}, MatchCase{Net, Words, "SECOND", true, "Other Show mkv"},
        MatchCase{Chan, Words, "#XD", true, "Some.Show.S01E02.720p.MKV|12345|abcde|a b|ab|a-b"}));

// Expressions also ignore case: "SHOW.*mkv$" matches both MKV endings, and "^#OTHER$" finds Beta's
// channel only when offline bots are included.
INSTANTIATE_TEST_SUITE_P(
    RegularExpression, SearchMatches,
    ::testing::Values(MatchCase{Desc, Regex, "SHOW.*mkv$", true, "Some.Show.S01E02.720p.MKV|Other Show mkv"},
                      MatchCase{Desc, Regex, "s\\d\\dE\\d\\d", true, "Some.Show.S01E02.720p.MKV"},
                      // Upper-case escapes keep their meaning (lower-cased they would
                      // mean the opposite).
                      MatchCase{Desc, Regex, "^\\D+$", true, "Other Show mkv|abcde|a b|ab|a-b"},
                      MatchCase{Desc, Regex, "^\\S+$", true, "Some.Show.S01E02.720p.MKV|12345|abcde|ab|a-b"},
                      MatchCase{Desc, Regex, "^a\\W", true, "a b|a-b"},
                      MatchCase{Desc, Regex, "^a\\Bb", true, "abcde|ab"},
                      MatchCase{Chan, Regex, "^#OTHER$", true, "Other Show mkv"},
                      MatchCase{Chan, Regex, "^#OTHER$", false, ""},
                      MatchCase{Bot, Regex, "^(alpha|GAMMA)$", true,
                                "Some.Show.S01E02.720p.MKV|12345|abcde|a b|ab|a-b"},
                      MatchCase{Net, Regex, "^f", true, "Some.Show.S01E02.720p.MKV|12345|abcde|a b|ab|a-b"}));

class Search : public SearchFixture, public ::testing::Test
{
};

// Each bad expression is refused with a non-empty error, including a trailing backslash. Text,
// field, mode and results all stay those of the "Show" search.
TEST_F(Search, InvalidExpressionIsRefusedAndThePreviousSearchStays)
{
    PackSearch search;
    ASSERT_TRUE(search.Apply("Show", Desc, Words, true, true));
    for (const char* bad : {"a(b", "[x", "*x", "a\\"}) {
        QString error;
        EXPECT_FALSE(search.Apply(bad, Bot, Regex, false, false, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    EXPECT_EQ(search.Text(), "Show");
    EXPECT_EQ(search.Field(), Desc);
    EXPECT_EQ(search.Mode(), Words);
    EXPECT_EQ(Descriptions(search.Run(m_offers.Packs())), "Some.Show.S01E02.720p.MKV|Other Show mkv");
}

TEST_F(Search, EmptyTextChangesNothing)
{
    PackSearch search;
    ASSERT_TRUE(search.Apply("abc", Bot, Regex, true, true));
    QString error = "stale";
    // Empty text is refused without an error message: a stale message is cleared, and the previous
    // regex search stays in force.
    EXPECT_FALSE(search.Apply("", Desc, Words, false, false, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(search.Text(), "abc");
    EXPECT_EQ(search.Mode(), Regex);
    EXPECT_EQ(search.DialogField(), Bot);
}

TEST_F(Search, AppliedSearchKeepsItsState)
{
    PackSearch search;
    // Before any Apply, the dialog's preset field is Description.
    EXPECT_EQ(search.DialogField(), Desc);
    ASSERT_TRUE(search.Apply("Two \"Big Words\"", Chan, Words, true, false));
    // The stored query is lower-cased, and the words come from splitting that lower-cased text, so
    // the phrase stays whole.
    EXPECT_EQ(search.Query(), "two \"big words\"");
    EXPECT_EQ(search.Words(), (QStringList{"two", "big words"}));
    EXPECT_EQ(search.Field(), Chan);
    EXPECT_EQ(search.DialogField(), Chan);
    EXPECT_TRUE(search.IncludeOffline());
    EXPECT_FALSE(search.AutoRefresh());
}

TEST_F(Search, SearchOnANameTakesItWhole)
{
    PackSearch search;
    ASSERT_TRUE(search.Apply("x", Desc, Regex, false, false));
    // SearchOn takes the name as one word with its blank. It forces Normal mode, offline bots and
    // auto-refresh, and leaves the dialog preset alone.
    search.SearchOn("Other Show", Bot);
    EXPECT_EQ(search.Words(), QStringList{"other show"});
    EXPECT_EQ(search.Mode(), Words);
    EXPECT_EQ(search.Field(), Bot);
    EXPECT_TRUE(search.IncludeOffline());
    EXPECT_TRUE(search.AutoRefresh());
    // The dialog's preset is what the user chose there.
    EXPECT_EQ(search.DialogField(), Desc);

    search.SearchOn("beta", Bot);
    // Beta is offline, yet it is found, because SearchOn includes offline bots.
    EXPECT_EQ(Descriptions(search.Run(m_offers.Packs())), "Other Show mkv");
}

TEST_F(Search, NetworkPrefixIgnoresCaseAndOfflineBots)
{
    PackSearch search;
    // Matched from the start of the network name, ignoring case, and without dropping offline
    // Beta. "irst" finds nothing because it is not a prefix.
    EXPECT_EQ(Descriptions(search.RunNetworkPrefix(m_offers.Packs(), "SEC")), "Other Show mkv");
    EXPECT_EQ(Descriptions(search.RunNetworkPrefix(m_offers.Packs(), "irst")), "");
}

TEST_F(Search, PacksFreedAfterTheSnapshotAreLeftOut)
{
    PackSearch search;
    ASSERT_TRUE(search.Apply("show", Desc, Words, true, true));
    const auto snapshot = m_offers.Packs();
    ASSERT_TRUE(m_offers.RemovePack(m_offers.FindPack("Beta", "#1")));
    // The removed pack is still in the snapshot vector, but Run leaves it out of the result.
    EXPECT_EQ(Descriptions(search.Run(snapshot)), "Some.Show.S01E02.720p.MKV");
}

TEST_F(Search, LongRunStopsWithWhatItFound)
{
    PackSearch search;
    ASSERT_TRUE(search.Apply(".", Desc, Regex, true, true));
    // 200 copies of the seven fixture packs give 1400 entries, enough for the clock to be read
    // more than once.
    std::vector<std::shared_ptr<TXiRCPack>> many;
    for (int i = 0; i < 200; ++i)
        for (const auto& pack : m_offers.Packs())
            many.push_back(pack);

    // A clock that stands still: the run goes over everything.
    search.SetClock([] { return qint64(0); });
    SearchResult result = search.Run(many);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.packs.size(), many.size());

    // Every look at the clock takes a second.
    qint64 now = 0;
    // Each read of the clock advances it by 1000 ms. With a 5000 ms limit the run stops after a
    // few reads, with a partial list and TooLongMessage.
    search.SetClock([&now] { return now += 1000; });
    search.SetTimeLimitMs(5000);
    result = search.Run(many);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.message, PackSearch::TooLongMessage());
    EXPECT_GT(result.packs.size(), 0u);
    EXPECT_LT(result.packs.size(), many.size());
}

// Words are compared without copies of the fields: case still never
// matters, in any script, wherever the word sits.
TEST(SearchWords, CaseIsIgnoredBeyondAsciiAndAtTheEdges)
{
    IrcModel irc;
    TxIrcOffers offers;
    auto bot = offers.AddBot("Bot", irc.firstChannel, irc.first);
    bot->Online = true;
    int number = 1;
    // Cyrillic and accented Latin test case folding beyond ASCII, and "xyzab", "ab" and "Ab.É" put
    // the same letters at the end, whole and at the start of a field.
    for (const char* description : {"Ночной ДОЗОР", "CAFÉ Crème", "xyzab", "ab", "Ab.É"})
        offers.AddPack(QString::number(number++), "1M", QString::fromUtf8(description), bot);
    // "AB" hits all three placements. "xyzabc" is longer than any field, so it finds nothing.
    // "b.é" shows that "." is literal in Normal mode.
    const std::pair<const char*, const char*> cases[] = {
        {"ночной дозор", "Ночной ДОЗОР"},
        {"дозор НОЧНОЙ", "Ночной ДОЗОР"},
        {"café CRÈME", "CAFÉ Crème"},
        {"é", "CAFÉ Crème|Ab.É"},
        {"ZAB", "xyzab"},
        {"AB", "xyzab|ab|Ab.É"},
        {"xyzabc", ""},
        {"b.é", "Ab.É"},
        {"aa", ""},
    };
    for (const auto& [text, found] : cases) {
        PackSearch search;
        ASSERT_TRUE(search.Apply(QString::fromUtf8(text), SearchField::Description, SearchMode::Normal, false, false));
        QStringList descriptions;
        for (const auto& pack : search.Run(offers.Packs()).packs)
            descriptions << pack->Description;
        EXPECT_EQ(descriptions.join(QLatin1Char('|')), QString::fromUtf8(found)) << text;
    }
}

TEST(SearchHistory, NewestFirstWithoutCaseDuplicates)
{
    PackSearch search;
    search.AddToHistory("abc");
    search.AddToHistory("Def");
    search.AddToHistory("   ");
    search.AddToHistory("");
    search.AddToHistory("ABC");
    // Newest comes first, and blank or empty entries are skipped. "ABC" replaces the older "abc"
    // and moves to the front with the new spelling.
    EXPECT_EQ(search.History(), (QStringList{"ABC", "Def"}));
    search.ClearHistory();
    EXPECT_TRUE(search.History().isEmpty());
}

} // namespace
