/*
 * Checks how IgnoreList validates new masks against a settings file that already holds the one
 * mask Leech!*@*. Each parameter case either adds its mask, after which the store holds two masks
 * and the reason stays empty, or is refused with a reason that contains a given word while the
 * stored list is left unchanged. A second test checks which masks MatchesEveryone counts as hiding
 * every user.
 */
#include "core/settingsstore.h"
#include "irc/ignorelist.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using quillon::IgnoreList;
using quillon::SettingsStore;

namespace {

struct MaskCase
{
    const char* name;
    const char* mask;
    // A word of the reason; nullptr: added.
    const char* refusedBecause;
};

// Makes gtest print the case's name in failure messages instead of the struct's raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class IgnoreMasks : public ::testing::TestWithParam<MaskCase>
{
};

// A mask the list refuses says why, and leaves the file as it was.
TEST_P(IgnoreMasks, AddedOrRefusedWithTheReason)
{
    const MaskCase& c = GetParam();
    quillon::test::TempDir dir;
    // The mask already present is what the SameIgnoringCase case runs into: leech!*@* differs from
    // it only in case.
    dir.write("settings.ini", "[ignorelist]\nmasks=Leech!*@*\n");
    SettingsStore store(dir.filePath("settings.ini"));
    IgnoreList list(store);
    list.Load();
    QString why;
    const bool added = list.Add(QString::fromUtf8(c.mask), &why);
    if (!c.refusedBecause) {
        EXPECT_TRUE(added) << why.toStdString();
        EXPECT_TRUE(why.isEmpty());
        EXPECT_EQ(store.ReadIgnoreList().size(), 2);
        return;
    }
    EXPECT_FALSE(added);
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusedBecause))) << why.toStdString();
    // A refused mask must leave exactly the original single mask in the store.
    EXPECT_EQ(store.ReadIgnoreList(), QStringList{"Leech!*@*"});
}

INSTANTIATE_TEST_SUITE_P(Masks, IgnoreMasks,
                         ::testing::Values(MaskCase{"Plain", "spam!*@*.example.org", nullptr},
                                           MaskCase{"Empty", "  ", "empty"},
                                           MaskCase{"Comma", "a!b@c,d", "comma"},
                                           MaskCase{"Blank", "a b!*@*", "blanks"},
                                           MaskCase{"LineBreak", "a!*@*\r\nQUIT", "control"},
                                           MaskCase{"SameIgnoringCase", "leech!*@*", "already"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only masks made of stars between the separators hide everyone.
TEST(IgnoreMasksEveryone, OnlyStarsMatchEveryone)
{
    // The last mask shows that blanks around it do not stop it from counting.
    for (const char* mask : {"*!*@*", "*", "*@*", " *!*@* "})
        EXPECT_TRUE(IgnoreList::MatchesEveryone(mask)) << mask;
    // A letter, a domain part, a question mark, bare separators or an empty mask each fail the
    // check.
    for (const char* mask : {"a*!*@*", "*!*@*.org", "?!*@*", "!@", ""})
        EXPECT_FALSE(IgnoreList::MatchesEveryone(mask)) << mask;
}

} // namespace
