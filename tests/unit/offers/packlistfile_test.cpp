/*
 * Tests the binary pack list file: its field codec, export from an offer database, import into a
 * network registry and offers, round trips between two setups, and the handling of cut, malformed
 * or hostile files. The fixture wires a NetworkRegistry, its RegistryPackListNetworks adapter, a
 * job queue and a fake view to a TxIrcOffers. Import writes the given bytes to a temporary file
 * and then calls ImportPacksFromDatabase. Hand-built files are a two-byte header followed by
 * items, each a tag byte plus a zero-filled record of PackListFile::RecordSize(tag) bytes, with
 * the fields placed at fixed offsets by Item.
 */
#include "core/stringcipher.h"
#include "irc/networkregistry.h"
#include "offers/packlistfile.h"
#include "offers/packlistnetworks.h"
#include "offers/packrecordcodec.h"
#include "offers/packtree.h"
#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"
#include "offersfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/packlist/") + QLatin1String(name));
    // A missing fixture is reported with its name and then read as empty bytes, which the test
    // that compares them sees as a mismatch.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// One item of a hand-built file: the tag and the fields at their offsets.
struct Field
{
    int offset;
    // For text, the field is a length byte followed by capacity bytes of text.
    int capacity; // 0: a raw byte, -1: a 32-bit integer
    QByteArray value;
    // Used only when capacity is -1.
    qint32 number = 0;
};

QByteArray Item(quint8 tag, std::initializer_list<Field> fields)
{
    // The record starts zero-filled, so fields left unset read as empty text or zero, and the tag
    // byte is put in front of it at the end.
    QByteArray record(PackListFile::RecordSize(tag), '\0');
    for (const Field& field : fields) {
        if (field.capacity == -1) {
            // Little-endian, lowest byte first: port 6667 is 0x1A0B and is stored as 0B 1A 00 00.
            for (int i = 0; i < 4; ++i)
                record[field.offset + i] = char((quint32(field.number) >> (8 * i)) & 0xFF);
        } else if (field.capacity == 0) {
            // A raw byte takes only the first byte of the value.
            record[field.offset] = field.value[0];
        } else {
            // Length byte first, then the text. The length is not checked against the capacity
            // here.
            record[field.offset] = char(field.value.size());
            record.replace(field.offset + 1, field.value.size(), field.value);
        }
    }
    return char(tag) + record;
}

QByteArray NetworkItem(const QByteArray& name)
{
    return Item(1, {{0, 50, name}});
}
QByteArray ServerItem(const QByteArray& host, qint32 port)
{
    // The host is text at 0 and the port a 32-bit integer at 52.
    return Item(2, {{0, 50, host}, {52, -1, {}, port}});
}
QByteArray ChannelItem(const QByteArray& name, const QByteArray& key = {})
{
    // Name at 0 and key at 31, right after the 1 + 30 bytes of the name.
    return Item(3, {{0, 30, name}, {31, 30, key}});
}
QByteArray BotItem(const QByteArray& nick)
{
    return Item(4, {{0, 20, nick}});
}
QByteArray PackItem(const QByteArray& no)
{
    // Each text field takes a length byte plus its capacity, so the size starts at 0 + 1 + 10 = 11
    // and the description at 11 + 1 + 10 = 22.
    return Item(5, {{0, 10, no}, {11, 10, "1M"}, {22, 100, "a file"}});
}

// The header the import accepts; AnotherHeaderIsRejectedAndChangesNothing changes its second byte
// to 2 and is refused.
const QByteArray Header("\0\1", 2);

class PackListFileTest : public ::testing::Test
{
protected:
    // The view receives the rows an import adds; the golden-file import test expects three of
    // them.
    PackListFileTest() { m_offers.SetPacketListView(&m_view); }

    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    QString Write(const QByteArray& bytes, const char* name = "in.qvp")
    {
        QFile file(Path(name));
        // Truncate matters because "in.qvp" is reused: the truncation test writes ever longer
        // cuts, and any bytes left over from an earlier write would change what is read.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return file.fileName();
    }

    PackListResult Import(const QByteArray& bytes) { return Import(m_offers, Write(bytes)); }
    PackListResult Import(TxIrcOffers& offers, const QString& path)
    {
        return ImportPacksFromDatabase(path, offers, m_networks, m_passphrase);
    }

    // The database of twochannels.qvp, built as announcements would.
    void BuildTwoChannels()
    {
        auto network = m_registry.AddNetwork(QStringLiteral("testnet"));
        network->AutoConnect = true;
        network->NickServEnabled = true;
        network->NickServName = QStringLiteral("NickServ");
        network->AddServer(QStringLiteral("irc.test.example"), 6667);
        auto xdcc = network->AddChannel(QStringLiteral("#xdcc"), QStringLiteral("k3y"), true, false);
        auto more = network->AddChannel(QStringLiteral("#more"), {}, false, true);
        auto botA = m_offers.AddBot(QStringLiteral("Bot|A"), xdcc, network);
        auto other = m_offers.AddBot(QStringLiteral("OtherBot"), more, network);
        m_offers.AddOrUpdatePack(QStringLiteral("#1"), QStringLiteral("700M"), QStringLiteral("file one.mkv"),
                                 botA);
        m_offers.AddOrUpdatePack(QStringLiteral("#7"), QStringLiteral("12K"), QStringLiteral("notes.txt"),
                                 other);
        m_offers.AddOrUpdatePack(QStringLiteral("#02"), QStringLiteral("1.4G"),
                                 QStringLiteral("Ümlaut ä.avi"), botA);
    }

    // The members are built in declaration order, and that order is needed: m_registry uses
    // m_irc.context, m_jobs takes &m_closing and m_offers takes &m_jobs, so each must come after
    // what it uses.
    QTemporaryDir m_dir;
    IrcModel m_irc;
    NetworkRegistry m_registry{m_irc.context};
    RegistryPackListNetworks m_networks{m_registry};
    const QString m_passphrase = DefaultCipherPassphrase();
    std::atomic<bool> m_closing{false};
    TDXQueue m_jobs{&m_closing};
    FakeView m_view;
    TxIrcOffers m_offers{&m_jobs};
};

// ---- Codec -----------------------------------------------------------------

TEST(PackRecordCodec, TextIsCutAtACharacterBoundary)
{
    bool cut = false;
    // "abcä" is five UTF-8 bytes because ä takes two. A capacity of 4 cannot hold the whole ä, so
    // it is dropped and cut is set, instead of keeping half a character.
    EXPECT_EQ(EncodeFieldText(QStringLiteral("abcä"), 4, &cut), QByteArray("abc"));
    EXPECT_TRUE(cut);
    EXPECT_EQ(EncodeFieldText(QStringLiteral("abcä"), 5, &cut), QStringLiteral("abcä").toUtf8());
    EXPECT_FALSE(cut);
    // "€€" is six bytes with three per €, so five bytes hold only one €.
    EXPECT_EQ(EncodeFieldText(QStringLiteral("€€"), 5, &cut), QStringLiteral("€").toUtf8());
}

TEST(PackRecordCodec, FieldsReadBackAndOversizedLengthsAreRefused)
{
    PackRecordWriter writer(40);
    EXPECT_TRUE(writer.String(0, 10, QStringLiteral("name")));
    writer.Int32(20, -2);
    writer.Bool(30, true);
    QByteArray bytes = writer.Bytes();
    // A length byte of 4, the four letters, then seven zero bytes: the rest of the 10-byte text
    // area and the byte after it.
    EXPECT_EQ(bytes.mid(0, 12), QByteArray("\4name\0\0\0\0\0\0\0", 12));
    PackRecordReader reader(bytes);
    EXPECT_EQ(reader.String(0, 10), QStringLiteral("name"));
    EXPECT_EQ(reader.Int32(20), -2);
    EXPECT_TRUE(reader.Bool(30));
    // A length of 11 is more than the field's capacity of 10, so String returns no value instead
    // of reading past the field.
    bytes[0] = 11;
    // At offset 35, the 1 + 10 bytes of the field would end at byte 46, past the 40-byte record.
    EXPECT_FALSE(PackRecordReader(bytes).String(0, 10).has_value());
    // A field reaching past the record is refused too.
    EXPECT_FALSE(PackRecordReader(bytes).String(35, 10).has_value());
}

// ---- Byte layout -------------------------------------------------------------

TEST_F(PackListFileTest, ExportWritesTheGroupedLayoutByteForByte)
{
    BuildTwoChannels();
    const PackListResult result = ExportPacksFromDatabase(Path("out.qvp"), m_offers, m_passphrase);
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(result.Packs, 3);
    EXPECT_EQ(result.Message, QStringLiteral("*** Packets successfully exported to ") + Path("out.qvp"));
    QFile file(Path("out.qvp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing hex with spaces makes a failure show which bytes differ.
    EXPECT_EQ(file.readAll().toHex(' '), Fixture("twochannels.qvp").toHex(' '));
}

TEST_F(PackListFileTest, ImportOfTheGoldenFileRebuildsNetworkChannelsBotsAndPacks)
{
    // The values checked here are the ones BuildTwoChannels sets, so this test and the export test
    // together show that the fixture and the builder describe the same database.
    const PackListResult result = Import(Fixture("twochannels.qvp"));
    EXPECT_TRUE(result.Ok) << result.Message.toStdString();
    EXPECT_EQ(result.Message, QStringLiteral("*** Packets successfully imported from ") + Path("in.qvp"));
    EXPECT_EQ(result.Packs, 3);
    const auto network = m_registry.Find(QStringLiteral("testnet"));
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->AutoConnect);
    EXPECT_FALSE(network->Reconnect);
    EXPECT_TRUE(network->NickServEnabled);
    EXPECT_EQ(network->NickServName, QStringLiteral("NickServ"));
    ASSERT_TRUE(network->FindServer(QStringLiteral("irc.test.example")));
    EXPECT_EQ(network->Port.load(), 6667);
    const auto xdcc = network->FindChannel(QStringLiteral("#xdcc"));
    ASSERT_TRUE(xdcc);
    EXPECT_EQ(xdcc->Key, QStringLiteral("k3y"));
    EXPECT_TRUE(xdcc->AutoJoin);
    ASSERT_TRUE(network->FindChannel(QStringLiteral("#more")));
    EXPECT_TRUE(network->FindChannel(QStringLiteral("#more"))->ExcludeFromCleanup);
    const auto pack = m_offers.FindPack(QStringLiteral("Bot|A"), QStringLiteral("#02"));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->Description, QStringLiteral("Ümlaut ä.avi"));
    EXPECT_EQ(pack->SizeText, QStringLiteral("1.4G"));
    EXPECT_EQ(pack->Bot->Channel.lock(), xdcc);
    EXPECT_EQ(m_offers.FindBot(QStringLiteral("OtherBot"))->Channel.lock()->Name, QStringLiteral("#more"));
    // Imported bots start offline.
    EXPECT_FALSE(pack->Bot->Online.load());
    EXPECT_EQ(m_view.rows.size(), 3u);
}

TEST_F(PackListFileTest, SingleByteTextOfOlderFilesIsReadByItsCodePage)
{
    // The description holds é and è stored one byte each, and they must come back as the same
    // characters.
    const PackListResult result = Import(Fixture("singlebyte.qvp"));
    EXPECT_TRUE(result.Ok) << result.Message.toStdString();
    const auto network = m_registry.Find(QStringLiteral("oldnet"));
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->NickServName.isEmpty());
    EXPECT_TRUE(network->Reconnect);
    const auto pack = m_offers.FindPack(QStringLiteral("Arch"), QStringLiteral("#3"));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->Description, QStringLiteral("café crème.txt"));
}

// ---- Round trip ----------------------------------------------------------------

TEST_F(PackListFileTest, ExportThenImportIntoAnotherInstallationKeepsEverything)
{
    BuildTwoChannels();
    const auto network = m_registry.Find(QStringLiteral("testnet"));
    // Set after the build so that it goes through export and import. Both sides use m_passphrase,
    // so the password read back must match.
    network->NickServPass = QStringLiteral("s3cret");
    ASSERT_TRUE(ExportPacksFromDatabase(Path("out.qvp"), m_offers, m_passphrase).Ok);

    IrcModel otherIrc;
    NetworkRegistry otherRegistry(otherIrc.context);
    RegistryPackListNetworks otherNetworks(otherRegistry);
    FakeView otherView;
    // The second setup shares the job queue but has its own registry, offers and view.
    TxIrcOffers other(&m_jobs);
    other.SetPacketListView(&otherView);
    const PackListResult result =
        ImportPacksFromDatabase(Path("out.qvp"), other, otherNetworks, m_passphrase);
    ASSERT_TRUE(result.Ok) << result.Message.toStdString();
    const auto imported = otherRegistry.Find(QStringLiteral("testnet"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->NickServPass, QStringLiteral("s3cret"));
    std::vector<QString> before, after;
    for (const auto& pack : m_offers.Packs())
        before.push_back(pack->Bot->Nick + pack->PackNo + pack->SizeText + pack->Description);
    for (const auto& pack : other.Packs())
        after.push_back(pack->Bot->Nick + pack->PackNo + pack->SizeText + pack->Description);
    // Sorting both lists makes the comparison ignore the order the packs are listed in.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST_F(PackListFileTest, AnExistingNetworkKeepsItsOwnOptionsAndGainsOnlyWhatIsMissing)
{
    // The network already exists here with its own NickServ name and server. The import keeps
    // those options, leaves AutoConnect off although the file sets it, and only adds the file's
    // server.
    auto network = m_registry.AddNetwork(QStringLiteral("testnet"));
    network->NickServName = QStringLiteral("Mine");
    network->AddServer(QStringLiteral("irc.mine.example"), 6697);
    ASSERT_TRUE(Import(Fixture("twochannels.qvp")).Ok);
    EXPECT_EQ(network->NickServName, QStringLiteral("Mine"));
    EXPECT_FALSE(network->AutoConnect);
    EXPECT_TRUE(network->FindServer(QStringLiteral("irc.mine.example")));
    EXPECT_TRUE(network->FindServer(QStringLiteral("irc.test.example")));
    EXPECT_EQ(m_offers.PackIndexCount(), 3);
}

TEST_F(PackListFileTest, TooLongTextsAreCutAndAPasswordTooLongForItsFieldIsLeftOut)
{
    auto network = m_registry.AddNetwork(QStringLiteral("testnet"));
    network->AddServer(QStringLiteral("irc.test.example"), 6667);
    // Too long to fit its field, so the export leaves it out and adds one note naming the network.
    network->NickServPass = QStringLiteral("a password far too long for thirty base64 characters");
    auto channel = network->AddChannel(QStringLiteral("#xdcc"));
    // 25 characters. The file keeps only 20, so the bot is found below as "ABotWithANickOfTwent".
    auto bot = m_offers.AddBot(QStringLiteral("ABotWithANickOfTwentyFive"), channel, network);
    m_offers.AddOrUpdatePack(QStringLiteral("#12345"), QStringLiteral("1M"), QString(120, QLatin1Char('d')),
                             bot);
    const PackListResult exported = ExportPacksFromDatabase(Path("out.qvp"), m_offers, m_passphrase);
    ASSERT_TRUE(exported.Ok);
    // Exactly one note: the cut nick and description add none, only the dropped password does.
    ASSERT_EQ(exported.Notes.size(), 1);
    EXPECT_TRUE(exported.Notes.front().contains(QStringLiteral("NickServ password of network testnet")));

    TxIrcOffers other(&m_jobs);
    IrcModel otherIrc;
    NetworkRegistry otherRegistry(otherIrc.context);
    RegistryPackListNetworks otherNetworks(otherRegistry);
    ASSERT_TRUE(ImportPacksFromDatabase(Path("out.qvp"), other, otherNetworks, m_passphrase).Ok);
    EXPECT_TRUE(otherRegistry.Find(QStringLiteral("testnet"))->NickServPass.isEmpty());
    const auto pack = other.FindPack(QStringLiteral("ABotWithANickOfTwent"), QStringLiteral("#12345"));
    ASSERT_TRUE(pack);
    // The 120 characters of the description come back as 100.
    EXPECT_EQ(pack->Description, QString(100, QLatin1Char('d')));
}

TEST_F(PackListFileTest, AnEmptyDatabaseWritesNoFileAndLeavesAnOldOneAlone)
{
    const QString path = Write("old contents", "out.qvp");
    const PackListResult result = ExportPacksFromDatabase(path, m_offers, m_passphrase);
    EXPECT_TRUE(result.Ok);
    // With no packs the export succeeds but writes nothing and says nothing, so the old file keeps
    // its contents.
    EXPECT_FALSE(result.Written);
    EXPECT_TRUE(result.Message.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
}

TEST_F(PackListFileTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    BuildTwoChannels();
    const QString path = Path("missing-folder/out.qvp");
    const PackListResult result = ExportPacksFromDatabase(path, m_offers, m_passphrase);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("*** Error while exporting packets to ") + path));
    // The failed export leaves no file at that path.
    EXPECT_FALSE(QFile::exists(path));
}

// ---- Damaged files -----------------------------------------------------------------

// Every cut of the golden file: inside the header or an item it is an error
// that says how much was read; at an item boundary it is a shorter but whole
// file, read as far as it goes.
TEST_F(PackListFileTest, EveryTruncationEndsWithAClearMessage)
{
    const QByteArray golden = Fixture("twochannels.qvp");
    // Offsets where an item ends, and the packs read up to there.
    std::map<int, int> boundaries;
    // The walk starts after the two header bytes. Each item is one tag byte plus its record, and
    // each item end is mapped to the number of pack items met so far.
    for (int at = 2, packs = 0; at < golden.size();) {
        const quint8 tag = quint8(golden[at]);
        at += 1 + PackListFile::RecordSize(tag);
        packs += tag == PackTree::PackTag;
        boundaries[at] = packs;
    }
    // A cut right after the header is a whole file with no packs.
    boundaries[2] = 0;
    // The last boundary must equal the file size, or the walk misread a record size.
    ASSERT_EQ(boundaries.rbegin()->first, golden.size());
    for (int length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        // A fresh registry and offers for each cut, so packs from one import do not add to the
        // next.
        IrcModel irc;
        NetworkRegistry registry(irc.context);
        RegistryPackListNetworks networks(registry);
        TxIrcOffers offers(&m_jobs);
        const PackListResult result =
            ImportPacksFromDatabase(Write(golden.left(length)), offers, networks, m_passphrase);
        const auto boundary = boundaries.find(length);
        if (boundary != boundaries.end()) {
            EXPECT_TRUE(result.Ok) << result.Message.toStdString();
            EXPECT_EQ(result.Packs, boundary->second);
            continue;
        }
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Message.contains(QStringLiteral("successfully")));
        EXPECT_TRUE(result.Message.startsWith(QStringLiteral("*** Error while importing pack list from ")))
            << result.Message.toStdString();
        // Lengths 0 and 1 cut the header itself, so only the general error text is checked for
        // them.
        if (length >= 2) {
            // upper_bound finds the first item end after the cut and prev steps back to the last
            // one before it. A cut inside the first pack item gives the count stored there, 0.
            const int packsBefore = std::prev(boundaries.upper_bound(length))->second;
            EXPECT_EQ(result.Packs, packsBefore);
            EXPECT_TRUE(result.Message.contains(QStringLiteral("the file ends inside an item at byte")));
            EXPECT_TRUE(result.Message.contains(QStringLiteral("%1 pack").arg(packsBefore)))
                << result.Message.toStdString();
        }
    }
}

TEST_F(PackListFileTest, AnotherHeaderIsRejectedAndChangesNothing)
{
    QByteArray bytes = Fixture("twochannels.qvp");
    bytes[1] = '\2';
    const PackListResult result = Import(bytes);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("*** Error while importing pack list from ") +
                                          Path("in.qvp")));
    // Nothing reaches the registry or the offers, so the header is checked before any item is
    // used.
    EXPECT_EQ(m_registry.Count(), 0);
    EXPECT_EQ(m_offers.PackIndexCount(), 0);
}

struct DamagedCase
{
    const char* name;
    QByteArray items;  // after the header
    int packs;         // read
    const char* says;  // in the message
    // When ends is false, the item is skipped and the import goes on, so the message names the
    // problem but does not start with the error prefix.
    bool ends = false; // the import stops there (else the item is skipped)
};

// Network, server, channel and bot: the chain a pack item needs before it can be read.
const QByteArray Start =
    NetworkItem("net") + ServerItem("irc.example", 6667) + ChannelItem("#xdcc") + BotItem("Bot");

// A hand-made file may list a pack twice, even under a repeated bot item:
// the later item updates the pack, and the count is of packs, not items.
TEST_F(PackListFileTest, APackListedTwiceIsOnePack)
{
    const QByteArray twice = Item(5, {{0, 10, "#1"}, {11, 10, "2M"}, {22, 100, "second"}});
    // The second "#1" pack under the repeated bot replaces the first one's size and description.
    // The final pack numbered "x" makes the result a failure, while the count stays at the two
    // distinct packs.
    const PackListResult result = Import(Header + Start + PackItem("#1") + PackItem("#2") + BotItem("Bot") + twice +
                                         BotItem("Bot") + PackItem("x"));
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(m_offers.PackIndexCount(), 2);
    EXPECT_EQ(result.Packs, 2);
    EXPECT_TRUE(result.Message.contains(QStringLiteral("2 packs read"))) << result.Message.toStdString();
    const auto pack = m_offers.FindPack(QStringLiteral("Bot"), QStringLiteral("#1"));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->Description, QStringLiteral("second"));
}

class DamagedFile : public PackListFileTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(DamagedFile, IsReadAsFarAsItIsSoundAndNeverCalledASuccess)
{
    const DamagedCase& c = GetParam();
    const PackListResult result = Import(Header + c.items);
    // A damaged file is never reported as Ok, even when every usable item was read.
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Message.contains(QStringLiteral("successfully"))) << result.Message.toStdString();
    EXPECT_TRUE(result.Message.contains(QLatin1String(c.says))) << result.Message.toStdString();
    EXPECT_EQ(result.Message.startsWith(QStringLiteral("*** Error while importing")), c.ends)
        << result.Message.toStdString();
    EXPECT_EQ(result.Packs, c.packs);
    // Skipped items add nothing to the offers, so the index holds exactly the packs reported.
    EXPECT_EQ(m_offers.PackIndexCount(), c.packs);
    // No name that would break an IRC line got in.
    for (const auto& bot : m_offers.Bots())
        EXPECT_FALSE(bot->Nick.contains(QLatin1Char(' ')) || bot->Nick.contains(QLatin1Char('\r')));
}

QByteArray WithByte(QByteArray item, int at, char value)
{
    // Byte 0 of an item is its tag, so byte 1 is the length byte of its first field: 11 exceeds a
    // pack number's capacity of 10, and 21 exceeds a nick's 20.
    item[at] = value;
    return item;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{"UnknownTag", Start + PackItem("#1") + QByteArray(1, '\x09') + PackItem("#2"), 1,
                    "unknown item type 9 at byte", true},
        DamagedCase{"TagZero", Start + QByteArray(1, '\0') + PackItem("#2"), 0, "unknown item type 0", true},
        DamagedCase{"LengthLargerThanField", Start + WithByte(PackItem("#1"), 1, 11) + PackItem("#2"), 1,
                    "a pack with a text longer than its field"},
        DamagedCase{"LengthLargerThanNickField", Start + WithByte(BotItem("X"), 1, 21) + PackItem("#1"), 0,
                    "a bot with a nick longer than its field"},
        DamagedCase{"OrphanPack", NetworkItem("net") + ChannelItem("#xdcc") + PackItem("#1"), 0,
                    "a pack without its bot"},
        DamagedCase{"OrphanBot", NetworkItem("net") + BotItem("Bot") + PackItem("#1"), 0,
                    "a bot without its channel"},
        DamagedCase{"OrphanChannel", ChannelItem("#xdcc") + BotItem("Bot") + PackItem("#1"), 0,
                    "a channel without its network"},
        DamagedCase{"PortZero", Start + PackItem("#1") + ServerItem("irc.other", 0), 1,
                    "a server with port 0"},
        DamagedCase{"PortTooLarge", Start + ServerItem("irc.other", 65536) + PackItem("#1"), 1,
                    "a server with port 65536"},
        DamagedCase{"PortNegative", Start + ServerItem("irc.other", -1) + PackItem("#1"), 1, "port -1"},
        DamagedCase{"NickWithLineBreak", Start + BotItem("evil\r\nQUIT") + PackItem("#1"), 0,
                    "a bot with an unusable nick"},
        DamagedCase{"NickWithBlank", Start + BotItem("a b") + PackItem("#1"), 0,
                    "a bot with an unusable nick"},
        DamagedCase{"NickWithComma", Start + BotItem("a,b") + PackItem("#1"), 0,
                    "a bot with an unusable nick"},
        DamagedCase{"NickWithNul", Start + BotItem(QByteArray("a\0b", 3)) + PackItem("#1"), 0,
                    "a bot with an unusable nick"},
        DamagedCase{"EmptyNick", Start + BotItem("") + PackItem("#1"), 0, "a bot with an unusable nick"},
        DamagedCase{"ChannelWithBlank",
                    NetworkItem("net") + ChannelItem("#a b") + BotItem("Bot") + PackItem("#1"), 0,
                    "a channel with an unusable name"},
        DamagedCase{"ChannelWithComma",
                    NetworkItem("net") + ChannelItem("#a,#b") + BotItem("Bot") + PackItem("#1"), 0,
                    "a channel with an unusable name"},
        DamagedCase{"ChannelWithoutPrefix",
                    NetworkItem("net") + ChannelItem("xdcc") + BotItem("Bot") + PackItem("#1"), 0,
                    "a channel with an unusable name"},
        DamagedCase{"KeyWithLineBreak",
                    NetworkItem("net") + ChannelItem("#xdcc", "k\nJOIN #x") + BotItem("Bot") + PackItem("#1"),
                    0, "channel #xdcc with an unusable key"},
        DamagedCase{"HostWithLineBreak", NetworkItem("net") + ServerItem("irc.example\r\n", 6667), 0,
                    "a server with an unusable host name"},
        DamagedCase{"NetworkWithLineBreak", NetworkItem("net\n") + ChannelItem("#xdcc") + BotItem("Bot"), 0,
                    "a network with an unusable name"},
        DamagedCase{"PackNumberWithCommand", Start + PackItem("#1\r\nQUIT"), 0,
                    "a pack with an unusable number"},
        DamagedCase{"PackNumberWithBlank", Start + PackItem("#1 2") + PackItem("#3"), 1,
                    "a pack with an unusable number"},
        DamagedCase{"NickServNameWithBlank",
                    Item(1, {{0, 50, "net"}, {54, 30, "Nick Serv"}}) + ChannelItem("#xdcc") + BotItem("Bot") +
                        PackItem("#1"),
                    1, "an unusable NickServ name of network net"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

} // namespace
