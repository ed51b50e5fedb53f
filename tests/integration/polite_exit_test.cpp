// The end of a run says goodbye: every logged-in network sends QUIT with the
// "quitmessage" setting, so another user in the channel on a real ngircd
// reads the message rather than a lost connection, and the shutdown goes on
// once the servers have closed (or the bound has passed).

#include "app/engine.h"
#include "downloadharness.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "support/ngircdsuite.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

const QString kChannel = QStringLiteral("#goodbye");

struct ExitCase
{
    const char* name;
    int networks; // each logged in under a nick of its own
    const char* quitMessage;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class PoliteExit : public NgircdSuite<::testing::TestWithParam<ExitCase>>
{
};

TEST_P(PoliteExit, OthersInTheChannelReadTheQuitMessage)
{
    const ExitCase& c = GetParam();
    static int serial = 0;
    ++serial;
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(watcher.login(QStringLiteral("watcher%1").arg(serial))) << watcher.errorString().toStdString();
    ASSERT_TRUE(watcher.join(kChannel)) << watcher.errorString().toStdString();

    // The second network's first nick is taken by the first: it logs in under the next one.
    QStringList nicks;
    for (int i = 0; i < c.networks; ++i) nicks << QStringLiteral("leaver%1x%2").arg(serial).arg(i);
    DownloadHarness client(nicks.join(QLatin1Char(',')), {{QStringLiteral("quitmessage"), QString::fromUtf8(c.quitMessage)}});
    ASSERT_TRUE(client.Start()) << client.errorString().toStdString();
    for (int i = 0; i < c.networks; ++i) {
        const auto network = client.engine().Networks().AddNetwork(QStringLiteral("exit%1").arg(i));
        network->AddServer(s_irc->host(), s_irc->port());
        network->AddChannel(kChannel, {}, true);
        network->AutoConnect = true;
    }
    client.Connect();
    for (int i = 0; i < c.networks; ++i)
        ASSERT_TRUE(client.WaitJoined(QStringLiteral("exit%1").arg(i), kChannel))
            << client.Log().join(QLatin1Char('\n')).toStdString();

    client.Shutdown();

    QStringList quitters;
    for (int i = 0; i < c.networks; ++i) {
        // ngircd passes a user's own quit message on in double quotes.
        const QRegularExpressionMatch quit = watcher.waitForMatch(
            QRegularExpression(QStringLiteral("^:(leaver%1x\\d)!\\S+ QUIT :\"?(.*?)\"?$").arg(serial)), 10s);
        ASSERT_TRUE(quit.hasMatch()) << "QUIT " << i << " not seen; watcher got:\n"
                                     << QByteArrayList(watcher.history()).join('\n').constData();
        EXPECT_EQ(quit.captured(2), QString::fromUtf8(c.quitMessage));
        quitters << quit.captured(1);
    }
    quitters.sort();
    EXPECT_EQ(quitters, nicks);
    // None of them was cut off without its message.
    for (const QByteArray& line : watcher.history())
        EXPECT_FALSE(line.contains("Remote host closed") || line.contains("Connection reset")) << line.constData();
}

INSTANTIATE_TEST_SUITE_P(Networks, PoliteExit,
                         ::testing::Values(ExitCase{"OneNetwork", 1, "Off to bed"},
                                           ExitCase{"TwoNetworksAtOnce", 2, "See you all"},
                                           ExitCase{"NonAsciiMessage", 1, "Tsch\xc3\xbc\xc3\x9f"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
