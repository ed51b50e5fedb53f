// Web servers that misbehave, played by the test: every fault ends the
// request within the limits, the action still finishes, and what was found
// before stays found.

#include "scriptedhttppeer.h"
#include "web/channelcollector.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

// `size` zero bytes, gzip-compressed (about a thousandth of that).
QByteArray GzipOfZeros(qint64 size)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size; left >= 0;) {
        const qint64 take = qMin<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&stream);
    return out;
}

QByteArray ManyLinks(int count)
{
    QByteArray page = "<html><body>\n";
    page.reserve(count * 32);
    for (int i = 0; i < count; ++i)
        page += "<a href=irc://irc.many.net/c" + QByteArray::number(i) + ">x</a>\n";
    return page;
}

WebLimits TightLimits()
{
    WebLimits limits;
    limits.StallTimeoutMs = 700;
    limits.TransferDeadlineMs = 3000;
    limits.MaxBodyBytes = 1 << 20;
    limits.MaxRedirects = 4;
    limits.RequestSpacingMs = 0;
    limits.MaxPagesPerKeyword = 3;
    return limits;
}

// The peer builds the big page on the first request, slowly under the
// sanitizers: no stall time-out for that.
WebLimits MillionLinkLimits(qint64 maxBody)
{
    WebLimits limits = TightLimits();
    limits.StallTimeoutMs = 60000;
    limits.TransferDeadlineMs = 120000;
    limits.MaxBodyBytes = maxBody;
    return limits;
}

const QByteArray kHtml = "Content-Type: text/html\r\n";

struct FaultCase
{
    const char* name;
    ScriptedHttpPeer::Script script;
    bool searchPacketnews; // else the page at "/page"
    QStringList links;     // the list afterwards
    int failedRequests;
    int maxRequests;       // the peer sees no more than this many requests
    WebLimits limits = TightLimits();
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class MisbehavingServer : public ::testing::TestWithParam<FaultCase> {};

void Serve(QTcpSocket* socket, const QByteArray& body)
{
    ScriptedHttpPeer::Reply(socket, "200 OK", kHtml, body);
}

} // namespace

TEST_P(MisbehavingServer, RequestEndsWithinTheLimits)
{
    const FaultCase& c = GetParam();
    ScriptedHttpPeer peer(c.script);
    ASSERT_TRUE(peer.listen());
    WebServiceRoots roots;
    ASSERT_TRUE(roots.SetRoot(WebService::Packetnews, peer.url(QStringLiteral("/"))));
    ChannelCollector collector(roots, c.limits);
    QSignalSpy finished(&collector, &ChannelCollector::Finished);
    if (c.searchPacketnews)
        ASSERT_TRUE(collector.StartSearch(QStringLiteral("x"), WebService::Packetnews, false));
    else
        ASSERT_TRUE(collector.StartSinglePage(peer.url(QStringLiteral("/page"))));
    ASSERT_TRUE(finished.wait(60000));
    const auto outcome = finished.first().at(1).value<WebOutcome>();
    EXPECT_EQ(outcome.Ending, WebOutcome::Done);
    EXPECT_EQ(outcome.FailedRequests, c.failedRequests);
    EXPECT_LE(peer.requestLines().size(), c.maxRequests);
    QStringList links = collector.List().Links();
    if (links.size() > 20) links = {QString::number(links.size()) + QStringLiteral(" links")};
    EXPECT_EQ(links, c.links);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MisbehavingServer,
    ::testing::Values(
        FaultCase{"Stall", [](QTcpSocket*, const QByteArray&) {}, false, {}, 1, 1},
        // Always a byte, never the end: the whole transfer's deadline ends it.
        FaultCase{"SlowDrip",
                  [](QTcpSocket* socket, const QByteArray&) {
                      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<a href=irc://a.b/c>");
                      ScriptedHttpPeer::Drip(socket, " ", 100, 100000);
                  },
                  false, {}, 1, 1},
        FaultCase{"EndlessBody",
                  [](QTcpSocket* socket, const QByteArray&) {
                      socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                      ScriptedHttpPeer::Drip(socket, QByteArray(64 * 1024, 'x'), 1, qint64(1) << 30);
                  },
                  false, {}, 1, 1},
        FaultCase{"CompressionBomb",
                  [](QTcpSocket* socket, const QByteArray&) {
                      static const QByteArray bomb = GzipOfZeros(qint64(512) << 20);
                      ScriptedHttpPeer::Reply(socket, "200 OK", kHtml + "Content-Encoding: gzip\r\n", bomb);
                  },
                  false, {}, 1, 1},
        FaultCase{"RedirectLoop",
                  [](QTcpSocket* socket, const QByteArray&) {
                      ScriptedHttpPeer::Reply(socket, "302 Found", "Location: /page\r\n", {});
                  },
                  // The original request and the five redirects allowed; Qt sends
                  // some of them again over a fresh connection (6 to 14 seen), so
                  // the bound only tells the limit from the fifty Qt would follow
                  // on its own.
                  false, {}, 1, 30},
        FaultCase{"RedirectToAnotherScheme",
                  [](QTcpSocket* socket, const QByteArray&) {
                      ScriptedHttpPeer::Reply(socket, "302 Found", "Location: ftp://127.0.0.1/page\r\n", {});
                  },
                  false, {}, 1, 1},
        FaultCase{"OneRedirectIsFollowed",
                  [](QTcpSocket* socket, const QByteArray& line) {
                      if (line.startsWith("GET /page "))
                          ScriptedHttpPeer::Reply(socket, "301 Moved", "Location: /moved\r\n", {});
                      else
                          Serve(socket, "<a href=\"irc://irc.moved.net/here\">x</a>");
                  },
                  false, {"irc://irc.moved.net/here"}, 0, 3},
        // A last page of a thousand million: only the capped number of pages is asked for.
        FaultCase{"LastPageOfAThousandMillion",
                  [](QTcpSocket* socket, const QByteArray& line) {
                      const QByteArray page = line.contains("&page=") ? line.mid(line.indexOf("&page=") + 6).split(' ').first() : "1";
                      Serve(socket, "<!-- contents starts here -->\n<a href=\"irc://irc.pages.net/p" + page +
                                        "\">x</a>\n<a href=\"advanced_search.php?kw=x&io=1&page=1000000000\" "
                                        "title=\"Last Page\">1000000000</a>");
                  },
                  true, {"irc://irc.pages.net/p1", "irc://irc.pages.net/p2", "irc://irc.pages.net/p3"}, 0, 3},
        FaultCase{"MillionLinksOverTheSizeLimit",
                  [](QTcpSocket* socket, const QByteArray&) {
                      static const QByteArray page = ManyLinks(1000000);
                      Serve(socket, page);
                  },
                  false, {}, 1, 1, MillionLinkLimits(1 << 20)},
        FaultCase{"MillionLinksWithinALargerLimit",
                  [](QTcpSocket* socket, const QByteArray&) {
                      static const QByteArray page = ManyLinks(1000000);
                      Serve(socket, page);
                  },
                  false, {"1000000 links"}, 0, 1, MillionLinkLimits(64 << 20)},
        // A quote that never closes makes the rest of the page one tag: what came before is kept.
        FaultCase{"UnterminatedQuote",
                  [](QTcpSocket* socket, const QByteArray&) {
                      Serve(socket, "<a href=\"irc://irc.q.net/before\">x</a>\n<a href=\"irc://irc.q.net/open>y</a>\n"
                                    "<a href=\"irc://irc.q.net/after\">z</a>\n");
                  },
                  false, {"irc://irc.q.net/before"}, 0, 1},
        // Not UTF-8: read as Windows-1252, the link and its neighbours survive.
        FaultCase{"InvalidUtf8",
                  [](QTcpSocket* socket, const QByteArray&) {
                      Serve(socket, "<p>caf\xe9 \xff\xfe</p><a href=\"irc://irc.caf\xe9.net/caf\xe9\">x</a>"
                                    "<a href=\"irc://irc.plain.net/ok\">y</a>");
                  },
                  false, {QString::fromUtf8("irc://irc.caf\u00e9.net/caf\u00e9"), "irc://irc.plain.net/ok"}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebActionCancel, CancelAbortsTheRunningRequestAtOnce)
{
    // The peer never answers; without the cancel the request would wait out its deadline.
    ScriptedHttpPeer peer([](QTcpSocket*, const QByteArray&) {});
    ASSERT_TRUE(peer.listen());
    WebLimits limits;
    limits.StallTimeoutMs = 600000;
    limits.TransferDeadlineMs = 600000;
    ChannelCollector collector({}, limits);
    collector.AddLinks({QStringLiteral("irc://irc.kept.net/kept")});
    QStringList statuses;
    QObject::connect(&collector, &ChannelCollector::StatusChanged, [&](int, const QString& text) { statuses << text; });
    QSignalSpy finished(&collector, &ChannelCollector::Finished);
    ASSERT_TRUE(collector.StartSinglePage(peer.url(QStringLiteral("/page"))));
    // Bounded: the request reaches the peer in well under this.
    for (int i = 0; i < 200 && peer.requestLines().isEmpty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(peer.requestLines().size(), 1);
    EXPECT_TRUE(collector.Cancel(ChannelCollector::SinglePage));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.first().at(1).value<WebOutcome>().Ending, WebOutcome::Cancelled);
    EXPECT_EQ(statuses.value(statuses.size() - 1), QStringLiteral("cancelled!  -  1 channels found!"));
    EXPECT_FALSE(collector.IsRunning(ChannelCollector::SinglePage));
}

TEST(WebActionCancel, DestroyingTheCollectorStopsItsActions)
{
    ScriptedHttpPeer peer([](QTcpSocket*, const QByteArray&) {});
    ASSERT_TRUE(peer.listen());
    WebLimits limits;
    limits.StallTimeoutMs = 600000;
    limits.TransferDeadlineMs = 600000;
    auto collector = std::make_unique<ChannelCollector>(WebServiceRoots{}, limits);
    ASSERT_TRUE(collector->StartSinglePage(peer.url(QStringLiteral("/page"))));
    for (int i = 0; i < 200 && peer.requestLines().isEmpty(); ++i)
        QTest::qWait(50);
    collector.reset(); // returns only when the thread has ended
    SUCCEED();
}

TEST(WebPoliteness, OneRequestAtATimePerHost)
{
    // Two actions on one host: the second request starts only when the first has ended.
    int open = 0;
    int mostOpen = 0;
    ScriptedHttpPeer peer([&](QTcpSocket* socket, const QByteArray&) {
        mostOpen = qMax(mostOpen, ++open);
        QTimer::singleShot(300, socket, [socket, &open] {
            --open;
            Serve(socket, "<a href=\"irc://irc.polite.net/one\">x</a>");
        });
    });
    ASSERT_TRUE(peer.listen());
    WebServiceRoots roots;
    ASSERT_TRUE(roots.SetRoot(WebService::IrcSpy, peer.url(QStringLiteral("/"))));
    WebLimits limits;
    limits.RequestSpacingMs = 0;
    ChannelCollector collector(roots, limits);
    QSignalSpy finished(&collector, &ChannelCollector::Finished);
    ASSERT_TRUE(collector.StartSinglePage(peer.url(QStringLiteral("/a"))));
    ASSERT_TRUE(collector.StartDirectory(WebService::IrcSpy));
    for (int i = 0; i < 600 && finished.size() < 2; ++i)
        finished.wait(100);
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(peer.requestLines().size(), 2);
    EXPECT_EQ(mostOpen, 1);
}
