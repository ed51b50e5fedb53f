/*
 * Runs quillon::IsValidIrcNick over a table of nicks, each paired with whether it must be
 * accepted, and prints the nick with any failure.
 */
#include "irc/ircnick.h"

#include <gtest/gtest.h>

namespace {

struct NickCase
{
    const char* nick;
    bool valid;
};

class IrcNickTest : public ::testing::TestWithParam<NickCase>
{
};

TEST_P(IrcNickTest, AcceptsOnlyWhatServersTakeAsANick)
{
    EXPECT_EQ(quillon::IsValidIrcNick(QString::fromUtf8(GetParam().nick)), GetParam().valid) << GetParam().nick;
}

// The cases cover letters and the characters []`^|{}_- inside a nick, an empty nick, a leading
// digit or dash, a space, a comma, an embedded CR LF, and a non-ASCII letter. They also test the
// length edge: the 30-character nick passes and the same nick with one more letter (31) fails.
INSTANTIATE_TEST_SUITE_P(Nicks, IrcNickTest,
                         ::testing::Values(NickCase{"ann", true}, NickCase{"[ann]-2", true}, NickCase{"`a^b|c{}_", true},
                                           NickCase{"", false}, NickCase{"9lives", false}, NickCase{"-dash", false},
                                           NickCase{"two words", false}, NickCase{"a,b", false},
                                           NickCase{"a\r\nQUIT", false}, NickCase{"änn", false},
                                           NickCase{"abcdefghijabcdefghijabcdefghij", true},
                                           NickCase{"abcdefghijabcdefghijabcdefghijk", false}));

} // namespace
