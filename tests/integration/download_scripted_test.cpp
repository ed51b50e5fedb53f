// Downloads from a scripted bot: a plain IRC connection on a real ngircd,
// logged in under the bot's nick and joined to the channel, waits for the
// client's request and answers with exactly what each test wants (offers with
// bad fields or hostile names, resumes, replies real bots send), while a
// DccSender on loopback plays the sending side of the DCC connection.

#include "app/engine.h"
#include "dccsender.h"
#include "downloadharness.h"
#include "offers/offerscontroller.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/txircrequest.h"
#include "support/peers/freeport.h"
#include "support/ngircdsuite.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/peerfiles.h"
#include "support/peers/rawircclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

// Bounds the wait for the client's first request, which comes only after it has connected and
// joined.
constexpr auto kRequestWait = 30s;
constexpr auto kWait = 10s;
// The seed of the pattern, so every received file can be compared with PatternBytes over the same
// range.
constexpr quint64 kSeed = 7;
// The bot and the client meet in this channel, which the xdcc link in Begin names as "script".
const QString kChannel = QStringLiteral("#script");

// Gives the deterministic bytes that DccSender sends, the same ones MakePatternFile writes to
// partial files, so a resumed file matches PatternBytes from offset 0.
std::function<QByteArray(qint64, qint64)> Pattern()
{
    return [](qint64 offset, qint64 length) { return PatternBytes(offset, length, kSeed); };
}

// CTCP messages are framed by a 0x01 byte on each side; the client recognises DCC offers and
// replies only in that framing.
QByteArray Ctcp(const QByteArray& text)
{
    return '\x01' + text + '\x01';
}

// Used where the client may change the case of what it sends back, such as a lowercased file name.
QRegularExpression Re(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// One client, one scripted bot and the sending side, on the suite's server.
class ScriptedBotTest : public NgircdSuite<>
{
protected:
    // The sender thread is joined first, then the client shuts down, and only then is the bot's
    // connection dropped, so no peer outlives the test.
    void TearDown() override
    {
        m_sender.Stop();
        if (m_client) m_client->Shutdown();
        m_bot.close();
    }

    // Logs the bot in and into the channel, starts the client with the
    // settings and queues pack #1 of the bot; the client connects.
    void Begin(const QMap<QString, QString>& settings = {}, int inactivityMs = 10000,
               const QString& botNick = QString(), bool byCtcp = false)
    {
        // Shared across every test of the binary, so each test gets a fresh bot nick and client
        // nick on the server that the whole suite shares.
        static int serial = 0;
        ++serial;
        m_botNick = botNick.isEmpty() ? QStringLiteral("ScriptBot%1").arg(serial) : botNick;
        m_nick = QStringLiteral("quill%1").arg(serial);
        ASSERT_TRUE(m_bot.connectToHost(s_irc->host(), s_irc->port())) << m_bot.errorString().toStdString();
        ASSERT_TRUE(m_bot.login(m_botNick, 10s, QStringLiteral("scriptbot")))
            << m_bot.errorString().toStdString();
        ASSERT_TRUE(m_bot.join(kChannel)) << m_bot.errorString().toStdString();
        m_client = std::make_unique<DownloadHarness>(m_nick, settings);
        // The inactivity timeout in milliseconds passes straight to the harness, which is how the
        // silent-sender test gets a 1 s timeout.
        ASSERT_TRUE(m_client->Start(inactivityMs, 0)) << m_client->errorString().toStdString();
        // The bot nick is percent-encoded because nicks such as the odd one in HostileNames hold
        // characters that cannot stand raw in a URL path.
        m_request = m_client->Queue(QStringLiteral("xdcc://127.0.0.1:%1/script/%2/1")
                                        .arg(s_irc->port())
                                        .arg(QString::fromUtf8(QUrl::toPercentEncoding(m_botNick))));
        ASSERT_TRUE(m_request) << m_client->errorString().toStdString();
        // Must be set before Connect, since the request goes out once the client has joined.
        if (byCtcp) m_request->Pack->Bot->RequestByCtcp = true;
        m_client->Connect();
        // Listens only now, after the client was started, so every test that calls Offer has a
        // port; a test that needs IPv6 listens again itself.
        ASSERT_TRUE(m_sender.Listen());
    }

    // The client's request reached the bot; true when it came in the expected form.
    bool AwaitRequest(bool byCtcp = false)
    {
        // The trailing $ rejects a request carrying extra text; the CTCP form is framed by 0x01 on
        // both sides.
        const QString body =
            byCtcp ? QStringLiteral("\x01XDCC SEND #1\x01$") : QStringLiteral("xdcc send #1$");
        // Matches on the bot's connection, which sees only lines addressed to it, and requires the
        // client's own nick in the prefix.
        return DownloadHarness::WaitForLine(
                   m_bot,
                   QRegularExpression(QStringLiteral("^:%1!\\S+ PRIVMSG %2 :%3")
                                          .arg(QRegularExpression::escape(m_nick),
                                               QRegularExpression::escape(m_botNick), body),
                                      QRegularExpression::CaseInsensitiveOption),
                   kRequestWait)
            .has_value();
    }

    void SendToClient(const QByteArray& text, bool notice = false)
    {
        // A raw line from the bot to the client; notice picks NOTICE, the way some bots send
        // status replies.
        ASSERT_TRUE(m_bot.send((notice ? "NOTICE " : "PRIVMSG ") + m_nick.toUtf8() + " :" + text));
    }

    // Sends an active DCC SEND whose port defaults to the sender's listener. The host is passed
    // through as the test gives it, so bad hosts and ports can be offered as raw text.
    void Offer(const QByteArray& name, qint64 size, const QByteArray& host = "2130706433",
               const QByteArray& port = {})
    {
        SendToClient(Ctcp("DCC SEND " + name + ' ' + host + ' ' +
                          (port.isEmpty() ? QByteArray::number(m_sender.Port()) : port) + ' ' +
                          QByteArray::number(size)));
    }

    // Starts the sender for [from, to) with the pattern bytes. Tests call it before the offer or
    // ACCEPT, so the listener is already accepting when the client connects.
    void Serve(qint64 from, qint64 to, bool stall = false)
    {
        DccSender::Script script;
        script.bytesAt = Pattern();
        script.startOffset = from;
        script.endOffset = to;
        script.stallAfter = stall;
        m_sender.Serve(script);
    }

    bool WaitState(std::initializer_list<RequestState> states, std::chrono::milliseconds timeout = kWait)
    {
        return m_client->WaitForState(*m_request, states, timeout);
    }

    // The client has handled everything the bot sent before: the main thread
    // takes the bot's messages in order, so once an offer sent now has been
    // refused (its log line), the earlier ones have been dealt with.
    bool Settle()
    {
        // The refusal line carries the bot's nick, so refusals of offers from another nick are not
        // counted.
        const QString marker =
            QStringLiteral("*** Invalid DCC SEND received! (No or invalid host) (nick=") + m_botNick;
        const auto count = [&] { return m_client->Log().filter(marker).size(); };
        // The count is taken before the marker offer, so earlier refusals of the same kind do not
        // end the wait.
        const qsizetype before = count();
        Offer("marker.bin", 1, "nohost");
        return DownloadHarness::WaitFor([&] { return count() > before; }, kWait);
    }

    std::string Why() const { return m_client->Why(*m_request); }
    QString Downloads() const { return m_client->downloadDir(); }

    RawIrcClient m_bot;
    DccSender m_sender;
    std::unique_ptr<DownloadHarness> m_client;
    std::shared_ptr<TXiRCRequest> m_request;
    QString m_botNick;
    QString m_nick;
};

TEST_F(ScriptedBotTest, RequestGoesAsCtcpWhenTheBotTakesItSo)
{
    ASSERT_NO_FATAL_FAILURE(Begin({}, 10000, {}, true));
    EXPECT_TRUE(AwaitRequest(true)) << m_bot.errorString().toStdString() << "\n" << Why();
}

// A sender that goes silent mid-file: the transfer times out, the part stays.
TEST_F(ScriptedBotTest, SilentSenderTimesOutKeepingThePartialFile)
{
    // A 1 s inactivity timeout lets the stall be noticed quickly, well within the 20 s wait below.
    ASSERT_NO_FATAL_FAILURE(Begin({}, 1000));
    ASSERT_TRUE(AwaitRequest()) << Why();
    // Sends 30000 of the 100000 bytes offered, then stays connected and silent.
    Serve(0, 30000, true);
    Offer("stall.bin", 100000);
    ASSERT_TRUE(WaitState({RequestState::TimedOut, RequestState::Done, RequestState::Failed}, 20s)) << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::TimedOut) << Why();
    EXPECT_EQ(m_request->Message, "DCC Timeout while receiving");
    QFile part(Downloads() + QStringLiteral("/stall.bin"));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // The partial file holds exactly the bytes that arrived, so a later resume can start from it.
    EXPECT_EQ(part.readAll(), PatternBytes(0, 30000, kSeed));
}

// A partial file: the client asks to resume at its size less the rollback,
// the bot accepts, and the rest arrives.
TEST_F(ScriptedBotTest, ResumesAPartialFileFromItsSizeLessTheRollback)
{
    constexpr qint64 size = 300000;
    constexpr qint64 existing = 50000;
    ASSERT_NO_FATAL_FAILURE(Begin({{QStringLiteral("rollbackbytes"), QStringLiteral("4096")}}));
    QDir().mkpath(Downloads());
    // Leaves a 50000-byte partial file of the same pattern, so the resume and rollback check find
    // matching bytes.
    ASSERT_TRUE(MakePatternFile(Downloads() + QStringLiteral("/resume.bin"), existing, kSeed));
    ASSERT_TRUE(AwaitRequest()) << Why();
    Offer("resume.bin", size);
    // With a rollback of 4096 the client asks to resume at 50000 - 4096 = 45904 on the sender's
    // port, and the file name goes quoted.
    const QByteArray resume = "\x01"
                              "DCC RESUME \"resume.bin\" " +
                              QByteArray::number(m_sender.Port()) + ' ' +
                              QByteArray::number(existing - 4096) + "\x01";
    ASSERT_TRUE(DownloadHarness::WaitForLine(
        m_bot, QRegularExpression(QRegularExpression::escape(QString::fromLatin1(resume)) + '$'), kWait))
        << Why();
    // Checked just after the RESUME was seen: the client waits in Resuming until the bot's ACCEPT.
    EXPECT_EQ(m_request->CurrentState(), RequestState::Resuming);
    // Serves from the resume point, so the 4096 rolled-back bytes come again and can be compared
    // with the copy on disk.
    Serve(existing - 4096, size);
    SendToClient(Ctcp("DCC ACCEPT resume.bin " + QByteArray::number(m_sender.Port()) + ' ' +
                      QByteArray::number(existing - 4096)));
    ASSERT_TRUE(
        WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal, RequestState::TimedOut}))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    QFile file(Downloads() + QStringLiteral("/resume.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file equals the pattern, so the overlap was merged and not appended.
    EXPECT_EQ(file.readAll(), PatternBytes(0, size, kSeed));
}

// A partial file whose last bytes were lost (zeros after a power cut): the
// resume compares only the first half of the rolled-back part, so the torn
// bytes are overwritten by what arrives and the file completes.
TEST_F(ScriptedBotTest, TornTailOfAPartialFileHealsOnResume)
{
    constexpr qint64 size = 200000;
    constexpr qint64 existing = 60000;
    // No rollback setting is given, so the test expects the client to roll back 8192 bytes: 60000
    // - 8192 = 51808.
    constexpr qint64 from = existing - 8192;
    ASSERT_NO_FATAL_FAILURE(Begin());
    QDir().mkpath(Downloads());
    {
        QByteArray part = PatternBytes(0, existing, kSeed);
        // The last 3000 bytes, from offset 57000 on, are zeroed. That is past the first half of
        // the rolled-back span (51808 to 55904), so the comparison there still matches.
        part.replace(existing - 3000, 3000, QByteArray(3000, '\0'));
        QFile file(Downloads() + QStringLiteral("/torn.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(part), existing);
    }
    ASSERT_TRUE(AwaitRequest()) << Why();
    Offer("torn.bin", size);
    ASSERT_TRUE(DownloadHarness::WaitForLine(m_bot,
                                             Re(QStringLiteral("\x01"
                                                               "DCC RESUME \"torn.bin\" \\d+ %1\x01")
                                                    .arg(from)),
                                             kWait))
        << Why();
    Serve(from, size);
    SendToClient(
        Ctcp("DCC ACCEPT torn.bin " + QByteArray::number(m_sender.Port()) + ' ' + QByteArray::number(from)));
    ASSERT_TRUE(
        WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal, RequestState::TimedOut}))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    QFile file(Downloads() + QStringLiteral("/torn.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The zeroed bytes were overwritten by the bytes that arrived, and nothing of the torn tail
    // remains.
    EXPECT_EQ(file.readAll(), PatternBytes(0, size, kSeed));
}

// An ACCEPT after the resume timed out (timeout4 = 1 s) belongs to no
// request: nothing connects.
TEST_F(ScriptedBotTest, LateAcceptStartsNothing)
{
    // timeout4 of 1 gives the resume 1 s to be accepted before it times out.
    ASSERT_NO_FATAL_FAILURE(Begin({{QStringLiteral("timeout4"), QStringLiteral("1")}}));
    QDir().mkpath(Downloads());
    ASSERT_TRUE(MakePatternFile(Downloads() + QStringLiteral("/late.bin"), 20000, kSeed));
    ASSERT_TRUE(AwaitRequest()) << Why();
    Offer("late.bin", 90000);
    ASSERT_TRUE(DownloadHarness::WaitForLine(m_bot,
                                             Re(QStringLiteral("\x01"
                                                               "DCC RESUME ")),
                                             kWait))
        << Why();
    ASSERT_TRUE(WaitState({RequestState::TimedOut})) << Why();
    EXPECT_EQ(m_request->Message, "Timeout while resuming");
    // The sender is made ready to accept, so a wrong connect would show in Accepted below.
    Serve(20000 - 8192, 90000);
    // 11808 is 20000 - 8192, the resume offset the client asked for, so the ACCEPT is well formed
    // and only its lateness is at stake.
    SendToClient(Ctcp("DCC ACCEPT late.bin " + QByteArray::number(m_sender.Port()) + " 11808"));
    // Once Settle returns, the ACCEPT has been handled, so the checks below see its final effect.
    ASSERT_TRUE(Settle()) << Why();
    EXPECT_FALSE(m_sender.Accepted());
    const auto history = m_client->History(*m_request);
    // Only the states after the last TimedOut are checked, so any Connecting from before the
    // timeout does not count.
    EXPECT_FALSE(history.mid(history.lastIndexOf(RequestState::TimedOut)).contains(RequestState::Connecting))
        << Why();
    // The partial file is left untouched by the refused ACCEPT.
    EXPECT_EQ(QFileInfo(Downloads() + QStringLiteral("/late.bin")).size(), 20000);
}

// One malformed DCC SEND: the host and port as sent, the request message and log line the client
// must give, and an optional raw size.
struct BadOffer
{
    const char* name;
    QByteArray host;
    QByteArray port;
    const char* message;
    const char* logLine;
    // The offered size as sent; empty: 1000.
    QByteArray size = {};
};

void PrintTo(const BadOffer& c, std::ostream* os)
{
    *os << c.name;
}

class BadOffers : public ScriptedBotTest, public ::testing::WithParamInterface<BadOffer>
{
};

TEST_P(BadOffers, AreRefusedAndLogged)
{
    const BadOffer& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    // With a size, the offer is built here so the size goes as raw text; Offer would write a
    // number.
    if (c.size.isEmpty())
        Offer("bad.bin", 1000, c.host, c.port);
    else
        SendToClient(
            Ctcp("DCC SEND bad.bin " + c.host + ' ' + QByteArray::number(m_sender.Port()) + ' ' + c.size));
    // Cancelling is the state a refused offer leads to, and waiting only for it makes any other
    // outcome time out.
    ASSERT_TRUE(WaitState({RequestState::Cancelling})) << Why();
    EXPECT_EQ(m_request->Message, QString::fromLatin1(c.message));
    const QString line = QString::fromLatin1(c.logLine) + QStringLiteral(" (nick=") + m_botNick;
    EXPECT_TRUE(m_client->LogContains(line)) << line.toStdString() << "\n" << Why();
    // The refusal happens before any connect, so the sender saw no connection.
    EXPECT_FALSE(m_sender.Accepted());
}

// Values above 32 bits are named by their cases: 4294967296 is 2^32 and 18446744073709551616 is
// 2^64, one more than an unsigned 64-bit value holds.
INSTANTIATE_TEST_SUITE_P(
    Offers, BadOffers,
    ::testing::Values(BadOffer{"DottedHost",
                               "192.168.1.1",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"WordHost",
                               "abc",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"HostAbove32Bits",
                               "4294967296",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"WordPort", "2130706433", "12x", "Invalid port received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid port)"},
                      BadOffer{"NegativePort", "2130706433", "-5", "Invalid port received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid port)"},
                      // 0.0.0.0 would connect to this machine.
                      BadOffer{"ZeroHost",
                               "0",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"BroadcastHost",
                               "4294967295",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"MulticastHost",
                               "3758096385",
                               {},
                               "Invalid host received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid host)"},
                      BadOffer{"WordSize",
                               "2130706433",
                               {},
                               "Invalid size received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid size)",
                               "big"},
                      BadOffer{"NegativeSize",
                               "2130706433",
                               {},
                               "Invalid size received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid size)",
                               "-1000"},
                      BadOffer{"SizeBeyondAnyFile",
                               "2130706433",
                               {},
                               "Invalid size received -> cancelling",
                               "*** Invalid DCC SEND received! (No or invalid size)",
                               "18446744073709551616"}),
    [](const auto& info) { return std::string(info.param.name); });

// Passive offers: the bot sends port 0 and a token, the client listens and
// answers with its address, port, size and the token, and the bot connects.
struct PassiveCase
{
    const char* name;
    // Bytes of the file already in the download folder (0: none, a new file).
    qint64 partial = 0;
    // An ACCEPT with another token comes first and must change nothing.
    bool wrongTokenFirst = false;
    // The bot never connects (the client's wait is shortened to 1 s).
    bool nobodyConnects = false;
    // "dccaddress" (empty: the IRC connection's own, 127.0.0.1).
    const char* address = "";
    // The address the answer must carry.
    const char* announced = "2130706433";
    // "dccportrange" pinned to a free port (else the default range).
    bool pinnedPort = false;
};

void PrintTo(const PassiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassiveOffers : public ScriptedBotTest, public ::testing::WithParamInterface<PassiveCase>
{
};

TEST_P(PassiveOffers, FollowTheTokenProtocol)
{
    const PassiveCase& c = GetParam();
    constexpr qint64 size = 400000;
    QMap<QString, QString> settings;
    // FreePort gives a port that is free now; the range "p-p" then leaves the client only that
    // port to listen on.
    const quint16 pinned = c.pinnedPort ? FreePort() : 0;
    if (c.pinnedPort) settings[QStringLiteral("dccportrange")] = QStringLiteral("%1-%1").arg(pinned);
    if (*c.address) settings[QStringLiteral("dccaddress")] = QString::fromLatin1(c.address);
    ASSERT_NO_FATAL_FAILURE(Begin(settings));
    // Shortens the client's wait for the bot to connect to 1 s, which the message checked below
    // names.
    if (c.nobodyConnects) m_client->engine().Downloads().Dcc().SetPassiveWait(1000);
    QDir().mkpath(Downloads());
    if (c.partial > 0) ASSERT_TRUE(MakePatternFile(Downloads() + QStringLiteral("/passive.bin"), c.partial, kSeed));
    ASSERT_TRUE(AwaitRequest()) << Why();
    // Port 0 together with the trailing token 731 makes the offer passive; the file name is
    // capitalised here but expected in lower case on disk.
    SendToClient(Ctcp("DCC SEND Passive.bin 2130706433 0 " + QByteArray::number(size) + " 731"));

    qint64 from = 0;
    if (c.partial > 0) {
        // 100000 bytes on disk give a resume at 100000 - 8192 = 91808, sent with port 0 and the
        // same token.
        from = c.partial - 8192;
        const auto resume = DownloadHarness::WaitForLine(
            m_bot, Re(QStringLiteral("\x01" "DCC RESUME \"passive.bin\" 0 %1 731\x01$").arg(from)), kWait);
        ASSERT_TRUE(resume) << Why();
        if (c.wrongTokenFirst) {
            // Token 732 matches no offer, so after Settle the request must still be waiting in
            // Resuming.
            SendToClient(Ctcp("DCC ACCEPT Passive.bin 0 " + QByteArray::number(from) + " 732"));
            ASSERT_TRUE(Settle()) << Why();
            EXPECT_EQ(m_request->CurrentState(), RequestState::Resuming) << Why();
        }
        SendToClient(Ctcp("DCC ACCEPT Passive.bin 0 " + QByteArray::number(from) + " 731"));
    }
    // The client's answer repeats the name, size and token and adds its own address and listening
    // port.
    const auto answer = DownloadHarness::WaitForLine(
        m_bot, Re(QStringLiteral("\x01" "DCC SEND Passive\\.bin (\\S+) (\\d+) %1 731\x01$").arg(size)), kWait);
    ASSERT_TRUE(answer) << Why();
    const auto match = Re(QStringLiteral("DCC SEND Passive\\.bin (\\S+) (\\d+) ")).match(QString::fromUtf8(*answer));
    ASSERT_TRUE(match.hasMatch());
    // Checks the announced address, which is the connection's own by default or else the
    // dccaddress setting.
    EXPECT_EQ(match.captured(1), QString::fromLatin1(c.announced));
    const quint16 port = quint16(match.captured(2).toUInt());
    if (c.pinnedPort) EXPECT_EQ(port, pinned);
    // After answering, the request waits in Connecting for the bot to connect.
    EXPECT_EQ(m_request->CurrentState(), RequestState::Connecting) << Why();

    if (c.nobodyConnects) {
        ASSERT_TRUE(WaitState({RequestState::TimingOut, RequestState::Failed, RequestState::Fatal})) << Why();
        EXPECT_EQ(m_request->Message, QStringLiteral("Error: Nobody connected to passive DCC port %1 within 1 s")
                                          .arg(port))
            << Why();
    } else {
        DccSender::Script script;
        script.bytesAt = Pattern();
        script.startOffset = from;
        script.endOffset = size;
        // A connectPort makes the sender connect to the client's listener instead of accepting.
        script.connectPort = port;
        m_sender.Serve(script);
        ASSERT_TRUE(WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal,
                               RequestState::TimedOut, RequestState::TimingOut}))
            << Why();
        EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
        QFile file(Downloads() + QStringLiteral("/passive.bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == PatternBytes(0, size, kSeed));
        const std::vector<quint32> acks = m_sender.Acks();
        ASSERT_FALSE(acks.empty());
        // The last acknowledgement is the full size of 400000, which fits in 32 bits unchanged.
        EXPECT_EQ(acks.back(), quint32(size));
    }
    // One connection per offer: the listener is gone once it was taken or given up.
    QTcpSocket late;
    // Connecting to the same port must fail within 5 s whether the listener was used or its wait
    // ran out.
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(5000));
}

INSTANTIATE_TEST_SUITE_P(
    Passive, PassiveOffers,
    ::testing::Values(PassiveCase{"NewFile"}, PassiveCase{"ResumeWithToken", 100000},
                      PassiveCase{"AcceptWithAnotherTokenIsIgnored", 100000, true},
                      PassiveCase{"NobodyConnects", 0, false, true},
                      // Behind NAT: the router's address is announced, the listener takes any.
                      PassiveCase{"AddressFromSettings", 0, false, false, "10.1.2.3", "167838211", true},
                      // An IPv6 address goes as text; the listener takes IPv4 connections too.
                      PassiveCase{"Ipv6AddressAsText", 0, false, false, "::1", "::1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedBotTest, PortZeroWithoutTokenIsAnInvalidPort)
{
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    // Port 0 makes an offer passive only together with a token; without one it is refused as a bad
    // port.
    Offer("zero.bin", 1000, "2130706433", "0");
    ASSERT_TRUE(WaitState({RequestState::Cancelling})) << Why();
    EXPECT_EQ(m_request->Message, "Invalid port received -> cancelling");
}

TEST_F(ScriptedBotTest, SendFromANickWithoutRequestIsUnauthorized)
{
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    RawIrcClient stranger;
    ASSERT_TRUE(stranger.connectToHost(s_irc->host(), s_irc->port()));
    // A nick derived from the client's own, so that it cannot clash with the serial nicks of other
    // tests.
    ASSERT_TRUE(stranger.login(QStringLiteral("stranger%1").arg(m_nick)));
    ASSERT_TRUE(
        stranger.send("PRIVMSG " + m_nick.toUtf8() + " :" +
                      Ctcp("DCC SEND x.bin 2130706433 " + QByteArray::number(m_sender.Port()) + " 1000")));
    ASSERT_TRUE(m_client->WaitFor(
        [&] { return m_client->LogContains(QStringLiteral("*** Unauthorized DCC SEND received!")); }, kWait))
        << Why();
    // The request ignores the foreign offer and stays Requesting, and no connection is attempted.
    EXPECT_EQ(m_request->CurrentState(), RequestState::Requesting) << Why();
    EXPECT_FALSE(m_sender.Accepted());
}

TEST_F(ScriptedBotTest, SecondSendOnTheSamePortIsADuplicate)
{
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    // Sends 1000 of 100000 bytes, then stalls, so the first transfer stays in Receiving while the
    // second offer arrives.
    Serve(0, 1000, true);
    Offer("first.bin", 100000);
    ASSERT_TRUE(WaitState({RequestState::Receiving})) << Why();
    // Uses the same sender port as the first offer, which is what makes the client log it as a
    // duplicate.
    Offer("second.bin", 100000);
    ASSERT_TRUE(m_client->WaitFor(
        [&] {
            return m_client->LogContains(QStringLiteral("*** Duplicate DCC SEND received! (nick=") +
                                         m_botNick);
        },
        kWait))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Receiving) << Why();
    // The duplicate leaves nothing on disk.
    EXPECT_FALSE(QFileInfo::exists(Downloads() + QStringLiteral("/second.bin")));
}

// What the offer announces, what the sender actually sends, the state the request must end in, and
// the size of the resulting file.
struct SizeCase
{
    const char* name;
    qint64 announced;
    qint64 sent;
    RequestState end;
    qint64 fileSize;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfferedSize : public ScriptedBotTest, public ::testing::WithParamInterface<SizeCase>
{
};

// The file ends at the announced size whatever the sender does; an offer of
// size 0 ends when the connection does: done when nothing came, failed otherwise.
TEST_P(OfferedSize, DecidesWhereTheFileEnds)
{
    const SizeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    DccSender::Script script;
    script.bytesAt = Pattern();
    script.endOffset = c.sent;
    // A sender of an unsized file ends it by closing.
    script.waitForPeerClose = c.announced != 0;
    m_sender.Serve(script);
    Offer("sized.bin", c.announced);
    ASSERT_TRUE(
        WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal, RequestState::TimedOut}))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), c.end) << Why();
    QFile file(Downloads() + QStringLiteral("/sized.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Why();
    EXPECT_EQ(file.readAll(), PatternBytes(0, c.fileSize, kSeed));
}

// With 50000 sent of 10000 announced, the file stops at 10000; with size 0, an empty file is Done
// and 5000 unexpected bytes are Failed but kept.
INSTANTIATE_TEST_SUITE_P(Sizes, OfferedSize,
                         ::testing::Values(SizeCase{"Exact", 70000, 70000, RequestState::Done, 70000},
                                           SizeCase{"MoreThanAnnounced", 10000, 50000, RequestState::Done,
                                                    10000},
                                           SizeCase{"ZeroAndNothingSent", 0, 0, RequestState::Done, 0},
                                           SizeCase{"ZeroButBytesSent", 0, 5000, RequestState::Failed, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A finished file that is not what it should be, told by a wrong MD5 in the
// bot's pack details or a wrong CRC32 in the file's name: it is kept aside
// under another name, the request fails naming both sums and is fetched
// again once; the second damaged copy ends it for good.
struct DamagedCase
{
    // The case label, the file name as offered, whether a wrong MD5 comes in pack info, and the
    // suffix of the file kept aside.
    const char* name;
    const char* offeredName;
    bool wrongMd5; // the bot's details name an MD5 the file does not have
    const char* aside;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedFile : public ScriptedBotTest, public ::testing::WithParamInterface<DamagedCase>
{
protected:
    static constexpr qint64 kSize = 60000;
    // Thirty-two hex digits in the form of an MD5, which the test takes as differing from the
    // pattern's real sum.
    static inline const QByteArray kWrongMd5 = QByteArray(32, 'e');

    // One fetch: the details when the bot gives them, the request, the file.
    void Fetch(const DamagedCase& c)
    {
        if (c.wrongMd5) {
            ASSERT_TRUE(DownloadHarness::WaitForLine(
                m_bot, Re(QStringLiteral("PRIVMSG %1 :xdcc info #1$").arg(QRegularExpression::escape(m_botNick))),
                kRequestWait))
                << Why();
            // Sent as notices in the order the pack details are read: header, file name, md5sum,
            // gets.
            for (const QByteArray& line : {QByteArray("Pack Info for Pack #1:"), QByteArray(" Filename       ") + c.offeredName,
                                           QByteArray(" md5sum         ") + kWrongMd5, QByteArray(" Gets           0")})
                SendToClient(line, true);
        }
        ASSERT_TRUE(AwaitRequest()) << Why();
        Serve(0, kSize);
        // Quoted, so a name with spaces such as "show [89ABCDEF].bin" reaches the client as one
        // field.
        Offer(QByteArray("\"") + c.offeredName + '"', kSize);
    }
};

// A bot that says it gives pack details but does not answer: after a short
// wait the request goes as ever, and the file is taken unchecked.
TEST_F(ScriptedBotTest, UnansweredPackInfoStillRequestsThePack)
{
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Set after Begin, so the request is preceded by an "xdcc info" that the bot never answers.
    m_request->Pack->Bot->OffersPackInfo = true;
    ASSERT_TRUE(DownloadHarness::WaitForLine(
        m_bot, Re(QStringLiteral("PRIVMSG %1 :xdcc info #1$").arg(QRegularExpression::escape(m_botNick))),
        kRequestWait))
        << Why();
    ASSERT_TRUE(AwaitRequest()) << Why();
    Serve(0, 5000);
    Offer("quiet.bin", 5000);
    ASSERT_TRUE(WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal})) << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    // No checksum was given, so the finished file carries no check.
    EXPECT_EQ(m_request->Check, TXiRCRequest::FileCheck::None);
    EXPECT_EQ(m_request->Message, QStringLiteral("DCC File transfer successful"));
}

TEST_P(DamagedFile, IsKeptAsideFailsNamingBothSumsAndIsFetchedOnceMore)
{
    const DamagedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin());
    m_request->Pack->Bot->OffersPackInfo = c.wrongMd5;
    // A high attempt limit, so what ends the second fetch is the rule of one refetch after damage
    // and not the attempt count.
    m_request->MaxAttempts = 10;
    const QByteArray content = PatternBytes(0, kSize, kSeed);
    // The file's real MD5 is known only in the MD5 case; in the CRC case only the expected sum is
    // checked.
    const QString actual = c.wrongMd5 ? QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex())
                                      : QString();
    // The client stores the file under its lowercased name.
    const QString path = Downloads() + QLatin1Char('/') + QString::fromUtf8(c.offeredName).toLower();

    ASSERT_NO_FATAL_FAILURE(Fetch(c));
    ASSERT_TRUE(WaitState({RequestState::Failed, RequestState::Done, RequestState::Fatal}, 20s)) << Why();
    ASSERT_EQ(m_request->CurrentState(), RequestState::Failed) << Why();
    EXPECT_EQ(m_request->Check, TXiRCRequest::FileCheck::Mismatch);
    // In the CRC case the expected sum is the one in the file name, 89ABCDEF, in lower case.
    const QString expected = c.wrongMd5 ? QString::fromLatin1(kWrongMd5) : QStringLiteral("89abcdef");
    EXPECT_TRUE(m_request->Message.contains(QStringLiteral("expected ") + expected)) << Why();
    EXPECT_TRUE(m_request->Message.contains(QStringLiteral("file has "))) << Why();
    if (!actual.isEmpty()) {
        EXPECT_TRUE(m_request->Message.contains(actual)) << Why();
    }
    QFile kept(path + QString::fromLatin1(c.aside));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString() << "\n" << Why();
    EXPECT_EQ(kept.readAll(), content);
    // The damaged file is no longer under its own name, so the refetch starts afresh and does not
    // resume from it.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(m_client->LogContains(m_request->Message)) << Why();

    // Fetched again at once, and damaged again: the end.
    ASSERT_NO_FATAL_FAILURE(Fetch(c));
    ASSERT_TRUE(WaitState({RequestState::Fatal, RequestState::Done}, 20s)) << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Fatal) << Why();
    EXPECT_TRUE(m_request->Message.contains(QStringLiteral("fetched again once already"))) << Why();
    // The second damaged copy goes aside with ".2" added, so the first is not overwritten.
    EXPECT_TRUE(QFileInfo::exists(path + QString::fromLatin1(c.aside) + QStringLiteral(".2"))) << Why();
    EXPECT_FALSE(m_request->Pack->Verified);
}

INSTANTIATE_TEST_SUITE_P(Sums, DamagedFile,
                         ::testing::Values(DamagedCase{"WrongMd5FromPackInfo", "plain.bin", true, ".bad-md5"},
                                           DamagedCase{"WrongCrc32InName", "show [89ABCDEF].bin", false,
                                                       ".bad-crc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Offers over IPv6, written as IPv6 text the way newer bots send them: the
// client connects there and the file arrives whole.
struct Ipv6Case
{
    const char* name;
    const char* host;
    bool ipv6Listener; // the sender listens on ::1 (else on 127.0.0.1)
};

void PrintTo(const Ipv6Case& c, std::ostream* os)
{
    *os << c.name;
}

class Ipv6Offer : public ScriptedBotTest, public ::testing::WithParamInterface<Ipv6Case>
{
};

TEST_P(Ipv6Offer, IsReceivedByteForByte)
{
    const Ipv6Case& c = GetParam();
    constexpr qint64 size = 200000;
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Replaces the IPv4 listener from Begin; the mapped IPv4 case keeps listening on 127.0.0.1.
    ASSERT_TRUE(m_sender.Listen(c.ipv6Listener));
    ASSERT_TRUE(AwaitRequest()) << Why();
    Serve(0, size);
    Offer("six.bin", size, c.host);
    // Cancelling is included so that an offer refused as a bad host ends the wait at once instead
    // of running until the timeout.
    ASSERT_TRUE(
        WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal, RequestState::TimedOut,
                   RequestState::TimingOut, RequestState::Cancelling}))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    // The text IPv6 host, full or short, is accepted and never refused as invalid.
    EXPECT_FALSE(m_client->LogContains(QStringLiteral("Invalid DCC SEND"))) << Why();
    QFile file(Downloads() + QStringLiteral("/six.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Why();
    EXPECT_EQ(file.readAll(), PatternBytes(0, size, kSeed));
}

INSTANTIATE_TEST_SUITE_P(Hosts, Ipv6Offer,
                         ::testing::Values(Ipv6Case{"Loopback", "::1", true},
                                           Ipv6Case{"LoopbackWrittenInFull",
                                                    "0000:0000:0000:0000:0000:0000:0000:0001", true},
                                           Ipv6Case{"MappedIpv4", "::ffff:127.0.0.1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file above 4 GiB, resumed near its end from a sparse partial file: the
// acknowledgements carry the low 32 bits of the position.
TEST_F(ScriptedBotTest, FileAbove4GiBAcknowledgesTheLow32Bits)
{
    // Here existing = 4294983680, size = 4295032832 and the resume offset from = 4294975488.
    constexpr qint64 fourGiB = qint64(1) << 32;
    constexpr qint64 existing = fourGiB + 16384;
    constexpr qint64 size = fourGiB + 65536;
    constexpr qint64 from = existing - 8192;
    ASSERT_NO_FATAL_FAILURE(Begin());
    QDir().mkpath(Downloads());
    {
        QFile part(Downloads() + QStringLiteral("/huge.bin"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        // Resizing without writing leaves a file of zeros, which may take little disk space.
        ASSERT_TRUE(part.resize(existing)); // sparse: zeros
    }
    ASSERT_TRUE(AwaitRequest()) << Why();
    Offer("huge.bin", size);
    ASSERT_TRUE(DownloadHarness::WaitForLine(m_bot,
                                             Re(QStringLiteral("\x01"
                                                               "DCC RESUME \"huge.bin\" \\d+ %1\x01")
                                                    .arg(from)),
                                             kWait))
        << Why();
    DccSender::Script script;
    // The part the client already has is zeros; the rollback check compares it.
    script.bytesAt = [existing = existing](qint64 offset, qint64 length) {
        QByteArray bytes(length, '\0');
        // Only the bytes past existing carry the pattern. For the single chunk of 57344 bytes at
        // from, the pattern fills offsets 8192 onward from position existing, and the rest stays
        // zero like the file on disk.
        if (offset + length > existing) {
            const qint64 start = qMax(offset, existing);
            bytes.replace(start - offset, offset + length - start,
                          PatternBytes(start, offset + length - start, kSeed));
        }
        return bytes;
    };
    script.startOffset = from;
    script.endOffset = size;
    m_sender.Serve(script);
    SendToClient(
        Ctcp("DCC ACCEPT huge.bin " + QByteArray::number(m_sender.Port()) + ' ' + QByteArray::number(from)));
    ASSERT_TRUE(
        WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal, RequestState::TimedOut}))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    // Waits for the sender to finish, so the acknowledgements sent at the end have been read.
    ASSERT_TRUE(m_client->WaitFor([&] { return m_sender.Finished(); }, kWait));
    const auto acks = m_sender.Acks();
    ASSERT_FALSE(acks.empty());
    // size & 0xFFFFFFFF is 65536: the acknowledgement wraps at 2^32 instead of giving the full
    // position.
    EXPECT_EQ(acks.back(), quint32(size & 0xFFFFFFFF));
    QFile file(Downloads() + QStringLiteral("/huge.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), size);
    // Only the bytes past the old end are checked, because the part before is the zeros the file
    // began with.
    ASSERT_TRUE(file.seek(existing));
    EXPECT_EQ(file.readAll(), PatternBytes(existing, size - existing, kSeed));
}

struct HostileName
{
    const char* name;
    QByteArray offered;
    bool separateFolder;
    const char* botNick; // empty: the usual one
};

void PrintTo(const HostileName& c, std::ostream* os)
{
    *os << c.name;
}

class HostileNames : public ScriptedBotTest, public ::testing::WithParamInterface<HostileName>
{
};

// Whatever the bot names its file (or itself), the file lands inside the download folder.
TEST_P(HostileNames, StayInsideTheDownloadFolder)
{
    const HostileName& c = GetParam();
    TempDir outer;
    // Two levels below the temporary root, so a name climbing out with "../.." still lands inside
    // it and is caught by the file scan below.
    const QString downloads = outer.filePath(QStringLiteral("a/b/downloads"));
    ASSERT_NO_FATAL_FAILURE(Begin(
        {{QStringLiteral("downloaddir"), downloads + '/'},
         {QStringLiteral("separatefolder"), c.separateFolder ? QStringLiteral("1") : QStringLiteral("0")}},
        10000, QString::fromLatin1(c.botNick)));
    ASSERT_TRUE(AwaitRequest()) << Why();
    Serve(0, 4000);
    Offer(c.offered, 4000);
    ASSERT_TRUE(WaitState({RequestState::Done, RequestState::Failed, RequestState::Fatal,
                           RequestState::TimedOut, RequestState::Cancelling}))
        << Why();
    ASSERT_EQ(m_request->CurrentState(), RequestState::Done) << Why();
    const QFileInfo file(m_request->DownloadPath);
    // Canonical paths resolve any ".." or symlink, so the prefix check holds for the real place on
    // disk.
    EXPECT_TRUE(file.canonicalFilePath().startsWith(QDir(downloads).canonicalPath() + '/'))
        << m_request->DownloadPath.toStdString();
    // 255 bytes is the usual limit for one file name, and the 400-character name must be cut to
    // fit it.
    EXPECT_LE(file.fileName().toUtf8().size(), 255);
    QFile received(m_request->DownloadPath);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), PatternBytes(0, 4000, kSeed));
    // Nothing else appeared anywhere in the temp folder.
    QStringList files;
    QDirIterator it(outer.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Exactly one file exists anywhere under the temporary root, and it is the received one.
    EXPECT_EQ(files.join('\n').toStdString(), file.absoluteFilePath().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(HostileName{"ParentFolders", "../../evil.bin", false, ""},
                      HostileName{"AbsolutePath", "/etc/passwd", false, ""},
                      HostileName{"Backslashes", "a\\b\\c.bin", false, ""},
                      HostileName{"ControlCharacters", "ev\x02il\x03\x07name.bin", false, ""},
                      HostileName{"QuotedDots", "\"..\"", false, ""},
                      HostileName{"VeryLong", QByteArray(400, 'n') + ".bin", false, ""},
                      HostileName{"OddBotNickFolder", "../odd.bin", true, "[\\]Odd|Bot^"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Reply
{
    const char* name;
    QByteArray text;
    bool notice;
    RequestState state;
    const char* queuePosition;
    // The state, queue position and retry delay the reply must produce; the message must be the
    // reply text itself.
    int retryDelay; // -1: not checked
};

void PrintTo(const Reply& c, std::ostream* os)
{
    *os << c.name;
}

class BotReplyWordings : public ScriptedBotTest, public ::testing::WithParamInterface<Reply>
{
};

// Wordings of bots other than iroffer, answered to our request.
TEST_P(BotReplyWordings, SetTheRequestsState)
{
    const Reply& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_TRUE(AwaitRequest()) << Why();
    // Checked first, so the change awaited below comes from this reply and nothing else.
    ASSERT_EQ(m_request->CurrentState(), RequestState::Requesting) << Why();
    SendToClient(c.text, c.notice);
    ASSERT_TRUE(
        m_client->WaitFor([&] { return m_request->CurrentState() != RequestState::Requesting; }, kWait))
        << Why();
    EXPECT_EQ(m_request->CurrentState(), c.state) << Why();
    EXPECT_EQ(m_request->Message, QString::fromUtf8(c.text));
    EXPECT_EQ(m_request->QueuePosition, QString::fromLatin1(c.queuePosition));
    if (c.retryDelay >= 0) {
        EXPECT_EQ(m_request->RetryDelay, c.retryDelay);
    }
}

// A reply of 10 minutes is expected to set a retry delay of 15, while a reply naming no number
// falls back to 150.
INSTANTIATE_TEST_SUITE_P(
    Replies, BotReplyWordings,
    ::testing::Values(
        Reply{"SlotsFullQueued", "** All Slots Full, Added queue in position 5.", true, RequestState::Queued,
              "5", -1},
        Reply{"QueueSlotByPrivmsg", "Adding your file to queue slot #3, please wait.", false,
              RequestState::Queued, "3", -1},
        Reply{"NoNewConnections",
              "** The Owner Has Requested That No New Connections Are Made In The Next 10 Minutes", true,
              RequestState::LocallyQueued, "", 15},
        // The bot names no number of seconds: the usual retry delay applies.
        Reply{"NoNewConnectionsForAWhile",
              "** The Owner Has Requested That No New Connections Are Made In The Next few Minutes", true,
              RequestState::LocallyQueued, "", 150},
        Reply{"KnownChannel", "XDCC SEND denied, you must be on a known channel to request a pack", false,
              RequestState::LocallyQueued, "", -1},
        Reply{"XdccDown", "Sorry, XDCC is currently down", true, RequestState::LocallyQueued, "", -1},
        Reply{"QueuesFull", "** All Send Slots And Queue Slots Are Full. Please Try Again Later!", true,
              RequestState::QueueFull, "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
