// The check of finished files against a real XDCC bot (iroffer, its MD5 sums
// on): the client learns from the bot's announcement that it gives pack
// details, asks "xdcc info #n" before the request, and the received file is
// checked against the MD5 of the answer.

#include "app/engine.h"
#include "downloadharness.h"
#include "irofferfixture.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/txircrequest.h"
#include "support/peers/rawircclient.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kSize = 1024 * 1024 + 5;
constexpr auto kBotWait = 60s;

QByteArray FileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

class IntegrityFromIroffer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("SumBot");
        options.channel = QStringLiteral("#sums");
        options.plistMinutes = 30;
        options.md5sum = true;
        s_peers = new IrofferFixture(options, {{QStringLiteral("sums.bin"), kSize, 21, QStringLiteral("sums file")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString(); }

    // The bot's own answer to "xdcc info #1" once it has hashed the file
    // (it hashed the file when the pack was added): its md5sum line.
    static std::optional<QByteArray> BotsMd5Line(RawIrcClient& probe)
    {
        if (!probe.connectToHost(s_peers->irc().host(), s_peers->irc().port()) ||
            !probe.login(QStringLiteral("sumprobe")) || !probe.join(QStringLiteral("#sums")))
            return std::nullopt;
        const QRegularExpression md5Line(QStringLiteral("^:SumBot!\\S+ NOTICE sumprobe :\\s*md5sum\\s+[0-9a-f]{32}"),
                                         QRegularExpression::CaseInsensitiveOption);
        // Asked once: the bot paces its lines, and more questions would hold
        // back the client's answer behind ours.
        if (!probe.send("PRIVMSG SumBot :xdcc info #1")) return std::nullopt;
        return probe.waitForLine(md5Line, 30s);
    }

    static inline IrofferFixture* s_peers = nullptr;
};

TEST_F(IntegrityFromIroffer, MatchingMd5FromPackInfoVerifiesTheFile)
{
    RawIrcClient probe;
    const auto md5Line = BotsMd5Line(probe);
    ASSERT_TRUE(md5Line) << "iroffer named no MD5 in its pack details";
    const QByteArray botsMd5 = md5Line->right(32).toLower();
    EXPECT_EQ(botsMd5, FileMd5(s_peers->bot().filesDir() + QStringLiteral("/sums.bin")));

    DownloadHarness client(QStringLiteral("sumcheck"));
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    const auto request = client.Queue(s_peers->Link(1));
    ASSERT_TRUE(request) << client.errorString().toStdString();
    DownloadQueue& queue = client.engine().Downloads().Queue();
    // Held back until the client has seen the bot's announcement.
    queue.SetPaused(request, true);
    client.Connect();
    ASSERT_TRUE(s_peers->bot().waitJoined(kBotWait)) << s_peers->errorString();
    ASSERT_TRUE(DownloadHarness::WaitFor([&] { return request->Pack->Bot->ChannelJoined(); }, kBotWait))
        << client.Why(*request);
    ASSERT_TRUE(s_peers->bot().announce()) << s_peers->errorString();
    ASSERT_TRUE(DownloadHarness::WaitFor([&] { return request->Pack->Bot->OffersPackInfo; }, 30s))
        << client.Why(*request);
    // The bot paces its lines: once its announcement is out, the details
    // come without the wait behind it that the client would not sit out.
    ASSERT_TRUE(DownloadHarness::WaitForLine(probe, QRegularExpression(QStringLiteral("PRIVMSG #sums :.*Total Offered"),
                                                                        QRegularExpression::CaseInsensitiveOption),
                                             30s))
        << client.Why(*request);
    queue.SetPaused(request, false);

    ASSERT_TRUE(client.WaitForState(*request,
                                    {RequestState::Done, RequestState::Failed, RequestState::Fatal,
                                     RequestState::TimedOut, RequestState::Cancelled},
                                    kBotWait))
        << client.Why(*request);
    ASSERT_EQ(request->CurrentState(), RequestState::Done) << client.Why(*request);
    EXPECT_EQ(request->ExpectedMd5, botsMd5) << client.Log().join('\n').toStdString();
    EXPECT_EQ(request->Check, TXiRCRequest::FileCheck::Verified) << client.Why(*request);
    EXPECT_EQ(request->Message, QStringLiteral("DCC File transfer successful (verified)"));
    EXPECT_TRUE(request->Pack->Verified);
    EXPECT_EQ(FileMd5(request->DownloadPath), botsMd5);
    EXPECT_TRUE(client.History(*request).contains(RequestState::Moving));

    // The details were read, not shown as a conversation with the bot, and
    // the bot is known to name its MD5 from now on.
    EXPECT_EQ(request->Pack->Bot->PackInfoMd5, TXiRCBot::Md5InInfo::Yes);
    EXPECT_FALSE(client.LogContains(QStringLiteral("md5sum"))) << client.Log().join('\n').toStdString();
}

} // namespace
