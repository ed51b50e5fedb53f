// What the editor writes, the client loads with the same networks, channels
// and NickServ passwords; what the client writes, the editor opens unchanged.

#include "app/engine.h"
#include "common/codepage.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "editortestdata.h"
#include "formats/xmlserverfile.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;
using quillon::DataHome;
using quillon::DefaultAnswerPrompt;
using quillon::Engine;
using quillon::NetworkList;

namespace {

// Fixture that joins the editor's list model to a real client Engine. Its data home is the "home"
// folder of a fresh temp directory, and it has a prompt that answers by default. m_dir and
// m_prompt are declared before m_engine, so they are built first and the constructor's use of
// m_dir is valid.
class ClientInterop : public ::testing::Test
{
protected:
    ClientInterop() : m_engine(DataHome(m_dir.filePath("home")), m_prompt) {}

    // The one place StartClient writes the network list and loads it from, inside the engine's
    // data home.
    QString ListPath() const { return m_dir.filePath("home/ini/tarvik.xml"); }
    // Writes the bytes as the client's network list, loads and verifies them, then requires that
    // the load did not fail and that nothing was told through the prompt, printing any told lines.
    // A failed ASSERT here returns only from this helper, so the calling test goes on.
    void StartClient(const QByteArray& file)
    {
        m_dir.write("home/ini/tarvik.xml", file);
        m_engine.NetList().LoadAtStartup(ListPath());
        m_engine.NetList().VerifyAndRead();
        ASSERT_FALSE(m_engine.NetList().LoadFailed());
        ASSERT_TRUE(m_prompt.told.isEmpty()) << m_prompt.told.join('\n').toStdString();
    }

    // The client's networks against the editor's items, by the client's reading rules.
    void ExpectSameNetworks(const TVeldtanDB& db)
    {
        // Only items whose name is non-blank after trimming are counted and checked, so
        // FillSample's "  " network is expected to be absent from the client. The final count
        // check relies on this.
        int named = 0;
        for (int i = 0; i < db.Count(); ++i) {
            const TDBItem& item = *db.ItemAt(i);
            if (item.Name.trimmed().isEmpty()) continue;
            ++named;
            SCOPED_TRACE(item.Name.toStdString());
            const auto network = m_engine.Networks().Find(item.Name);
            ASSERT_TRUE(network);
            // The host is compared with the editor's server after quillon::LowerName. The port is
            // compared through QString::toInt, so a cleared port, as on FillSample's "bare",
            // expects 0.
            EXPECT_EQ(network->Host.get(), quillon::LowerName(item.Server));
            EXPECT_EQ(network->Port.load(), item.Port.toInt());
            // Only the exact text "true" counts as on, so an empty flag expects false. Reconnect
            // and the NickServ nick go through NetworkList's own readers, so their empty or odd
            // values follow the client's defaults.
            EXPECT_EQ(network->AutoConnect, item.AutoConnect == "true");
            EXPECT_EQ(network->Reconnect, NetworkList::ReadReconnect(item.Reconnect));
            EXPECT_EQ(network->NickServEnabled, item.NickServEnabled == "true");
            EXPECT_EQ(network->NickServName, NetworkList::ReadNickServName(item.NickServName));
            EXPECT_EQ(network->NickServPass, item.NickServPass);
            // Counts must match before each editor channel is looked up by name and its key and
            // autojoin compared, so the client can hold no extra channels.
            EXPECT_EQ(network->Channels.Count(), item.ChannelCount());
            for (const TItemChannel& channel : item.Channels) {
                const auto found = network->FindChannel(channel.Name);
                ASSERT_TRUE(found) << channel.Name.toStdString();
                EXPECT_EQ(found->Key, channel.Key);
                EXPECT_EQ(found->AutoJoin, channel.AutoJoin == "true");
            }
        }
        EXPECT_EQ(m_engine.Networks().Count(), named);
    }

    quillon::test::TempDir m_dir;
    DefaultAnswerPrompt m_prompt;
    Engine m_engine;
};

QByteArray ClientFixture(const QString& name)
{
    // Reads from the netlist fixture folder. A missing or unreadable file gives an empty array,
    // which StartClient would still write and load.
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/netlist/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ClientInterop, ClientLoadsWhatTheEditorWrites)
{
    TVeldtanDB db;
    FillSample(db);
    // The client keeps names in lower case; the editor keeps what it is given.
    db.ItemAt(0)->Name = "rock & roll <live>";
    // The name set just above has an ampersand and angle brackets, and FillSample's password has a
    // quote, so both must survive escaping in the written file.
    const QByteArray written = XmlServerFile::Write(db, XmlServerFile::Form::Current, quillon::DefaultCipherPassphrase());
    StartClient(written);
    ExpectSameNetworks(db);
    EXPECT_EQ(m_engine.Networks().Find("rock & roll <live>")->NickServPass, "p\"a<ss>");
}

TEST_F(ClientInterop, EditorOpensWhatTheClientWritesUnchanged)
{
    StartClient(ClientFixture("cyrillic.xml"));
    const QString exported = m_dir.filePath("export.xml");
    // The client's own export is what the editor then reads; Read is expected to report the two
    // networks of the fixture.
    ASSERT_TRUE(m_engine.NetList().ExportNetworkList(exported));

    TVeldtanDB db;
    ASSERT_EQ(XmlServerFile::Read(m_dir.read("export.xml"), db, quillon::DefaultCipherPassphrase()), 2);
    ExpectSameNetworks(db);
    EXPECT_EQ(db.ItemAt(0)->NickServPass, U("секрет"));
    EXPECT_EQ(db.ItemAt(1)->NickServName, " ") << "the client's mark for no NickServ nick is kept";

    // Written back by the editor, the client reads the same list again.
    const QByteArray back = XmlServerFile::Write(db, XmlServerFile::Form::Current, quillon::DefaultCipherPassphrase());
    TVeldtanDB again;
    XmlServerFile::Read(back, again, quillon::DefaultCipherPassphrase());
    // A second engine with its own "second" data home, so nothing from the first engine's load is
    // reused; it shares the prompt.
    Engine second(DataHome(m_dir.filePath("second")), m_prompt);
    m_dir.write("second/ini/tarvik.xml", back);
    second.NetList().LoadAtStartup(m_dir.filePath("second/ini/tarvik.xml"));
    second.NetList().VerifyAndRead();
    ASSERT_EQ(second.Networks().Count(), 2);
    const auto russian = second.Networks().Find(U("русская сеть"));
    ASSERT_TRUE(russian);
    EXPECT_EQ(russian->NickServPass, U("секрет"));
    EXPECT_EQ(russian->NickServName, U("НикСерв"));
    EXPECT_FALSE(russian->Reconnect);
    EXPECT_EQ(russian->FindChannel(U("#канал"))->Key, U("Ключ"));
    // The " " nick the editor kept for this network is expected back as an empty nick once the
    // client reads it.
    EXPECT_EQ(second.Networks().Find(U("ещё"))->NickServName, "");
}

// A TLS server and its pinned certificate pass through the editor: it shows
// the port with its "+" and writes the client's marks back.
TEST_F(ClientInterop, TlsServerAndItsPinSurviveTheEditor)
{
    // Written into the tlsfingerprint attribute below and expected back unchanged from the
    // client's server entry.
    const QString pin = QStringLiteral(
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89");
    // A hand-made client file: a windows-1251 declaration and one network whose server sets tls
    // and a pinned fingerprint.
    const QByteArray client = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n"
                              "  <network name=\"secure\" autoconnect=\"true\">\n"
                              "    <server name=\"irc.secure.net\" port=\"6697\" tls=\"true\" tlsfingerprint=\"" +
                              pin.toLatin1() + "\"/>\n  </network>\n</root>\n";
    TVeldtanDB db;
    ASSERT_EQ(XmlServerFile::Read(client, db, quillon::DefaultCipherPassphrase()), 1);
    EXPECT_EQ(db.ItemAt(0)->Port, "+6697");

    // The "+6697" the editor holds must come back to the client as port 6697 with TLS on.
    StartClient(XmlServerFile::Write(db, XmlServerFile::Form::Current, quillon::DefaultCipherPassphrase()));
    const auto network = m_engine.Networks().Find("secure");
    ASSERT_TRUE(network);
    ASSERT_EQ(network->Servers.Count(), 1);
    const auto server = network->Servers.Object(0);
    EXPECT_EQ(server->Port, 6697);
    EXPECT_TRUE(server->Tls.Enabled);
    EXPECT_EQ(server->Tls.Fingerprint, pin);
}

TEST_F(ClientInterop, ClientLoadsTheOlderFormWithItsChannels)
{
    TVeldtanDB db;
    FillSample(db);
    StartClient(XmlServerFile::Write(db, XmlServerFile::Form::Older, quillon::DefaultCipherPassphrase()));
    // FillSample makes four items, but the blank-named one is dropped, leaving 3.
    ASSERT_EQ(m_engine.Networks().Count(), 3);
    const auto rock = m_engine.Networks().Find("rock & roll");
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->Host.get(), "irc.rock.net");
    EXPECT_EQ(rock->FindChannel("#vip")->Key, "s3cret");
    EXPECT_TRUE(rock->Reconnect) << "the older form has no reconnect flag: the client's default";
    EXPECT_EQ(rock->NickServPass, "") << "the older form carries no password";
}
