/*
 * Tests CommandLine::Parse and its path helpers with parameter tables and single scenarios. They
 * cover the flags and --home, pack export and import that require --headless, links given after
 * -irchyperlink or alone, queue-file paths made absolute against a DataHome and a working folder,
 * and the texts handed over to another instance. Every argument list starts with "quillon" in the
 * place of argv[0].
 */
#include "app/commandline.h"
#include "core/datahome.h"

#include <gtest/gtest.h>

using quillon::CommandLine;
using quillon::DataHome;

namespace {

// One parse expectation. When error is true, the test expects a non-empty error string and does
// not check its wording.
struct Case
{
    const char* name;
    QStringList args;
    bool headless, help, version;
    QString home;
    bool error;
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses)
{
    const Case& c = GetParam();
    const CommandLine line = CommandLine::Parse(QStringList{QStringLiteral("quillon")} + c.args);
    EXPECT_EQ(line.headless, c.headless);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.home, c.home);
    // Prints the parser's own message when the expectation and the result differ.
    EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
}

// The cases show that --home takes its value as the next argument or after '=', keeping spaces as
// in "/x y". A --home with nothing after it is an error and leaves home empty, and an unknown
// option is an error. The name generator makes each case name part of the test name, so names must
// be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(Case{"nothing", {}, false, false, false, {}, false},
                      Case{"headlessWithHome", {"--headless", "--home", "/tmp/q"}, true, false, false, "/tmp/q", false},
                      Case{"homeEquals", {"--home=/x y"}, false, false, false, "/x y", false},
                      Case{"homeWithoutFolder", {"--headless", "--home"}, true, false, false, {}, true},
                      Case{"help", {"--help"}, false, true, false, {}, false},
                      Case{"version", {"--version"}, false, false, true, {}, false},
                      Case{"unknownOption", {"--frobnicate"}, false, false, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Both orders of --headless and --export-packs are accepted. Leaving out either the file or
// --headless gives an error.
TEST(CommandLine, ExportOfPacksNeedsAFileAndTheHeadlessFace)
{
    EXPECT_EQ(CommandLine::Parse({"quillon", "--headless", "--export-packs", "/tmp/p.txt"}).exportPacks, "/tmp/p.txt");
    EXPECT_EQ(CommandLine::Parse({"quillon", "--export-packs=/tmp/p.txt", "--headless"}).exportPacks, "/tmp/p.txt");
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--headless", "--export-packs"}).error.isEmpty());
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--export-packs", "/tmp/p.txt"}).error.isEmpty());
}

// The same rules as for export: the file may come as the next argument or after '=', and both the
// file and --headless are required.
TEST(CommandLine, ImportOfPacksNeedsAFileAndTheHeadlessFace)
{
    EXPECT_EQ(CommandLine::Parse({"quillon", "--headless", "--import-packs", "/tmp/p.qvp"}).importPacks, "/tmp/p.qvp");
    EXPECT_EQ(CommandLine::Parse({"quillon", "--import-packs=/tmp/p.qvp", "--headless"}).importPacks, "/tmp/p.qvp");
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--headless", "--import-packs"}).error.isEmpty());
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--import-packs", "/tmp/p.qvp"}).error.isEmpty());
}

TEST(CommandLine, KeepsAQueueFileAsPositional)
{
    const CommandLine line = CommandLine::Parse({"quillon", "back_1.qvl"});
    EXPECT_EQ(line.positional, QStringList{"back_1.qvl"});
}

TEST(CommandLine, TakesLinksGivenWithIrcHyperlinkOrAlone)
{
    const CommandLine line = CommandLine::Parse(
        {"quillon", "-irchyperlink", "xdcc://irc.example.net/chan/bot/1", "irc://irc.example.net/other", "q.qvl"});
    EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
    EXPECT_EQ(line.links, (QStringList{"xdcc://irc.example.net/chan/bot/1", "irc://irc.example.net/other"}));
    EXPECT_EQ(line.positional, QStringList{"q.qvl"});

    EXPECT_FALSE(CommandLine::Parse({"quillon", "-irchyperlink"}).error.isEmpty());
    // What follows -irchyperlink is a link or nothing: never a queue file.
    for (const char* notALink : {"/home/me/queue.qvl", "queue.qvl", "http://example.net/"}) {
        // A refused argument must not come back as a queue file either: QueueFile gives an empty
        // string.
        const CommandLine refused = CommandLine::Parse({"quillon", "-irchyperlink", notALink});
        EXPECT_FALSE(refused.error.isEmpty()) << notALink;
        EXPECT_TRUE(refused.QueueFile(DataHome(QStringLiteral("/data/q")), "/w").isEmpty()) << notALink;
    }
    EXPECT_EQ(CommandLine::Parse({"quillon", "-irchyperlink", "XDCC://h.example.net/c/b/1"}).links,
              QStringList{"XDCC://h.example.net/c/b/1"});
    // Only the exact lower-case schemes are links.
    EXPECT_EQ(CommandLine::Parse({"quillon", "IRC://irc.example.net"}).positional, QStringList{"IRC://irc.example.net"});
}

struct QueueFileCase
{
    const char* name;
    QString argument;
    // The string "HOME" is replaced in the test body, so a case can name the home's folder without
    // knowing its path.
    QString expected; // "HOME" stands for the home's qvl folder
};

void PrintTo(const QueueFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueueFilePathTest : public ::testing::TestWithParam<QueueFileCase> {};

TEST_P(QueueFilePathTest, IsMadeAbsolute)
{
    const DataHome home(QStringLiteral("/data/quillon"));
    // The replacement is joined to "back_1.qvl" without a separator, so these cases expect
    // BackupFolder's result to end in one.
    const QString expected = QString(GetParam().expected).replace("HOME", home.BackupFolder());
    EXPECT_EQ(CommandLine::QueueFilePath(GetParam().argument, home, QStringLiteral("/work/dir")), expected);
}

// A bare name goes to the backup folder, while any folder part is resolved against the working
// folder; for example, "../q.qvl" from "/work/dir" gives "/work/q.qvl". Quotes around an argument
// are removed, and an empty quoted argument gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Arguments, QueueFilePathTest,
    ::testing::Values(QueueFileCase{"bareNameIsInQvl", "back_1.qvl", "HOMEback_1.qvl"},
                      QueueFileCase{"quotesAreRemoved", "\"my queue.qvl\"", "HOMEmy queue.qvl"},
                      QueueFileCase{"folderIsTheWorkingFolders", "sub/q.qvl", "/work/dir/sub/q.qvl"},
                      QueueFileCase{"dotSlashToo", "./q.qvl", "/work/dir/q.qvl"},
                      QueueFileCase{"parentFolder", "../q.qvl", "/work/q.qvl"},
                      QueueFileCase{"absoluteStays", "\"/abs/q.qvl\"", "/abs/q.qvl"},
                      QueueFileCase{"emptyQuotes", "\"\"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected order is the -irchyperlink link, then the --get link, then the first queue file
// made absolute. The second queue file, "b.qvl", is not handed over. A bare command line hands
// over nothing.
TEST(CommandLine, HandsOverLinksGetLinksAndTheFirstQueueFile)
{
    const CommandLine line = CommandLine::Parse({"quillon", "--headless", "sub/a.qvl", "b.qvl", "--get",
                                                 "xdcc://h.example.net/c/bot/2", "-irchyperlink", "irc://h.example.net/c"});
    ASSERT_TRUE(line.error.isEmpty()) << line.error.toStdString();
    EXPECT_EQ(line.HandOverTexts(DataHome(QStringLiteral("/data/q")), QStringLiteral("/w")),
              (QStringList{"irc://h.example.net/c", "xdcc://h.example.net/c/bot/2", "/w/sub/a.qvl"}));
    EXPECT_TRUE(CommandLine::Parse({"quillon"}).HandOverTexts(DataHome(QStringLiteral("/data/q")), "/w").isEmpty());
}

} // namespace
