/*
 * Tests the pack export: writing a table in each format, fixing the chosen file name, and mapping
 * dialog filters and extensions to formats. One parameterised test writes the same table of
 * hostile cells as HTML, UTF-16 text, RTF and tab text, and compares each result byte for byte
 * with a fixture file. Other tests check that HTML keeps its wrapper with no rows and that a write
 * which fails part way leaves the old file and no extra file. Name cases show the extension rules,
 * and a final test ties filter indexes and path extensions to formats.
 */
#include "offers/packlistexport.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Cells that try to break out of each format: markup, RTF groups and
// control words, TABs and line breaks, other control characters, Cyrillic,
// CJK and a character outside the basic plane.
PackExportTable HostileTable(const std::vector<QStringList>& rows)
{
    // The row callback captures the vector by reference, so that vector must outlive every use of
    // the table; callers pass the static HostileRows or a local that lives until the test ends.
    PackExportTable table;
    table.headers = {QStringLiteral("Bot"), QStringLiteral("No"), QStringLiteral("Description")};
    table.rows = int(rows.size());
    table.row = [&rows](int row) { return rows[size_t(row)]; };
    return table;
}

const std::vector<QStringList>& HostileRows()
{
    // Static, so the reference captured by HostileTable stays valid. The last row has an empty bot
    // and description, to cover empty cells in each format.
    static const std::vector<QStringList> rows{
        {QStringLiteral("<script>alert('x')</script>"), QStringLiteral("#1"),
         QStringLiteral("}{\\rtf1 \\par evil} & \"quoted\"")},
        {QString::fromUtf8("Ночной\x01\x03"
                           "4бот"),
         QStringLiteral("#22"), QStringLiteral("tab\there\r\nnext line\x7f")},
        {QString::fromUtf8("日本"), QStringLiteral("#3"), QString::fromUtf8("café 😀 ½")},
        {QString(), QStringLiteral("#4"), QString()},
    };
    return rows;
}

QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(QUILLON_FIXTURES_DIR "/packexport/") + name);
    // Returns a placeholder instead of failing here, so a missing fixture shows up as a mismatch
    // in the comparison that uses it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(fixture missing)");
}

struct GoldenCase
{
    PackExportFormat format;
    const char* fixture;
};

class PackExportGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(PackExportGolden, HostileCellsStayInsideTheirCell)
{
    TempDir dir;
    // The fixture's name doubles as the output file name, so the written file is read back under
    // the same name.
    const QString path = dir.filePath(QString::fromLatin1(GetParam().fixture));
    QString error;
    ASSERT_TRUE(ExportPackTable(path, GetParam().format, HostileTable(HostileRows()), &error))
        << error.toStdString();
    const QByteArray written = dir.read(QString::fromLatin1(GetParam().fixture));
    EXPECT_EQ(written, Fixture(QString::fromLatin1(GetParam().fixture)));
    // A successful export leaves the error text empty.
    EXPECT_TRUE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, PackExportGolden,
                         ::testing::Values(GoldenCase{PackExportFormat::Html, "hostile.html"},
                                           GoldenCase{PackExportFormat::Utf16Text, "hostile.uni"},
                                           GoldenCase{PackExportFormat::Rtf, "hostile.rtf"},
                                           GoldenCase{PackExportFormat::TabText, "hostile.txt"}),
                         [](const auto& info) {
                             // The case name is the fixture's extension: section('.', 1) of
                             // "hostile.html" gives "html", so the cases are named html, uni, rtf
                             // and txt.
                             return QString::fromLatin1(info.param.fixture).section('.', 1).toStdString();
                         });

TEST(PackExport, HtmlKeepsItsWrapperWithoutRows)
{
    TempDir dir;
    const std::vector<QStringList> none;
    // With no rows, the HTML must still have its full head and its closing tags.
    PackExportTable table = HostileTable(none);
    ASSERT_TRUE(ExportPackTable(dir.filePath("empty.html"), PackExportFormat::Html, table));
    const QByteArray html = dir.read("empty.html");
    EXPECT_TRUE(
        html.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n<html>\r\n  <head>\r\n"
                        "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                        "    <title>Quillon export</title>\r\n  </head>\r\n<body>\r\n"))
        << html.constData();
    EXPECT_TRUE(html.endsWith("</body></html>")) << html.constData();
}

TEST(PackExport, AFailedWriteLeavesTheOldFileAndNoHalfFile)
{
    TempDir dir;
    const QByteArray before = "last week's list\r\n";
    const QString path = dir.write("list.html", before);
    // Enough rows to need several pieces on the way to the disk.
    std::vector<QStringList> rows(20000, QStringList{"Bot", "#1", QString(200, QLatin1Char('x'))});
    QString error;
    {
        FileSizeLimit limit(300000);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(ExportPackTable(path, PackExportFormat::Html, HostileTable(rows), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("list.html"), before);
    // Counting hidden files too, only the old list remains, so no partly written file is left
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.html"});

    EXPECT_FALSE(
        ExportPackTable(dir.filePath("missing/list.rtf"), PackExportFormat::Rtf, HostileTable(rows), &error));
    EXPECT_FALSE(error.isEmpty());
    // The limit is lifted by now and the folder exists, yet ExportPackTable returns false for the
    // PacketListFile format.
    EXPECT_FALSE(ExportPackTable(dir.filePath("list.qvp"), PackExportFormat::PacketListFile,
                                 HostileTable(rows), &error));
}

struct NameCase
{
    const char* chosen;
    PackExportFormat format;
    const char* written;
};

class PackExportName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PackExportName, IsFixedBeforeTheOverwriteQuestion)
{
    EXPECT_EQ(PackExportFileName(QString::fromUtf8(GetParam().chosen), GetParam().format),
              QString::fromUtf8(GetParam().written));
}

// Apart from the commented cases: a trailing dot counts as no extension, so "list." becomes
// "list.rtf". A name that is only a leading dot has none either, so ".hidden" gains ".rtf".
// Formats other than HTML and PacketListFile replace just the last extension, so "a.b.c" becomes
// "a.b.uni".
INSTANTIATE_TEST_SUITE_P(
    Names, PackExportName,
    ::testing::Values(NameCase{"/home/u/list", PackExportFormat::Html, "/home/u/list.html"},
                      NameCase{"/home/u/list.htm", PackExportFormat::Html, "/home/u/list.htm"},
                      // Any '.' in the name keeps it as it is, as typed.
                      NameCase{"/home/u/list.csv", PackExportFormat::Html, "/home/u/list.csv"},
                      // A '.' in a folder name is not the file's.
                      NameCase{"/home/u.v/list", PackExportFormat::Html, "/home/u.v/list.html"},
                      NameCase{"/tmp/list.csv", PackExportFormat::TabText, "/tmp/list.txt"},
                      NameCase{"/tmp/list.rpt", PackExportFormat::TabText, "/tmp/list.txt"},
                      NameCase{"/tmp/list", PackExportFormat::TabText, "/tmp/list.txt"},
                      NameCase{"/tmp/a.b.c", PackExportFormat::Utf16Text, "/tmp/a.b.uni"},
                      NameCase{"/tmp/list.", PackExportFormat::Rtf, "/tmp/list.rtf"},
                      NameCase{"/tmp/.hidden", PackExportFormat::Rtf, "/tmp/.hidden.rtf"},
                      NameCase{"/tmp/.d/list.txt", PackExportFormat::Utf16Text, "/tmp/.d/list.uni"},
                      NameCase{"/tmp/list", PackExportFormat::PacketListFile, "/tmp/list.qvp"},
                      NameCase{"/tmp/list.dat", PackExportFormat::PacketListFile, "/tmp/list.dat"}));

TEST(PackExport, FiltersAndExtensionsPickTheFormat)
{
    const QStringList withFile = PackExportFilters(true);
    ASSERT_EQ(withFile.size(), 7);
    EXPECT_EQ(withFile.first(), "Quillon Packet List (*.qvp)");
    // The list without the packet-list file is the same list minus its first entry. So index i
    // there selects the format of index i + 1 in the full list, which the loop checks for all six.
    EXPECT_EQ(PackExportFilters(false), withFile.mid(1));
    EXPECT_EQ(withFile.at(4), "Comma separated file (*.csv)");
    // The last three filters, the comma-separated one among them, all write tab text.
    const PackExportFormat inOrder[] = {PackExportFormat::Html,    PackExportFormat::Utf16Text,
                                        PackExportFormat::Rtf,     PackExportFormat::TabText,
                                        PackExportFormat::TabText, PackExportFormat::TabText};
    EXPECT_EQ(PackExportFormatForFilter(0, true), PackExportFormat::PacketListFile);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PackExportFormatForFilter(i + 1, true), inOrder[i]) << i;
        EXPECT_EQ(PackExportFormatForFilter(i, false), inOrder[i]) << i;
    }

    // The extension is matched without regard to case, and only the last one counts, so
    // "a.qvp.txt" is tab text. A dot in a folder is ignored, and a missing or unknown extension
    // falls back to TabText.
    const std::pair<const char*, PackExportFormat> paths[] = {
        {"/x/a.qvp", PackExportFormat::PacketListFile}, {"/x/a.QVP", PackExportFormat::PacketListFile},
        {"/x/a.htm", PackExportFormat::Html},           {"/x/a.Html", PackExportFormat::Html},
        {"/x/a.uni", PackExportFormat::Utf16Text},      {"/x/a.rtf", PackExportFormat::Rtf},
        {"/x/a.csv", PackExportFormat::TabText},        {"/x/a", PackExportFormat::TabText},
        {"/x.rtf/a", PackExportFormat::TabText},        {"/x/a.qvp.txt", PackExportFormat::TabText},
    };
    for (const auto& [path, format] : paths)
        EXPECT_EQ(PackExportFormatForPath(QString::fromLatin1(path)), format) << path;
}

} // namespace
