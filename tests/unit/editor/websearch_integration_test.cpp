// The web channel search against real servers on loopback: lighttpd serves
// each service's fixture pages, the real veldtan program searches them from
// its command line, and tinyproxy shows that the system's proxy setting is
// followed.

#include "support/peers/tinyproxy.h"
#include "support/tempdir.h"
#include "web/channelcollector.h"
#include "webfixtureserver.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

struct Ran
{
    int exitCode = -1;
    QString err;
    QStringList links;
};

// Runs the program with --headless first, then the given arguments, then --save and a file in a
// fresh temporary directory. It waits up to 120000 ms, which is two minutes, and reads standard
// error and the saved file before the directory object goes out of scope.
Ran RunVeldtan(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    quillon::test::TempDir dir;
    const QString saved = dir.filePath(QStringLiteral("links.txt"));
    QProcess process;
    QProcessEnvironment env = environment;
    // Only a test that sets a proxy uses one.
    if (!environment.contains(QStringLiteral("http_proxy"))) {
        // Both spellings are removed so that a proxy inherited from the shell that runs the tests
        // cannot take the loopback requests. When a caller sets http_proxy, its environment is
        // used as given.
        env.remove(QStringLiteral("http_proxy"));
        env.remove(QStringLiteral("HTTP_PROXY"));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELDTAN_BINARY),
                  QStringList{QStringLiteral("--headless")} + arguments + QStringList{QStringLiteral("--save"), saved});
    Ran ran;
    // waitForFinished returns false on timeout. The process is then killed and given 5 s to end,
    // and the result keeps exitCode -1 with no links, so every expected exit code fails.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        ran.err = QStringLiteral("did not finish");
        return ran;
    }
    // A crash maps to -2, so it can never match an expected 0, 1 or 2.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    ran.err = QString::fromUtf8(process.readAllStandardError());
    QFile file(saved);
    if (file.open(QIODevice::ReadOnly))
        ran.links = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return ran;
}

// Takes the list by value and sorts the copy, so two lists compare equal whatever order the links
// were saved in.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// Starts the fixture server before each test; a failed start ends the test with the server's error
// text.
class WebSearchAgainstServices : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_web.start()) << m_web.server().errorString().toStdString(); }

    WebFixtureServer m_web;
};

// One command line and what it must produce: the exit code, the saved links in any order,
// substrings that must appear in standard error, and paths the server must and must not have been
// asked for.
struct HeadlessCase
{
    const char* name;
    QStringList arguments; // "@web" is replaced by the server's address
    int exitCode;
    QStringList links;
    QStringList errContains;
    QStringList requested;    // paths the server must have been asked for
    QStringList notRequested; // and those it must not
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const HeadlessCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadlessWebRun : public WebSearchAgainstServices, public ::testing::WithParamInterface<HeadlessCase> {};

// Eleven links in all, which matches the "11 channels found!" status that the all-services case
// expects.
const QStringList kAllAnimeMusicAndEbooks = {
    "irc://irc.animenet.org/animechan", "irc://irc.rizon.net/musicbox",  "irc://irc.rizon.net/secondpage",
    "irc://irc.animenet.org/thirdpage", "irc://irc.spynet.net/spychan",  "irc://irc.spynet.net/spypage2",
    "irc://irc.xspy.net/xspychan",      "irc://irc.zz.net/zchan",        "irc://irc.bookz.org/ebooks",
    "irc://irc.xspy.net/xbooks",        "irc://irc.zz.net/zbooks",
};

} // namespace

TEST_P(HeadlessWebRun, SavesTheLinksTheServicesList)
{
    QStringList arguments;
    // The loop variable is a copy, so replace() changes this run's argument and not the shared
    // case. The empty path gives the server's root address.
    for (QString argument : GetParam().arguments)
        arguments.append(argument.replace(QStringLiteral("@web"), m_web.server().url(QString())));
    // Only a search gets the fixture's root arguments; a --web-page address already names the
    // server after the @web replacement.
    if (arguments.contains(QStringLiteral("--web-search"))) arguments += m_web.rootArguments();
    const Ran ran = RunVeldtan(arguments);
    EXPECT_EQ(ran.exitCode, GetParam().exitCode) << ran.err.toStdString();
    EXPECT_EQ(Sorted(ran.links), Sorted(GetParam().links)) << ran.err.toStdString();
    for (const QString& text : GetParam().errContains)
        EXPECT_TRUE(ran.err.contains(text)) << text.toStdString() << "\n" << ran.err.toStdString();
    // The paths are read after the program has ended, so they hold every request of the run.
    const QStringList requested = m_web.requestedPaths();
    for (const QString& path : GetParam().requested)
        EXPECT_TRUE(requested.contains(path)) << path.toStdString() << "\n" << requested.join('\n').toStdString();
    for (const QString& path : GetParam().notRequested)
        EXPECT_FALSE(requested.contains(path)) << path.toStdString();
}

// In the first case the comma after "music" closes a group: the requests show anime and music
// searched together as kw=anime+music and ebooks searched alone. --offline-bots turns io=1 into
// io=0. "r&b" and "#1" become r%26b+%231, with & as %26, # as %23 and the space between words as
// +. Exit code 1 comes with "no page could be downloaded". The final lambda names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeadlessWebRun,
    ::testing::Values(
        // Two keywords on every service: Packetnews reads the three pages its
        // last-page link names (not the nine of the decoy above the cut),
        // IRCSpy the two of the link after "Next»"; IRCSpy has no ebooks page,
        // and the search goes on with XDCCSpy and XDCCZ.
        HeadlessCase{"AllServicesTwoKeywords",
                     {"--web-search", "all", "anime", "music,", "ebooks"},
                     0,
                     kAllAnimeMusicAndEbooks,
                     {"searching for anime+music on packetnews, page 1 of ?...",
                      "searching for anime+music on packetnews, page 3 of 3...",
                      "searching for anime+music on ircspy, page 2 of 2...",
                      "searching for ebooks on xdccz, page 1 of 1...", "ircspy database offline",
                      "11 channels found!"},
                     {"/packetnews/advanced_search.php?kw=anime+music&io=1",
                      "/packetnews/advanced_search.php?kw=anime+music&io=1&page=2",
                      "/packetnews/advanced_search.php?kw=anime+music&io=1&page=3",
                      "/ircspy/search.asp?searchtext=anime+music&pg=2", "/ircspy/search.asp?searchtext=ebooks",
                      "/xdccspy/default.asp?searchstring=ebooks",
                      "/xdccz/index.php?start=0&end=100000&search_string=ebooks"},
                     {"/packetnews/advanced_search.php?kw=anime+music&io=1&page=4",
                      "/ircspy/search.asp?searchtext=anime+music&pg=3", "/packetnews/advanced_search.php?kw=ebooks&io=1&page=2"}},
        HeadlessCase{"OfflineBotsAskPacketnewsForThem",
                     {"--web-search", "packetnews", "ebooks", "--offline-bots"},
                     0,
                     {"irc://irc.bookz.org/ebooks", "irc://irc.bookz.org/sleepingbooks"},
                     {"2 channels found!"},
                     {"/packetnews/advanced_search.php?kw=ebooks&io=0"},
                     {"/packetnews/advanced_search.php?kw=ebooks&io=1"}},
        // The results header cell is the other cut marker: the menu's link above it is no result.
        HeadlessCase{"ResultsHeaderCutsThePage",
                     {"--web-search", "packetnews", "ebooks"},
                     0,
                     {"irc://irc.bookz.org/ebooks"},
                     {"1 channels found!"},
                     {},
                     {}},
        // Characters that mean something in a query go percent-encoded; the service has no such page.
        HeadlessCase{"KeywordsArePercentEncoded",
                     {"--web-search", "xdccz", "r&b", "#1"},
                     1,
                     {},
                     {"xdccz database offline", "no page could be downloaded"},
                     {"/xdccz/index.php?start=0&end=100000&search_string=r%26b+%231"},
                     {}},
        HeadlessCase{"SinglePage",
                     {"--web-page", "@web/pages/links.html"},
                     0,
                     {"irc://irc.single.net/firstchan", "irc://irc.single.net/secondchan"},
                     {"downloading webpage...", "searching for IRC Urls...", "2 channels found!"},
                     {"/pages/links.html"},
                     {}},
        // A Packetnews page given by address is cut like a search page.
        HeadlessCase{"SinglePacketnewsPageIsCut",
                     {"--web-page", "@web/packetnews/search/anime+music-io1.html"},
                     0,
                     {"irc://irc.animenet.org/animechan", "irc://irc.rizon.net/musicbox"},
                     {"2 channels found!"},
                     {},
                     {}},
        HeadlessCase{"MissingPageFails",
                     {"--web-page", "@web/pages/missing.html"},
                     1,
                     {},
                     {"0 channels found!", "no page could be downloaded"},
                     {"/pages/missing.html"},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// No fixture is needed because --root points the service at loopback directly. A failed connection
// is reported as "database offline", and the run ends with exit code 1 and no saved links.
TEST(HeadlessWebRunOffline, ServiceThatCannotBeReachedIsReportedOffline)
{
    // Nothing listens on port 1 of loopback.
    const Ran ran = RunVeldtan({"--web-search", "packetnews", "anime", "--root", "packetnews=http://127.0.0.1:1/"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_TRUE(ran.err.contains("packetnews database offline")) << ran.err.toStdString();
    EXPECT_TRUE(ran.links.isEmpty());
}

TEST_F(WebSearchAgainstServices, RequestsGoThroughTheSystemProxyWithTheUserAgent)
{
    quillon::test::TinyProxy::Options options;
    options.user.clear();
    quillon::test::TinyProxy proxy(options);
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Setting http_proxy also makes RunVeldtan keep the proxy, because it checks the caller's
    // environment for that key.
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    env.remove(QStringLiteral("no_proxy"));
    // A loopback exclusion in an inherited no_proxy would let the request bypass the proxy, so
    // both spellings are removed.
    env.remove(QStringLiteral("NO_PROXY"));
    // The full address is needed because the proxy logs the absolute URL in the request line.
    const QString page = m_web.server().url(QStringLiteral("/pages/links.html"));
    const Ran ran = RunVeldtan({"--web-page", page}, env);
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(ran.links.size(), 2);
    // escape() makes the dots and slashes of the address match literally in the proxy's request
    // log line.
    EXPECT_TRUE(proxy.process().logContains(QRegularExpression(
        QStringLiteral("Request \\(file descriptor \\d+\\): GET %1 ").arg(QRegularExpression::escape(page)))))
        << proxy.process().log().toStdString();
    const QByteArray served = m_web.server().accessLog();
    // The server's access log shows that the request still reached it and was answered with 200.
    EXPECT_TRUE(served.contains("\"GET /pages/links.html HTTP/1.1\" 200")) << served.toStdString();
    // The user agent must appear in the server's log, quoted as a whole field.
    EXPECT_TRUE(served.contains("\"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\"")) << served.toStdString();
}

namespace {

// maxPages becomes WebLimits::MaxDirectoryPages. closing is the last status text the collector
// must emit, with its two lines joined by CRLF.
struct DirectoryCase
{
    const char* name;
    WebService service;
    int maxPages;
    QStringList links;
    QString closing;
    QStringList requested;
    QStringList notRequested;
};

void PrintTo(const DirectoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkDirectory : public WebSearchAgainstServices, public ::testing::WithParamInterface<DirectoryCase> {};

} // namespace

// Drives the collector in process rather than through the program. Every StatusChanged text is
// recorded, Finished is awaited for up to 60 s, and the links and requested paths are checked as
// in the command-line test.
TEST_P(NetworkDirectory, CollectsTheChannelsOfEveryNetwork)
{
    WebLimits limits;
    limits.MaxDirectoryPages = GetParam().maxPages;
    ChannelCollector collector(m_web.roots(), limits);
    QStringList statuses;
    QObject::connect(&collector, &ChannelCollector::StatusChanged, [&](int, const QString& text) { statuses << text; });
    // The spy is set up before StartDirectory, so no Finished emission is missed by the
    // connection.
    QSignalSpy finished(&collector, &ChannelCollector::Finished);
    ASSERT_TRUE(collector.StartDirectory(GetParam().service));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(Sorted(collector.List().Links()), Sorted(GetParam().links));
    // value() returns an empty string when no status was emitted, so that case fails as a mismatch
    // instead of reading out of range.
    EXPECT_EQ(statuses.value(statuses.size() - 1), GetParam().closing) << statuses.join('|').toStdString();
    EXPECT_TRUE(statuses.contains("downloading information...")) << statuses.join('|').toStdString();
    const QStringList requested = m_web.requestedPaths();
    for (const QString& path : GetParam().requested)
        EXPECT_TRUE(requested.contains(path)) << path.toStdString();
    for (const QString& path : GetParam().notRequested)
        EXPECT_FALSE(requested.contains(path)) << path.toStdString();
}

// With a cap of one page, only network_id=1 is read, giving 2 channels instead of the 4 found with
// a cap of 500.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, NetworkDirectory,
    ::testing::Values(
        // The menu's network above the cut is not read, the network listed twice is read once.
        DirectoryCase{"Packetnews",
                      WebService::Packetnews,
                      500,
                      {"irc://irc.animenet.org/animechan", "irc://irc.animenet.org/subs", "irc://irc.rizon.net/musicbox",
                       "irc://irc.rizon.net/news"},
                      "all done!\r\n4 channels found!",
                      {"/packetnews/index.php?goto=networks", "/packetnews/index.php?network_id=1",
                       "/packetnews/index.php?network_id=2"},
                      {"/packetnews/index.php?network_id=99"}},
        DirectoryCase{"PacketnewsWithinThePageCap",
                      WebService::Packetnews,
                      1,
                      {"irc://irc.animenet.org/animechan", "irc://irc.animenet.org/subs"},
                      "all done!\r\n2 channels found!",
                      {"/packetnews/index.php?network_id=1"},
                      {"/packetnews/index.php?network_id=2"}},
        // Only the records between the start and end lines.
        DirectoryCase{"IrcSpy",
                      WebService::IrcSpy,
                      500,
                      {"irc://irc.animenet.org/animechan", "irc://irc.spynet.net/spychan"},
                      "all done!\r\n2 channels found!",
                      {"/ircspy/list.asp"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The collector is built without limits and with only IrcSpy's root changed, pointing at port 1
// where nothing listens. The final status reads "no channels found!" rather than a count of 0.
TEST(NetworkDirectoryOffline, EmptyDirectoryTellsTheServiceIsOffline)
{
    WebServiceRoots roots;
    ASSERT_TRUE(roots.SetRoot(WebService::IrcSpy, QStringLiteral("http://127.0.0.1:1/")));
    ChannelCollector collector(roots);
    QStringList statuses;
    QObject::connect(&collector, &ChannelCollector::StatusChanged, [&](int, const QString& text) { statuses << text; });
    QSignalSpy finished(&collector, &ChannelCollector::Finished);
    ASSERT_TRUE(collector.StartDirectory(WebService::IrcSpy));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(statuses.value(statuses.size() - 1), QStringLiteral("ircspy database offline\r\nno channels found!"));
}

namespace {

struct UsageCase
{
    const char* name;
    QStringList arguments;
    QString errContains;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadlessWebUsage : public ::testing::TestWithParam<UsageCase> {};

} // namespace

// No server is started. The test checks only exit code 2 and one substring of standard error.
TEST_P(HeadlessWebUsage, WrongCommandLinesAreRefusedBeforeAnyRequest)
{
    const Ran ran = RunVeldtan(GetParam().arguments);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_TRUE(ran.err.contains(GetParam().errContains)) << ran.err.toStdString();
}

// Refused are: an unknown service, a search with no words, a root for an unknown service, file:
// and ftp: addresses, and both actions in one command line.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HeadlessWebUsage,
    ::testing::Values(UsageCase{"UnknownService", {"--web-search", "google", "x"}, "unknown web search service: google"},
                      UsageCase{"NoWords", {"--web-search", "all", "--offline-bots"}, "--web-search needs words"},
                      UsageCase{"RootOfUnknownService", {"--web-search", "all", "x", "--root", "nope=http://a.b/"},
                                "--root needs SERVICE=URL"},
                      UsageCase{"RootNotOnTheWeb", {"--web-search", "all", "x", "--root", "xdccz=file:///etc/"},
                                "not an http or https address: file:///etc/"},
                      UsageCase{"PageNotOnTheWeb", {"--web-page", "ftp://a.b/list"}, "not an http or https address"},
                      UsageCase{"BothActions", {"--web-page", "http://a.b/", "--web-search", "all", "x"},
                                "cannot be combined"}),
    [](const auto& info) { return std::string(info.param.name); });

// The process is run directly, without --headless or --save, and the help is read from standard
// output, not standard error. Each of the five fragments must appear in it.
TEST(HeadlessWebHelp, DocumentsTheWebSearch)
{
    QProcess process;
    process.start(QStringLiteral(VELDTAN_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* text : {"--web-search SERVICE WORDS...", "--offline-bots", "--root SERVICE=URL", "--web-page URL",
                             "packetnews, ircspy, xdccspy, xdccz or all"})
        EXPECT_TRUE(out.contains(text)) << text;
}

TEST(WebServiceRootSettings, SurviveASaveAndLoad)
{
    quillon::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("veldtan.ini"));
    {
        WebServiceRoots roots;
        ASSERT_TRUE(roots.SetRoot(WebService::IrcSpy, QStringLiteral("https://spy.example.net/base")));
        QSettings settings(path, QSettings::IniFormat);
        roots.Save(settings);
    }
    QSettings settings(path, QSettings::IniFormat);
    // A hand-edited value that is no web address leaves the default.
    settings.setValue(QStringLiteral("WebSearch/xdcczRoot"), QStringLiteral("ftp://z.example/"));
    WebServiceRoots loaded;
    loaded.Load(settings);
    // A root saved without a trailing slash comes back with one.
    EXPECT_EQ(loaded.Root(WebService::IrcSpy), QStringLiteral("https://spy.example.net/base/"));
    // The ftp value that was edited in is not a web address, so Xdccz keeps its default root.
    EXPECT_EQ(loaded.Root(WebService::Xdccz), WebServiceRoots::DefaultRoot(WebService::Xdccz));
    // Packetnews was never set, so it reads back as its default.
    EXPECT_EQ(loaded.Root(WebService::Packetnews), WebServiceRoots::DefaultRoot(WebService::Packetnews));
}
