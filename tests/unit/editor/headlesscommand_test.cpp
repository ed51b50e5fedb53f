// The real veldtan program driven by its command line.

#include "editortestdata.h"
#include "support/tempdir.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace quillon::veldtan::test;

namespace {

// Outcome of one run. exitCode stays -1 when the program did not finish and is -2 when it did not
// exit normally.
struct Ran
{
    int exitCode = -1;
    QString err;
    QString out;
};

// Runs the built veldtan binary and waits up to 60 s. On time-out it kills the process, waits
// another 5 s and returns "did not finish" without reading output.
Ran RunVeldtan(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELDTAN_BINARY), arguments);
    Ran ran;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        ran.err = "did not finish";
        return ran;
    }
    // The exit code is only taken on a normal exit, so a crash cannot pass as a real code.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    ran.err = QString::fromUtf8(process.readAllStandardError());
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    return ran;
}

// One command-line case: arguments, expected exit code, text stderr must contain and, when
// outputFile is set, bytes that file must contain.
struct CommandCase
{
    const char* name;
    QStringList arguments; // "@dir/" is replaced by the test folder
    int exitCode;
    QString errContains;
    QString outputFile;        // "" when none is expected
    QByteArray outputContains; // bytes the written file holds
};

// gtest prints this name for a failing case instead of the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class VeldtanCommandLine : public ::testing::TestWithParam<CommandCase> {};

} // namespace

// The help must show the usage line, both input types, every clean step and the exit-code section.
TEST(VeldtanHelp, DocumentsTheCommandLine)
{
    const Ran ran = RunVeldtan({"--help"});
    EXPECT_EQ(ran.exitCode, 0);
    for (const char* text : {"--headless IN [--append IN2]... [--clean STEP,STEP...] --save OUT", "servers.ini",
                             "*.vdd", "duplicates", "no-ips", "disabled", "sort-channels", "uppercase", "Exit code"})
        EXPECT_TRUE(ran.out.contains(text)) << text;
}

TEST_P(VeldtanCommandLine, RunsTheStepsAndTellsTheOutcome)
{
    quillon::test::TempDir dir;
    // Every case gets the same folder: the XML and Bottler fixtures, two links (one channel
    // without "#"), and an .ini that the append case expects to fail to read.
    dir.write("tarvik.xml", VeldtanFixture("current.xml"));
    dir.write("servers.ini", VeldtanFixture("servers.ini"));
    dir.write("links.txt", "irc://irc.rock.net/newchan\r\nirc://irc.fresh.org/#fresh\r\n");
    dir.write("notbottler.ini", "[x]\nserver y\nchannel #z\n");
    QStringList arguments;
    // Taken by value so replacing "@dir/" changes a copy, not the shared parameter.
    for (QString argument : GetParam().arguments)
        arguments.append(argument.replace("@dir/", dir.path() + '/'));
    const Ran ran = RunVeldtan(arguments);
    EXPECT_EQ(ran.exitCode, GetParam().exitCode) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(GetParam().errContains)) << ran.err.toStdString();
    // The file is only checked when a case names one; failing cases leave it empty.
    if (!GetParam().outputFile.isEmpty()) {
        const QByteArray written = dir.read(GetParam().outputFile);
        EXPECT_TRUE(written.contains(GetParam().outputContains)) << written.toStdString();
    }
}

// The table shows three exit codes: 0 for success, 1 when a file cannot be read or written or its
// type is unknown, and 2 for command-line mistakes. "UnreadableAppendFailsButSavesTheRest" gives 1
// yet still writes out.xml from the first input.
INSTANTIATE_TEST_SUITE_P(
    Commands, VeldtanCommandLine,
    ::testing::Values(
        CommandCase{"XmlToBottler",
                    {"--headless", "@dir/tarvik.xml", "--save", "@dir/out.ini"},
                    0, "read 3 networks from", "out.ini",
                    "[rock & roll]\r\nserver irc.rock.net\r\nport 6667\r\nchannel #music \r\nchannel #vip s3cret\r\n"},
        CommandCase{"AppendCleanAndSortIntoXml",
                    {"--headless", "@dir/servers.ini", "--append", "@dir/tarvik.xml", "--clean",
                     "disabled,sort-channels", "--save", "@dir/out.xml"},
                    0, "deleting disabled network: ", "out.xml",
                    "<root>\r\n  <network name=\"rock &amp; roll\""},
        CommandCase{"LinksBecomeChannels",
                    {"--headless", "@dir/tarvik.xml", "--append", "@dir/links.txt", "--save", "@dir/out.xml"},
                    0, "added 2 channels", "out.xml", "<channel name=\"#fresh\" key=\"\" autojoin=\"true\"/>"},
        CommandCase{"OlderForm",
                    {"--headless", "@dir/tarvik.xml", "--old-form", "--save", "@dir/old.xml"},
                    0, "saved 3 networks", "old.xml", "nicksys='false'"},
        CommandCase{"Dump", {"--headless", "@dir/tarvik.xml", "--save", "@dir/db.vdd"}, 0, "saved", "db.vdd",
                    "###networkstart###\r\nname=rock & roll\r\n"},
        CommandCase{"UnreadableAppendFailsButSavesTheRest",
                    {"--headless", "@dir/tarvik.xml", "--append", "@dir/notbottler.ini", "--save", "@dir/out.xml"},
                    1, "error reading notbottler.ini!", "out.xml", "irc.rock.net"},
        CommandCase{"MissingInput", {"--headless", "@dir/none.xml", "--save", "@dir/out.xml"}, 1,
                    "error reading none.xml!", "", ""},
        CommandCase{"DumpCannotBeRead", {"--headless", "@dir/x.vdd", "--save", "@dir/out.xml"}, 1,
                    "cannot be read back", "", ""},
        CommandCase{"UnknownStep", {"--headless", "@dir/tarvik.xml", "--clean", "tidy", "--save", "@dir/o.xml"}, 2,
                    "unknown clean step: tidy", "", ""},
        CommandCase{"NoIpsAlone", {"--headless", "@dir/tarvik.xml", "--clean", "no-ips", "--save", "@dir/o.xml"},
                    2, "needs the step duplicates", "", ""},
        CommandCase{"NoSave", {"--headless", "@dir/tarvik.xml"}, 2, "no --save file", "", ""},
        CommandCase{"UnknownOutputType", {"--headless", "@dir/tarvik.xml", "--save", "@dir/out.csv"}, 1,
                    "unknown file type", "", ""},
        CommandCase{"WithoutHeadless", {"@dir/tarvik.xml", "--save", "@dir/out.xml"}, 2, "need --headless", "", ""}));
