// quillon --headless loads the network list at start and, with autoconnect
// on, connects the networks marked for it: against a real ngircd it logs in
// and joins the list's autojoin channel. Stopped, it says goodbye with its
// quit message.

#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"
#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Bounds the process start and the first output wait.
constexpr int kStartTimeoutMs = 20000;
// Bounds the exit after SIGTERM.
constexpr int kStopTimeoutMs = 10000;
// The connect pump visits the queue every 10 seconds; login and join follow.
constexpr auto kJoinTimeout = 60s;

// seen builds up across calls, so a needle read in an earlier call is found at once. The wait
// returns early when no data comes before the deadline or the process closes its output.
bool WaitForOutput(QProcess& process, QByteArray& seen, const QByteArray& needle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(needle) && !deadline.hasExpired()) {
        // Keeps the argument at least 1 ms so it never becomes -1, which waitForReadyRead takes as
        // no limit.
        if (!process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) break;
        seen += process.readAllStandardOutput();
    }
    return seen.contains(needle);
}

TEST(HeadlessNetworkList, ConnectsTheAutoconnectNetworkAndJoinsItsAutojoinChannel)
{
    // The watcher joins first so it is on the channel to see quilltest's JOIN and QUIT.
    quillon::test::NgircdServer ircd;
    ASSERT_TRUE(ircd.start()) << ircd.errorString().toStdString();
    quillon::test::RawIrcClient watcher;
    ASSERT_TRUE(watcher.connectToHost(ircd.host(), ircd.port()));
    ASSERT_TRUE(watcher.login("watcher")) << watcher.errorString().toStdString();
    ASSERT_TRUE(watcher.join("#quillontest"));

    quillon::test::TempDir dir;
    // No downloaddir is given. The quitmessage value is what the final QUIT check looks for.
    dir.write("home/ini/settings.ini",
              "[settings]\nnicks=quilltest\nname=Quillon Test\nemail=quill@example.org\n"
              "disableac=0\ndisableaj=0\nfirststart=0\nsecondstart=0\n"
              "dnsservers=127.0.0.1\nidentenabled=0\nquitmessage=Back soon\n");
    // The list names the channel "#QuillonTest" in mixed case, so the JOIN pattern below matches
    // case-insensitively. The server host and port come from the running ngircd.
    dir.write("home/ini/tarvik.xml",
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
              "  <network name=\"local\" autoconnect=\"true\" reconnect=\"true\" nickservenabled=\"false\" "
              "nickservpass=\"\" nickservname=\" \">\n"
              "    <server name=\"" +
                  ircd.host().toLatin1() + "\" port=\"" + QByteArray::number(ircd.port()) +
                  "\"/>\n"
                  "    <channel name=\"#QuillonTest\" key=\"\" autojoin=\"true\" exclude=\"false\"/>\n"
                  "  </network>\n</root>\n");

    QProcess process;
    process.setProgram(QStringLiteral(QUILLON_BINARY));
    process.setArguments({"--headless", "--home", dir.filePath("home")});
    process.start();
    ASSERT_TRUE(process.waitForStarted(kStartTimeoutMs));

    QByteArray out;
    // The verify line is checked only after the finish line, so it has surely been read by then.
    ASSERT_TRUE(WaitForOutput(process, out, "** Verify finished. No errors were found.", kStartTimeoutMs))
        << out.constData();
    EXPECT_TRUE(out.contains("** Verifying tarvik.xml\n")) << out.constData();

    // ":?" accepts the JOIN with or without a colon before the channel.
    const auto join =
        watcher.waitForLine(QRegularExpression(QStringLiteral("^:quilltest!\\S+ JOIN :?#quillontest$"),
                                               QRegularExpression::CaseInsensitiveOption),
                            kJoinTimeout);
    // Picks up output printed during the watcher's wait, for the failure message.
    out += process.readAllStandardOutput();
    EXPECT_TRUE(join.has_value()) << out.constData();

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // SIGTERM must end the run normally with exit code 0.
    ASSERT_TRUE(process.waitForFinished(kStopTimeoutMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // ngircd passes a user's own quit message on in double quotes.
    const auto quit = watcher.waitForLine(
        QRegularExpression(QStringLiteral("^:quilltest!\\S+ QUIT :\"?Back soon\"?$")), 10s);
    // On failure, every line the watcher received is shown.
    EXPECT_TRUE(quit.has_value()) << QByteArrayList(watcher.history()).join('\n').constData();
}

} // namespace
