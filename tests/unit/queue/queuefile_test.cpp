/*
 * Checks saving and loading of queue files. SaveBinaryQueue writes the local queue as records for
 * network, server, channel, bot and request. QueueFileLoad reads binary or XML files back through
 * a QueueingTreeSink, which adds networks to the registry, bots and packs to the offers, and
 * requests to the DownloadQueue. A World holds the registry, offers and queue the program would
 * hold. The tests compare saved bytes with the fixture "tagorder.qvl", cut that fixture at every
 * length, and feed hand-built records and XML documents to see which items are skipped, which stop
 * the read, and what message results.
 */
#include "core/settings.h"
#include "core/stringcipher.h"
#include "irc/networkregistry.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "queue/queuefile.h"
#include "queue/queuefiles.h"
#include "queue/queuepreviewmodel.h"
#include "queue/txircrequest.h"
#include "unit/offers/offersfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace quillon;
using namespace quillon::test;

namespace {

// Reads a fixture below QUILLON_FIXTURES_DIR. A file that cannot be opened fails the calling test
// through EXPECT and returns empty bytes, so later comparisons fail too.
QByteArray Golden(const char* name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/queuefile/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A program's worth of queue: networks, offers and the local queue.
struct World
{
    // The queue is built in the body, after all members exist, because its environment points at
    // them. Messages are collected in messages, and each back-up request only increments backups,
    // so a test can see whether a load asked for one.
    World()
    {
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        environment.showMessage = [this](const QString& text) { messages << text; };
        environment.saveBackup = [this] { ++backups; };
        queue = std::make_unique<DownloadQueue>(std::move(environment));
    }

    // The queue of the golden file "tagorder.qvl", queued in the order
    // BotA #1, BotB #3, BotC #10, BotA #2 (High).
    void BuildTagOrderQueue()
    {
        auto alpha = registry.AddNetwork(QStringLiteral("alpha"));
        alpha->AutoConnect = true;
        alpha->Reconnect = true;
        alpha->NickServName = QStringLiteral("NickServ");
        alpha->AddServer(QStringLiteral("irc.alpha.example"), 6667);
        auto xdcc = alpha->AddChannel(QStringLiteral("#xdcc"), {}, true, false);
        auto beta = registry.AddNetwork(QStringLiteral("beta"));
        beta->AutoConnect = false;
        beta->Reconnect = false;
        beta->NickServEnabled = true;
        beta->NickServName = QStringLiteral("NickServ");
        beta->AddServer(QStringLiteral("irc.beta.example"), 6697);
        auto files = beta->AddChannel(QStringLiteral("#files"), QStringLiteral("s3cret"), false, true);
        auto botA = offers.AddBot(QStringLiteral("BotA"), xdcc, alpha);
        auto botB = offers.AddBot(QStringLiteral("BotB"), xdcc, alpha);
        auto botC = offers.AddBot(QStringLiteral("BotC"), files, beta);
        // Each pack is added to or updated in the offers first and then queued with its priority.
        // The call order fixes the queue order BotA, BotB, BotC, BotA that the saved grouping is
        // measured against.
        auto add = [this](const char* no, const char* size, const char* description,
                          const std::shared_ptr<TXiRCBot>& bot, quint8 priority) {
            queue->AddPackToLocalQueue2(offers.AddOrUpdatePack(QLatin1String(no), QLatin1String(size),
                                                               QLatin1String(description), bot),
                                        priority);
        };
        add("#1", "700M", "first.mkv", botA, TXiRCRequest::kNormalPriority);
        add("#3", "12K", "notes.txt", botB, TXiRCRequest::kNormalPriority);
        add("#10", "2M", "other.zip", botC, TXiRCRequest::kNormalPriority);
        add("#2", "1.4G", "second.mkv", botA, TXiRCRequest::kHighPriority);
    }

    // Runs the whole load in one call. Result is given the sink's queued count, that is, the
    // requests this load added rather than the queue's size, so a second load of the same file
    // reports 0.
    QueueFileResult Load(const QString& path)
    {
        QueueingTreeSink sink(offers, networks, *queue);
        QueueFileLoad load(path, sink, passphrase);
        load.Run();
        return load.Result(sink.Queued());
    }

    // "BotA #1 n" for every request, in queue order.
    QStringList Requests() const
    {
        // One row per request, in the order of the queue's snapshot. Every priority other than
        // kHighPriority prints as "normal".
        QStringList rows;
        for (const auto& request : queue->Requests().Snapshot()) {
            rows << QStringLiteral("%1 %2 %3")
                        .arg(request->BotNick(), request->Pack->PackNo,
                             request->Priority == TXiRCRequest::kHighPriority ? QStringLiteral("high")
                                                                               : QStringLiteral("normal"));
        }
        return rows;
    }

    // Members are initialised in declaration order: registry needs irc's context, and networks
    // needs registry, so reordering these lines would hand them unconstructed objects. The queue
    // is declared last, so it is destroyed first.
    IrcModel irc;
    NetworkRegistry registry{irc.context};
    RegistryPackListNetworks networks{registry};
    TxIrcOffers offers;
    Settings settings;
    QStringList messages;
    int backups = 0;
    // The same passphrase is passed to every save and load. This lets a NickServ password written
    // by one World be read back by another.
    const QString passphrase = DefaultCipherPassphrase();
    std::unique_ptr<DownloadQueue> queue;
};

class QueueFileTest : public ::testing::Test
{
protected:
    // Every path lies in m_dir. QTemporaryDir removes the directory and its files when the test
    // ends, so each test starts with an empty folder.
    QString Path(const QString& name = QStringLiteral("in.qvl")) const { return m_dir.filePath(name); }

    // The file is truncated before writing, so a shorter file fully replaces a longer one. The
    // full path is returned for the test to hand to Load.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("in.qvl")) const
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir m_dir;
};

// The tags of a binary queue file in order, walking the records by their sizes.
std::vector<int> Tags(const QByteArray& bytes)
{
    std::vector<int> tags;
    qsizetype at = 2;
    while (at < bytes.size()) {
        const quint8 tag = quint8(bytes[at]);
        tags.push_back(tag);
        const int size = QueueFile::RecordSize(tag);
        if (size < 0) break;
        at += 1 + size;
    }
    return tags;
}

// ---- Layout --------------------------------------------------------------------

TEST_F(QueueFileTest, SaveWritesTheGoldenLayoutWithTheTreeInFirstSeenOrder)
{
    World world;
    world.BuildTagOrderQueue();
    // SaveBinaryQueue is given the queue's request list and the passphrase. Ok, Written, the count
    // of 4 and the success message are each checked.
    const QueueFileResult result = SaveBinaryQueue(Path(), world.queue->Requests(), world.passphrase);
    ASSERT_TRUE(result.Ok) << result.Message.toStdString();
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(result.Requests, 4);
    EXPECT_EQ(result.Message, QStringLiteral("*** Queue successfully saved to ") + Path());
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The saved bytes must match the fixture exactly. The tags then read network 1, server 2,
    // channel 3, bot 4 and requests 5. BotA holds #1 and #2 even though #2 was queued last, BotB
    // follows under the same channel, and beta opens a second tree for BotC.
    EXPECT_EQ(bytes.toHex(), Golden("tagorder.qvl").toHex());
    EXPECT_EQ(bytes.left(2), QByteArray("\0\2", 2));
    EXPECT_EQ(Tags(bytes), (std::vector<int>{1, 2, 3, 4, 5, 5, 4, 5, 1, 2, 3, 4, 5}));
}

TEST_F(QueueFileTest, TheGoldenFileLoadsAsLocallyQueuedRequestsWithTheirNetworks)
{
    World world;
    // Loading the fixture gives the bot-grouped order, with BotA #2 moved ahead of BotB #3. It
    // also recreates network beta with the options, server and channel key stored in the file.
    const QueueFileResult result = world.Load(Write(Golden("tagorder.qvl")));
    ASSERT_TRUE(result.Ok) << result.Message.toStdString();
    EXPECT_EQ(result.Message, QStringLiteral("*** Queue successfully loaded from ") + Path());
    EXPECT_EQ(result.Requests, 4);
    // Grouped by bot as the file holds them; requests keep their order within a bot.
    EXPECT_EQ(world.Requests(), (QStringList{"BotA #1 normal", "BotA #2 high", "BotB #3 normal", "BotC #10 normal"}));
    // Every request read from the file starts in the LocallyQueued state.
    for (const auto& request : world.queue->Requests().Snapshot())
        EXPECT_EQ(request->CurrentState(), RequestState::LocallyQueued);
    const auto beta = world.registry.Find(QStringLiteral("beta"));
    ASSERT_TRUE(beta);
    EXPECT_FALSE(beta->AutoConnect);
    EXPECT_FALSE(beta->Reconnect);
    EXPECT_TRUE(beta->NickServEnabled);
    EXPECT_EQ(beta->Host.get(), QStringLiteral("irc.beta.example"));
    EXPECT_EQ(beta->Port.load(), 6697);
    const auto files = beta->FindChannel(QStringLiteral("#files"));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Key, QStringLiteral("s3cret"));
    EXPECT_TRUE(files->ExcludeFromCleanup);
    EXPECT_FALSE(files->AutoJoin);
    // Loading wrote no back-up itself: the program writes one per load.
    EXPECT_EQ(world.backups, 0);
}

TEST_F(QueueFileTest, SavedAndLoadedAgainTheQueueIsTheSame)
{
    World first;
    first.BuildTagOrderQueue();
    // Saving, loading and saving again must give identical bytes. Because the loaded queue is
    // already grouped by bot, the second save builds the same tree.
    ASSERT_TRUE(SaveBinaryQueue(Path(), first.queue->Requests(), first.passphrase).Written);
    World second;
    ASSERT_TRUE(second.Load(Path()).Ok);
    ASSERT_TRUE(SaveBinaryQueue(Path(QStringLiteral("again.qvl")), second.queue->Requests(), second.passphrase).Written);
    QFile a(Path()), b(Path(QStringLiteral("again.qvl")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The second save groups as the loaded queue is ordered: the same tree.
    EXPECT_EQ(a.readAll().toHex(), b.readAll().toHex());
}

TEST_F(QueueFileTest, LongTextsAreCutToTheirFieldsAndANickServPasswordSurvives)
{
    World world;
    auto network = world.registry.AddNetwork(QStringLiteral("net"));
    network->NickServPass = QStringLiteral("pa ss");
    network->AddServer(QStringLiteral("irc.example"), 6667);
    auto channel = network->AddChannel(QStringLiteral("#c"));
    auto bot = world.offers.AddBot(QStringLiteral("Bot"), channel, network);
    // The request helper below gives the description a 100-byte field, so a 150-character
    // description comes back as 100. The NickServ password, blank included, survives the round
    // trip under the same passphrase.
    world.queue->AddPackToLocalQueue2(
        world.offers.AddOrUpdatePack(QStringLiteral("#1"), QStringLiteral("1M"), QString(150, QLatin1Char('d')), bot),
        TXiRCRequest::kNormalPriority);
    ASSERT_TRUE(SaveBinaryQueue(Path(), world.queue->Requests(), world.passphrase).Written);
    World again;
    ASSERT_TRUE(again.Load(Path()).Ok);
    const auto request = again.queue->Requests().Snapshot().front();
    EXPECT_EQ(request->Pack->Description, QString(100, QLatin1Char('d')));
    EXPECT_EQ(again.registry.Find(QStringLiteral("net"))->NickServPass, QStringLiteral("pa ss"));
}

TEST_F(QueueFileTest, ANetworkWithoutServersSavesAndLoadsWhole)
{
    World world;
    auto network = world.registry.AddNetwork(QStringLiteral("bare"));
    auto channel = network->AddChannel(QStringLiteral("#c"));
    auto bot = world.offers.AddBot(QStringLiteral("Bot"), channel, network);
    // A network that has no server record must still load, with zero servers rather than an error.
    world.queue->AddPackToLocalQueue2(world.offers.AddOrUpdatePack(QStringLiteral("#1"), {}, {}, bot), 1);
    ASSERT_TRUE(SaveBinaryQueue(Path(), world.queue->Requests(), world.passphrase).Written);
    World again;
    const QueueFileResult result = again.Load(Path());
    EXPECT_TRUE(result.Ok) << result.Message.toStdString();
    EXPECT_EQ(again.registry.Find(QStringLiteral("bare"))->Servers.Count(), 0);
}

// ---- Saving nothing ------------------------------------------------------------

TEST_F(QueueFileTest, AnEmptyQueueWritesNothingAndLeavesTheChosenFileAlone)
{
    World world;
    // Other bytes are written to the chosen path first. An empty queue must report Written false
    // and leave those bytes untouched.
    const QString path = Write("what the user had");
    const QueueFileResult result = SaveBinaryQueue(path, world.queue->Requests(), world.passphrase);
    EXPECT_TRUE(result.Ok);
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(result.Message, QStringLiteral("*** No requests found => save cancelled"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("what the user had"));
}

TEST_F(QueueFileTest, RequestsWhoseNetworkIsGoneAreLeftOutAndSaid)
{
    World world;
    auto network = world.registry.AddNetwork(QStringLiteral("gone"));
    auto channel = network->AddChannel(QStringLiteral("#c"));
    auto bot = world.offers.AddBot(QStringLiteral("Bot"), channel, network);
    world.queue->AddPackToLocalQueue2(world.offers.AddOrUpdatePack(QStringLiteral("#1"), {}, {}, bot), 1);
    // The test drops its own channel pointer and removes the channel from its network. The save
    // must then find no request to write, report the one left out in a single note, and leave the
    // existing file alone.
    channel.reset();
    network->RemoveChannel(QStringLiteral("#c"));
    const QString path = Write("old");
    const QueueFileResult result = SaveBinaryQueue(path, world.queue->Requests(), world.passphrase);
    EXPECT_EQ(result.Message, QStringLiteral("*** No requests found to save => save cancelled"));
    ASSERT_EQ(result.Notes.size(), 1);
    EXPECT_TRUE(result.Notes.front().contains(QStringLiteral("1 request left out"))) << result.Notes.front().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
}

// ---- Loading: what stays ----------------------------------------------------------

TEST_F(QueueFileTest, LoadingTwiceQueuesEachPackOnceAndExistingNetworksKeepTheirOptions)
{
    World world;
    // alpha exists before the loads, with options that differ from the file's. Both loads must
    // reuse it rather than overwrite it, and the second load of the same file must add neither
    // requests nor networks.
    auto alpha = world.registry.AddNetwork(QStringLiteral("alpha"));
    alpha->AutoConnect = false;
    alpha->NickServName = QStringLiteral("Services");
    const QString path = Write(Golden("tagorder.qvl"));
    ASSERT_TRUE(world.Load(path).Ok);
    const QueueFileResult again = world.Load(path);
    EXPECT_TRUE(again.Ok) << again.Message.toStdString();
    EXPECT_EQ(again.Requests, 0);
    EXPECT_EQ(world.queue->Requests().Count(), 4);
    EXPECT_EQ(world.registry.All().size(), 2);
    EXPECT_FALSE(alpha->AutoConnect);
    EXPECT_EQ(alpha->NickServName, QStringLiteral("Services"));
}

// Every cut of the golden file: a whole item count reads as a success with
// the requests before the cut, anything else says where the file ends and
// how much was queued, never "successfully".
TEST_F(QueueFileTest, EveryTruncationEndsWithAClearMessage)
{
    const QByteArray golden = Golden("tagorder.qvl");
    // boundaries maps each byte offset where a record ends to the number of requests read by then,
    // starting with offset 2 (the header alone, 0 requests). Each shorter length is then loaded.
    // Below 2 bytes gives the bare error line. On a boundary the load succeeds with that many
    // requests. Inside a record, the count is the one at the last boundary before the cut, found
    // with upper_bound and then prev, so a cut inside the first request reports 0 queued.
    std::map<qsizetype, int> boundaries{{2, 0}};
    int requests = 0;
    for (qsizetype at = 2; at < golden.size();) {
        const quint8 tag = quint8(golden[at]);
        at += 1 + QueueFile::RecordSize(tag);
        requests += tag == 5;
        boundaries[at] = requests;
    }
    for (qsizetype size = 0; size < golden.size(); ++size) {
        SCOPED_TRACE(size);
        World world;
        const QString path = Write(golden.left(size));
        const QueueFileResult result = world.Load(path);
        // For every cut, successful or not, the reported count must match what the queue really
        // holds.
        EXPECT_EQ(result.Requests, world.queue->Requests().Count());
        if (size < 2) {
            EXPECT_FALSE(result.Ok);
            EXPECT_EQ(result.Message, QStringLiteral("*** Error while loading queue from ") + path);
            continue;
        }
        const auto boundary = boundaries.find(size);
        if (boundary != boundaries.end()) {
            EXPECT_TRUE(result.Ok) << result.Message.toStdString();
            EXPECT_EQ(result.Requests, boundary->second);
            continue;
        }
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Message.contains(QStringLiteral("successfully")));
        const int before = std::prev(boundaries.upper_bound(size))->second;
        EXPECT_EQ(result.Requests, before);
        EXPECT_TRUE(result.Message.startsWith(QStringLiteral("*** Error while loading queue from ") + path +
                                              QStringLiteral(": the file ends inside an item at byte")))
            << result.Message.toStdString();
        EXPECT_TRUE(result.Message.contains(
            QStringLiteral("%1 queued before it").arg(before == 1 ? QStringLiteral("1 request")
                                                                  : QStringLiteral("%1 requests").arg(before))))
            << result.Message.toStdString();
    }
}

// ---- Loading: checks, from hand-made files --------------------------------------------

QByteArray Str(const QByteArray& text, int capacity)
{
    // A fixed-size text field: a length byte, the text, and NUL padding, capacity + 1 bytes in
    // all. A longer text is cut by left(), while its length byte still gives the full length.
    QByteArray field(capacity + 1, '\0');
    field[0] = char(text.size());
    field.replace(1, text.size(), text);
    return field.left(capacity + 1);
}
QByteArray Network(const QByteArray& name)
{
    // Network record: tag 1, a 50-byte name field, three zero bytes and two empty 30-byte fields.
    return '\1' + Str(name, 50) + QByteArray(3, '\0') + Str({}, 30) + Str({}, 30);
}
QByteArray Server(const QByteArray& host, qint32 port)
{
    // The port is written as four little-endian bytes. Going through quint32 gives a negative port
    // its two's-complement bytes, which the negativePort case relies on.
    QByteArray number(4, '\0');
    for (int i = 0; i < 4; ++i)
        number[i] = char((quint32(port) >> (8 * i)) & 0xFF);
    return '\2' + Str(host, 50) + '\0' + number;
}
QByteArray Channel(const QByteArray& name, const QByteArray& key = {})
{
    return '\3' + Str(name, 30) + Str(key, 30) + QByteArray(2, '\0');
}
QByteArray Bot(const QByteArray& nick)
{
    return '\4' + Str(nick, 20);
}
QByteArray Request(const QByteArray& no, char priority = '\1')
{
    // The priority byte defaults to 1, a value the check cases load without complaint.
    return '\5' + Str(no, 10) + Str("1M", 10) + Str("a file", 100) + priority;
}
// Head is the binary header the loads accept. Good is a complete path from network to bot that
// requests can be appended to.
const QByteArray Head("\0\2", 2);
const QByteArray Good = Network("net") + Server("irc.example", 6667) + Channel("#c") + Bot("Bot");

struct CheckCase
{
    const char* name;
    QByteArray bytes;
    // requests is the count expected both in the result and in the queue, and says is a part the
    // message must contain.
    int requests;
    const char* says;
    // The reading stopped (an error line) rather than skipping items.
    bool stops;
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueueFileCheckTest : public QueueFileTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(QueueFileCheckTest, BadItemsAreSkippedOrStopTheReadWithAClearMessage)
{
    const CheckCase& c = GetParam();
    World world;
    const QString path = Write(Head + c.bytes);
    const QueueFileResult result = world.Load(path);
    // Every case holds a bad item, so Ok is false in every row. A case that stops must start with
    // the error line, while one that only skips must start with "Queue loaded from <path> in
    // part". Afterwards no bot nick or server host may hold a blank, CR or LF.
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Message.contains(QStringLiteral("successfully"))) << result.Message.toStdString();
    EXPECT_TRUE(result.Message.contains(QLatin1String(c.says))) << result.Message.toStdString();
    EXPECT_EQ(result.Message.startsWith(QStringLiteral("*** Error while loading queue from ") + path), c.stops)
        << result.Message.toStdString();
    if (!c.stops) {
        EXPECT_TRUE(result.Message.startsWith(QStringLiteral("*** Queue loaded from ") + path + QStringLiteral(" in part")))
            << result.Message.toStdString();
    }
    EXPECT_EQ(result.Requests, c.requests);
    EXPECT_EQ(world.queue->Requests().Count(), c.requests);
    // Nothing that would break an IRC line got in.
    for (const auto& bot : world.offers.Bots())
        EXPECT_FALSE(bot->Nick.contains(QLatin1Char(' ')) || bot->Nick.contains(QLatin1Char('\r')) ||
                     bot->Nick.contains(QLatin1Char('\n')));
    for (const auto& network : world.registry.All()) {
        for (int i = 0; i < network->Servers.Count(); ++i) {
            const QString host = network->Servers.Object(i)->Host;
            EXPECT_FALSE(host.contains(QLatin1Char('\n')) || host.contains(QLatin1Char(' ')));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, QueueFileCheckTest,
    ::testing::Values(
        CheckCase{"channelBeforeItsNetwork", Channel("#c") + Bot("Bot") + Request("#1"), 0,
                  "a channel without its network at byte 2", false},
        CheckCase{"requestBeforeItsBot", Network("net") + Channel("#c") + Request("#1") + Bot("Bot") + Request("#2"),
                  1, "a pack without its bot", false},
        CheckCase{"botOfTheLastNetworksChannel",
                  Good + Request("#1") + Network("other") + Bot("Stray") + Request("#2"), 1,
                  "a bot without its channel", false},
        CheckCase{"lengthByteBeyondItsField",
                  Good + '\5' + QByteArray(1, char(11)) + QByteArray(10, 'x') + Str("1M", 10) + Str("d", 100) + '\1' +
                      Request("#2"),
                  1, "a pack with a text longer than its field", false},
        CheckCase{"portZero", Network("net") + Server("irc.example", 0) + Channel("#c") + Bot("Bot") + Request("#1"), 1,
                  "a server with port 0", false},
        CheckCase{"portAboveTheRange", Network("net") + Server("irc.example", 65536) + Channel("#c") + Bot("Bot") +
                                           Request("#1"),
                  1, "a server with port 65536", false},
        CheckCase{"negativePort", Network("net") + Server("irc.example", -6667) + Channel("#c") + Bot("Bot") +
                                      Request("#1"),
                  1, "a server with port -6667", false},
        CheckCase{"priorityByteTwo", Good + Request("#1", '\2') + Request("#2"), 1, "pack #1 with priority 2", false},
        CheckCase{"nickWithALineBreak", Good + Request("#1") + Bot("Evil\r\nQUIT") + Request("#2"), 1,
                  "a bot with an unusable nick", false},
        CheckCase{"nickWithABlank", Network("net") + Channel("#c") + Bot("two words") + Request("#1"), 0,
                  "a bot with an unusable nick", false},
        CheckCase{"channelWithAComma", Network("net") + Channel("#a,#b") + Bot("Bot") + Request("#1"), 0,
                  "a channel with an unusable name", false},
        CheckCase{"keyWithALineBreak", Network("net") + Channel("#c", "k\nJOIN #x") + Bot("Bot") + Request("#1"), 0,
                  "channel #c with an unusable key", false},
        CheckCase{"hostWithALineBreak", Network("net") + Server("irc\r\nQUIT", 6667) + Channel("#c") + Bot("Bot") +
                                            Request("#1"),
                  1, "a server with an unusable host name", false},
        CheckCase{"networkNameWithANul", Network(QByteArray("n\0t", 3)) + Channel("#c") + Bot("Bot") + Request("#1"), 0,
                  "a network with an unusable name", false},
        CheckCase{"packNumberThatIsNoNumber", Good + Request("#1 x") + Request("#2"), 1,
                  "a pack with an unusable number", false},
        CheckCase{"unknownTagStopsTheRead", Good + Request("#1") + '\11' + Request("#2"), 1,
                  "unknown item type 9 at byte", true},
        CheckCase{"cutRequest", Good + Request("#1") + Request("#2").left(50), 1, "the file ends inside an item", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueFileTest, AnyOtherHeaderIsRefusedWithTheErrorLineAndAddsNothing)
{
    // These files get the bare error line and must leave the registry and queue empty: the "\0\1"
    // header, a lone byte, an empty file, and files starting with other bytes. A file that is
    // missing gets the error line followed by ": " and a reason.
    for (const QByteArray& bytes : {QByteArray("\0\1", 2) + Good + Request("#1"), QByteArray("\0", 1), QByteArray(),
                                    QByteArray("<?xml"), QByteArray("PK\3\4")}) {
        World world;
        const QString path = Write(bytes);
        const QueueFileResult result = world.Load(path);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, QStringLiteral("*** Error while loading queue from ") + path);
        EXPECT_TRUE(world.registry.All().isEmpty());
        EXPECT_EQ(world.queue->Requests().Count(), 0);
    }
    World world;
    const QueueFileResult missing = world.Load(Path(QStringLiteral("missing.qvl")));
    EXPECT_TRUE(missing.Message.startsWith(QStringLiteral("*** Error while loading queue from ") +
                                           Path(QStringLiteral("missing.qvl")) + QStringLiteral(": ")))
        << missing.Message.toStdString();
}

// ---- XML --------------------------------------------------------------------------

const QByteArray Declaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";
// The note element, the pack placed directly under the channel and the comment element are all out
// of place and passed over, which leaves two requests.
const QByteArray Body = R"(
<queue>
  <network name="alpha" autoconnect="true" nickservname=" ">
    <server name="irc.alpha.example" port="6668"/>
    <channel name="#xdcc" key="k" autojoin="1">
      <bot name="BotA">
        <pack name="#1" size="700M" description="first &amp; best" priority="0"/>
        <pack name="#2" size="1G" description="second"/>
        <note>not a pack</note>
      </bot>
      <pack name="#9" description="not under a bot"/>
    </channel>
  </network>
  <comment/>
</queue>
)";

struct XmlCase
{
    const char* name;
    QByteArray bytes;
    // ok is the expected Ok flag, and requests is the count expected both in the result and in the
    // queue.
    bool ok;
    int requests;
    const char* says; // a part of the message
};

void PrintTo(const XmlCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueueFileXmlTest : public QueueFileTest, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(QueueFileXmlTest, IsReadFromItsDocumentElement)
{
    const XmlCase& c = GetParam();
    World world;
    const QString path = Write(c.bytes);
    const QueueFileResult result = world.Load(path);
    // Whatever the outcome, no pack description may reach 200 characters. An expanded entity would
    // go past that.
    EXPECT_EQ(result.Ok, c.ok) << result.Message.toStdString();
    EXPECT_TRUE(result.Message.contains(QLatin1String(c.says))) << result.Message.toStdString();
    EXPECT_EQ(result.Requests, c.requests);
    EXPECT_EQ(world.queue->Requests().Count(), c.requests);
    // Nothing expanded an entity into a name or description.
    for (const auto& pack : world.offers.Packs())
        EXPECT_LT(pack->Description.size(), 200);
}

// Four levels of entities with 16 references each would expand to 50 × 16³ = 204800 characters.
// The load must refuse the document type before expanding anything.
const QByteArray Bomb = R"(<?xml version="1.0" encoding="windows-1251"?>
<!DOCTYPE queue [
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
]>
<queue><network name="n"><channel name="#c"><bot name="B"><pack name="#1" description="&d;"/></bot></channel></network></queue>
)";

// The entity names a local file. As with the bomb, the document is refused for declaring a
// document type, so nothing can be read into the description.
const QByteArray External = R"(<?xml version="1.0" encoding="windows-1251"?>
<!DOCTYPE queue [ <!ENTITY secret SYSTEM "file:///etc/passwd"> ]>
<queue><network name="n"><channel name="#c"><bot name="B"><pack name="#1" description="&secret;"/></bot></channel></network></queue>
)";

// The document element may have any name (queue, q, x), and an upper-cased declaration or a
// leading byte order mark still reads. A refused bot drops only its own packs, and the message
// names the line. A port of 99999 refuses the server but keeps the request. A file that is cut
// short, holds only the declaration or uses an undeclared entity gives the error line and queues
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, QueueFileXmlTest,
    ::testing::Values(
        // Elements out of their place are passed over: the file still reads whole.
        XmlCase{"lowerCase", Declaration + Body, true, 2, "successfully"},
        XmlCase{"capitals", Declaration.toUpper() + Body, true, 2, "successfully"},
        XmlCase{"byteOrderMark", "\xEF\xBB\xBF" + Declaration + Body, true, 2, "successfully"},
        XmlCase{"packOfABotThatWasRefused",
                Declaration + "<q><network name=\"n\"><channel name=\"#c\"><bot name=\"1bad\"><pack name=\"#1\"/>"
                              "</bot><bot name=\"Good\"><pack name=\"#2\"/></bot></channel></network></q>",
                false, 1, "a bot with an unusable nick at line 1"},
        XmlCase{"wellFormedAndClean",
                Declaration + "<x><network name=\"n\"><channel name=\"#c\"><bot name=\"B\"><pack name=\"#1\"/>"
                              "</bot></channel></network></x>",
                true, 1, "successfully"},
        XmlCase{"declarationOnly", Declaration, false, 0, "Error while loading queue from"},
        XmlCase{"shorterThanTheDeclaration", Declaration.left(30), false, 0, "Error while loading queue from"},
        XmlCase{"cutInsideTheDocument", (Declaration + Body).left(Declaration.size() + 250), false, 0,
                "Error while loading queue from"},
        XmlCase{"entityBomb", Bomb, false, 0, "declares a document type"},
        XmlCase{"externalEntity", External, false, 0, "declares a document type"},
        XmlCase{"undeclaredEntity",
                Declaration + "<q><network name=\"n\"><channel name=\"#c\"><bot name=\"B\"><pack name=\"#1\" "
                              "description=\"&x;\"/></bot></channel></network></q>",
                false, 0, "Error while loading queue from"},
        XmlCase{"injectedNick",
                Declaration + "<q><network name=\"n\"><channel name=\"#c\"><bot name=\"B&#13;&#10;QUIT\"><pack "
                              "name=\"#1\"/></bot></channel></network></q>",
                false, 0, "a bot with an unusable nick"},
        XmlCase{"badPort",
                Declaration + "<q><network name=\"n\"><server name=\"h\" port=\"99999\"/><channel name=\"#c\"><bot "
                              "name=\"B\"><pack name=\"#1\"/></bot></channel></network></q>",
                false, 1, "a server with port 99999"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueFileTest, XmlAttributesTakeTheNetworkListsMeaning)
{
    World world;
    // Attributes are mapped onto the network list. Priority "0" gives high and a missing priority
    // normal, and a blank nickservname leaves NickServName empty. The server's port becomes the
    // network's port, autojoin "1" sets AutoJoin, and "&amp;" reads as "&". Reconnect is expected
    // to be true although the file never sets it.
    ASSERT_TRUE(world.Load(Write(Declaration + Body)).Ok);
    EXPECT_EQ(world.Requests(), (QStringList{"BotA #1 high", "BotA #2 normal"}));
    const auto alpha = world.registry.Find(QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->AutoConnect);
    EXPECT_TRUE(alpha->Reconnect);
    EXPECT_TRUE(alpha->NickServName.isEmpty());
    EXPECT_EQ(alpha->Port.load(), 6668);
    const auto channel = alpha->FindChannel(QStringLiteral("#xdcc"));
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->AutoJoin);
    EXPECT_EQ(channel->Key, QStringLiteral("k"));
    EXPECT_EQ(world.queue->Requests().Snapshot().front()->Pack->Description, QStringLiteral("first & best"));
}

// ---- Slices ---------------------------------------------------------------------------

TEST_F(QueueFileTest, ALoadInSlicesGivesTheSameQueueAsOneRun)
{
    World whole;
    whole.BuildTagOrderQueue();
    ASSERT_TRUE(SaveBinaryQueue(Path(), whole.queue->Requests(), whole.passphrase).Written);
    World sliced;
    QueueingTreeSink sink(sliced.offers, sliced.networks, *sliced.queue);
    QueueFileLoad load(Path(), sink, sliced.passphrase);
    int steps = 0;
    // A zero budget reads one item a step.
    while (!load.Step(0) && steps < 1000)
        ++steps;
    // The file holds 13 records, so more than 5 steps shows that the load really was split. The
    // cap of 1000 keeps a Step that never reports done from hanging the test.
    EXPECT_GT(steps, 5);
    EXPECT_TRUE(load.Result(sink.Queued()).Ok);
    World once;
    ASSERT_TRUE(once.Load(Path()).Ok);
    // The sliced load and the single run must give the same rows in the same order.
    EXPECT_EQ(sliced.Requests(), once.Requests());
}

// ---- Preview --------------------------------------------------------------------------

TEST_F(QueueFileTest, ThePreviewListsTheRequestsWithoutQueuingOrAddingAnything)
{
    QueuePreviewModel preview;
    // The preview reads the file with the default passphrase without any World, registry or queue.
    // It gives one row per request in the file's bot-grouped order, with network, channel, bot and
    // description columns.
    preview.Show(Write(Golden("tagorder.qvl")), DefaultCipherPassphrase());
    ASSERT_EQ(preview.rowCount(), 4);
    EXPECT_EQ(preview.columnCount(), 4);
    EXPECT_EQ(preview.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Network"));
    EXPECT_EQ(preview.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Description"));
    QStringList rows;
    for (int row = 0; row < preview.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << preview.data(preview.index(row, column)).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"alpha|#xdcc|BotA|first.mkv", "alpha|#xdcc|BotA|second.mkv",
                                 "alpha|#xdcc|BotB|notes.txt", "beta|#files|BotC|other.zip"}));
    // Outcome is expected to carry the success wording of a load.
    EXPECT_TRUE(preview.Outcome().contains(QStringLiteral("successfully")));
}

} // namespace
