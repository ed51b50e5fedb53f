#include "app/commandline.h"

#include <gtest/gtest.h>

using quillon::CommandLine;

namespace {

struct Case
{
    const char* name;
    QStringList args;
    bool headless, help, version;
    QString home;
    bool error;
};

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
    EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
}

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

TEST(CommandLine, ExportOfPacksNeedsAFileAndTheHeadlessFace)
{
    EXPECT_EQ(CommandLine::Parse({"quillon", "--headless", "--export-packs", "/tmp/p.txt"}).exportPacks, "/tmp/p.txt");
    EXPECT_EQ(CommandLine::Parse({"quillon", "--export-packs=/tmp/p.txt", "--headless"}).exportPacks, "/tmp/p.txt");
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--headless", "--export-packs"}).error.isEmpty());
    EXPECT_FALSE(CommandLine::Parse({"quillon", "--export-packs", "/tmp/p.txt"}).error.isEmpty());
}

TEST(CommandLine, KeepsAQueueFileAsPositional)
{
    const CommandLine line = CommandLine::Parse({"quillon", "back_1.qvl"});
    EXPECT_EQ(line.positional, QStringList{"back_1.qvl"});
}

} // namespace
