/*
 * Tests loading, checking, upgrading and saving the network list through a real Engine on a
 * temporary data home. NetworkListTest builds the Engine without starting it, puts a fixture or
 * hand-written bytes under home/ini, then runs the two start-up steps, LoadAtStartup followed by
 * VerifyAndRead. The outcome is read from the network registry, the lines the engine logs, the
 * prompts DefaultAnswerPrompt records in told, and the bytes left in the file. Parameterised
 * suites pair a file or value with what the list must make of it, the golden suite comparing whole
 * rewritten files. Other tests cover adding, editing and reordering, the NickServ password cipher,
 * TLS server entries and a full Engine::Start.
 */
#include "common/codepage.h"
#include "app/engine.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "netlist/networklist.h"
#include "support/tempdir.h"
#include "unit/common/tracecapture.h"

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using quillon::DataHome;
using quillon::DefaultAnswerPrompt;
using quillon::Engine;
using quillon::NetworkList;
using quillon::TxIrcNetwork;

namespace {

// Reads a file from the fixture directory; a missing or unreadable one gives an empty array, which
// Install reports as a failed expectation.
QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/netlist/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns the UTF-8 Cyrillic literals of this source into QStrings, e.g. names looked up with Find.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An engine on a fresh data home, not started: the tests drive the network
// list's start-up steps themselves and read the message log.
class NetworkListTest : public ::testing::Test
{
protected:
    // m_dir and m_prompt are declared before m_engine, so both exist when the engine is built from
    // them.
    NetworkListTest() : m_engine(DataHome(m_dir.filePath("home")), m_prompt)
    {
        // Every logged line is kept in order, so tests can compare the whole log or just its last
        // line.
        QObject::connect(&m_engine, &Engine::messageLogged,
                         [this](const QString& line) { m_log.append(line); });
    }

    NetworkList& List() { return m_engine.NetList(); }
    QString IniFile(const QString& name) const { return m_dir.filePath("home/ini/" + name); }
    QByteArray ReadIni(const QString& name) const { return m_dir.read("home/ini/" + name); }
    // Writes under the name given in home/ini, tarvik.xml by default, and returns the path
    // written.
    QString Install(const QString& fixture, const QString& as = "tarvik.xml")
    {
        const QByteArray bytes = Fixture(fixture);
        EXPECT_FALSE(bytes.isEmpty()) << fixture.toStdString();
        return m_dir.write("home/ini/" + as, bytes);
    }
    // Both halves of the start-up steps on the file in "ini/".
    void StartUp(const QString& file = "tarvik.xml")
    {
        // Tests that need only the upgrade check call CheckForInvalidSyntax directly instead of
        // these two steps.
        List().LoadAtStartup(IniFile(file));
        List().VerifyAndRead();
    }
    // Null for a name the list did not produce; each test asserts the result before using it.
    std::shared_ptr<TxIrcNetwork> Network(const QString& name) { return m_engine.Networks().Find(name); }

    quillon::test::TempDir m_dir;
    DefaultAnswerPrompt m_prompt;
    Engine m_engine;
    QStringList m_log;
};

TEST_F(NetworkListTest, CyrillicListLoadsIntoNetworksServersAndChannels)
{
    const QString path = Install("cyrillic.xml");
    StartUp();

    // A list without errors asks the user nothing.
    EXPECT_TRUE(m_prompt.told.isEmpty()) << m_prompt.told.join('\n').toStdString();
    // Exactly these two lines and no upgrade message, so the fixture already has the current
    // declaration.
    EXPECT_EQ(m_log, QStringList({"** Verifying tarvik.xml", "** Verify finished. No errors were found."}));
    // Verification writes the list back unchanged.
    EXPECT_EQ(ReadIni("tarvik.xml"), Fixture("cyrillic.xml"));

    ASSERT_EQ(m_engine.Networks().Count(), 2);
    auto russian = Network(U("русская сеть"));
    ASSERT_TRUE(russian);
    EXPECT_TRUE(russian->AutoConnect);
    EXPECT_FALSE(russian->Reconnect);
    EXPECT_TRUE(russian->NickServEnabled);
    EXPECT_EQ(russian->NickServName, U("НикСерв"));
    EXPECT_EQ(russian->NickServPass, U("секрет"));
    EXPECT_EQ(russian->Host.get(), U("irc.сеть.рф"));
    EXPECT_EQ(russian->Port.load(), 6667);
    auto channel = russian->FindChannel(U("#канал"));
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->Key, U("Ключ"));
    EXPECT_TRUE(channel->AutoJoin);
    EXPECT_FALSE(channel->ExcludeFromCleanup);
    auto tree = russian->FindChannel(U("#ёлка"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->ExcludeFromCleanup);

    auto other = Network(U("ещё"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->NickServName, "");
    EXPECT_EQ(other->NickServPass, "");
    EXPECT_EQ(other->Port.load(), 7000);

    // Every network waits in the connect queue.
    EXPECT_EQ(m_engine.Networks().ConnectQueue().Count(), 2);
}

TEST_F(NetworkListTest, ExportWritesTheListAndImportMergesIt)
{
    Install("cyrillic.xml");
    StartUp();
    const QString exported = m_dir.filePath("export/list.xml");
    ASSERT_TRUE(List().ExportNetworkList(exported));
    EXPECT_EQ(m_log.last(), "*** Network list successfully saved to " + exported);
    // Same networks in the same order, the password enciphered anew.
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Exporting the freshly verified list gives back the fixture's bytes exactly.
    EXPECT_EQ(file.readAll(), Fixture("cyrillic.xml"));

    // A second installation that has one of the networks with one channel
    // and its own options.
    quillon::test::TempDir otherDir;
    DefaultAnswerPrompt otherPrompt;
    Engine other(DataHome(otherDir.filePath("home")), otherPrompt);
    QStringList otherLog;
    QObject::connect(&other, &Engine::messageLogged, [&](const QString& line) { otherLog.append(line); });
    // One network with one channel, the names given as raw bytes in the code page the declaration
    // names; its options differ from the fixture so the merge can be seen to keep them.
    otherDir.write(
        "home/ini/tarvik.xml",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
        "  <network name=\"\xF0\xF3\xF1\xF1\xEA\xE0\xFF \xF1\xE5\xF2\xFC\" autoconnect=\"false\" "
        "reconnect=\"true\" nickservenabled=\"false\" nickservpass=\"\" nickservname=\" \">\n"
        "    <channel name=\"#\xEA\xE0\xED\xE0\xEB\" key=\"mine\" autojoin=\"false\" exclude=\"false\"/>\n"
        "  </network>\n</root>\n");
    other.NetList().LoadAtStartup(otherDir.filePath("home/ini/tarvik.xml"));
    other.NetList().VerifyAndRead();

    // The import runs in the second engine, after its own start-up steps.
    ASSERT_TRUE(other.NetList().ImportNetworkList(exported));
    EXPECT_EQ(otherLog.last(), "*** Network list successfully loaded from " + exported);
    // Two networks came in and the list had one, so one was merged into the existing network
    // instead of added.
    ASSERT_EQ(other.Networks().Count(), 2);

    // The existing network keeps its options and its channel, and gains
    // what it lacked.
    auto russian = other.Networks().Find(U("русская сеть"));
    ASSERT_TRUE(russian);
    // The existing network keeps AutoConnect off and its empty password: imported options do not
    // override.
    EXPECT_FALSE(russian->AutoConnect);
    EXPECT_EQ(russian->NickServPass, "");
    EXPECT_EQ(russian->FindChannel(U("#канал"))->Key, "mine");
    // A channel the existing network lacked is added with the imported options.
    ASSERT_TRUE(russian->FindChannel(U("#ёлка")));
    EXPECT_TRUE(russian->FindChannel(U("#ёлка"))->ExcludeFromCleanup);
    ASSERT_TRUE(russian->FindServer(U("irc.сеть.рф")));

    // The new network comes with its options.
    auto added = other.Networks().Find(U("ещё"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->Reconnect);
    EXPECT_EQ(added->NickServName, "");
    EXPECT_EQ(added->Port.load(), 7000);

    // The file holds the merged list: the existing entries first.
    const QString merged = quillon::DecodeWindows1251(otherDir.read("home/ini/tarvik.xml"));
    // The existing channel keeps its place, and the server and channel the import adds follow it.
    EXPECT_TRUE(
        merged.contains(U("<channel name=\"#канал\" key=\"mine\" autojoin=\"false\" exclude=\"false\"/>\n"
                          "    <server name=\"irc.сеть.рф\" port=\"6667\"/>\n"
                          "    <channel name=\"#ёлка\" key=\"\" autojoin=\"false\" exclude=\"true\"/>\n")))
        << merged.toStdString();
    // The new network's empty NickServ name is written as a single blank.
    EXPECT_TRUE(merged.contains(U("<network name=\"ещё\" autoconnect=\"false\" reconnect=\"true\" "
                                  "nickservenabled=\"false\" nickservname=\" \" nickservpass=\"\">")))
        << merged.toStdString();
}

// Files that failed to load stay on disk as they were; only a change by the
// user writes the list again.
struct UnreadableCase
{
    // Also used as the test name.
    const char* label;
    QByteArray bytes;
};

class UnreadableList : public NetworkListTest, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(UnreadableList, GivesTheErrorBoxAndKeepsTheFile)
{
    const QByteArray bytes = GetParam().bytes;
    // Written raw, then the normal start-up steps run on it.
    m_dir.write("home/ini/tarvik.xml", bytes);
    StartUp();

    // Exactly one prompt, naming the full path of the file.
    EXPECT_EQ(m_prompt.told, QStringList{"Can't open server file (" + IniFile("tarvik.xml") + ")."});
    EXPECT_TRUE(List().LoadFailed());
    EXPECT_EQ(m_engine.Networks().Count(), 0);
    // The failed load leaves the file untouched.
    EXPECT_EQ(ReadIni("tarvik.xml"), bytes);
    // Nothing was read, so nothing was verified.
    EXPECT_TRUE(m_log.filter("Verif").isEmpty()) << m_log.join('\n').toStdString();

    // The user adds a network: the list is written from the empty document.
    ASSERT_TRUE(List().AddNetwork("fresh", true, false, "", "NickServ", true, false));
    EXPECT_FALSE(List().LoadFailed());
    EXPECT_TRUE(ReadIni("tarvik.xml").contains("<network name=\"fresh\""));
}

// The first half of a valid list: an XML document cut off midway.
QByteArray Truncated()
{
    const QByteArray whole = Fixture("cyrillic.xml");
    return whole.left(whole.size() / 2);
}

// 151 is odd, so (i * 151 + 7) & 0xFF runs through all 256 byte values once per 256 steps: i = 0
// gives 7, i = 1 gives 158, and the 512 bytes hold every value twice, zeros and control bytes
// included.
QByteArray Binary()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char((i * 151 + 7) & 0xFF));
    return bytes;
}

// The last case is an unclosed document in the old structure, so a file that would need the
// upgrade is refused the same way.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableList,
    ::testing::Values(UnreadableCase{"Truncated", Truncated()}, UnreadableCase{"Binary", Binary()},
                      UnreadableCase{"OldStructureTruncated", "<servers><net name=\"a\">"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NetworkListTest, OversizedListIsRefusedAndLeftAsItIs)
{
    // A list far larger than any real one: a valid start, then zeros (sparse on disk).
    const QString path =
        m_dir.write("home/ini/tarvik.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                                           "<network name=\"big\"/>\n");
    // One byte over the limit, so the refusal is due to size alone.
    const qint64 size = quillon::NetworkListDocument::kMaxFileBytes + 1;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Growing the file fills it with zero bytes after the valid start.
        ASSERT_TRUE(file.resize(size));
    }
    // Only the first 100 bytes are compared, enough to cover the written start without reading the
    // whole file back.
    const auto head = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(100) : QByteArray();
    };
    const QByteArray before = head();
    StartUp();

    EXPECT_EQ(m_prompt.told, QStringList{"Can't open server file (" + path + ")."});
    EXPECT_EQ(m_engine.Networks().Count(), 0);
    const QStringList reasons = m_log.filter(path);
    ASSERT_EQ(reasons.size(), 1) << m_log.join('\n').toStdString();
    // The size comes from kMaxFileBytes but the expected text is fixed here, so the two must
    // change together.
    EXPECT_TRUE(reasons[0].contains("64 MiB")) << reasons[0].toStdString();
    // Neither the size nor the start of the file changes.
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(head(), before);
}

TEST_F(NetworkListTest, NoFileAndNoOldListGiveANewEmptyList)
{
    // Without tarvik.xml or an old list, start-up writes a new file holding only the declaration
    // and an empty root.
    StartUp();
    EXPECT_EQ(ReadIni("tarvik.xml"), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root/>\n");
    EXPECT_EQ(m_engine.Networks().Count(), 0);
    EXPECT_EQ(m_log.last(), "** Verify finished. No errors were found.");
}

// Golden files: what the start-up steps make of a file.
struct GoldenCase
{
    const char* fixture;
    // Fixture name of the file the start-up steps must leave behind.
    const char* expected;
    QStringList messages; // after "** Verifying tarvik.xml"
};

class GoldenList : public NetworkListTest, public ::testing::WithParamInterface<GoldenCase>
{
};

TEST_P(GoldenList, StartUpRewritesTheFileAsExpected)
{
    Install(GetParam().fixture);
    StartUp();
    EXPECT_TRUE(m_prompt.told.isEmpty()) << m_prompt.told.join('\n').toStdString();
    // Both sides are read as Latin-1, one character per byte, so the comparison is byte-exact and
    // a difference prints as text.
    EXPECT_EQ(QString::fromLatin1(ReadIni("tarvik.xml")), QString::fromLatin1(Fixture(GetParam().expected)));
    EXPECT_EQ(m_log, GetParam().messages);
}

// The upgrade line comes before "** Verifying"; a duplicate channel counts as one error, a
// duplicate network whose server is moved into the first counts as two.
INSTANTIATE_TEST_SUITE_P(
    Files, GoldenList,
    ::testing::Values(
        GoldenCase{"old_nodecl.xml",
                   "old_nodecl.expected.xml",
                   {"** Finished upgrading to new XML structure", "** Verifying tarvik.xml",
                    "** Verify finished. No errors were found."}},
        GoldenCase{"old_latin1.xml",
                   "old_latin1.expected.xml",
                   {"** Finished upgrading to new XML structure", "** Verifying tarvik.xml",
                    "** Verify finished. No errors were found."}},
        GoldenCase{"duplicate_channels.xml",
                   "duplicate_channels.expected.xml",
                   {"** Verifying tarvik.xml", "---> Removed duplicate channel property (network #1 - #a)",
                    "** Verify finished. 1 error(s) were found."}},
        GoldenCase{"duplicate_networks.xml",
                   "duplicate_networks.expected.xml",
                   {"** Verifying tarvik.xml", "---> Duplicate network found (network #1 - net)",
                    "      -> Moved server (network #1 - s2)",
                    "** Verify finished. 2 error(s) were found."}}),
    [](const auto& info) {
        // The test name is the fixture name up to the first dot: "old_nodecl.xml" gives
        // "old_nodecl".
        std::string name = info.param.fixture;
        return name.substr(0, name.find('.'));
    });

TEST_F(NetworkListTest, UpgradedListHasNoExcludeAndReconnectsByDefault)
{
    Install("old_nodecl.xml");
    StartUp();
    auto alpha = Network("alpha");
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->AutoConnect);
    EXPECT_TRUE(alpha->Reconnect);
    EXPECT_EQ(alpha->NickServName, "Bot");
    ASSERT_TRUE(alpha->FindChannel("#one"));
    // ExcludeFromCleanup is off after the upgrade, which drops the exclude attribute, as the
    // declaration test shows.
    EXPECT_FALSE(alpha->FindChannel("#one")->ExcludeFromCleanup);
    EXPECT_FALSE(Network("beta")->Reconnect);
    EXPECT_EQ(Network("beta")->NickServName, "NickServ");
}

// The upgrade looks at the declaration only: version 1.0 (or any three
// characters) with windows-1251 in any case is current.
struct DeclarationCase
{
    // Prepended as the file's first bytes; an empty string means no declaration at all.
    const char* declaration;
    bool upgraded;
};

class Declaration : public NetworkListTest, public ::testing::WithParamInterface<DeclarationCase>
{
};

TEST_P(Declaration, DecidesWhetherTheFileIsUpgraded)
{
    // The channel carries exclude="true" as a marker: the upgrade removes it, so its absence shows
    // the upgrade ran.
    const QByteArray bytes =
        QByteArray(GetParam().declaration) +
        "<root><network name=\"n\"><channel name=\"#c\" exclude=\"true\"/></network></root>";
    const QString path = m_dir.write("home/ini/tarvik.xml", bytes);
    // Only the syntax check runs here, not the full start-up.
    List().CheckForInvalidSyntax(path);
    if (GetParam().upgraded) {
        EXPECT_EQ(m_log, QStringList{"** Finished upgrading to new XML structure"});
        EXPECT_FALSE(ReadIni("tarvik.xml").contains("exclude"));
    } else {
        // A current file gives no message and keeps its bytes exactly.
        EXPECT_TRUE(m_log.isEmpty());
        EXPECT_EQ(ReadIni("tarvik.xml"), bytes);
    }
}

// Single quotes, upper case and version "1.1" count as current; no declaration, no encoding or any
// other encoding forces the upgrade.
INSTANTIATE_TEST_SUITE_P(
    Files, Declaration,
    ::testing::Values(DeclarationCase{"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", false},
                      DeclarationCase{"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>", false},
                      DeclarationCase{"<?xml version='1.1' encoding='Windows-1251'?>", false},
                      DeclarationCase{"", true}, DeclarationCase{"<?xml version=\"1.0\"?>", true},
                      DeclarationCase{"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true},
                      DeclarationCase{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true}));

// The reading rules of the attributes, one network or server per row.
TEST_F(NetworkListTest, AttributesAreReadByTheirRules)
{
    // One network per reading rule; the fifth is named in raw code-page bytes and holds the server
    // and channel cases.
    m_dir.write("home/ini/tarvik.xml",
                "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                "<network name=\"Missing\"/>\n"
                "<network name=\"empty\" reconnect=\"\" nickservname=\"\"/>\n"
                "<network name=\"space\" reconnect=\"true\" nickservname=\" \"/>\n"
                "<network name=\"other\" reconnect=\"yes\" nickservname=\"Bot\" autoconnect=\"True\" "
                "nickservenabled=\"TRUE\"/>\n"
                "<network name=\"\xD1\xC5\xD2\xDC\" reconnect=\"false\" autoconnect=\"true\" "
                "nickservenabled=\"true\">\n"
                "  <server name=\"A.Example\" port=\"  +7000\"/>\n"
                "  <server name=\"b\" port=\"70x\"/>\n"
                "  <server name=\"c\" port=\"2147483648\"/>\n"
                "  <server name=\"d\" port=\"-5\"/>\n"
                "  <server name=\"e\"/>\n"
                "  <channel name=\"Chan\"/>\n"
                "  <channel name=\"#\xCA\xC0\xCD\xC0\xCB\" key=\"Key\" autojoin=\"true\" exclude=\"true\"/>\n"
                "  <unknown name=\"zzz\"/>\n"
                "</network>\n</root>\n");
    StartUp();

    struct Row
    {
        QString name;
        bool reconnect;
        QString nickServName;
        bool autoConnect;
        bool nickServEnabled;
    };
    // "Missing" comes back as "missing", so names are lower-cased; reconnect is true when absent
    // or empty and false for "yes"; autoconnect and nickservenabled read "True" and "TRUE" as
    // false; an absent or empty nickservname becomes "NickServ", a single blank becomes empty.
    for (const Row& row :
         {Row{"missing", true, "NickServ", false, false}, Row{"empty", true, "NickServ", false, false},
          Row{"space", true, "", false, false}, Row{"other", false, "Bot", false, false},
          Row{U("сеть"), false, "NickServ", true, true}}) {
        SCOPED_TRACE(row.name.toStdString());
        auto network = Network(row.name);
        ASSERT_TRUE(network);
        EXPECT_EQ(network->Name, row.name);
        EXPECT_EQ(network->Reconnect, row.reconnect);
        EXPECT_EQ(network->NickServName, row.nickServName);
        EXPECT_EQ(network->AutoConnect, row.autoConnect);
        EXPECT_EQ(network->NickServEnabled, row.nickServEnabled);
    }

    auto network = Network(U("сеть"));
    // "  +7000" reads as 7000 and "A.Example" as "a.example"; "70x", the overflowing "2147483648"
    // and a missing port fall back to 6667; "-5" is kept as read, since reading does not check the
    // range the add operations enforce.
    const QList<QPair<QString, int>> ports = {
        {"a.example", 7000}, {"b", 6667}, {"c", 6667}, {"d", -5}, {"e", 6667}};
    for (const auto& [host, port] : ports) {
        auto server = network->FindServer(host);
        ASSERT_TRUE(server) << host.toStdString();
        EXPECT_EQ(server->Port, port) << host.toStdString();
    }
    // All five servers are kept, the odd ports included.
    EXPECT_EQ(network->Servers.Count(), 5);
    // Host is a.example, the first server element of this network.
    EXPECT_EQ(network->Host.get(), "a.example");

    // Two channels: the unknown element is skipped.
    ASSERT_EQ(network->Channels.Count(), 2);
    // "Chan" is stored as "#chan"; with no autojoin or exclude attribute both are off.
    auto chan = network->FindChannel("#chan");
    ASSERT_TRUE(chan);
    EXPECT_FALSE(chan->AutoJoin);
    EXPECT_FALSE(chan->ExcludeFromCleanup);
    auto cyrillic = network->FindChannel(U("#канал"));
    ASSERT_TRUE(cyrillic);
    EXPECT_EQ(cyrillic->Key, "Key");
    EXPECT_TRUE(cyrillic->AutoJoin);
    EXPECT_TRUE(cyrillic->ExcludeFromCleanup);
}

TEST_F(NetworkListTest, OldIniListIsConvertedAndKeptInPlace)
{
    // The old ini file is installed under its own name; no tarvik.xml exists beforehand.
    Install("tarvik.ini", "tarvik.ini");
    StartUp();
    EXPECT_TRUE(m_prompt.told.isEmpty());
    EXPECT_EQ(ReadIni("tarvik.xml"), Fixture("tarvik.expected.xml"));
    // The conversion leaves the ini file as it was, byte for byte.
    EXPECT_EQ(ReadIni("tarvik.ini"), Fixture("tarvik.ini"));

    auto sample = Network("sample");
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->AutoConnect);
    EXPECT_EQ(sample->NickServName, "");
    EXPECT_EQ(sample->Host.get(), "irc.sample.tld");
    EXPECT_EQ(sample->Port.load(), 6667);
    EXPECT_EQ(sample->FindChannel("#one")->Key, "key1");
    EXPECT_TRUE(sample->FindChannel("#one")->AutoJoin);
    EXPECT_FALSE(sample->FindChannel("#two")->AutoJoin);
    EXPECT_FALSE(sample->FindChannel("#three")->AutoJoin);
    EXPECT_EQ(sample->FindChannel("#three")->Key, "");
}

TEST(NetworkListRules, PortNumbers)
{
    // Leading blanks and a plus sign are accepted and the whole int range is kept; anything else
    // falls back to 6667: a trailing blank, hex, a lone sign, empty text, or a value past INT_MAX
    // such as 2147483648.
    const QList<QPair<QString, int>> cases = {{"6667", 6667},
                                              {" 7000", 7000},
                                              {"+1", 1},
                                              {"-2147483648", INT_MIN},
                                              {"2147483647", INT_MAX},
                                              {"2147483648", 6667},
                                              {"", 6667},
                                              {"-", 6667},
                                              {"7000 ", 6667},
                                              {"0x10", 6667},
                                              {"99999999999999999999", 6667}};
    for (const auto& [text, port] : cases)
        EXPECT_EQ(NetworkList::ReadPort(text), port) << text.toStdString();
}

TEST_F(NetworkListTest, NickServPasswordIsStoredEnciphered)
{
    StartUp();
    // withpass has an empty NickServ name, nopass the name "NickServ".
    ASSERT_TRUE(List().AddNetwork("withpass", false, false, "hunter2", "", true, true));
    ASSERT_TRUE(List().AddNetwork("nopass", false, false, "", "NickServ", true, false));

    const quillon::NetListElement* root = List().Document().Root();
    const QString stored = root->FindChild("network", "withpass")->AttributeValue("nickservpass");
    EXPECT_NE(stored, "hunter2");
    // The stored text is base64 of 7 bytes, the length of "hunter2": the cipher keeps the length.
    EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()).size(), 7);
    // Deciphering needs the passphrase from the engine's current settings.
    EXPECT_EQ(quillon::DecryptNickServPass(stored, m_engine.CurrentSettings().cipherpassphrase), "hunter2");
    // An empty NickServ name is stored as one blank and, below, read back as empty.
    EXPECT_EQ(root->FindChild("network", "withpass")->AttributeValue("nickservname"), " ");
    EXPECT_EQ(root->FindChild("network", "nopass")->AttributeValue("nickservpass"), "");
    EXPECT_FALSE(ReadIni("tarvik.xml").contains("hunter2"));

    // Read back by a fresh start.
    DefaultAnswerPrompt prompt;
    // A second engine on the same home reads the file written above.
    Engine again(DataHome(m_dir.filePath("home")), prompt);
    again.NetList().LoadAtStartup(IniFile("tarvik.xml"));
    again.NetList().VerifyAndRead();
    EXPECT_EQ(again.Networks().Find("withpass")->NickServPass, "hunter2");
    EXPECT_EQ(again.Networks().Find("withpass")->NickServName, "");
    EXPECT_EQ(again.Networks().Find("nopass")->NickServPass, "");
}

TEST_F(NetworkListTest, NickServPasswordWrittenInClearIsTakenAndStoredEnciphered)
{
    const QString passphrase = m_engine.CurrentSettings().cipherpassphrase;
    // Enciphered beforehand with the same passphrase the engine will use.
    const QString ciphered = quillon::EncryptNickServPass("already-ciphered", passphrase);
    // Four clear passwords, one enciphered and one empty; "letmein1" is eight characters of the
    // base64 alphabet, so it could pass for ciphered text.
    m_dir.write("home/ini/tarvik.xml",
                "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                "<network name=\"short\" nickservenabled=\"true\" nickservpass=\"hunter2\"/>\n"
                "<network name=\"symbols\" nickservpass=\"s3cr3t-Pa55!\"/>\n"
                "<network name=\"base64like\" nickservpass=\"letmein1\"/>\n"
                "<network name=\"ciphered\" nickservpass=\"" +
                    ciphered.toLatin1() +
                    "\"/>\n"
                    "<network name=\"none\" nickservpass=\"\"/>\n"
                    "</root>\n");
    // Collects trace output during start-up, checked at the end together with the log.
    quillon::test::TraceCapture traces;
    StartUp();

    const QList<QPair<QString, QString>> expected = {{"short", "hunter2"},
                                                     {"symbols", "s3cr3t-Pa55!"},
                                                     {"base64like", "letmein1"},
                                                     {"ciphered", "already-ciphered"},
                                                     {"none", ""}};
    const QByteArray file = ReadIni("tarvik.xml");
    const quillon::NetListElement* root = List().Document().Root();
    for (const auto& [name, password] : expected) {
        SCOPED_TRACE(name.toStdString());
        auto network = Network(name);
        ASSERT_TRUE(network);
        EXPECT_EQ(network->NickServPass, password);
        const QString stored = root->FindChild("network", name)->AttributeValue("nickservpass");
        // Every stored value deciphers to its password, so the clear ones were enciphered during
        // start-up and written back.
        EXPECT_EQ(quillon::DecryptNickServPass(stored, passphrase), password);
        if (!password.isEmpty()) {
            EXPECT_NE(stored, password);
            // No clear password remains in the written file.
            EXPECT_FALSE(file.contains(password.toUtf8()));
        }
    }
    EXPECT_TRUE(file.contains(ciphered.toLatin1())) << "a ciphered password is kept as it was";
    // Neither trace nor log lines may carry any password, the deciphered one included.
    const QString logged = traces.Lines().join('\n') + m_log.join('\n');
    for (const char* password : {"hunter2", "s3cr3t-Pa55!", "letmein1", "already-ciphered"})
        EXPECT_FALSE(logged.contains(password)) << password;
}

TEST_F(NetworkListTest, AddOperationsRefuseDuplicatesAndBadPorts)
{
    StartUp();
    auto network = List().AddNetwork("Net", true, true, "", "NickServ", true, false);
    ASSERT_TRUE(network);
    // Stored lower-cased, so "NET" is then a duplicate.
    EXPECT_EQ(network->Name, "net");
    EXPECT_FALSE(List().AddNetwork("NET", true, true, "", "NickServ", true, false));
    EXPECT_FALSE(List().AddNetwork("", true, true, "", "NickServ", true, false));

    EXPECT_TRUE(List().AddNewServer(*network, "Irc.Net", true, "6667"));
    // The host was stored lower-cased, so a different port does not make irc.net a new server.
    EXPECT_FALSE(List().AddNewServer(*network, "irc.net", true, "7000"));
    // Unlike ReadPort, which falls back to 6667, an add refuses a port that is no number, and no
    // server is left behind.
    EXPECT_FALSE(List().AddNewServer(*network, "other.net", true, "66x"));
    EXPECT_FALSE(network->FindServer("other.net"));

    auto channel = List().AddNewChannel(*network, "Chan", true, true, false, "k");
    ASSERT_TRUE(channel);
    // The "#" is added and the name lower-cased, so "#CHAN" is then a duplicate.
    EXPECT_EQ(channel->Name, "#chan");
    EXPECT_FALSE(List().AddNewChannel(*network, "#CHAN", true, false, false, ""));
    EXPECT_FALSE(List().AddNewChannel(*network, "", true, false, false, ""));

    // Deferred: nothing written yet; one write brings it all.
    EXPECT_FALSE(ReadIni("tarvik.xml").contains("net"));
    ASSERT_TRUE(List().WriteFile());
    // Attributes come in a fixed order, servers and channels in the order they were added,
    // indented two spaces per level.
    EXPECT_EQ(ReadIni("tarvik.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
              "  <network name=\"net\" autoconnect=\"true\" reconnect=\"true\" "
              "nickservenabled=\"false\" nickservname=\"NickServ\" nickservpass=\"\">\n"
              "    <server name=\"irc.net\" port=\"6667\"/>\n"
              "    <channel name=\"#chan\" key=\"k\" autojoin=\"false\" exclude=\"true\"/>\n"
              "  </network>\n</root>\n");
}

// Whoever calls them, the add operations refuse what would break an IRC line
// or a server address before anything is written.
TEST_F(NetworkListTest, AddOperationsRefuseInjectionAndPortsOutOfRange)
{
    StartUp();
    auto network = List().AddNetwork("net", true, false, "", "NickServ", true, false);
    ASSERT_TRUE(network);
    // Taken after the one accepted add; every refusal must leave these bytes as they are.
    const QByteArray before = ReadIni("tarvik.xml");

    struct Refused
    {
        const char* what;
        std::function<bool()> add;
    };
    // Each lambda reports whether its add produced an object; bool() turns the returned pointer
    // into that answer.
    const std::vector<Refused> refused{
        {"network name with LF", [&] { return bool(List().AddNetwork("evil\nnet", true, false, "", "NickServ", true, false)); }},
        {"NickServ password with CR", [&] { return bool(List().AddNetwork("other", true, false, "pw\rQUIT", "NickServ", true, true)); }},
        {"NickServ name with NUL", [&] { return bool(List().AddNetwork("other", true, false, "", QString("Nick") + QChar(0), true, true)); }},
        {"host with blank", [&] { return bool(List().AddNewServer(*network, "irc net", false, "6667")); }},
        {"port 0", [&] { return bool(List().AddNewServer(*network, "irc.net", false, "0")); }},
        {"port 65536", [&] { return bool(List().AddNewServer(*network, "irc.net", false, "65536")); }},
        {"negative port", [&] { return bool(List().AddNewServer(*network, "irc.net", false, "-6667")); }},
        {"channel with comma", [&] { return bool(List().AddNewChannel(*network, "#a,#b", false, false, true, "")); }},
        {"channel with CR LF", [&] { return bool(List().AddNewChannel(*network, "#a\r\nJOIN #b", false, false, true, "")); }},
        {"key with blank", [&] { return bool(List().AddNewChannel(*network, "#a", false, false, true, "k y")); }},
        {"blank network name", [&] { return bool(List().AddNetwork(" ", true, false, "", "NickServ", true, false)); }},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(r.add()) << r.what;
    EXPECT_EQ(ReadIni("tarvik.xml"), before);
    // No refused network was added; only the one from the start remains.
    EXPECT_EQ(m_engine.Networks().Count(), 1);
    EXPECT_EQ(network->Servers.Count(), 0);
    // 65535 is the top of the accepted range.
    EXPECT_TRUE(List().AddNewServer(*network, "irc.net", false, "65535"));
    // FindNetwork ignores case.
    EXPECT_EQ(List().FindNetwork("NET"), network);
}

// A channel moves one channel up or down; server elements between two
// channels are passed, so the new order is in the file after a restart.
TEST_F(NetworkListTest, ChannelOrderMovesPastTheNeighbouringChannel)
{
    m_dir.write("home/ini/tarvik.xml",
                "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                "  <network name=\"net\" autoconnect=\"true\">\n"
                "    <channel name=\"#a\" key=\"\" autojoin=\"true\" exclude=\"false\"/>\n"
                "    <server name=\"irc.net\" port=\"6667\"/>\n"
                "    <channel name=\"#b\" key=\"\" autojoin=\"true\" exclude=\"false\"/>\n"
                "    <channel name=\"#c\" key=\"\" autojoin=\"true\" exclude=\"false\"/>\n"
                "  </network>\n</root>\n");
    StartUp();
    auto network = Network("net");
    ASSERT_TRUE(network);
    // Collects name attributes line by line from the written file, network lines excluded: for
    // <channel name="#a" …, at points at name=", the value starts six characters on and ends at
    // the next quote, giving "#a".
    auto order = [this] {
        QByteArray names;
        const QByteArray file = ReadIni("tarvik.xml");
        for (const QByteArray& line : file.split('\n')) {
            const int at = line.indexOf("name=\"");
            if (at >= 0 && !line.contains("<network")) names += line.mid(at + 6, line.indexOf('"', at + 6) - at - 6) + ' ';
        }
        return names.trimmed();
    };
    auto channel = [&](const char* name) { return network->FindChannel(QString::fromLatin1(name)); };

    struct Move
    {
        const char* channel;
        bool up;
        bool moved;
        QByteArray order;
    };
    // The moves build on each other: each expected order follows from the one before.
    const std::vector<Move> moves{
        {"#b", true, true, "#b #a irc.net #c"},  // past the server and #a
        {"#b", true, false, "#b #a irc.net #c"}, // already first
        {"#a", false, true, "#b irc.net #c #a"}, // past the server and #c
        {"#a", false, false, "#b irc.net #c #a"}, // already last
        {"#c", true, true, "#c #b irc.net #a"},  // past the server and #b
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.channel);
        // Returns false when the channel is already at that end, and the file order stays as it
        // was.
        EXPECT_EQ(List().UpdateChannelOrder(*network, *channel(m.channel), m.up), m.moved);
        EXPECT_EQ(order(), m.order);
    }
}

// The whole start of the engine: the list named by the settings is loaded
// and its networks built.
TEST(NetworkListStart, EngineLoadsTheListNamedInTheSettings)
{
    quillon::test::TempDir dir;
    // The settings name mine.xml to load and mark the first start as done.
    dir.write("home/ini/settings.ini", "[settings]\ndefaultloadonstartup=mine.xml\nfirststart=0\n");
    dir.write("home/ini/mine.xml", Fixture("cyrillic.xml"));
    DefaultAnswerPrompt prompt;
    Engine engine(DataHome(dir.filePath("home")), prompt);
    QStringList log;
    QObject::connect(&engine, &Engine::messageLogged, [&](const QString& line) { log.append(line); });
    ASSERT_TRUE(engine.Start());

    // The list's path is the one the settings name, and the caption shows its file name.
    EXPECT_EQ(engine.NetList().Path(), dir.filePath("home/ini/mine.xml"));
    EXPECT_EQ(engine.Caption(), "[Quillon] - mine.xml");
    EXPECT_TRUE(log.contains("** Verifying mine.xml"));
    EXPECT_EQ(engine.Networks().Count(), 2);
    // No tarvik.xml is made when the settings name another file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("home/ini/tarvik.xml")));
    // Shutdown pairs with the Start above.
    engine.Shutdown();
}

} // namespace

namespace {

// 32 bytes in hex, 64 digits, the length of a SHA-256 digest, in the canonical form: upper case
// with colons between bytes.
const QString kFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";

// One server element as a file holds it, and what the client makes of it.
struct ServerEntryCase
{
    const char* name;
    const char* attributes; // of <server name="irc.net" …/>
    int port;
    // Expected value of Tls.Enabled after reading.
    bool tls;
    QString fingerprint;
    bool message; // a line in the message log about a bad value
};

class ServerEntryTest : public NetworkListTest, public ::testing::WithParamInterface<ServerEntryCase> {};

} // namespace

TEST_P(ServerEntryTest, ReadsPortTlsAndPinAndKeepsTheEntryAsWritten)
{
    const ServerEntryCase& c = GetParam();
    // A complete list with one network and one server, the case's attributes appended after the
    // server name.
    const QByteArray file = QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                                       "  <network name=\"net\" autoconnect=\"false\" reconnect=\"true\" "
                                       "nickservenabled=\"false\" nickservname=\"NickServ\" nickservpass=\"\">\n"
                                       "    <server name=\"irc.net\" ") +
                            c.attributes + "/>\n  </network>\n</root>\n";
    m_dir.write("home/ini/tarvik.xml", file);
    StartUp();

    auto network = Network("net");
    ASSERT_TRUE(network);
    auto server = network->FindServer("irc.net");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Port, c.port);
    EXPECT_EQ(server->Tls.Enabled, c.tls);
    EXPECT_EQ(server->Tls.Fingerprint, c.fingerprint);
    // A bad pin gives one log line, matched by this text.
    const QStringList bad = m_log.filter("is no SHA-256 fingerprint");
    EXPECT_EQ(bad.size(), c.message ? 1 : 0) << m_log.join('\n').toStdString();
    // Reading changes nothing in the file, a bad pin included.
    EXPECT_EQ(ReadIni("tarvik.xml"), file);
}

// A plus before the port turns TLS on, leading blanks allowed; tls must be exactly "true"; a pin
// is accepted with or without colons and in either case and stored canonical; a pin too short or
// not hex is dropped with one message while TLS stays on.
INSTANTIATE_TEST_SUITE_P(
    Entries, ServerEntryTest,
    ::testing::Values(
        ServerEntryCase{"Plain", "port=\"6667\"", 6667, false, "", false},
        ServerEntryCase{"PlusPort", "port=\"+6697\"", 6697, true, "", false},
        ServerEntryCase{"PlusPortWithBlanks", "port=\" +6697\"", 6697, true, "", false},
        ServerEntryCase{"TlsAttribute", "port=\"6697\" tls=\"true\"", 6697, true, "", false},
        ServerEntryCase{"TlsOnlyWhenExactlyTrue", "port=\"6697\" tls=\"True\"", 6697, false, "", false},
        ServerEntryCase{"TlsFalse", "port=\"6667\" tls=\"false\"", 6667, false, "", false},
        ServerEntryCase{"PinWithColonsLowerCase",
                        "port=\"6697\" tls=\"true\" tlsfingerprint=\"ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:"
                        "ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89\"",
                        6697, true, kFingerprint, false},
        ServerEntryCase{"PinWithoutColons",
                        "port=\"+6697\" tlsfingerprint=\"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789\"",
                        6697, true, kFingerprint, false},
        ServerEntryCase{"PinTooShort", "port=\"6697\" tls=\"true\" tlsfingerprint=\"AB:CD:EF\"", 6697, true, "", true},
        ServerEntryCase{"PinNotHex",
                        "port=\"6697\" tls=\"true\" tlsfingerprint=\"XYCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789\"",
                        6697, true, "", true}),
    [](const ::testing::TestParamInfo<ServerEntryCase>& info) { return std::string(info.param.name); });

// Written entries: the plain port for older readers, tls="true" for ours, the
// pin in canonical form; plain servers are written as they always were.
TEST_F(NetworkListTest, TlsServersAreWrittenSoThatOlderReadersStillGetAPort)
{
    StartUp();
    auto network = List().AddNetwork("net", false, false, "", "NickServ", true, false);
    ASSERT_TRUE(network);
    ASSERT_TRUE(List().AddNewServer(*network, "plain.net", false, "6667"));
    // The plus sign enables TLS; the stored port is 6697 without it.
    auto secure = List().AddNewServer(*network, "tls.net", false, "+6697");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->Tls.Enabled);
    EXPECT_EQ(secure->Port, 6697);
    // A pin given lower-case without colons comes back in canonical form.
    auto pinned = List().AddNewServer(*network, "pinned.net", false, "7000",
                                      quillon::ServerTls{true, kFingerprint.toLower().remove(':')});
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->Tls.Fingerprint, kFingerprint);

    // Plain servers get no tls attribute; TLS ones carry a plain port plus tls="true", and a pin
    // is written canonical.
    const QByteArray servers = "    <server name=\"plain.net\" port=\"6667\"/>\n"
                               "    <server name=\"tls.net\" port=\"6697\" tls=\"true\"/>\n"
                               "    <server name=\"pinned.net\" port=\"7000\" tls=\"true\" tlsfingerprint=\"" +
                               kFingerprint.toLatin1() + "\"/>\n";
    EXPECT_TRUE(ReadIni("tarvik.xml").contains(servers)) << ReadIni("tarvik.xml").toStdString();
    // What an older reader takes for the port is the real one.
    EXPECT_EQ(NetworkList::ReadPort("6697"), 6697);

    // A bad pin is refused with a line, and nothing is written.
    const QByteArray before = ReadIni("tarvik.xml");
    // Refused with a message naming the host and the bad text.
    EXPECT_FALSE(List().AddNewServer(*network, "bad.net", false, "6697", quillon::ServerTls{true, "12:34"}));
    EXPECT_FALSE(network->FindServer("bad.net"));
    EXPECT_TRUE(m_log.last().contains("bad.net not added: \"12:34\" is no SHA-256 fingerprint")) << m_log.last().toStdString();
    const quillon::ServerTls badPin{true, "zz"};
    // An update with a bad pin is refused too, and neither call writes.
    EXPECT_FALSE(List().UpdateServer(*network, *secure, "tls.net", "6697", &badPin));
    EXPECT_TRUE(m_log.last().contains("tls.net not changed")) << m_log.last().toStdString();
    EXPECT_EQ(ReadIni("tarvik.xml"), before);

    // Turning TLS off keeps the attribute, now "false"; the pin goes too.
    const quillon::ServerTls off;
    ASSERT_TRUE(List().UpdateServer(*network, *pinned, "pinned.net", "7000", &off));
    EXPECT_FALSE(pinned->Tls.Enabled);
    EXPECT_TRUE(ReadIni("tarvik.xml").contains("<server name=\"pinned.net\" port=\"7000\" tls=\"false\" tlsfingerprint=\"\"/>"))
        << ReadIni("tarvik.xml").toStdString();
    // An edit that only changes the port keeps the TLS choice.
    ASSERT_TRUE(List().UpdateServer(*network, *secure, "tls.net", "6698"));
    EXPECT_TRUE(secure->Tls.Enabled);

    // Export and import carry the choice and the pin: the exported list comes
    // back in under another network name.
    const quillon::ServerTls pin{true, kFingerprint};
    ASSERT_TRUE(List().UpdateServer(*network, *pinned, "pinned.net", "7000", &pin));
    const QString exported = m_dir.filePath("export/list.xml");
    ASSERT_TRUE(List().ExportNetworkList(exported));
    QByteArray bytes = m_dir.read("export/list.xml");
    ASSERT_TRUE(bytes.contains("name=\"net\""));
    // Renaming the network in the exported bytes makes the import add a new network instead of
    // merging into net.
    const QString copy = m_dir.write("export/copy.xml", bytes.replace("name=\"net\"", "name=\"copy\""));
    ASSERT_TRUE(List().ImportNetworkList(copy));
    auto imported = Network("copy");
    ASSERT_TRUE(imported);
    ASSERT_TRUE(imported->FindServer("pinned.net"));
    EXPECT_TRUE(imported->FindServer("pinned.net")->Tls == pin);
    ASSERT_TRUE(imported->FindServer("tls.net"));
    EXPECT_TRUE(imported->FindServer("tls.net")->Tls == (quillon::ServerTls{true, ""}));
    // The port 6698 from the earlier edit travels through export and import.
    EXPECT_EQ(imported->FindServer("tls.net")->Port, 6698);
    ASSERT_TRUE(imported->FindServer("plain.net"));
    EXPECT_FALSE(imported->FindServer("plain.net")->Tls.Enabled);
}
