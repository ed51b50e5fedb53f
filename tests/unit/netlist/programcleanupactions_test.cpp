// The program's side of the maintenance actions on an engine that is not
// started: its network list, offers, requests and connect pump.

#include "app/engine.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/networklistcommands.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/maintenancetimer.h"
#include "netlist/networklist.h"
#include "netlist/programcleanupactions.h"
#include "offers/offerscontroller.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/txircrequest.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Builds an Engine over a temporary data home without starting it, loads the network list from
// home/ini/tarvik.xml, and connects ProgramCleanUpActions to the engine's registry, list, IRC
// side, pump, request list and removals.
class ProgramActions : public ::testing::Test
{
protected:
    // The initialiser uses m_dir and m_prompt, which works only because both are declared before
    // m_engine and members are built in declaration order.
    ProgramActions() : m_engine(DataHome(m_dir.filePath("home")), m_prompt)
    {
        EXPECT_TRUE(m_engine.Home().EnsureFolders(nullptr));
        m_engine.NetList().LoadAtStartup(m_dir.filePath("home/ini/tarvik.xml"));
        ProgramCleanUpActions::Parts parts;
        parts.registry = &m_engine.Networks();
        parts.list = &m_engine.NetList();
        parts.irc = &m_engine.Irc();
        parts.pump = &m_engine.ConnectionPump();
        parts.requests = &m_engine.Downloads().Queue().Requests();
        parts.removal = &m_engine.Removals();
        // The auto-join switch always reports true; every setEditingEnabled call is recorded so
        // tests can check the order of the editing toggles.
        parts.autoJoinSwitch = [] { return true; };
        parts.setEditingEnabled = [this](bool enabled) { m_editing.push_back(enabled); };
        m_actions = std::make_unique<ProgramCleanUpActions>(std::move(parts));
    }

    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, const QStringList& channels)
    {
        // Adds the network and each channel through the network list, so they exist both as
        // objects and as document entries.
        auto network = m_engine.NetList().AddNetwork(name, true, false, "", "NickServ", true, false);
        for (const QString& channel : channels)
            m_engine.NetList().AddNewChannel(*network, channel, false, false, true, "");
        return network;
    }

    // The list file's bytes as they are on disk, which lets a test tell an edit of the document
    // apart from a write of the file.
    QByteArray File() const { return m_dir.read("home/ini/tarvik.xml"); }

    quillon::test::TempDir m_dir;
    DefaultAnswerPrompt m_prompt;
    Engine m_engine;
    std::vector<bool> m_editing;
    std::unique_ptr<ProgramCleanUpActions> m_actions;
};

TEST_F(ProgramActions, OptionsAreChangedInTheDocumentAndWrittenOnlyOnRequest)
{
    auto network = AddNetwork("net", {"#a"});
    const QByteArray before = File();
    // Adding the network and channel through the list already wrote the file with autojoin on,
    // which gives the baseline.
    ASSERT_TRUE(before.contains("autojoin=\"true\""));
    // Both disable actions change the objects at once, but the file stays the same until
    // WriteNetworkList runs.
    m_actions->DisableAutoConnect(*network);
    m_actions->DisableAutoJoin(*network, *network->FindChannel("#a"));
    EXPECT_FALSE(network->AutoConnect);
    EXPECT_FALSE(network->FindChannel("#a")->AutoJoin);
    EXPECT_EQ(File(), before);
    ASSERT_TRUE(m_actions->WriteNetworkList());
    EXPECT_TRUE(File().contains("autoconnect=\"false\""));
    EXPECT_TRUE(File().contains("autojoin=\"false\""));
}

TEST_F(ProgramActions, RemovalBatchesTakeEntriesObjectsAndOffersAndSkipWhatIsGone)
{
    auto one = AddNetwork("one", {"#a", "#b", "#c"});
    auto two = AddNetwork("two", {"#d"});
    auto three = AddNetwork("three", {"#e"});
    TxIrcOffers& offers = m_engine.Offers().Offers();
    auto inA = offers.AddBot("ina", one->FindChannel("#a"), one);
    offers.AddPack("1", "1M", "a file", inA);
    auto inB = offers.AddBot("inb", one->FindChannel("#b"), one);
    offers.AddPack("1", "1M", "b file", inB);
    auto inE = offers.AddBot("ine", three->FindChannel("#e"), three);
    offers.AddPack("1", "1M", "e file", inE);

    // Each pair is (network, channel); the unknown channel and the unknown network are skipped
    // without error. Removing #a also removes bot ina, which sat in it, while inb in the kept #b
    // stays.
    m_actions->RemoveChannels({{"one", "#a"}, {"one", "#c"}, {"one", "#missing"}, {"nowhere", "#a"}});
    EXPECT_FALSE(one->FindChannel("#a"));
    EXPECT_TRUE(one->FindChannel("#b"));
    EXPECT_FALSE(one->FindChannel("#c"));
    EXPECT_FALSE(offers.FindBot("ina"));
    EXPECT_TRUE(offers.FindPack("inb", "#1"));

    // Removing a network takes its channels' bots with it; afterwards only inb's pack is left,
    // hence the count of one.
    m_actions->RemoveNetworks({"three", "nowhere"});
    EXPECT_FALSE(m_engine.Networks().Find("three"));
    EXPECT_TRUE(m_engine.Networks().Find("two"));
    EXPECT_FALSE(offers.FindBot("ine"));
    EXPECT_EQ(offers.PackIndexCount(), 1);

    // Writing, clearing the registry and reloading from disk shows the removals reached the file;
    // the names are sorted so the check does not depend on the order All() returns.
    ASSERT_TRUE(m_actions->WriteNetworkList());
    m_engine.Networks().Clear();
    m_engine.NetList().LoadAtStartup(m_dir.filePath("home/ini/tarvik.xml"));
    m_engine.NetList().ReadIRCBots();
    QStringList listed;
    for (const auto& network : m_engine.Networks().All())
        for (const auto& channel : network->Channels.Items())
            listed.append(network->Name + channel.Object->Name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, QStringList({"one#b", "two#d"}));
}

TEST_F(ProgramActions, PendingRequestsAreThoseNotFinished)
{
    auto network = AddNetwork("net", {"#a"});
    TxIrcOffers& offers = m_engine.Offers().Offers();
    auto bot = offers.AddBot("bot", network->FindChannel("#a"), network);
    DownloadQueue& queue = m_engine.Downloads().Queue();
    // One request per state. The three visits expected below show that only Paused, Queued and
    // LocallyQueued count as pending, while Done, Fatal and Cancelled do not.
    const std::pair<const char*, RequestState> states[] = {
        {"1", RequestState::Done},   {"2", RequestState::Fatal},  {"3", RequestState::Cancelled},
        {"4", RequestState::Paused}, {"5", RequestState::Queued}, {"6", RequestState::LocallyQueued}};
    for (const auto& [number, state] : states) {
        auto request = queue.AddPackToLocalQueue(offers.AddOrUpdatePack(number, "1M", "file", bot));
        ASSERT_TRUE(request);
        // Each visit reports the network and channel of the bot that the request's pack belongs
        // to.
        request->SetState(state, {}, {});
    }
    int visits = 0;
    m_actions->VisitPendingRequestPlaces([&](TxIrcNetwork* place, TxIrcChannel* channel) {
        ++visits;
        EXPECT_EQ(place, network.get());
        EXPECT_EQ(channel, network->FindChannel("#a").get());
    });
    EXPECT_EQ(visits, 3);
}

TEST_F(ProgramActions, AnActionPausesTheConnectPumpOnlyIfItRan)
{
    ConnectPump& pump = m_engine.ConnectionPump();
    // One pass with the pump running and one with it stopped: BeginAction always leaves the pump
    // inactive, and EndAction restarts it only when it was running before.
    for (bool running : {true, false}) {
        if (running)
            pump.Start();
        else
            pump.Stop();
        m_actions->BeginAction();
        EXPECT_FALSE(pump.Active());
        m_actions->EndAction();
        EXPECT_EQ(pump.Active(), running);
    }
    // Each BeginAction and EndAction pair turns editing off and then on, so the two passes give
    // false, true, false, true. The pump is stopped so it is not left running at teardown.
    pump.Stop();
    EXPECT_EQ(m_editing, (std::vector<bool>{false, true, false, true}));
}

} // namespace

namespace {

// The engine runs the maintenance timer from its start in either face, and
// the busy commands of the network list hold its actions off while they run.
TEST(EngineMaintenance, TimerRunsFromStartAndBusyCommandsHoldItsActions)
{
    // Each case pairs settings.ini contents with the expected timer state: the defaults run it,
    // actionenabled=0 stops it, and adding actionenabled2=1 makes it run again.
    const std::pair<QByteArray, bool> cases[] = {
        {"[settings]\n", true},
        {"[settings]\nactionenabled=0\n", false},
        {"[settings]\nactionenabled=0\nactionenabled2=1\n", true},
    };
    for (const auto& [ini, active] : cases) {
        quillon::test::TempDir dir;
        // The settings file is written before the Engine is built, so Start() reads it.
        dir.write("home/ini/settings.ini", ini);
        DefaultAnswerPrompt prompt;
        Engine engine(DataHome(dir.filePath("home")), prompt);
        ASSERT_TRUE(engine.Start());
        EXPECT_EQ(engine.Maintenance().Active(), active) << ini.constData();
        bool allowedInside = true;
        // Inside the busy command ActionsAllowed() reports false; after the command returns it
        // reports true again.
        engine.NetworkCommands().RunBusyCommand([&] { allowedInside = engine.Actions().ActionsAllowed(); }, "[Test]");
        EXPECT_FALSE(allowedInside);
        EXPECT_TRUE(engine.Actions().ActionsAllowed());
        // Shutdown stops the timer in every case, including those where it was running.
        engine.Shutdown();
        EXPECT_FALSE(engine.Maintenance().Active());
    }
}

} // namespace
