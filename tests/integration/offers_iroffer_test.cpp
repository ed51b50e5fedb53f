// The offers database fed by a real XDCC bot: iroffer announces its packs and
// advertises its slots, speed and request command in a channel of ngircd;
// the client's connection thread, notification pump and offers handlers turn
// those lines into bots and packs.

#include "core/settings.h"
#include "core/stringcipher.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"
#include "offers/packetlisttext.h"
#include "offers/packlistfile.h"
#include "offers/packlistnetworks.h"
#include "support/ircwiring.h"
#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr int kWaitMs = 30000;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The client's IRC engine with the offers subsystem wired in as the program does.
class OffersFromIroffer : public ::testing::Test
{
protected:
    OffersFromIroffer() : m_offers(&m_irc.closing)
    {
        m_irc.context.processingHooks = &m_offers.ProcessingHooks();
        m_irc.handlers.SetDownloadHooks(&m_offers.DownloadHooks());
        m_offers.Register(m_irc.pump);
        m_irc.settings.fullName = QStringLiteral("Quillon Test");
        m_irc.settings.connectTimeoutMs = 5000;
        // Never asked: the server is a literal address.
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1:53")};
    }

    ~OffersFromIroffer() override
    {
        // The offers handlers outlive the pump's last records.
        m_network.reset();
        m_irc.Shutdown();
    }

    IrcWiring m_irc{QStringList{QStringLiteral("quilltest")}};
    OffersController m_offers;
    std::shared_ptr<TxIrcNetwork> m_network;
};

TEST_F(OffersFromIroffer, PacksAndAdvertisementOfARealBot)
{
    NgircdServer irc;
    ASSERT_TRUE(irc.start()) << irc.errorString().toStdString();
    IrofferBot::Options options;
    options.serverPort = irc.port();
    options.nick = QStringLiteral("OfferBot");
    options.slotsMax = 3;
    IrofferBot bot(options);
    ASSERT_TRUE(bot.start()) << bot.errorString().toStdString();
    const QString big = bot.makeFile(QStringLiteral("big.bin"), 100 * 1024);
    const QString small = bot.makeFile(QStringLiteral("small.bin"), 2048, 2);
    ASSERT_EQ(bot.addPack(big), 1) << bot.errorString().toStdString();
    ASSERT_EQ(bot.addPack(small, QStringLiteral("small \"test\" file & more")), 2)
        << bot.errorString().toStdString();

    m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
    m_network->SetName(QStringLiteral("testnet"));
    m_network->AddServer(irc.host(), irc.port());
    const auto channel = m_network->AddChannel(QStringLiteral("#xdcc"));
    m_network->Connect();
    ASSERT_TRUE(WaitFor([&] { return m_network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    channel->Join();
    ASSERT_TRUE(WaitFor([&] { return channel->Status() == ChannelStatus::Joined; }))
        << m_irc.log.join('\n').toStdString();

    // Known from before (an imported list, say) with other request settings:
    // the advertisement must put them right.
    TxIrcOffers& offers = m_offers.Offers();
    const auto known = offers.AddBot(QStringLiteral("offerbot"), channel, m_network);
    known->RequestCommand = QStringLiteral("xdcc get");
    known->RequestByCtcp = true;

    ASSERT_TRUE(bot.waitJoined()) << bot.errorString().toStdString();
    ASSERT_TRUE(bot.announce()) << bot.errorString().toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return offers.FindPack(QStringLiteral("OfferBot"), QStringLiteral("#2")) && !known->RequestByCtcp &&
               known->FreeSlots >= 0 && known->CurrentSpeed >= 0;
    })) << "packs: "
        << offers.PackIndexCount() << "\n"
        << m_irc.log.join('\n').toStdString();

    EXPECT_EQ(offers.BotIndexCount(), 1);
    EXPECT_EQ(offers.PackIndexCount(), 2);
    const auto first = offers.FindPack(QStringLiteral("OfferBot"), QStringLiteral("#1"));
    const auto second = offers.FindPack(QStringLiteral("OfferBot"), QStringLiteral("#2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Bot, known);
    EXPECT_EQ(first->Number, 1);
    EXPECT_EQ(first->SizeText, "100K");
    EXPECT_EQ(first->SizeKB, 100);
    EXPECT_EQ(first->Description, "big.bin");
    EXPECT_EQ(second->Number, 2);
    EXPECT_EQ(second->SizeText, "2K");
    EXPECT_EQ(second->SizeKB, 2);
    // Markup characters of an announcement become blanks.
    EXPECT_EQ(second->Description, "small  test  file   more");

    // "** 2 packs **  3 of 3 slots open", "Bandwidth Usage ** Current: 0.0KB/s,"
    // and "To request a file, type "/msg OfferBot xdcc send #x"".
    EXPECT_EQ(known->FreeSlotsText, "3");
    EXPECT_EQ(known->FreeSlots, 3);
    EXPECT_EQ(known->TotalSlotsText, "3");
    EXPECT_EQ(known->CurrentSpeedText, "0.0kb/s");
    EXPECT_DOUBLE_EQ(known->CurrentSpeed, 0.0);
    EXPECT_EQ(known->RequestCommand, "xdcc send");
    EXPECT_FALSE(known->RequestByCtcp);
    EXPECT_TRUE(known->Online);
    EXPECT_GT(known->LastSeen, 0);
    EXPECT_EQ(channel->BotCount, 1);

    // What the headless client would leave behind with --export-packs.
    PacketListText::Columns visible{};
    for (int column : {0, 1, 2, 3, 4, 6})
        visible[size_t(column)] = true;
    EXPECT_EQ(PacketListText::Build(offers.Packs(), visible),
              QByteArray("offerbot\t#1\tbig.bin\t100K\t#xdcc\t3\r\n"
                         "offerbot\t#2\tsmall  test  file   more\t2K\t#xdcc\t3\r\n"));

    // The bot leaves: offline, and the packs go with "All offline bots".
    bot.stop();
    ASSERT_TRUE(WaitFor([&] { return !known->Online; }));
    offers.ClearOfflineBots();
    EXPECT_EQ(offers.PackIndexCount(), 0);
    EXPECT_EQ(offers.BotIndexCount(), 0);
    EXPECT_EQ(channel->BotCount, 0);
}

#ifdef QUILLON_BINARY
// The headless program writes its packet list when it ends (here: empty,
// since it knows no network), and refuses a file it cannot write.
TEST(HeadlessPacketListExport, WrittenWhenTheProgramEnds)
{
    TempDir dir;
    const QString exported = dir.filePath("packs.txt");
    QFile stale(exported);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale\r\n");
    stale.close();

    for (const QString& target : {exported, dir.filePath("missing/packs.txt")}) {
        QProcess process;
        process.setProgram(QStringLiteral(QUILLON_BINARY));
        process.setArguments({"--headless", "--home", dir.filePath("home"), "--export-packs", target});
        process.start();
        ASSERT_TRUE(process.waitForStarted(20000));
        QByteArray out;
        QDeadlineTimer deadline(20000);
        // A loaded machine may keep the program silent for seconds: wait out the deadline.
        while (!out.contains("** Automatic queue") && !deadline.hasExpired() &&
               process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("** Automatic queue")) << out.constData();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        out += process.readAllStandardOutput();
        if (target == exported) {
            EXPECT_EQ(process.exitCode(), 0) << out.constData();
            EXPECT_TRUE(QFile::exists(exported));
            EXPECT_EQ(dir.read("packs.txt"), QByteArray());
        } else {
            EXPECT_NE(process.exitCode(), 0);
            EXPECT_TRUE(out.contains("*** Can't write the packet list to")) << out.constData();
        }
    }
}

// The whole program: it connects by its network list, joins the bot's
// channel, hears the announcement and writes the packs when it is stopped.
TEST(HeadlessPacketListExport, PacksOfARealBot)
{
    NgircdServer irc;
    ASSERT_TRUE(irc.start()) << irc.errorString().toStdString();
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.connectToHost(irc.host(), irc.port()));
    ASSERT_TRUE(watcher.login(QStringLiteral("watcher")));
    ASSERT_TRUE(watcher.join(QStringLiteral("#xdcc")));

    IrofferBot::Options options;
    options.serverPort = irc.port();
    options.nick = QStringLiteral("ListBot");
    IrofferBot bot(options);
    ASSERT_TRUE(bot.start()) << bot.errorString().toStdString();
    ASSERT_EQ(
        bot.addPack(bot.makeFile(QStringLiteral("one.bin"), 3 * 1024 * 1024), QStringLiteral("first file")),
        1)
        << bot.errorString().toStdString();

    TempDir dir;
    dir.write(
        "home/ini/settings.ini",
        "[settings]\ndefaultloadonstartup=e2e.xml\nfirststart=0\nnicks=e2equill\ndisableac=0\ndisableaj=0\n"
        "colchannel=0\ncolnetwork=0\ncolqueue=0\ncolspeed=0\ncolscore=0\n");
    dir.write("home/ini/e2e.xml",
              QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                             "  <network name=\"testnet\" autoconnect=\"true\" reconnect=\"false\" "
                             "nickservenabled=\"false\" nickservname=\"\" nickservpass=\"\">\n"
                             "    <server name=\"%1\" port=\"%2\"/>\n"
                             "    <channel name=\"#xdcc\" key=\"\" autojoin=\"true\"/>\n"
                             "  </network>\n</root>\n")
                  .arg(irc.host())
                  .arg(irc.port())
                  .toLatin1());
    const QString exported = dir.filePath("packs.txt");
    QProcess process;
    process.setProgram(QStringLiteral(QUILLON_BINARY));
    process.setArguments({"--headless", "--home", dir.filePath("home"), "--export-packs", exported});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    ASSERT_TRUE(process.waitForStarted(20000));
    const auto re = [](const QString& pattern) { return QRegularExpression(pattern); };
    ASSERT_TRUE(
        watcher.waitForLine(re(QStringLiteral("^:e2equill!\\S+ JOIN :?#xdcc")), std::chrono::seconds(60)))
        << process.readAll().constData();

    ASSERT_TRUE(bot.waitJoined()) << bot.errorString().toStdString();
    ASSERT_TRUE(bot.announce()) << bot.errorString().toStdString();
    ASSERT_TRUE(watcher.waitForLine(re(QStringLiteral("Total Offered")), std::chrono::seconds(30)));
    // The program answers a CTCP PING only after it has read every line
    // before it; its main thread has had the announcement handed over by then.
    ASSERT_TRUE(watcher.send("PRIVMSG e2equill :\x01PING 42\x01"));
    ASSERT_TRUE(watcher.waitForLine(re(QStringLiteral("^:e2equill!\\S+ NOTICE watcher :\x01PING 42\x01")),
                                    std::chrono::seconds(20)));

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();
    // Visible: bot, number, description, size, free slots (record was never on).
    EXPECT_EQ(dir.read("packs.txt"), QByteArray("ListBot\t#1\tfirst file\t3.0M\t2\r\n"));
}
// A packet list file loaded at start is what a .qvp export writes at the
// end; a cut file is reported as such and the program runs on.
TEST(HeadlessPacketListFile, ImportedAtStartAndExportedAtTheEnd)
{
    TempDir dir;
    QFile fixture(QStringLiteral(QUILLON_FIXTURES_DIR "/packlist/singlebyte.qvp"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray whole = fixture.readAll();
    const QString cut = dir.write("cut.qvp", whole.left(whole.size() - 5));
    const QString exported = dir.filePath("out.qvp");

    for (const QString& imported : {fixture.fileName(), cut}) {
        QProcess process;
        process.setProgram(QStringLiteral(QUILLON_BINARY));
        process.setArguments({"--headless", "--home", dir.filePath("home"), "--import-packs", imported,
                              "--export-packs", exported});
        process.start();
        ASSERT_TRUE(process.waitForStarted(20000));
        QByteArray out;
        QDeadlineTimer deadline(20000);
        // A loaded machine may keep the program silent for seconds: wait out the deadline.
        while (!out.contains("** Automatic queue") && !deadline.hasExpired() &&
               process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("** Automatic queue")) << out.constData();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        out += process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << out.constData();
        if (imported == cut) {
            EXPECT_TRUE(out.contains("*** Error while importing pack list from " + cut.toUtf8() +
                                     ": the file ends inside an item"))
                << out.constData();
            // Nothing was read, so the first run's export stays.
            EXPECT_TRUE(out.contains("*** No packs known; " + exported.toUtf8() + " was not written"))
                << out.constData();
            continue;
        }
        EXPECT_TRUE(out.contains("*** Packets successfully imported from " + imported.toUtf8()))
            << out.constData();
        EXPECT_TRUE(out.contains("*** Packets successfully exported to " + exported.toUtf8()))
            << out.constData();
    }

    // The export holds the pack with its network, written as UTF-8 now.
    IrcWiring wiring;
    NetworkRegistry& registry = wiring.Registry();
    RegistryPackListNetworks networks(registry);
    TxIrcOffers offers;
    const PackListResult result =
        ImportPacksFromDatabase(exported, offers, networks, DefaultCipherPassphrase());
    ASSERT_TRUE(result.Ok) << result.Message.toStdString();
    const auto pack = offers.FindPack(QStringLiteral("Arch"), QStringLiteral("#3"));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->Description, QStringLiteral("café crème.txt"));
    ASSERT_TRUE(registry.Find(QStringLiteral("oldnet")));
    EXPECT_TRUE(registry.Find(QStringLiteral("oldnet"))->Reconnect);
    EXPECT_TRUE(registry.Find(QStringLiteral("oldnet"))->FindServer(QStringLiteral("irc.old.example")));
}

// The extension of --export-packs picks the format; the packs are those of
// the database with the columns the settings show.
TEST(HeadlessPacketListExport, TheExtensionPicksTheFormat)
{
    TempDir dir;
    dir.write("home/ini/settings.ini", "[settings]\nfirststart=0\ncolchannel=0\ncolnetwork=0\ncolslots=0\n"
                                       "colqueue=0\ncolspeed=0\ncolscore=0\n");
    const QString fixture = QStringLiteral(QUILLON_FIXTURES_DIR "/packlist/singlebyte.qvp");
    const auto utf16 = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"packs.html",
         QString::fromUtf8("<tr><th>Bot</th><th>No</th><th>Description</th><th>Size</th></tr>\r\n"
                           "<tr><td>Arch</td><td>#3</td><td>café crème.txt</td><td>9M</td></tr>\r\n"
                           "</table>\r\n</body></html>")
             .toUtf8()},
        {"packs.uni", "\xff\xfe" + utf16(QString::fromUtf8("Arch\t#3\tcafé crème.txt\t9M\r\n"))},
        {"packs.rtf",
         "\\pard\\intbl Arch\\cell #3\\cell caf\\u233? cr\\u232?me.txt\\cell 9M\\cell \\row\r\n"},
        {"packs.csv", "Arch\t#3\tcaf\xe9 cr\xe8me.txt\t9M\r\n"},
    };
    for (const auto& [name, expected] : cases) {
        QProcess process;
        process.setProgram(QStringLiteral(QUILLON_BINARY));
        process.setArguments({"--headless", "--home", dir.filePath("home"), "--import-packs", fixture,
                              "--export-packs", dir.filePath(name)});
        process.start();
        ASSERT_TRUE(process.waitForStarted(20000));
        QByteArray out;
        QDeadlineTimer deadline(20000);
        while (!out.contains("** Automatic queue") && !deadline.hasExpired() &&
               process.waitForReadyRead(1000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("** Automatic queue")) << out.constData();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        out += process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << name << out.constData();
        const QByteArray written = dir.read(name);
        // The whole file for the texts, the table's last row for HTML and RTF.
        if (QByteArray(name).endsWith(".uni") || QByteArray(name).endsWith(".csv"))
            EXPECT_EQ(written, expected) << name;
        else
            EXPECT_TRUE(written.contains(expected)) << name << written.constData();
    }
}
#endif

} // namespace
