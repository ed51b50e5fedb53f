// Editing networks, servers and channels of the network list, and removing
// networks and channels with their requests, XDCC list requests, GUI jobs,
// packs and bots. The pieces are wired by hand so that the tests count the
// writes of the list file and of the queue back-up.

#include "common/snapshot.h"
#include "core/settings.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "netlist/netlistelement.h"
#include "netlist/networklist.h"
#include "netlist/networkremoval.h"
#include "netlist/stepreporter.h"
#include "offers/tdxqueue.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/txircrequest.h"
#include "queue/xdcclistrequests.h"
#include "support/tempdir.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace quillon {
namespace {

// Exercises edits and removals on a network list wired by hand, counting what each call writes.
// The NetworkEditing fixture gives NetworkList, DownloadQueue and NetworkRemoval environments
// whose callbacks count list-file writes, queue back-ups and conversation removals, and whose
// message callback collects what the user would be told. NetworkRemoval reaches the list, queue,
// XDCC list requests and offers through pointers to the fixture's own members. Parameterised
// suites pair one input with its outcome: a refused edit must leave the file bytes, the objects
// and the registry as they were, and an accepted one must write once. RecordedSteps keeps the
// progress labels of a single removal in the order they come.
class RecordedSteps : public StepReporter
{
public:
    // Appending keeps the order of the calls, so comparing with kNetworkSteps or kChannelSteps
    // checks both which steps ran and their sequence.
    void Step(const QString& label) override { labels << label; }
    QStringList labels;
};

// Two networks as the list holds them: alpha with the servers irc.one.net and
// irc.two.net and the channels #one (key "k", autojoin) and #two; beta with
// irc.beta.net and #three. Each channel has a bot with one pack, a request
// for it and an XDCC list request. Writes and back-ups are counted from here on.
class NetworkEditing : public ::testing::Test
{
protected:
    NetworkEditing()
    {
        // The context points at fixture members, so the counters the tests read, such as
        // JoinedChannels, are the ones the channels update.
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;

        NetworkList::Environment environment;
        // Every message the list shows lands in log; the refusal checks compare whether log is
        // empty against the case's told flag.
        environment.showMessage = [this](const QString& text) { log << text; };
        // Counts each write of the list file; the edit tests expect 0 or 1 per call.
        environment.written = [this] { ++writes; };
        list = std::make_unique<NetworkList>(registry, prompt, std::move(environment));
        // The file lives in the temporary directory: File() reads its bytes back, while Entry()
        // searches the document held in memory.
        list->LoadAtStartup(dir.filePath(QStringLiteral("tarvik.xml")));

        DownloadQueue::Environment queueEnvironment;
        queueEnvironment.settings = &settings;
        queueEnvironment.closing = &closing;
        // Counted instead of saved; the removal cases expect 1 per call, or 0 when
        // settings.disablerecovery is set.
        queueEnvironment.saveBackup = [this] { ++backups; };
        queueEnvironment.recentFilesPath = dir.filePath(QStringLiteral("recentfiles.xdc"));
        queue = std::make_unique<DownloadQueue>(std::move(queueEnvironment));

        NetworkRemoval::Environment removalEnvironment;
        removalEnvironment.networks = &registry;
        removalEnvironment.list = list.get();
        removalEnvironment.queue = queue.get();
        removalEnvironment.lists = &lists;
        removalEnvironment.offers = &offers;
        // Adds the number of networks in each selection handed over, so after removing both
        // networks the total is 2 even when a name is listed twice; channel removals leave it at
        // 0.
        removalEnvironment.removeConversations = [this](const NetworkSelection& selection) {
            conversationsOf += int(selection.Networks.size());
        };
        removal = std::make_unique<NetworkRemoval>(std::move(removalEnvironment));

        // The returned pointers are the registered objects, so tests compare them by identity with
        // registry.Find and with what the updates return.
        alpha = list->AddNetwork(QStringLiteral("alpha"), false, false, {}, QStringLiteral("NickServ"), true, false);
        beta = list->AddNetwork(QStringLiteral("beta"), false, false, {}, QStringLiteral("NickServ"), true, false);
        // Only the first server is kept: UpdateServer and RemoveServer act on it while irc.two.net
        // stays as alpha's other server.
        one = list->AddNewServer(*alpha, QStringLiteral("irc.one.net"), false, QStringLiteral("6667"));
        list->AddNewServer(*alpha, QStringLiteral("irc.two.net"), false, QStringLiteral("6667"));
        list->AddNewServer(*beta, QStringLiteral("irc.beta.net"), false, QStringLiteral("6667"));
        // Each new channel goes straight into Offer, where a null channel from a refused add fails
        // the assertion.
        Offer(alpha, list->AddNewChannel(*alpha, QStringLiteral("#one"), false, false, true, QStringLiteral("k")),
              QStringLiteral("BotOne"));
        Offer(alpha, list->AddNewChannel(*alpha, QStringLiteral("#two"), false, false, false, {}),
              QStringLiteral("BotTwo"));
        Offer(beta, list->AddNewChannel(*beta, QStringLiteral("#three"), false, false, false, {}),
              QStringLiteral("BotThree"));
        // Building the setup may itself have counted writes, back-ups or messages; zeroing them
        // here leaves each test only its own.
        writes = 0;
        backups = 0;
        log.clear();
    }

    // Gives one channel one bot, one pack queued as a local request and one XDCC list request for
    // that bot, so every later view (bots, requests, list requests, packs, jobs) holds one item
    // per channel; with three channels the removal test starts from three jobs.
    void Offer(const std::shared_ptr<TxIrcNetwork>& network, const std::shared_ptr<TxIrcChannel>& channel,
               const QString& nick)
    {
        ASSERT_TRUE(network && channel);
        const auto bot = offers.FindOrAddBot(nick, channel, network);
        queue->AddPackToLocalQueue(offers.AddPack(QStringLiteral("#1"), QStringLiteral("1M"), nick, bot));
        lists.AddXdccListRequest(network, channel, nick, {});
    }

    // Raw bytes, so refusal checks can demand a byte-for-byte unchanged file.
    QByteArray File() const { return dir.read(QStringLiteral("tarvik.xml")); }
    // Searches the document in memory, not the file, so entries are visible even when a write was
    // deferred.
    const NetListElement* Entry(const QString& network) const
    {
        return list->Document().Root()->FindChild(QStringLiteral("network"), network);
    }
    // Null when the network entry itself is gone, so callers can use it after a network was
    // removed.
    const NetListElement* Entry(const QString& network, const QString& kind, const QString& name) const
    {
        const NetListElement* parent = Entry(network);
        return parent ? parent->FindChild(kind, name) : nullptr;
    }
    // Order follows offers.Bots() and is compared as a whole list, so expected lists name the bots
    // in setup order.
    QStringList BotNicks()
    {
        QStringList nicks;
        for (const auto& bot : offers.Bots())
            nicks << bot->Nick;
        return nicks;
    }
    // One request per bot was queued, so after a complete removal this equals BotNicks().
    QStringList RequestedBots() const
    {
        QStringList nicks;
        for (const auto& request : queue->Requests().Snapshot())
            nicks << request->BotNick();
        return nicks;
    }
    // The same for XDCC list requests, matched by nick.
    QStringList ListedBots() const
    {
        QStringList nicks;
        for (const auto& request : lists.Snapshot())
            nicks << request->Nick;
        return nicks;
    }

    // Members are built in this order: offers takes jobs and lists takes offers, so these three
    // must keep this sequence; queue, list and removal are made in the constructor body once the
    // rest exist.
    test::TempDir dir;
    IrcCounters counters;
    // Shared by the context, the job queue and the download queue.
    std::atomic<bool> closing{false};
    // The single nick the context's nick list offers.
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("quilltest")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    Settings settings;
    TDXQueue jobs{&closing};
    TxIrcOffers offers{&jobs};
    XdccListRequests lists{offers};
    std::unique_ptr<DownloadQueue> queue;
    NetworkRegistry registry{context};
    std::unique_ptr<NetworkList> list;
    std::unique_ptr<NetworkRemoval> removal;
    std::shared_ptr<TxIrcNetwork> alpha;
    std::shared_ptr<TxIrcNetwork> beta;
    std::shared_ptr<TxIrcServer> one;
    int writes = 0;
    int backups = 0;
    int conversationsOf = 0;
    QStringList log;
};

// ---- UpdateNetwork ----------------------------------------------------------

struct NetworkEdit
{
    // Not read by the test: cases are named Case0, Case1 and so on by index, so this string only
    // documents the row.
    const char* what;
    const char* name;
    // Passed as the NickServ password; an accepted edit must store it unchanged.
    const char* password;
    // The name alpha has afterwards; null: the edit is refused.
    const char* result;
    // A refusal tells the user why.
    bool told;
};

class UpdateNetwork : public NetworkEditing, public ::testing::WithParamInterface<NetworkEdit>
{
};

TEST_P(UpdateNetwork, RenamesOrRefusesBeforeWriting)
{
    const NetworkEdit& edit = GetParam();
    // Captured before the call so a refusal can be checked as leaving the file byte-identical.
    const QByteArray before = File();
    // The flags are chosen so an accepted edit is visible: afterwards AutoConnect and
    // NickServEnabled are on and Reconnect off, while alpha was set up with AutoConnect off, as
    // the refusal branch checks.
    const auto updated = list->UpdateNetwork(*alpha, QString::fromUtf8(edit.name), QString::fromUtf8(edit.password),
                                             QStringLiteral("NickServ"), false, true, true);
    // A refused edit must change nothing: no option applied, alpha still registered under its old
    // name, nothing written.
    if (!edit.result) {
        EXPECT_FALSE(updated);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(File(), before);
        EXPECT_EQ(alpha->Name, "alpha");
        EXPECT_FALSE(alpha->AutoConnect);
        EXPECT_EQ(registry.Find("alpha"), alpha);
        // The blank name is the one refusal that tells the user nothing.
        EXPECT_EQ(!log.isEmpty(), edit.told) << log.join('\n').toStdString();
        return;
    }
    const QString name = QString::fromUtf8(edit.result);
    EXPECT_EQ(updated, alpha);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(alpha->Name, name);
    // The registry is searched with the upper-cased name and still finds alpha, so lookups ignore
    // case: "Gamma" is stored as "gamma" and found as "GAMMA".
    EXPECT_EQ(registry.Find(name.toUpper()), alpha);
    // Renaming replaces the registry key rather than adding a second one.
    EXPECT_EQ(registry.Count(), 2);
    EXPECT_TRUE(alpha->AutoConnect);
    EXPECT_TRUE(alpha->NickServEnabled);
    EXPECT_FALSE(alpha->Reconnect);
    EXPECT_EQ(alpha->NickServPass, QString::fromUtf8(edit.password));
    ASSERT_TRUE(Entry(name));
    EXPECT_EQ(Entry(name)->AttributeValue("autoconnect"), "true");
    // For a real rename the old entry and key must be gone, not left beside the new ones.
    if (name != "alpha") {
        EXPECT_FALSE(Entry("alpha"));
        EXPECT_FALSE(registry.Find("alpha"));
    }
}

// "ALPHA" is alpha's own name in another case and is accepted as no rename; "BeTa" collides with
// beta because names compare without case; names with LF, passwords with CR LF and blank names are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateNetwork,
    ::testing::Values(NetworkEdit{"options only", "alpha", "pw", "alpha", false},
                      NetworkEdit{"own name in another case", "ALPHA", "", "alpha", false},
                      NetworkEdit{"new name, lower-cased", "Gamma", "pw", "gamma", false},
                      NetworkEdit{"name of another network", "beta", "", nullptr, true},
                      NetworkEdit{"name of another network in another case", "BeTa", "", nullptr, true},
                      NetworkEdit{"line feed in the name", "gam\nma", "", nullptr, true},
                      NetworkEdit{"command after CR LF in the password", "alpha", "pw\r\nQUIT :x", nullptr, true},
                      NetworkEdit{"blank name", "  ", "", nullptr, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- UpdateServer -----------------------------------------------------------

struct ServerEdit
{
    const char* what;
    const char* host;
    const char* port;
    // Null: nothing changes and nothing is written.
    const char* resultHost;
    int resultPort;
    // True when the resolved addresses and Invalid survive: a refused edit or a change of port
    // only.
    bool keepsAddresses;
    // Whether a refused edit adds a message to log.
    bool told;
};

class UpdateServer : public NetworkEditing, public ::testing::WithParamInterface<ServerEdit>
{
};

TEST_P(UpdateServer, WritesOnlyRealChangesAndDropsAddressesOfANewHost)
{
    const ServerEdit& edit = GetParam();
    // Two resolved addresses, Invalid, ResolveCount 2 and the network's NoValidServer are set so
    // that a host change can be seen to reset them all.
    one->AddIP("10.0.0.1");
    one->AddIP("10.0.0.2");
    one->Invalid = true;
    one->ResolveCount = 2;
    alpha->NoValidServer = true;
    const QByteArray before = File();

    const auto updated = list->UpdateServer(*alpha, *one, QString::fromUtf8(edit.host), QString::fromUtf8(edit.port));
    // Unchanged input and invalid input both land here: nothing returned, written or reset.
    if (!edit.resultHost) {
        EXPECT_FALSE(updated);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(File(), before);
        EXPECT_EQ(one->Host, "irc.one.net");
        EXPECT_EQ(one->Port, 6667);
        EXPECT_EQ(one->IPCount(), 2);
        EXPECT_EQ(!log.isEmpty(), edit.told) << log.join('\n').toStdString();
        return;
    }
    const QString host = QString::fromUtf8(edit.resultHost);
    EXPECT_EQ(updated, one);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(one->Host, host);
    EXPECT_EQ(one->Port, edit.resultPort);
    // The server is found under the lower-cased host, and the count stays 2 because the edit
    // changes the existing server rather than adding one.
    EXPECT_EQ(alpha->FindServer(host), one);
    EXPECT_EQ(alpha->Servers.Count(), 2);
    const NetListElement* entry = Entry("alpha", "server", host);
    ASSERT_TRUE(entry);
    // The port is written as plain decimal, e.g. 65535 as "65535".
    EXPECT_EQ(entry->AttributeValue("port"), QString::number(edit.resultPort));
    if (edit.keepsAddresses) {
        EXPECT_EQ(one->IPTexts(), QStringList({"10.0.0.1", "10.0.0.2"}));
        EXPECT_TRUE(one->Invalid);
    } else {
        EXPECT_EQ(one->IPCount(), 0);
        EXPECT_FALSE(one->Invalid);
        EXPECT_EQ(one->ResolveCount.load(), 0);
        EXPECT_FALSE(alpha->NoValidServer);
        EXPECT_FALSE(Entry("alpha", "server", "irc.one.net"));
    }
}

// " IRC.One.NET " counts as unchanged, so hosts are trimmed and lower-cased before comparing, and
// that no-op is silent; 65535 passes while 0 and 65536 are refused, and in those two rows the new
// host that came with the bad port is not applied either.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateServer,
    ::testing::Values(ServerEdit{"unchanged", "irc.one.net", "6667", nullptr, 0, true, false},
                      ServerEdit{"unchanged but for case and blanks", " IRC.One.NET ", "6667", nullptr, 0, true, false},
                      ServerEdit{"port only", "irc.one.net", "7000", "irc.one.net", 7000, true, false},
                      ServerEdit{"highest port", "irc.one.net", "65535", "irc.one.net", 65535, true, false},
                      ServerEdit{"new host", "irc.three.net", "6667", "irc.three.net", 6667, false, false},
                      ServerEdit{"new host and port", "IRC.Three.net", "6697", "irc.three.net", 6697, false, false},
                      ServerEdit{"host of the other server", "irc.two.net", "6667", nullptr, 0, true, true},
                      ServerEdit{"host of the other server in capitals", "IRC.TWO.NET", "6667", nullptr, 0, true, true},
                      ServerEdit{"port 0", "irc.three.net", "0", nullptr, 0, true, true},
                      ServerEdit{"port 65536", "irc.three.net", "65536", nullptr, 0, true, true},
                      ServerEdit{"negative port", "irc.one.net", "-1", nullptr, 0, true, true},
                      ServerEdit{"port no number", "irc.one.net", "66a", nullptr, 0, true, true},
                      ServerEdit{"empty port", "irc.one.net", "", nullptr, 0, true, true},
                      ServerEdit{"blank in the host", "irc three.net", "6667", nullptr, 0, true, true},
                      ServerEdit{"comma in the host", "irc.three.net,x", "6667", nullptr, 0, true, true},
                      ServerEdit{"command after CR LF in the host", "irc.x.net\r\nQUIT", "6667", nullptr, 0, true,
                                 true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(NetworkEditing, RemovingAServerTakesItsEntryAndTheNextConnectAnother)
{
    // The network last connected through irc.one.net and is disconnected now.
    alpha->Host.set("irc.one.net");
    alpha->Port = 6667;
    // CurrentServer points at the server about to go and NeedNextServer is cleared, so the test
    // sees both flip.
    alpha->CurrentServer = one;
    alpha->NeedNextServer = false;

    // True and one write for a listed server; its entry, the server itself and CurrentServer all
    // go.
    EXPECT_TRUE(list->RemoveServer(*alpha, *one));
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(Entry("alpha", "server", "irc.one.net"));
    EXPECT_FALSE(alpha->FindServer("irc.one.net"));
    EXPECT_FALSE(alpha->CurrentServer);
    EXPECT_TRUE(alpha->NeedNextServer);
    // Not connected: nothing to end, and the pump may still connect it.
    EXPECT_FALSE(alpha->ForcedDisconnect);
    // irc.two.net is the only server left, so the next one chosen must be it.
    EXPECT_EQ(alpha->GetNextServer(), alpha->FindServer("irc.two.net"));

    // A server no longer listed is not removed twice.
    EXPECT_FALSE(list->RemoveServer(*alpha, *one));
    // The refused second call writes nothing.
    EXPECT_EQ(writes, 1);
}

// ---- UpdateChannel ----------------------------------------------------------

struct ChannelEdit
{
    const char* what;
    const char* name;
    const char* key;
    bool autoJoin;
    bool exclude;
    // True: the channel and the document change but the file is not written, so writes stays 0
    // while Entry() already shows the new attributes.
    bool deferWrite;
    // Null: refused or nothing changed; nothing is written.
    const char* result;
    bool told;
};

class UpdateChannel : public NetworkEditing, public ::testing::WithParamInterface<ChannelEdit>
{
};

TEST_P(UpdateChannel, RenamesOrRefusesBeforeWriting)
{
    const ChannelEdit& edit = GetParam();
    const auto channel = alpha->FindChannel("#one");
    ASSERT_TRUE(channel);
    // Joined then Left, so the channel is no longer joined when edited (the joined case has its
    // own test) and has been left once.
    channel->SetStatus(ChannelStatus::Joined);
    channel->SetStatus(ChannelStatus::Left);
    const QByteArray before = File();

    // Note the order: exclude comes before autoJoin here, the reverse of the struct's fields.
    const auto updated = list->UpdateChannel(*alpha, *channel, QString::fromUtf8(edit.name), edit.exclude,
                                             edit.autoJoin, QString::fromUtf8(edit.key), edit.deferWrite);
    if (!edit.result) {
        EXPECT_FALSE(updated);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(File(), before);
        EXPECT_EQ(channel->Name, "#one");
        // The key also stays "k", so no part of a refused edit is applied.
        EXPECT_EQ(channel->Key, "k");
        EXPECT_EQ(!log.isEmpty(), edit.told) << log.join('\n').toStdString();
        return;
    }
    const QString name = QString::fromUtf8(edit.result);
    EXPECT_EQ(updated, channel);
    // A deferred write still returns the channel and changes the document; it only skips the file.
    EXPECT_EQ(writes, edit.deferWrite ? 0 : 1);
    EXPECT_EQ(channel->Name, name);
    EXPECT_EQ(alpha->FindChannel(name), channel);
    EXPECT_EQ(channel->Key, QString::fromUtf8(edit.key));
    EXPECT_EQ(channel->AutoJoin, edit.autoJoin);
    EXPECT_EQ(channel->ExcludeFromCleanup, edit.exclude);
    const NetListElement* entry = Entry("alpha", "channel", name);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->AttributeValue("key"), QString::fromUtf8(edit.key));
    // Booleans are stored as the words "true" and "false".
    EXPECT_EQ(entry->AttributeValue("autojoin"), edit.autoJoin ? "true" : "false");
    EXPECT_EQ(entry->AttributeValue("exclude"), edit.exclude ? "true" : "false");
    if (name != "#one") {
        EXPECT_FALSE(alpha->FindChannel("#one"));
        EXPECT_FALSE(Entry("alpha", "channel", "#one"));
        // The new name was never left: the pump need not wait to join it.
        EXPECT_FALSE(channel->LeftAt.get().isValid());
    }
}

// "ONE" becomes "#one" by lower-casing and adding the missing "#", so it counts as unchanged;
// "Four" becomes "#four"; "#TWO" collides with #two regardless of case; commas, blanks, LF, a
// blank in the key and a lone "#" are refused with a message, an empty name silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateChannel,
    ::testing::Values(ChannelEdit{"unchanged", "#one", "k", true, false, false, nullptr, false},
                      ChannelEdit{"unchanged but for case and the missing #", "ONE", "k", true, false, false, nullptr,
                                  false},
                      ChannelEdit{"options only", "#one", "key2", false, true, false, "#one", false},
                      ChannelEdit{"new name without #", "Four", "k", true, false, false, "#four", false},
                      ChannelEdit{"new name, write deferred", "#four", "k", true, false, true, "#four", false},
                      ChannelEdit{"name of the other channel", "#TWO", "k", true, false, false, nullptr, true},
                      ChannelEdit{"comma in the name", "#a,#b", "k", true, false, false, nullptr, true},
                      ChannelEdit{"blank in the name", "#a b", "k", true, false, false, nullptr, true},
                      ChannelEdit{"command after LF in the name", "#a\nQUIT", "k", true, false, false, nullptr, true},
                      ChannelEdit{"blank in the key", "#one", "k k", true, false, false, nullptr, true},
                      ChannelEdit{"only #", "#", "k", true, false, false, nullptr, true},
                      ChannelEdit{"empty name", "", "k", true, false, false, nullptr, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(NetworkEditing, RenamingAJoinedChannelLeavesIt)
{
    const auto channel = alpha->FindChannel("#one");
    // Joining raises the JoinedChannels counter from 0 to 1, which the rename must bring back to
    // 0.
    channel->SetStatus(ChannelStatus::Joined);
    ASSERT_EQ(counters.Value(IrcCounters::JoinedChannels), 1);

    // No deferWrite argument is given, so the call uses the parameter's default.
    ASSERT_TRUE(list->UpdateChannel(*alpha, *channel, "#four", false, true, "k"));
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
    EXPECT_EQ(counters.Value(IrcCounters::JoinedChannels), 0);
    // Leaving for a rename does not set ForcedPart, which the removal test expects set on removed
    // channels.
    EXPECT_FALSE(channel->ForcedPart);
}

// ---- Removal ----------------------------------------------------------------

enum class Removal { Network, Channel, Networks, Channels };

struct RemovalCase
{
    const char* what;
    Removal kind;
    // "network" or "network/#channel".
    std::vector<const char*> targets;
    // The list file is written once only when this is true and something was removed.
    bool writeFile;
    // Copied into settings.disablerecovery; when set, no back-up is taken and backups is expected
    // to be 0.
    bool disableRecovery;
    int removed;
    // The bots (and so requests, XDCC list requests and packs) left.
    QStringList botsLeft;
    // Back-ups per call, not per item: each batch removal expects 1 or 0.
    int backups;
    // Only single removals take a reporter; batch removals pass none, so their cases expect no
    // labels.
    QStringList steps;
};

// A network removal reports seven steps, private messages among them; a channel removal reports
// six, parting instead of disconnecting and without private messages.
const QStringList kNetworkSteps{"...disconnecting network", "...removing requests",
                                "...removing XDCC List requests", "...removing private messages",
                                "...removing packs", "...removing bots", "...cleaning up"};
const QStringList kChannelSteps{"...parting channel", "...removing requests", "...removing XDCC List requests",
                                "...removing packs", "...removing bots", "...cleaning up"};

class Remove : public NetworkEditing, public ::testing::WithParamInterface<RemovalCase>
{
};

TEST_P(Remove, TakesAllThatHangsOnItWithOneWriteOfEach)
{
    const RemovalCase& c = GetParam();
    // Set before the removal runs; the fixture reset backups to 0, so the count is only this
    // call's.
    settings.disablerecovery = c.disableRecovery;
    const QByteArray before = File();
    // One job per pack from the setup: three channels give three.
    ASSERT_EQ(jobs.Count(), 3);
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    // A target such as "alpha/#one" splits into network and channel; duplicates are pushed again
    // so batch calls receive them as given.
    for (const char* target : c.targets) {
        const QStringList parts = QString::fromUtf8(target).split('/');
        const auto network = registry.Find(parts[0]);
        ASSERT_TRUE(network) << target;
        networks.push_back(network);
        if (parts.size() > 1) channels.push_back(network->FindChannel(parts[1]));
    }

    RecordedSteps steps;
    int removed = 0;
    switch (c.kind) {
    case Removal::Network:
        // Single removals return a bool, turned into 0 or 1 to compare with removed.
        removed = removal->RemoveNetwork(*networks.front(), c.writeFile, &steps) ? 1 : 0;
        break;
    case Removal::Channel:
        removed = removal->RemoveChannel(*networks.front(), *channels.front(), c.writeFile, &steps) ? 1 : 0;
        break;
    case Removal::Networks:
        removed = removal->RemoveNetworks(networks, c.writeFile);
        break;
    case Removal::Channels:
        removed = removal->RemoveChannels(channels, c.writeFile);
        break;
    }

    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(steps.labels, c.steps);
    // Bots, requests, XDCC list requests, packs and both counters must all shrink together to the
    // same bots left.
    EXPECT_EQ(BotNicks(), c.botsLeft);
    EXPECT_EQ(RequestedBots(), c.botsLeft);
    EXPECT_EQ(ListedBots(), c.botsLeft);
    EXPECT_EQ(int(offers.Packs().size()), c.botsLeft.size());
    EXPECT_EQ(offers.PacksCounter(), c.botsLeft.size());
    EXPECT_EQ(offers.BotsCounter(), c.botsLeft.size());
    // Only the jobs of packs still there wait for the packet list.
    EXPECT_EQ(jobs.Count(), c.botsLeft.size());
    EXPECT_EQ(backups, c.backups);
    // One write at most, and none when no write was asked for or nothing went.
    EXPECT_EQ(writes, c.writeFile && c.removed > 0 ? 1 : 0);
    // Without a write the file keeps its old bytes, though the document has lost the entries, as
    // the checks below show.
    if (!c.writeFile) {
        EXPECT_EQ(File(), before);
    }

    for (const char* target : c.targets) {
        const QStringList parts = QString::fromUtf8(target).split('/');
        // Every case removes something; this stops the loop from expecting refused targets to be
        // gone.
        if (c.removed == 0) break;
        if (parts.size() == 1) {
            // The network must be gone from both the registry and the document.
            EXPECT_FALSE(registry.Find(parts[0])) << target;
            EXPECT_FALSE(Entry(parts[0])) << target;
        } else {
            // The network remains; only its channel and the channel's entry are gone.
            EXPECT_FALSE(registry.Find(parts[0])->FindChannel(parts[1])) << target;
            EXPECT_FALSE(Entry(parts[0], "channel", parts[1])) << target;
        }
    }
    for (const auto& network : networks) {
        if (c.kind == Removal::Network || c.kind == Removal::Networks) {
            // Removed networks are forced to disconnect and dropped from the connect queue.
            EXPECT_TRUE(network->ForcedDisconnect);
            EXPECT_FALSE(registry.ConnectQueue().Networks().contains(network));
        }
    }
    // Each removed channel is parted with ForcedPart set.
    for (const auto& channel : channels)
        EXPECT_TRUE(channel->ForcedPart);
    // For "beta, alpha, beta" this is 2, so the selections passed to removeConversations hold two
    // networks in all, not three.
    EXPECT_EQ(conversationsOf, c.kind == Removal::Network || c.kind == Removal::Networks ? c.removed : 0);
}

// Removing beta without writing still takes a back-up, so back-ups do not depend on writeFile; "a
// channel without back-ups" skips both.
INSTANTIATE_TEST_SUITE_P(
    Cases, Remove,
    ::testing::Values(
        RemovalCase{"a network", Removal::Network, {"alpha"}, true, false, 1, {"BotThree"}, 1, kNetworkSteps},
        RemovalCase{"a network, file not written", Removal::Network, {"beta"}, false, false, 1,
                    {"BotOne", "BotTwo"}, 1, kNetworkSteps},
        RemovalCase{"a network without back-ups", Removal::Network, {"alpha"}, true, true, 1, {"BotThree"}, 0,
                    kNetworkSteps},
        RemovalCase{"a channel", Removal::Channel, {"alpha/#one"}, true, false, 1, {"BotTwo", "BotThree"}, 1,
                    kChannelSteps},
        RemovalCase{"a channel without back-ups", Removal::Channel, {"alpha/#two"}, false, true, 1,
                    {"BotOne", "BotThree"}, 0, kChannelSteps},
        RemovalCase{"channels of two networks", Removal::Channels, {"alpha/#one", "beta/#three", "alpha/#one"}, true,
                    false, 2, {"BotTwo"}, 1, {}},
        RemovalCase{"all channels, file not written", Removal::Channels, {"alpha/#one", "alpha/#two", "beta/#three"},
                    false, false, 3, {}, 1, {}},
        RemovalCase{"both networks", Removal::Networks, {"alpha", "beta"}, true, false, 2, {}, 1, {}},
        RemovalCase{"both networks without back-ups", Removal::Networks, {"beta", "alpha", "beta"}, true, true, 2,
                    {}, 0, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(NetworkEditing, NetworksAndChannelsNotListedAreNotRemoved)
{
    // A network of the same name that is not the registered one.
    const auto stranger = std::make_shared<TxIrcNetwork>(context);
    stranger->SetName("alpha");
    const auto strangerChannel = stranger->AddChannel("#one");
    // Same name, different object: both removals refuse it, so they match by identity, not by
    // name.
    EXPECT_FALSE(removal->RemoveNetwork(*stranger, true));
    EXPECT_FALSE(removal->RemoveChannel(*stranger, *strangerChannel, true));
    // A channel whose entry someone took out of the document.
    list->RemoveChannelEntries(*alpha, {"#two"});
    // The channel is still in alpha but has no entry, so the batch removes nothing and leaves it
    // in memory.
    EXPECT_EQ(removal->RemoveChannels({alpha->FindChannel("#two")}, true), 0);
    EXPECT_TRUE(alpha->FindChannel("#two"));
    // A channel named with the wrong network.
    EXPECT_FALSE(removal->RemoveChannel(*beta, *alpha->FindChannel("#one"), true));

    // None of the refused calls wrote, backed up, or dropped a bot or a network.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(BotNicks(), QStringList({"BotOne", "BotTwo", "BotThree"}));
    EXPECT_EQ(registry.Count(), 2);
}

// A removed network that still has its connection thread is kept until the
// thread ends; one without is freed at once.
TEST_F(NetworkEditing, RemovedNetworkWithoutThreadIsFreedAtOnce)
{
    // Weak pointers watch the objects without keeping them alive.
    const std::weak_ptr<TxIrcNetwork> gone = alpha;
    const std::weak_ptr<TxIrcChannel> channel = alpha->FindChannel("#one");
    ASSERT_TRUE(removal->RemoveNetwork(*alpha, true));
    // The fixture's own shared pointers would keep alpha and its server alive; dropping them
    // leaves only what the program itself holds.
    alpha.reset();
    one.reset();
    // No connection thread ran, so nothing waits among the departing networks.
    EXPECT_EQ(registry.DepartingCount(), 0);
    EXPECT_TRUE(gone.expired());
    // The channel goes with its network.
    EXPECT_TRUE(channel.expired());
}

} // namespace
} // namespace quillon
