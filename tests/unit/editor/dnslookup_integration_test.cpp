// The list cleaner's address look-ups through the real resolver, answered
// by dnsmasq on loopback.

#include "editortestdata.h"
#include "support/peers/dnsmasqserver.h"
#include "support/tempdir.h"
#include "tools/dnshostlookup.h"
#include "tools/listcleaner.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;
using quillon::test::DnsmasqServer;

namespace {

DnsmasqServer::Options Records()
{
    DnsmasqServer::Options options;
    options.hosts = {{"irc.one.test", "198.51.100.1"},
                     {"irc.two.test", "198.51.100.1"},
                     {"irc.two.test", "198.51.100.2"},
                     {"irc.three.test", "198.51.100.3"},
                     {"irc.loop.test", "127.0.0.1"}};
    return options;
}

// Five networks, one for each name in Records plus "gone". Only "one" and "two" share a channel,
// "#shared", which the merge must not repeat.
void FillList(TVeldtanDB& db)
{
    AddNetwork(db, "one", "irc.one.test", {"#a", "#shared"});
    AddNetwork(db, "two", "irc.two.test", {"#shared", "#b"});
    AddNetwork(db, "three", "irc.three.test", {"#c"});
    AddNetwork(db, "gone", "irc.gone.test", {"#d"});
    AddNetwork(db, "loop", "irc.loop.test", {"#e"});
}

// A cleaner run that resolves, deletes networks without addresses and merges.
ListCleaner::Counters CleanWithLookUps(TVeldtanDB& db, HostLookup& lookup, int timeoutMs)
{
    // Run's result is checked without stopping the test, and the counters are returned either way.
    ListCleaner cleaner(db, lookup);
    CleanOptions options;
    options.RemoveDuplicates = true;
    options.DeleteNoIps = true;
    options.LookupTimeoutMs = timeoutMs;
    EXPECT_TRUE(cleaner.Run(options));
    return cleaner.Count();
}

} // namespace

TEST(VeldtanDnsLookup, AnswersMergeSharedAddressesAndRemoveNamesThatDoNotExist)
{
    DnsmasqServer dns(Records());
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    DnsHostLookup lookup({{dns.address(), dns.port()}});

    TVeldtanDB db;
    FillList(db);
    const ListCleaner::Counters counted = CleanWithLookUps(db, lookup, 5000);
    EXPECT_EQ(Names(db), QStringList({"two", "three"}));
    ASSERT_EQ(db.Count(), 2);
    // The survivor keeps its own channels first. From "one" only "#a" is appended, since "#shared"
    // is already there.
    EXPECT_EQ(ChannelNames(*db.ItemAt(0)), QStringList({"#shared", "#b", "#a"}));
    EXPECT_EQ(counted.DuplicateServers, 1);
    EXPECT_EQ(counted.Unanswered, 0);
    // Exactly one query for the missing name reached dnsmasq.
    EXPECT_EQ(dns.queryCount("irc.gone.test"), 1);
}

TEST(VeldtanDnsLookup, AnUnreachableServerDeletesNothing)
{
    DnsmasqServer dns(Records());
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    // The address is taken while the server runs and the server is then stopped, so every look-up
    // goes to a port nobody answers.
    const DnsHostLookup::Server server{dns.address(), dns.port()};
    dns.stop();
    DnsHostLookup lookup({server});

    TVeldtanDB db;
    FillList(db);
    // All five hosts end unanswered after the 1000 ms time-out, and none of them counts as having
    // no address.
    EXPECT_EQ(CleanWithLookUps(db, lookup, 1000).Unanswered, 5);
    EXPECT_EQ(db.Count(), 5);
}

TEST(VeldtanDnsLookup, CommandLineCleansThroughTheGivenServer)
{
    DnsmasqServer dns(Records());
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    quillon::test::TempDir dir;
    // Three networks in single-quoted XML: "one" and "two" share an address in Records, and "gone"
    // has none.
    dir.write("in.xml", "<root><network name='one'><server name='irc.one.test' port='6667'/><channel name='#a'/>"
                        "</network><network name='two'><server name='irc.two.test' port='6667'/>"
                        "<channel name='#b'/></network><network name='gone'><server name='irc.gone.test' "
                        "port='6667'/><channel name='#c'/></network></root>");
    QProcess process;
    process.start(QStringLiteral(VELDTAN_BINARY),
                  {"--headless", dir.filePath("in.xml"), "--clean", "duplicates,no-ips", "--dns",
                   QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port()), "--save", dir.filePath("out.ini")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("deleting no ip network: gone")) << err.toStdString();
    const QByteArray written = dir.read("out.ini");
    // The Bottler form uses CRLF line ends. Each channel line ends with a space where an empty key
    // goes, and "#a" moved over from "one" follows "#b".
    EXPECT_TRUE(written.contains("[two]\r\nserver irc.two.test\r\nport 6667\r\nchannel #b \r\nchannel #a \r\n"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("[one]"));
    EXPECT_FALSE(written.contains("[gone]"));
}
