// XDCC list requests of the whole client: a real XDCC bot (iroffer) on a real
// IRC server (ngircd) sends its list, refuses it when its owner says so, or is
// gone; a scripted bot stays silent or answers in lines the tests choose,
// with the list requests' clock in the test's hands.

#include "app/engine.h"
#include "downloadharness.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/xdcclistrequests.h"
#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

using L = XdccListState;

// Default for WaitForState: the real bot has to connect, join and answer before a state is
// reached.
constexpr auto kBotWait = 60s;
// The client's channel. StartClient drops the '#' with mid(1) to build the irc link path.
const QString kChannel = QStringLiteral("#lists");

// One IRC server, the client on it in #lists, and what a test adds: a real
// bot or a scripted one.
class XdccListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test needs the server. Subclasses add a bot and then call StartClient themselves.
        ASSERT_TRUE(m_irc.start()) << m_irc.errorString().toStdString();
    }

    void StartClient()
    {
        ASSERT_TRUE(m_client.Start()) << m_client.errorString().toStdString();
        // The link names the local server's port and the channel without '#'; it must be opened
        // before Connect.
        m_client.engine().OpenLink(QStringLiteral("irc://127.0.0.1:%1/%2").arg(m_irc.port()).arg(kChannel.mid(1)));
        m_client.Connect();
        ASSERT_TRUE(m_client.WaitJoined(QStringLiteral("127.0.0.1"), kChannel)) << Log();
    }

    XdccListRequests& Lists() { return m_client.engine().Downloads().Lists(); }
    TxIrcOffers& Offers() { return m_client.engine().Offers().Offers(); }

    // Looks up the network by host name and the channel in it, passing null for whichever is
    // missing. The tests assert that the returned request is non-null.
    std::shared_ptr<XdccListRequest> Ask(const QString& nick, const QString& pool = {})
    {
        const auto network = m_client.engine().Networks().Find(QStringLiteral("127.0.0.1"));
        const auto channel = network ? network->FindChannel(kChannel) : nullptr;
        return Lists().AddXdccListRequest(network, channel, nick, pool);
    }

    bool WaitForState(const XdccListRequest& request, L state, std::chrono::milliseconds timeout = kBotWait)
    {
        // Polls the request's State until it matches or the timeout passes.
        return DownloadHarness::WaitFor([&] { return request.State == state; }, timeout);
    }

    // Each entry is "PackNo Description", matched on the bot's nick without regard to case; for
    // example, pack 1 of ListBot gives "#1 first file".
    QSet<QString> PacksOf(const QString& nick)
    {
        QSet<QString> packs;
        for (const auto& pack : Offers().Packs()) {
            if (pack->Bot && pack->Bot->Nick.compare(nick, Qt::CaseInsensitive) == 0)
                packs.insert(pack->PackNo + QLatin1Char(' ') + pack->Description);
        }
        return packs;
    }

    // Text for failure messages: the request's state number, attempts and message, followed by the
    // client's log.
    std::string Describe(const XdccListRequest& request) const
    {
        return QStringLiteral("state=%1 attempts=%2 message=\"%3\"\n")
                   .arg(int(request.State))
                   .arg(request.Attempts)
                   .arg(request.Message)
                   .toStdString() +
               Log();
    }

    std::string Log() const { return m_client.Log().join(QLatin1Char('\n')).toStdString(); }

    NgircdServer m_irc;
    // NextAsk matches ":lister!" and Say addresses lister, so both depend on this nick.
    DownloadHarness m_client{QStringLiteral("lister")};
};

// ---- A real bot ------------------------------------------------------------------

class XdccListFromIroffer : public XdccListFixture
{
protected:
    // The bot sits in #packs rather than #lists, so its packs reach the client only through the
    // list request.
    void StartBot(const QStringList& extraConfig = {})
    {
        IrofferBot::Options options;
        options.serverPort = m_irc.port();
        options.nick = QStringLiteral("ListBot");
        options.channel = QStringLiteral("#packs");
        options.plistMinutes = 30;
        options.extraConfig = extraConfig;
        m_bot = std::make_unique<IrofferBot>(options);
        ASSERT_TRUE(m_bot->start()) << m_bot->errorString().toStdString();
        // Two 64 KiB files become packs 1 and 2; addPack returns a positive number on success.
        for (const auto& [name, description] : {std::pair{"first.bin", "first file"}, {"second.bin", "second file"}}) {
            const QString path = m_bot->makeFile(QString::fromLatin1(name), 64 * 1024);
            ASSERT_FALSE(path.isEmpty());
            ASSERT_GT(m_bot->addPack(path, QString::fromLatin1(description)), 0) << m_bot->errorString().toStdString();
        }
    }

    std::unique_ptr<IrofferBot> m_bot;
};

TEST_F(XdccListFromIroffer, AListEndsDoneAndItsPacksBecomeKnown)
{
    StartBot();
    StartClient();
    EXPECT_FALSE(Offers().FindBot(QStringLiteral("ListBot")));
    const auto request = Ask(QStringLiteral("ListBot"));
    ASSERT_TRUE(request);
    // Asking registers the bot at once, before any answer arrives.
    EXPECT_TRUE(Offers().FindBot(QStringLiteral("ListBot"))) << "known before it answers";
    ASSERT_TRUE(WaitForState(*request, L::ListDone)) << Describe(*request);
    EXPECT_TRUE(request->Message.contains(QStringLiteral("Total Offered"), Qt::CaseInsensitive)) << Describe(*request);
    EXPECT_EQ(request->Attempts, 1);
    // Packs may be added after the state turns ListDone, so this polls for them.
    ASSERT_TRUE(DownloadHarness::WaitFor([&] { return PacksOf(QStringLiteral("ListBot")).size() == 2; }, 10s));
    EXPECT_EQ(PacksOf(QStringLiteral("ListBot")),
              (QSet<QString>{QStringLiteral("#1 first file"), QStringLiteral("#2 second file")}));
}

struct RefusalCase
{
    const char* name;
    QStringList extraConfig;
    const char* adminCommand; // "" for none
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class IrofferRefusals : public XdccListFromIroffer, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(IrofferRefusals, EndDenied)
{
    const RefusalCase& c = GetParam();
    StartBot(c.extraConfig);
    // An empty adminCommand skips this step. When one is given, the bot's reply must match
    // "disabled".
    if (*c.adminCommand)
        ASSERT_TRUE(m_bot->adminCommand(QString::fromLatin1(c.adminCommand),
                                        QRegularExpression(QStringLiteral("(?i)disabled"))))
            << m_bot->errorString().toStdString();
    StartClient();
    const auto request = Ask(QStringLiteral("ListBot"));
    ASSERT_TRUE(request);
    ASSERT_TRUE(WaitForState(*request, L::ListDenied)) << Describe(*request);
    EXPECT_EQ(request->StateText, QStringLiteral("Denied"));
    EXPECT_FALSE(request->Message.isEmpty());
    // Prints the bot's refusal text to the test output.
    std::cout << c.name << ": " << request->Message.toStdString() << '\n';
    EXPECT_TRUE(PacksOf(QStringLiteral("ListBot")).isEmpty());
}

// Two refusals: one through the bot's config, one through an owner command; instance names come
// from the name field.
INSTANTIATE_TEST_SUITE_P(Table, IrofferRefusals,
                         ::testing::Values(RefusalCase{"restrictprivlist", {QStringLiteral("restrictprivlist")}, ""},
                                           RefusalCase{"owner_nolist", {}, "NOLIST 10"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdccListFixture, ABotThatIsGoneFails)
{
    RawIrcClient gone;
    ASSERT_TRUE(gone.connectToHost(m_irc.host(), m_irc.port()));
    ASSERT_TRUE(gone.login(QStringLiteral("GoneBot")));
    // GoneBot logs in and quits, so its nick no longer exists when the client asks.
    gone.quit();
    StartClient();
    const auto request = Ask(QStringLiteral("GoneBot"));
    ASSERT_TRUE(request);
    // The server's "No such nick" ends the request as failed after one attempt, with no retry.
    ASSERT_TRUE(WaitForState(*request, L::ListFailed, 20s)) << Describe(*request);
    EXPECT_EQ(request->Message, QStringLiteral("No such nick"));
    EXPECT_EQ(request->Attempts, 1);
}

// ---- A scripted bot ----------------------------------------------------------------

class XdccListScripted : public XdccListFixture
{
protected:
    // The scripted bot joins before the client starts. The clock is set after StartClient because
    // Lists() goes through the client's engine.
    void SetUp() override
    {
        XdccListFixture::SetUp();
        ASSERT_TRUE(m_bot.connectToHost(m_irc.host(), m_irc.port()));
        ASSERT_TRUE(m_bot.login(QStringLiteral("ScriptBot")));
        ASSERT_TRUE(m_bot.join(kChannel));
        StartClient();
        // From here on, time moves only through Advance.
        Lists().SetClock([this] { return m_now; });
        m_clockSet = true;
    }

    // The client shuts down after this fixture's own members are gone (and
    // keeps its event loop running while it says QUIT): the clock must not
    // reach back into them.
    void TearDown() override
    {
        // m_clockSet stays false if SetUp stopped before SetClock, and then the clock is left
        // alone.
        if (m_clockSet) Lists().SetClock({});
        XdccListFixture::TearDown();
    }

    // The next private message or CTCP query the scripted bot gets from the client.
    QString NextAsk()
    {
        // Waits up to 20 s for a PRIVMSG from lister to ScriptBot.
        const auto line = DownloadHarness::WaitForLine(
            m_bot, QRegularExpression(QStringLiteral("^:lister!\\S+ PRIVMSG ScriptBot :")), 20s);
        // "<nothing>" makes a missing ask show up as a mismatch in the calling EXPECT.
        if (!line) return QStringLiteral("<nothing>");
        // Keeps only the text after the marker, for example "xdcc list" or the CTCP form with its
        // \x01 bytes.
        return QString::fromUtf8(*line).section(QStringLiteral("PRIVMSG ScriptBot :"), 1).trimmed();
    }

    // The bot answers the client with NOTICEs.
    void Say(const QString& text) { m_bot.send("NOTICE lister :" + text.toUtf8()); }

    // m_now is in milliseconds; Advance(179) adds 179000.
    void Advance(int seconds) { m_now += qint64(seconds) * 1000; }

    bool m_clockSet = false;

    RawIrcClient m_bot;
    qint64 m_now = 1'700'000'000'000;
};

// Trace: the first ask is plain. At 179 s there is no timeout; at 180 s the request is
// ListTimedOut. After 180 s more it is ListRequesting again and asks the other way. Three rounds
// give four asks that alternate, and Attempts becomes 4.
TEST_F(XdccListScripted, SilenceTimesOutAndAsksAgainTheOtherWay)
{
    const auto request = Ask(QStringLiteral("ScriptBot"));
    ASSERT_TRUE(request);
    const auto bot = Offers().FindBot(QStringLiteral("ScriptBot"));
    ASSERT_TRUE(bot);
    QStringList asks{NextAsk()};
    for (int round = 0; round < 3; ++round) {
        Advance(179);
        // The 1.5 s real wait gives the client time to act on the clock, so not reaching the state
        // shows the 180 s boundary holds.
        EXPECT_FALSE(WaitForState(*request, L::ListTimedOut, 1500ms)) << "not before 180 s";
        Advance(1);
        ASSERT_TRUE(WaitForState(*request, L::ListTimedOut, 10s)) << Describe(*request);
        EXPECT_EQ(request->Message, QStringLiteral("Request timed out"));
        Advance(180);
        ASSERT_TRUE(WaitForState(*request, L::ListRequesting, 10s)) << Describe(*request);
        asks << NextAsk();
    }
    EXPECT_EQ(asks, (QStringList{QStringLiteral("xdcc list"), QStringLiteral("\x01XDCC list\x01"),
                                 QStringLiteral("xdcc list"), QStringLiteral("\x01XDCC list\x01")}));
    EXPECT_EQ(request->Attempts, 4);
    EXPECT_FALSE(bot->RequestByCtcp) << "the bot's pack requests keep their way";
}

TEST_F(XdccListScripted, TenLinesThenSilenceIsDone)
{
    // The pool name is appended to the ask, giving "xdcc list movies".
    const auto request = Ask(QStringLiteral("ScriptBot"), QStringLiteral("movies"));
    ASSERT_TRUE(request);
    ASSERT_EQ(NextAsk(), QStringLiteral("xdcc list movies"));
    for (int n = 1; n <= 10; ++n)
        Say(QStringLiteral("#%1  0x [1.0M] movie number %1").arg(n));
    // Each line received replaces Message, so the tenth line shows that all ten arrived.
    ASSERT_TRUE(DownloadHarness::WaitFor(
        [&] { return request->Message == QStringLiteral("#10  0x [1.0M] movie number 10"); }, 20s))
        << Describe(*request);
    EXPECT_EQ(request->State, L::ListReceiving);
    // 59 s of silence is not enough; the request ends ListDone only at 60 s, and all ten lines
    // become packs.
    Advance(59);
    EXPECT_FALSE(WaitForState(*request, L::ListDone, 1500ms)) << "not before 60 s of silence";
    Advance(1);
    ASSERT_TRUE(WaitForState(*request, L::ListDone, 10s)) << Describe(*request);
    EXPECT_EQ(request->Message, QStringLiteral("#10  0x [1.0M] movie number 10"));
    EXPECT_TRUE(DownloadHarness::WaitFor([&] { return PacksOf(QStringLiteral("ScriptBot")).size() == 10; }, 10s));
}

TEST_F(XdccListScripted, ABotTakingCtcpRequestsIsAskedByCtcpFirst)
{
    const auto network = m_client.engine().Networks().Find(QStringLiteral("127.0.0.1"));
    // The bot is registered before the request so its RequestByCtcp flag is in place when the
    // first ask is chosen.
    const auto bot = Offers().FindOrAddBot(QStringLiteral("ScriptBot"), network->FindChannel(kChannel), network);
    ASSERT_TRUE(bot);
    bot->RequestByCtcp = true;
    const auto request = Ask(QStringLiteral("ScriptBot"));
    ASSERT_TRUE(request);
    EXPECT_EQ(NextAsk(), QStringLiteral("\x01XDCC list\x01"));
    // A refusal that also mentions the message of the day is a refusal.
    Say(QStringLiteral("XDCC LIST denied, read the MOTD"));
    ASSERT_TRUE(WaitForState(*request, L::ListDenied, 20s)) << Describe(*request);
}

} // namespace
