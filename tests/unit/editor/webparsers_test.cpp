// The parsers of the pack-search services' pages and the requests the
// keyword search makes.

#include "web/channelcollector.h"
#include "web/linkexecutor.h"
#include "web/pageparsers.h"
#include "web/requestpacer.h"
#include "web/webactions.h"
#include "web/webservice.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quillon::veldtan;

namespace {

// A named case: the search text and the keywords expected from it. The name feeds PrintTo and the
// generated test names.
struct KeywordCase
{
    const char* name;
    QString text;
    QStringList keywords;
};

void PrintTo(const KeywordCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeywordSplit : public ::testing::TestWithParam<KeywordCase> {};

} // namespace

TEST_P(KeywordSplit, CommasPartKeywordsBlanksJoinWords)
{
    // Commas separate the keywords. Outer blanks are trimmed and each inner blank becomes '+', so
    // " a  b ,c" gives "a++b" and "c". Empty keywords are dropped.
    EXPECT_EQ(SearchKeywords(GetParam().text), GetParam().keywords);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeywordSplit,
    ::testing::Values(KeywordCase{"TwoKeywords", "anime music, ebooks", {"anime+music", "ebooks"}},
                      KeywordCase{"InnerBlanksKept", " a  b ,c", {"a++b", "c"}},
                      KeywordCase{"EmptyOnesDropped", ",,linux,,", {"linux"}},
                      KeywordCase{"Nothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The keyword arrives already joined with '+'. offlineBots picks which bots to search, and page2
// is the suffix expected for the second page.
struct RequestCase
{
    const char* name;
    WebService service;
    QString keyword;
    bool offlineBots;
    QString request;
    QString page2;
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceRequests : public ::testing::TestWithParam<RequestCase> {};

} // namespace

TEST_P(ServiceRequests, AreBuiltFromTheKeyword)
{
    const RequestCase& c = GetParam();
    // offlineBots selects io=0, otherwise io=1. For IrcSpy, XdccSpy and Xdccz the keyword is
    // percent-encoded but '+' is kept, and "é" becomes its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(SearchRequest(c.service, c.keyword, c.offlineBots), c.request);
    // Services without paging give an empty suffix.
    EXPECT_EQ(PageSuffix(c.service, 2), c.page2);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ServiceRequests,
    ::testing::Values(
        RequestCase{"PacketnewsOnline", WebService::Packetnews, "anime+music", false,
                    "advanced_search.php?kw=anime+music&io=1", "&page=2"},
        RequestCase{"PacketnewsOffline", WebService::Packetnews, "x", true, "advanced_search.php?kw=x&io=0", "&page=2"},
        RequestCase{"IrcSpy", WebService::IrcSpy, "a&b", false, "search.asp?searchtext=a%26b", "&pg=2"},
        RequestCase{"XdccSpy", WebService::XdccSpy, "#1+caf\u00e9", false, "default.asp?searchstring=%231+caf%C3%A9", ""},
        RequestCase{"Xdccz", WebService::Xdccz, "a=b?c", false, "index.php?start=0&end=100000&search_string=a%3Db%3Fc",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceRoots, TakeOnlyWebAddresses)
{
    WebServiceRoots roots;
    EXPECT_TRUE(roots.SetRoot(WebService::Xdccz, "https://mirror.example.org/z"));
    // A trailing slash is added to a root that lacks one.
    EXPECT_EQ(roots.Root(WebService::Xdccz), "https://mirror.example.org/z/");
    // Schemes other than http and https are refused, as are a bare host and an http URL with no
    // host.
    for (const char* bad : {"ftp://example.org/", "file:///etc/", "example.org", "http://"})
        EXPECT_FALSE(roots.SetRoot(WebService::IrcSpy, bad)) << bad;
    // A refused root leaves the default in place.
    EXPECT_EQ(roots.Root(WebService::IrcSpy), WebServiceRoots::DefaultRoot(WebService::IrcSpy));
}

namespace {

struct ParseCase
{
    const char* name;
    // Each parser is wrapped to take a page and return a list, so that page counts and link lists
    // share one table.
    QStringList (*parse)(const QString& page);
    QString page;
    QStringList found;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageParsing : public ::testing::TestWithParam<ParseCase> {};

QStringList Links(const QString& page)
{
    return ResultLinks(page);
}
QStringList CutThenLinks(const QString& page)
{
    return ResultLinks(CutPacketnewsPage(page));
}
QStringList PacketnewsPages(const QString& page)
{
    // The page count becomes a one-element list holding its number.
    return {QString::number(PacketnewsPageCount(page))};
}
QStringList IrcSpyPages(const QString& page)
{
    return {QString::number(IrcSpyPageCount(page))};
}
QStringList Networks(const QString& page)
{
    return PacketnewsNetworkPages(page, "http://pn/");
}
QStringList NetworkChannels(const QString& page)
{
    return PacketnewsChannelLinks(page);
}
QStringList Directory(const QString& page)
{
    return IrcSpyDirectoryLinks(page);
}

} // namespace

TEST_P(PageParsing, TakesWhatTheRuleSays)
{
    EXPECT_EQ(GetParam().parse(GetParam().page), GetParam().found);
}

// Worth noting: a last page too large to parse saturates at 1099511627776 rather than failing. A
// directory line keeps only the channel's first word, drops lines with an empty channel or with a
// slash or blank in the host, and reads from START up to the last END. Network channels attach to
// the most recent "connect to" server link, and only those starting with '#' count.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageParsing,
    ::testing::Values(
        ParseCase{"LinksQuotedOrNot", Links, "<A HREF=\"irc://a.net/One\">x</a><a href=irc://b.net/two>",
                  {"irc://a.net/One", "irc://b.net/two"}},
        ParseCase{"ServerLinkAndConnectToSkipped", Links,
                  "<a href=\"irc://a.net/\">s</a><a href=\"irc://a.net/c\" title=\"Connect To a\">c</a>", {}},
        ParseCase{"OnlyAnchors", Links, "<img src=\"irc://a.net/img\"><link href=\"irc://a.net/l\">", {}},
        ParseCase{"BlanksInsideQuotesStayInTheToken", Links, "<a title=\"x y\" href=\"irc://a.net/c\">", {"irc://a.net/c"}},
        ParseCase{"GreaterThanInsideQuotes", Links, "<a title=\"a>b\" href=\"irc://a.net/c\">", {"irc://a.net/c"}},
        ParseCase{"CommentsPassedOver", Links, "<!-- <a href=\"irc://a.net/hidden\"> --><a href=irc://a.net/shown>",
                  {"irc://a.net/shown"}},
        ParseCase{"CharacterReferencesDecoded", Links, "<a href=\"irc://a.net/caf&eacute;\">", {"irc://a.net/caf\u00e9"}},
        ParseCase{"UnterminatedQuoteEndsThePage", Links, "<a href=\"irc://a.net/one\"><a href=\"irc://a.net/two><a href=irc://a.net/3>",
                  {"irc://a.net/one"}},
        ParseCase{"CutAtContentsComment", CutThenLinks,
                  "<a href=irc://d.net/before>\n<!-- CONTENTS STARTS HERE --><a href=irc://a.net/after>",
                  {"irc://a.net/after"}},
        ParseCase{"CutAtResultsCell", CutThenLinks,
                  "<a href=irc://d.net/before>\n<TD nowrap align=right bgcolor=#3366cc><font color=#ffffff size=-1>Results 1\n"
                  "<a href=irc://a.net/after>",
                  {"irc://a.net/after"}},
        ParseCase{"ResultsCellOnlyAtALineStart", CutThenLinks,
                  "<a href=irc://d.net/kept> <td nowrap align=right bgcolor=#3366cc><font color=#ffffff size=-1>results",
                  {"irc://d.net/kept"}},
        ParseCase{"NoMarkerKeepsThePage", CutThenLinks, "<a href=irc://a.net/all>", {"irc://a.net/all"}},
        ParseCase{"PacketnewsLastPage", PacketnewsPages,
                  "<a href=\"x.php?kw=a&page=2\">2</a><a href=\"x.php?kw=a&page=17\" title=\"Last Page\">", {"17"}},
        ParseCase{"PacketnewsNoLastPage", PacketnewsPages, "<a href=\"x.php?kw=a&page=2\" title=\"next\">", {"0"}},
        ParseCase{"PacketnewsHugeLastPageSaturates", PacketnewsPages,
                  "<a href=\"x?page=1&page=99999999999999999999999\" title=\"last page\">", {"1099511627776"}},
        ParseCase{"IrcSpyAfterNext", IrcSpyPages,
                  "<a href=search.asp?q&pg=40#search>40</a> Next\u00bb <a href=\"search.asp?searchtext=a&pg=6#search\">",
                  {"6"}},
        ParseCase{"IrcSpyNextAsReference", IrcSpyPages, "next&raquo;<a href=\"search.asp?a&pg=3#search\">", {"3"}},
        ParseCase{"IrcSpyWithoutNext", IrcSpyPages, "<a href=\"search.asp?a&pg=3#search\">", {"0"}},
        ParseCase{"NetworkPagesOnce", Networks,
                  "<a href=\"index.php?network_id=4\"><a href=index.php?goto=x><a href=\"index.php?network_id=4\">"
                  "<a href=\"index.php?network_id=5&x=1\">",
                  {"http://pn/index.php?network_id=4", "http://pn/index.php?network_id=5&x=1"}},
        ParseCase{"ChannelsAfterTheServerLink", NetworkChannels,
                  "<p>#early</p><a href=\"irc://s.net/\" title=\"Connect to S\">s</a><td>#one</td><td>two</td>"
                  "<td>#three 4 bots</td><a href=\"irc://t.net/\" title=\"connect to T\"><td>#four</td>",
                  {"irc://s.net/one", "irc://s.net/three", "irc://t.net/four"}},
        ParseCase{"ServerLinkWithoutConnectTitleIgnored", NetworkChannels,
                  "<a href=\"irc://s.net/\" title=\"S\"><td>#one</td>", {}},
        ParseCase{"DirectoryBetweenMarkers", Directory,
                  "1,d.net,#before\n//START//\r\n1,a.net,#one 3 users\r\n2,b.net,two\nrubbish\n 3,c.net,\n"
                  "5,/x.net,#slash\n6,a b.net,#blank\n //END// \n"
                  "4,e.net,#after\n",
                  {"irc://a.net/one", "irc://b.net/two"}},
        ParseCase{"DirectoryWithoutStart", Directory, "1,a.net,#one\n//END//\n", {}},
        ParseCase{"DirectoryLastEndCounts", Directory, "//START//\n1,a.net,#one\n//END//\n2,b.net,#two\n//END//\n",
                  {"irc://a.net/one", "irc://b.net/two"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FoundLinkList, SameChannelInAnotherCaseIsListedOnce)
{
    ChannelCollector collector;
    // Links are compared without regard to case, and the :6667 form counts as the same link. Four
    // inputs therefore add two, and the return value is that count of new links.
    EXPECT_EQ(collector.AddLinks({"irc://irc.A.net/Chan", "irc://irc.a.net/chan", "irc://irc.a.net:6667/CHAN",
                                  "irc://irc.a.net/other"}),
              2);
    EXPECT_EQ(collector.List().Links(), QStringList({"irc://irc.a.net/chan", "irc://irc.a.net/other"}));
    EXPECT_EQ(collector.CounterText(), " # 2 ");
}

TEST(FoundLinkList, DeletingRowsKeepsTheRestInOrder)
{
    ChannelCollector collector;
    collector.AddLinks({"irc://a.net/1", "irc://a.net/2", "irc://a.net/3", "irc://a.net/4"});
    // Rows may come unsorted, repeated or out of range. Rows 3 and 1 are each removed once, and 9
    // is ignored.
    collector.RemoveRows({3, 1, 1, 9});
    EXPECT_EQ(collector.List().Links(), QStringList({"irc://a.net/1", "irc://a.net/3"}));
    EXPECT_EQ(collector.CounterText(), "# 2");
    // A deleted link can be found again.
    EXPECT_EQ(collector.AddLinks({"irc://a.net/2"}), 1);
}

TEST(ExecuteAllLinks, OpensOnlyIrcLinksOneByOne)
{
    QList<QUrl> opened;
    LinkExecutor executor([&](const QUrl& url) {
        opened.append(url);
        return true;
    }, 0);
    const QStringList rows = {"irc://a.net/one", "", "http://evil.example/x", "file:///etc/passwd",
                              "javascript:alert(1)", "irc://b.net/two", "irc:///nohost"};
    EXPECT_EQ(LinkExecutor::ExecutableLinks(rows).size(), 2);
    // Two executable links stay at or below kAskAbove, so no confirmation is needed. The kAskAbove
    // + 1 links built next do need it.
    EXPECT_FALSE(LinkExecutor::NeedsConfirmation(rows));
    QStringList many;
    for (int i = 0; i <= LinkExecutor::kAskAbove; ++i)
        many << QStringLiteral("irc://a.net/c%1").arg(i);
    EXPECT_TRUE(LinkExecutor::NeedsConfirmation(many));

    // Start opens the first link before it returns. The rest follow from the event loop, and
    // Finished comes after the last one.
    ASSERT_TRUE(executor.Start(rows));
    EXPECT_EQ(opened.size(), 1); // the first at once, the next after the pause
    QSignalSpy finished(&executor, &LinkExecutor::Finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("irc://a.net/one"), QUrl("irc://b.net/two")}));
}

TEST(WebPoliteness, HostIsAskedOnceAtATimeAndNotTooSoon)
{
    // A spacing no test run comes near, so "too soon" holds however slow the machine.
    RequestPacer pacer(600000);
    // TryBegin returns 0 when the host may be asked now, otherwise a positive wait. A second call
    // before End finds the host busy.
    EXPECT_EQ(pacer.TryBegin("pn.example"), 0);
    EXPECT_GT(pacer.TryBegin("pn.example"), 0); // busy
    pacer.End("pn.example");
    // Host names are compared without regard to case. After End the wait runs from the end of the
    // last request and never exceeds the spacing.
    const int wait = pacer.TryBegin("PN.example"); // the same host, too soon
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 600000);
    EXPECT_EQ(pacer.TryBegin("spy.example"), 0); // another host is free

    // With zero spacing a host is free again as soon as End is called.
    RequestPacer unpaced(0);
    EXPECT_EQ(unpaced.TryBegin("a"), 0);
    unpaced.End("a");
    EXPECT_EQ(unpaced.TryBegin("a"), 0);
}
