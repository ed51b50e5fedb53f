// The list cleaner page's runs with the real resolver asking dnsmasq on
// loopback: what the run changes, what the window allows while it runs,
// and how cancel and closing end it.

#include "veldtanwindowfixture.h"

#include "support/peers/dnsmasqserver.h"
#include "tools/dnshostlookup.h"
#include "ui/listcleanerpage.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace quillon::veldtan::test {
namespace {

using quillon::test::DnsmasqServer;

// Opens a four-network list whose servers resolve through a loopback dnsmasq and checks the
// duplicate and no-IP steps, so each test only has to press clean.
class CleanerWithDnsTest : public VeldtanWindowFixture
{
protected:
    void SetUp() override
    {
        VeldtanWindowFixture::SetUp();
        DnsmasqServer::Options options;
        // irc.two.test answers with two addresses, one of them shared with irc.one.test;
        // irc.gone.test has no record, so it resolves to no address at all.
        options.hosts = {{"irc.one.test", "198.51.100.1"},
                         {"irc.two.test", "198.51.100.1"},
                         {"irc.two.test", "198.51.100.2"},
                         {"irc.three.test", "198.51.100.3"}};
        m_dns = std::make_unique<DnsmasqServer>(options);
        ASSERT_TRUE(m_dns->start()) << m_dns->errorString().toStdString();
        // Gives the window a resolver whose single server is the local dnsmasq, so a run needs no
        // outside DNS.
        m_window->SetHostLookup(std::make_unique<DnsHostLookup>(
            QList<DnsHostLookup::Server>{{m_dns->address(), m_dns->port()}}));

        TVeldtanDB db;
        // "one" and "two" both hold #shared, so merging them leaves exactly one duplicate channel;
        // every channel is added with autojoin on.
        const struct
        {
            const char* name;
            const char* server;
            QStringList channels;
        } networks[] = {{"one", "irc.one.test", {"#a", "#shared"}},
                        {"two", "irc.two.test", {"#shared", "#b"}},
                        {"three", "irc.three.test", {"#c"}},
                        {"gone", "irc.gone.test", {"#d"}}};
        for (const auto& network : networks) {
            auto item = TVeldtanDB::NewItem();
            item->Name = QLatin1String(network.name);
            item->Server = QLatin1String(network.server);
            for (const QString& channel : network.channels)
                TVeldtanDB::AddChannel(channel, {}, *item, QStringLiteral("true"));
            db.Append(std::move(item));
        }
        // A fatal failure in SetUp skips the test body, so no test runs against a list that did
        // not open.
        ASSERT_TRUE(m_window->OpenFile(WriteList(QStringLiteral("list.xml"), db), false));
        m_window->findChild<QCheckBox*>(QStringLiteral("cleanDuplicates"))->setChecked(true);
        m_window->findChild<QCheckBox*>(QStringLiteral("cleanNoIps"))->setChecked(true);
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < List()->count(); ++i)
            rows.append(List()->item(i)->text());
        return rows;
    }

    // Reads a cleaner statistics label by its object name, as text.
    QString Counter(const char* name) const { return m_window->findChild<QLabel*>(QLatin1String(name))->text(); }

    std::unique_ptr<DnsmasqServer> m_dns;
};

TEST_F(CleanerWithDnsTest, ARunMergesSharedAddressesDeletesUnknownHostsAndLocksEditingMeanwhile)
{
    // Each flag starts at the opposite of its expected mid-run value, so only the timer's readings
    // can satisfy the checks.
    struct
    {
        bool fired = false;
        bool running = false;
        bool saveEnabled = true;
        bool addNetworkEnabled = true;
        bool cleanEnabled = true;
        bool cancelEnabled = false;
    } during;
    // The click returns only after the run has ended, so this zero-delay callback can fire only
    // from an event loop spun during the run; that is where it samples the window's controls.
    QTimer::singleShot(0, m_window.get(), [&] {
        during.fired = true;
        during.running = m_window->ToolRunning();
        during.saveEnabled = m_window->Action(QStringLiteral("fileSave"))->isEnabled();
        during.addNetworkEnabled = Button("addNetwork")->isEnabled();
        during.cleanEnabled = Button("cleanButton")->isEnabled();
        during.cancelEnabled = Button("cancelCleanButton")->isEnabled();
    });
    Button("cleanButton")->click();

    ASSERT_TRUE(during.fired);
    EXPECT_TRUE(during.running);
    EXPECT_FALSE(during.saveEnabled);
    EXPECT_FALSE(during.addNetworkEnabled);
    EXPECT_FALSE(during.cleanEnabled);
    EXPECT_TRUE(during.cancelEnabled);

    EXPECT_EQ(Rows(), QStringList({"two", "three"}));
    const TDBItem& two = *m_window->Database().ItemAt(0);
    QStringList channels;
    for (const TItemChannel& channel : two.Channels)
        channels.append(channel.Name);
    // "two" keeps its own channels first and gains #a from "one"; the second #shared is the single
    // duplicate dropped.
    EXPECT_EQ(channels, QStringList({"#shared", "#b", "#a"}));
    // One address for one, two for two and one for three make 4; gone adds none.
    EXPECT_EQ(Counter("resolvedIps"), QStringLiteral("4"));
    EXPECT_EQ(Counter("duplicateServers"), QStringLiteral("1"));
    EXPECT_EQ(Counter("duplicateChannels"), QStringLiteral("1"));
    // Two networks holding 3 + 1 channels give these totals.
    EXPECT_EQ(m_window->StatisticsText(),
              QStringLiteral("0kb database size | 2 networks total - 0 disabled  | 4 channels total - 0 require a key"));
    EXPECT_TRUE(m_window->FileModified());
    EXPECT_FALSE(m_window->ToolRunning());
    EXPECT_TRUE(m_window->Action(QStringLiteral("fileSave"))->isEnabled());
    EXPECT_TRUE(Button("addNetwork")->isEnabled());
}

TEST_F(CleanerWithDnsTest, CancelEndsTheRunBeforeItDeletesOrMerges)
{
    // Cancel is clicked from inside the run's event loop; the four unchanged rows and the zero
    // duplicate count show that nothing was merged or deleted.
    QTimer::singleShot(0, m_window.get(), [&] { Button("cancelCleanButton")->click(); });
    Button("cleanButton")->click();
    EXPECT_EQ(Rows(), QStringList({"one", "two", "three", "gone"}));
    EXPECT_EQ(m_window->ActivityText(), QStringLiteral("cancelled!"));
    EXPECT_EQ(Counter("duplicateServers"), QStringLiteral("0"));
    EXPECT_FALSE(m_window->ToolRunning());
    EXPECT_TRUE(Button("cleanButton")->isEnabled());
}

TEST_F(CleanerWithDnsTest, ClosingTheWindowDuringARunEndsTheRunThenAsksAndCloses)
{
    bool closedAtOnce = true;
    // close() made mid-run is expected to return false at once; the run then ends, the list
    // question is asked, and the window hides.
    QTimer::singleShot(0, m_window.get(), [&] { closedAtOnce = m_window->close(); });
    // The single No answers the save-list question, so nothing is written and the window may
    // close.
    m_prompt->Answers = {EditorPrompt::Answer::No};
    Button("cleanButton")->click();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Save changes to serverlist?")});
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(Rows(), QStringList({"one", "two", "three", "gone"}));
}

} // namespace
} // namespace quillon::veldtan::test
