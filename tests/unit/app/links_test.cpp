// Links, copied request commands and manual adds reach the network list
// file and the queue through the engine.

#include "app/engine.h"
#include "core/userprompt.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "netlist/networklist.h"
#include "offers/offerscontroller.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/manualqueueform.h"
#include "queue/txircrequest.h"
#include "queue/xdcclink.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Each test starts a new Engine on a data home inside its own temporary folder, so the network
// list and the queue begin empty.
class Links : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<Engine>(DataHome(m_dir.filePath("home")), m_prompt);
        // Connected before Start, so lines logged while the engine starts are collected too.
        QObject::connect(m_engine.get(), &Engine::messageLogged, [this](const QString& line) { m_log << line; });
        ASSERT_TRUE(m_engine->Start());
    }

    // Sets the fastaddirclinks switch through the engine; when it is on, the network is taken from
    // the link's host without asking.
    void FastAdd(bool on) { m_engine->StoreSwitch(QStringLiteral("fastaddirclinks"), &Settings::fastaddirclinks, on); }
    // The window's part: the network it answers (nothing: cancelled) and the clipboard.
    void Face(std::optional<QString> network, QString clipboard = {})
    {
        Engine::LinkFace face;
        // network is captured by value, so each Face call replaces the answer; every question's
        // host is recorded in m_asked.
        face.chooseNetwork = [this, network](const XdccLink& link) {
            m_asked << link.Host;
            return network;
        };
        face.clipboardText = [clipboard] { return clipboard; };
        m_engine->SetLinkFace(face);
    }

    // Reads the saved network list from disk, so checks see what was written and not only what is
    // in memory.
    QByteArray File() const { return m_dir.read("home/ini/tarvik.xml"); }
    int Requests() { return m_engine->Downloads().Queue().Requests().Count(); }
    std::shared_ptr<TXiRCRequest> Request(const char* bot, const char* pack)
    {
        // The tests look up the link's "SomeBot" as "somebot", so they rely on the nick being
        // matched regardless of case.
        return m_engine->Downloads().Queue().Requests().FindRequestOfNick(QString::fromUtf8(bot),
                                                                         QString::fromUtf8(pack));
    }
    std::shared_ptr<TxIrcNetwork> Network(const char* name) { return m_engine->Networks().Find(QString::fromUtf8(name)); }

    test::TempDir m_dir;
    DefaultAnswerPrompt m_prompt;
    std::unique_ptr<Engine> m_engine;
    QStringList m_log;
    QStringList m_asked;
};

TEST_F(Links, IrcLinkAddsServerAndChannelToTheFileAndQueuesNothing)
{
    FastAdd(true);
    // The host's middle label gives the network name "example", port 7000 is kept, and "chan/"
    // becomes channel "#chan".
    m_engine->OpenLink(QStringLiteral("irc://irc.example.net:7000/chan/"));
    const auto network = Network("example");
    ASSERT_TRUE(network);
    const auto server = network->FindServer(QStringLiteral("irc.example.net"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Port, 7000);
    const auto channel = network->FindChannel(QStringLiteral("#chan"));
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->AutoJoin);
    EXPECT_TRUE(network->AutoConnect);
    EXPECT_EQ(Requests(), 0);
    // Written to the network list file, not only kept in memory.
    const QByteArray file = File();
    EXPECT_TRUE(file.contains("name=\"example\"")) << file.constData();
    EXPECT_TRUE(file.contains("irc.example.net")) << file.constData();
    EXPECT_TRUE(file.contains("#chan")) << file.constData();
}

TEST_F(Links, XdccLinkQueuesItsPackOnceAsAManualEntry)
{
    FastAdd(true);
    const QString link = QStringLiteral("xdcc://irc.example.net/chan/SomeBot/12/movie.avi");
    m_engine->OpenLink(link);
    // The same link a second time must not add a second request.
    m_engine->OpenLink(link);
    EXPECT_EQ(Requests(), 1);
    // Pack 12 is stored as "#12", and the link's last part becomes the pack's description.
    const auto request = Request("somebot", "#12");
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->Pack);
    EXPECT_EQ(request->Pack->Description, QStringLiteral("movie.avi"));
    EXPECT_TRUE(request->Pack->ManualEntry);
    EXPECT_EQ(request->Pack->Bot->Network.lock(), Network("example"));
    // A refused link would log "Link not taken"; the prompt's empty told list shows no message
    // reached the user.
    EXPECT_TRUE(m_log.filter(QStringLiteral("Link not taken")).isEmpty()) << m_log.join('\n').toStdString();
    EXPECT_TRUE(m_prompt.told.isEmpty()) << m_prompt.told.join('\n').toStdString();
}

TEST_F(Links, ALinkToAServerOfAListedNetworkUsesThatNetwork)
{
    Face(QStringLiteral("never"));
    auto mine = m_engine->NetList().AddNetwork(QStringLiteral("mynet"), true, false, {}, QStringLiteral("NickServ"),
                                               true, false);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(m_engine->NetList().AddNewServer(*mine, QStringLiteral("irc.example.net"), false, "6667"));
    // The host is in capitals, yet it matches the listed server, so mynet takes the link.
    m_engine->OpenLink(QStringLiteral("xdcc://IRC.example.net/chan/bot/3"));
    EXPECT_TRUE(m_asked.isEmpty()) << "the network is known: nothing to ask";
    EXPECT_FALSE(Network("example"));
    EXPECT_EQ(m_engine->Networks().Count(), 1);
    // The link's channel is added to the existing network instead of to a new one.
    EXPECT_TRUE(mine->FindChannel(QStringLiteral("#chan")));
    const auto request = Request("bot", "#3");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Pack->Bot->Network.lock(), mine);
}

TEST_F(Links, TheChosenNetworkTakesTheLinkAndCancelAddsNothing)
{
    FastAdd(false);
    Face(std::nullopt);
    m_engine->OpenLink(QStringLiteral("xdcc://irc.example.net/chan/bot/3"));
    // With fast add off, the chooser is asked exactly once, with the link's host.
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("irc.example.net")});
    EXPECT_EQ(m_engine->Networks().Count(), 0);
    EXPECT_EQ(Requests(), 0);
    // A cancelled choice leaves the file on disk untouched as well.
    EXPECT_FALSE(File().contains("irc.example.net"));

    // The answer "chosen" names no listed network, so one is created under that name and holds the
    // link's server.
    Face(QStringLiteral("chosen"));
    m_engine->OpenLink(QStringLiteral("xdcc://irc.example.net/chan/bot/3"));
    const auto chosen = Network("chosen");
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->FindServer(QStringLiteral("irc.example.net")));
    EXPECT_TRUE(Request("bot", "#3"));
    // "fastaddirclinks" skips the question.
    FastAdd(true);
    m_asked.clear();
    m_engine->OpenLink(QStringLiteral("irc://irc.other.org/x"));
    EXPECT_TRUE(m_asked.isEmpty());
    // Host irc.other.org gives the network name "other".
    EXPECT_TRUE(Network("other"));
}

TEST_F(Links, ACopiedRequestCommandFollowsAStartedLinkOnly)
{
    FastAdd(true);
    Face(std::nullopt, QStringLiteral("/msg OtherBot xdcc send #5"));
    // A link that came from the clipboard does not take the clipboard's request command as well.
    m_engine->OpenLink(QStringLiteral("xdcc://irc.example.net/chan/bot/3"), Engine::LinkOrigin::Clipboard);
    EXPECT_FALSE(Request("otherbot", "#5"));
    // The same link opened normally picks up the copied command and queues OtherBot's pack #5.
    m_engine->OpenLink(QStringLiteral("xdcc://irc.example.net/chan/bot/3"));
    const auto copied = Request("otherbot", "#5");
    ASSERT_TRUE(copied);
    // The copied command's bot is tied to the channel of the link it followed.
    EXPECT_EQ(copied->Pack->Bot->Channel.lock(), Network("example")->FindChannel(QStringLiteral("#chan")));

    // A command that would smuggle a second IRC line is refused.
    Face(std::nullopt, QStringLiteral("/msg EvilBot xdcc send #5\r\nPRIVMSG x :y"));
    m_engine->OpenLink(QStringLiteral("irc://irc.example.net/chan"));
    EXPECT_FALSE(m_engine->Offers().Offers().FindBot(QStringLiteral("EvilBot")));
    // The refusal is logged with exactly this line.
    EXPECT_TRUE(m_log.contains(QStringLiteral("Clipboard format is not correct"))) << m_log.join('\n').toStdString();
}

TEST_F(Links, ManualQueueQueuesTheRangeOnceAndSetsTheRequestString)
{
    ManualQueueForm form;
    form.Network = QStringLiteral("handnet");
    form.Channel = QStringLiteral("chan");
    form.Bot = QStringLiteral("SomeBot");
    form.Pack = QStringLiteral("5");
    form.To = QStringLiteral("7");
    form.CustomCommand = true;
    // The checks at the end show the command split into the ctcp flag and the text "xdcc get".
    form.Command = QStringLiteral("/ctcp SomeBot xdcc get #n");
    const ManualQueueCheck check = CheckManualQueueForm(form);
    ASSERT_TRUE(check.Ok());
    // Packs 5 to 7, inclusive, make three requests.
    EXPECT_EQ(m_engine->ManualQueue(check.Request), 3);
    for (const char* pack : {"#5", "#6", "#7"}) {
        const auto request = Request("SomeBot", pack);
        ASSERT_TRUE(request) << pack;
        EXPECT_TRUE(request->Pack->ManualEntry);
    }
    const auto bot = m_engine->Offers().Offers().FindBot(QStringLiteral("SomeBot"));
    ASSERT_TRUE(bot);
    EXPECT_TRUE(bot->RequestByCtcp);
    EXPECT_EQ(bot->RequestCommand, QStringLiteral("xdcc get"));
    // The form's network is written to the network list file.
    EXPECT_TRUE(File().contains("handnet"));
    // Again, wider: only the new packs are queued.
    form.To = QStringLiteral("8");
    EXPECT_EQ(m_engine->ManualQueue(CheckManualQueueForm(form).Request), 1);
    form.To = QStringLiteral("3");
    // A To below Pack queues nothing, so the total stays at four (#5 to #8).
    EXPECT_EQ(m_engine->ManualQueue(CheckManualQueueForm(form).Request), 0);
    EXPECT_EQ(Requests(), 4);
}

} // namespace
