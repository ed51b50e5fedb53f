/*
 * Drives ServerFiles through opening, appending, saving and exporting against a real temporary
 * directory. Each step checks the outcome's flag, message and title, and the modified mark it
 * leaves. The fixture builds the handler over its own database with the test passphrase and pins
 * its clock, so generated headers carry a fixed time. Files are written with the directory helper
 * and checked against the shared fixtures, or by reading them back through a second handler.
 */
#include "editortestdata.h"
#include "formats/serverfiles.h"
#include "netlist/networklistdocument.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillon::veldtan;
using namespace quillon::veldtan::test;

namespace {

class ServerFilesTest : public ::testing::Test
{
protected:
    // m_db is declared before m_files, so the database is already built when ServerFiles is
    // constructed from it.
    ServerFilesTest() : m_files(m_db, TestPassphrase())
    {
        // A fixed clock makes the generated header line deterministic, so the exact prefix check
        // after SaveAs to copy.ini can match it.
        m_files.SetClock([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)); });
    }

    quillon::test::TempDir m_dir;
    TVeldtanDB m_db;
    ServerFiles m_files;
};

} // namespace

// The kind comes from the file name alone: extension case is ignored, a directory prefix does not
// matter, the two known full names map to Bottler and the link list, and a bare "xml" with no dot
// has no extension.
TEST(ServerFileKinds, TypeFollowsTheFileName)
{
    EXPECT_EQ(KindOfFileName("/x/tarvik.XML"), ServerFileKind::ClientXml);
    EXPECT_EQ(KindOfFileName("servers.ini"), ServerFileKind::Bottler);
    EXPECT_EQ(KindOfFileName("database.vdd"), ServerFileKind::Dump);
    EXPECT_EQ(KindOfFileName("irc url list.txt"), ServerFileKind::LinkList);
    EXPECT_EQ(KindOfFileName("list.csv"), ServerFileKind::Unknown);
    EXPECT_EQ(KindOfFileName("xml"), ServerFileKind::Unknown);
}

TEST_F(ServerFilesTest, OpenReplacesAppendAddsAndSaveWritesTheModesForm)
{
    const QString xml = m_dir.write("tarvik.xml", VeldtanFixture("current.xml"));
    const QString ini = m_dir.write("servers.ini", VeldtanFixture("servers.ini"));
    // This network exists before a non-appending open, so it shows that opening replaces rather
    // than merges.
    AddNetwork(m_db, "old", "irc.old.net");

    ServerFiles::Outcome opened = m_files.Open(xml, false);
    ASSERT_TRUE(opened.Ok) << opened.Message.toStdString();
    EXPECT_EQ(opened.Count, 3);
    EXPECT_EQ(m_files.CurrentMode(), ServerFiles::Mode::Xml);
    EXPECT_EQ(m_files.Caption(), "Veldtan2 beta 0.93 - " + xml);
    EXPECT_FALSE(m_files.Modified());
    EXPECT_FALSE(Names(m_db).contains("old"));

    // Appending makes the appended file the current one, with its mode.
    ASSERT_TRUE(m_files.Open(ini, true).Ok);
    // Three networks from the XML file plus three appended from servers.ini give six; unlike a
    // plain open, the append leaves the document modified.
    EXPECT_EQ(m_db.Count(), 6);
    EXPECT_TRUE(m_files.Modified());
    EXPECT_EQ(m_files.CurrentPath(), ini);
    EXPECT_EQ(m_files.CurrentMode(), ServerFiles::Mode::Bottler);

    // Saving writes the mode's form to the current file.
    ASSERT_TRUE(m_files.Save().Ok);
    EXPECT_FALSE(m_files.Modified());
    // A second handler with its own database reads the saved file, so the check covers what
    // reached the disk, not what stayed in memory.
    TVeldtanDB again;
    ServerFiles reread(again, TestPassphrase());
    ASSERT_TRUE(reread.Open(ini, false).Ok);
    EXPECT_EQ(again.Count(), 6);
    // The XML file's three networks come first, so index 3 is the first network taken from the
    // appended file.
    EXPECT_EQ(again.ItemAt(3)->Name, "rock & roll");

    // Save as ".xml" in the current form, and "&save" keeps to it.
    ASSERT_TRUE(m_files.SaveAs(xml).Ok);
    EXPECT_EQ(m_files.CurrentMode(), ServerFiles::Mode::Xml);
    // Reusing reread without appending replaces its database, so the name comparison sees only the
    // file just saved.
    ASSERT_TRUE(reread.Open(xml, false).Ok);
    EXPECT_EQ(Names(again), Names(m_db));

    // Save as ".ini" switches to the Bottler form.
    const QString bottler = m_dir.filePath("copy.ini");
    ASSERT_TRUE(m_files.SaveAs(bottler).Ok);
    EXPECT_EQ(m_files.CurrentMode(), ServerFiles::Mode::Bottler);
    // The header's first two lines, with CRLF endings and the pinned clock's time, show that the
    // Bottler form was written.
    EXPECT_TRUE(m_dir.read("copy.ini").startsWith("#Bottler Servers File\r\n#generated 07.03.2026 09:05:02\r\n"));
}

TEST_F(ServerFilesTest, FailedReadsLeaveTheDatabaseAsItWas)
{
    AddNetwork(m_db, "kept", "irc.kept.net", {"#c"});
    // The name says Bottler but the first line lacks the marker, so the read fails whether it
    // replaces or appends.
    const QString notBottler = m_dir.write("servers.ini", "[a]\nserver h\nchannel #x\n");
    // XML content under an unknown extension is refused as the wrong format, because the kind is
    // judged by the name.
    const QString csv = m_dir.write("list.csv", "<root/>");

    struct Case
    {
        QString path;
        bool append;
        QString message;
    };
    const QList<Case> cases = {
        {notBottler, false, "error reading servers.ini!"},
        {notBottler, true, "error reading servers.ini!"},
        {m_dir.filePath("missing.xml"), false, "error reading missing.xml!"},
        {csv, false, "error opening " + csv + " - wrong format!"},
    };
    // Every case must fail with the Error title and leave only the one network added above, so
    // neither a failed replace nor a failed append touches the database.
    for (const Case& c : cases) {
        const ServerFiles::Outcome outcome = m_files.Open(c.path, c.append);
        EXPECT_FALSE(outcome.Ok);
        // startsWith lets the message carry further detail after its fixed part.
        EXPECT_TRUE(outcome.Message.startsWith(c.message)) << outcome.Message.toStdString();
        EXPECT_EQ(outcome.Title, "Error");
        EXPECT_EQ(Names(m_db), QStringList({"kept"}));
    }
}

TEST_F(ServerFilesTest, FilesAboveTheLimitAreRefused)
{
    const QString big = m_dir.write("big.xml", "<root>");
    {
        QFile file(big);
        ASSERT_TRUE(file.resize(ServerFiles::kMaxFileBytes + 1)); // sparse: costs no disk
    }
    const ServerFiles::Outcome outcome = m_files.Open(big, false);
    EXPECT_FALSE(outcome.Ok);
    // 67108865 is kMaxFileBytes plus one, since 64 MiB is 67108864 bytes; the message reports the
    // actual size against the limit.
    EXPECT_TRUE(outcome.Message.startsWith("error reading big.xml! it is 67108865 bytes, more than the 64 MiB"))
        << outcome.Message.toStdString();
}

TEST_F(ServerFilesTest, AFailedWriteKeepsTheModifiedMarkAndTheOldFile)
{
    const QString xml = m_dir.write("tarvik.xml", VeldtanFixture("current.xml"));
    ASSERT_TRUE(m_files.Open(xml, false).Ok);
    m_files.SetModified();
    // The folder does not exist, so the write fails, and the handler keeps both its earlier path
    // and its modified mark.
    const ServerFiles::Outcome failed = m_files.SaveAs(m_dir.filePath("no/such/folder/tarvik.xml"));
    EXPECT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Message.startsWith("error writing tarvik.xml!")) << failed.Message.toStdString();
    EXPECT_TRUE(m_files.Modified());
    EXPECT_EQ(m_files.CurrentPath(), xml);
}

TEST_F(ServerFilesTest, AnEmptyDatabaseSavesAListTheClientLoads)
{
    const QString xml = m_dir.filePath("empty.xml");
    // Marking a database with nothing in it as modified makes SaveAs write an empty list.
    m_files.SetModified();
    ASSERT_TRUE(m_files.SaveAs(xml).Ok);
    EXPECT_FALSE(m_files.Modified());
    quillon::NetworkListDocument document;
    QString error;
    ASSERT_TRUE(document.Load(xml, &error)) << error.toStdString();
    ASSERT_NE(document.Root(), nullptr);
    // An empty list still has a root element and declares its encoding, and the client's document
    // loader accepts it.
    EXPECT_EQ(document.Root()->ChildCount(), 0);
    EXPECT_EQ(document.DeclaredEncoding().toLower(), "windows-1251");
}

TEST_F(ServerFilesTest, DumpAndLinkListNeedADatabase)
{
    // With nothing in the database, the dump and the link list each report an Information outcome,
    // and no dump file is created.
    ServerFiles::Outcome dump = m_files.DumpDatabase(m_dir.filePath("database.vdd"));
    EXPECT_EQ(dump.Message, "database empty!");
    EXPECT_EQ(dump.Title, "Information");
    ServerFiles::Outcome links = m_files.CreateLinkList(m_dir.filePath("irc url list.txt"));
    EXPECT_EQ(links.Message, "no networks and channels to create irc url list!");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("database.vdd")));

    FillSample(m_db);
    ASSERT_TRUE(m_files.DumpDatabase(m_dir.filePath("database.vdd")).Ok);
    // After filling, the dump must match the shared fixture byte for byte, the same file the
    // format test's golden check uses.
    EXPECT_EQ(m_dir.read("database.vdd"), VeldtanFixture("database.vdd"));
}

TEST_F(ServerFilesTest, ImportedLinkListReportsItsCount)
{
    const QString path = m_dir.write("irc url list.txt", VeldtanFixture("irc url list.txt"));
    IrcUrlList links;
    const ServerFiles::Outcome outcome = m_files.ImportLinkList(path, links);
    ASSERT_TRUE(outcome.Ok);
    // The fixture file yields five channels, reported on a second line after a CRLF.
    EXPECT_EQ(outcome.Message, "all done!\r\n5 channels found!");
}
