/*
 * Checks MatchBotReply, which maps a line a bot sends to a numbered table row, an effect, a
 * position and, for one row, a number. It also checks StatesToSearch, which turns a match into the
 * request states to look for. One parameterised suite runs each kReplies line through the matcher
 * and compares row, effect and position. A second runs kFinders and compares the finder, the
 * remove answer and the state lists for a bot with several requests and for a bot with only one.
 * Separate tests pin the seconds of row 26, the remove answer of the queue rows, and LowerPerUnit,
 * which must keep the text's length unit for unit.
 */
#include "queue/botreplytable.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using E = ReplyEffect;

// One line a bot might send, with what the matcher must make of it.
struct ReplyCase
{
    const char* Text; // UTF-8
    // With 0 the test only checks that MatchBotReply returns no value, and the other fields are
    // not compared.
    int Row;          // 0: no row matches
    E Effect;
    // Compared after UTF-8 decoding and "" when the row yields none; rows 8 and 33 expect "99"
    // although their text holds no number.
    const char* Position;
};

// gtest prints a failing parameter through this overload, so a failure shows the bot line instead
// of the struct's raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.Text;
}

// Lines as bots write them: mixed case, the position clean-ups, pairs whose
// first phrase alone falls through, and the exact odd wordings.
const ReplyCase kReplies[] = {
    {"** All Slots Full, Added Queue in position 4. To Remove type /msg x xdcc remove", 1, E::Queue, "4"},
    {"** You can only have 1 transfer at a time, Added you to the main queue in position 1. To Remove "
     "youself at "
     "a later time type \"/msg BenchBot xdcc remove\".",
     2, E::Queue, "1"},
    {"ADDED YOU TO THE MAIN QUEUE IN POSITION 5.", 2, E::Queue, "5"},
    {"Added you to the main queue in position 12.5.", 2, E::Queue, "12.5"},
    {"Added you to the main queue in position ", 2, E::Queue, ""},
    {"Added you to the main queue in position    ", 2, E::Queue, ""},
    {"All Slots Full, Added you to pack 7's Queue in position #2, type xdcc remove", 3, E::Queue, "2"},
    {"Pack 7. It has been placed in queue slot #3, it will be sent soon", 4, E::QueueNoReRequest, "3"},
    {"Adding your file to queue slot #4, it will be sent", 5, E::Queue, "4"},
    {"Adding your file to queue slot #8.", 5, E::Queue, "8"},
    {"adding your file to queue slot 6. be patient", 5, E::Queue, "6"},
    {"You have been queued for 5 hours, currently in main queue position 2.", 6, E::Queue, "2"},
    {"You've been queued for 2 hours in position 3.", 7, E::Queue, "3"},
    {"Your name has been listed and your file will be sent as soon as possible", 8, E::Queue, "99"},
    // First phrase of row 8 only: the already-queued alternative further down.
    {"Your name has been listed and your file is waiting", 28, E::AlreadyQueued, ""},
    {"Queueing you for pack #5 in slot 3/10.", 9, E::Queue, "3"},
    {"Queueing you for pack #5 in slot 3", 9, E::Queue, "3"},
    {"Queued 2h15m for \"file.avi\", in position 4.", 10, E::Queue, "4"},
    // The marker is looked up as written, so capitals leave no position.
    {"QUEUED 2H15M FOR X, IN POSITION 4.", 10, E::Queue, ""},
    {"That file has already been queued in slot #2.", 11, E::Queue, "2"},
    {"[Queued for: file.avi] [Queue Position 7. remove with xdcc remove]", 12, E::Queue, "7"},
    {"** Invalid Pack Number, Try Again", 13, E::Fatal, ""},
    {"File pack not found", 14, E::Fatal, ""},
    {"All send slots and queue slots are full. Please try again later!", 15, E::QueueFull, ""},
    {"** All Slots Full, Main queue of size 10 is Full, Try Again Later", 16, E::QueueFull, ""},
    {"All of your queue slots are full", 17, E::QueueFull, ""},
    {"Too many sends in progress right now", 18, E::QueueFull, ""},
    {"Too many send in progress right now", 19, E::QueueFull, ""},
    {"All send and queue slots are full", 20, E::QueueFull, ""},
    {"Removed you from the queue for \"x\", you waited 0 minutes.", 21, E::Cancelled, ""},
    {"Removing pack 5 from your queue.", 22, E::Cancelled, ""},
    // First phrase of row 22 only: nothing else fits.
    {"Removing stale entries", 0, E::Nothing, ""},
    {"The XDCC is down, try again later.", 23, E::LocallyQueued, ""},
    {"Shutting Down. Closing Connection. (Resume Supported)", 24, E::StopKeepMessage, ""},
    {"You have failed to receive the file", 25, E::StopKeepMessage, ""},
    {"The owner has requested that no new connections are made in the next 10 minutes", 26,
     E::LocallyQueuedRetry, "10"},
    {"Bot has a slot limitation of 2", 27, E::LocallyQueued, ""},
    {"All Slots Full, Denied, You already have that item queued.", 28, E::AlreadyQueued, ""},
    {"You can't resume the transfer at a point greater than the size of the file", 29, E::CancellingStop, ""},
    {"You don't appear to be in a queue", 30, E::Cancelled, ""},
    {"You don't appear to be in an queue", 31, E::Cancelled, ""},
    {"You already requested that pack", 32, E::AlreadyQueued, ""},
    {"I have automatically requeued you", 33, E::Requeued, "99"},
    {"You have no queues waiting", 34, E::Nothing, ""},
    {"That queue already exists in queue slot 3", 35, E::AlreadyQueued, ""},
    {"XDCC SEND denied, you already have that item queued.", 36, E::AlreadyQueued, ""},
    {"You returned to the channel in time enough", 37, E::AlreadyQueued, ""},
    {"** You have a DCC pending, Set your client to receive the transfer. (150 seconds remaining until "
     "timeout)",
     38, E::Nothing, ""},
    {"** You can only have 1 transfer at a time", 39, E::LocallyQueued, ""},
    {"You can only have one transfer at at time", 40, E::LocallyQueued, ""},
    // Without the doubled "at" the row does not apply.
    {"You can only have one transfer at a time", 0, E::Nothing, ""},
    {"Sorry, XDCC is currently down", 41, E::LocallyQueued, ""},
    {"5 items queued, try again later", 42, E::LocallyQueued, ""},
    {"XDCC SEND denied, you must be on a known channel to request a pack", 43, E::LocallyQueued, ""},
    {"Closing Connection: DCC Timeout (180 Sec Timeout)", 44, E::TimeoutStop, ""},
    {"Closing Connection: Connection Error, Try Again", 45, E::ConnectionErrorStop, ""},
    {"Closing Connection: File Error, Report the problem to the owner", 46, E::StopKeepMessage, ""},
    {"Closing Connection: Connection Lost", 47, E::StopKeepMessage, ""},
    {"Closing Connection: Under Min Speed", 48, E::StopKeepMessage, ""},
    {"** Sending you pack #2 (\"x\"), which is 10MB (resume supported)", 49, E::Nothing, ""},
    {"Transfer Completed (10 MB, 5 sec)", 49, E::Nothing, ""},
    {"Sending file.avi. This file has been downloaded 5 times", 50, E::Nothing, ""},
    {"hello, how are you?", 0, E::Nothing, ""},
    {"", 0, E::Nothing, ""},
    // Characters whose lower case is longer or that are surrogate pairs do not
    // shift the position taken from the text.
    {"\xC4\xB0\xC4\xB0 \xF0\x9F\x98\x80 Added you to the main queue in position 5.", 2, E::Queue, "5"},
    {"\xE1\xBA\x9E\xE2\x84\xAA Added you to the main queue in position \xC3\x9F"
     "7.",
     2, E::Queue,
     "\xC3\x9F"
     "7"},
};

// Empty because TEST_P only needs a class deriving from TestWithParam; the cases carry all the
// data.
class BotReplyTableTest : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(BotReplyTableTest, RowEffectAndPosition)
{
    const ReplyCase& c = GetParam();
    // Decoding to QString turns the 4-byte UTF-8 character of the last cases into a surrogate pair
    // of two UTF-16 units.
    const auto match = MatchBotReply(QString::fromUtf8(c.Text));
    if (c.Row == 0) {
        // The streamed text is only evaluated when the expectation fails, which is when match
        // holds a value, so match->Row is never read from an empty optional.
        EXPECT_FALSE(match.has_value()) << "row " << match->Row;
        return;
    }
    // ASSERT rather than EXPECT, so a missing match stops here before the dereferences below.
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Row, c.Row);
    EXPECT_EQ(match->Effect, c.Effect);
    // From the table: "position 12.5." gives "12.5", with only the final period dropped; "position
    // " gives ""; the all-capitals row 10 line still matches row 10 but gives "".
    EXPECT_EQ(match->Position, QString::fromUtf8(c.Position));
}

// Each element of kReplies becomes one instance, numbered by its index in the array.
INSTANTIATE_TEST_SUITE_P(BotLines, BotReplyTableTest, ::testing::ValuesIn(kReplies));

// Row 26 fills Number only from a plain integer. "10 seconds" gives 10, while "ten" and "10m"
// still match row 26 but leave Number empty.
TEST(BotReplyTable, NoNewConnectionsCarriesTheSeconds)
{
    auto m = MatchBotReply(
        QStringLiteral("The owner has requested that no new connections are made in the next 10 seconds"));
    ASSERT_TRUE(m);
    // The seconds wording carries its value in Number; the minutes line of kReplies is checked
    // through Position ("10").
    EXPECT_EQ(m->Number, 10);

    m = MatchBotReply(
        QStringLiteral("The owner has requested that no new connections are made in the next ten"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Row, 26);
    // A word where the digits would be still selects row 26.
    EXPECT_FALSE(m->Number.has_value());

    m = MatchBotReply(
        QStringLiteral("The owner has requested that no new connections are made in the next 10m"));
    ASSERT_TRUE(m);
    // Digits joined to a letter do not count as the number.
    EXPECT_FALSE(m->Number.has_value());
}

// Number stays empty on other rows even when the text ends in digits, as "position 10" does here.
TEST(BotReplyTable, OnlyNoNewConnectionsHasANumber)
{
    const auto m = MatchBotReply(QStringLiteral("Added you to the main queue in position 10"));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Number.has_value());
}

// A bot line together with how its match is used to find the request the line answers.
struct FinderCase
{
    const char* Text;
    ReplyFinder Finder;
    // Whether the match asks the bot to drop a queue entry no local request waits for.
    bool RemoveAnswer;
    std::vector<RequestState> Several; // the bot has other requests too
    std::vector<RequestState> Single;  // this is the bot's only request
};

void PrintTo(const FinderCase& c, std::ostream* os)
{
    *os << c.Text;
}

using S = RequestState;
// Texts are partly lower case or cut short, so these rows match on their phrases, not on the whole
// line or its case.
const FinderCase kFinders[] = {
    {"Added you to the main queue in position 1",
     ReplyFinder::FindSingle,
     true,
     {S::Requesting},
     {S::Requesting, S::Queued, S::LocallyQueued, S::QueueFull, S::TimedOut, S::Failed}},
    {"You've been queued for 2 hours in position 3.",
     ReplyFinder::FindSingle,
     true,
     {S::Queued},
     {S::Queued, S::Requesting, S::LocallyQueued, S::QueueFull, S::TimedOut, S::Failed}},
    {"Your name has been listed and your file will be sent as soon as possible",
     ReplyFinder::FindSingle,
     true,
     {S::Queued},
     {S::Queued, S::Requesting, S::LocallyQueued, S::QueueFull, S::TimedOut, S::Failed}},
    {"Invalid pack number", ReplyFinder::FirstOnly, false, {S::Requesting}, {S::Requesting}},
    {"Removed you from the queue for x",
     ReplyFinder::FirstElse,
     false,
     {S::Queued, S::Removing},
     {S::Queued, S::Removing}},
    {"you can't resume the transfer at a point greater than the size of the file",
     ReplyFinder::FirstOnly,
     false,
     {S::Resuming},
     {S::Resuming}},
    {"You don't appear to be in a queue", ReplyFinder::FirstOnly, false, {S::Removing}, {S::Removing}},
    {"I have automatically requeued",
     ReplyFinder::RequeuedList,
     true,
     {S::Queued, S::Failed, S::LocallyQueued, S::Requesting, S::Resuming, S::TimingOut, S::TimedOut},
     {S::Queued, S::Failed, S::LocallyQueued, S::Requesting, S::Resuming, S::TimingOut, S::TimedOut}},
    {"closing connection: dcc timeout",
     ReplyFinder::FirstElse,
     false,
     {S::Cancelling, S::TimingOut},
     {S::Cancelling, S::TimingOut}},
    {"closing connection: connection error, try again",
     ReplyFinder::FirstElse,
     false,
     {S::Connecting, S::Receiving},
     {S::Connecting, S::Receiving}},
    {"closing connection: connection lost", ReplyFinder::FirstOnly, false, {S::Receiving}, {S::Receiving}},
    {"you already requested that pack", ReplyFinder::None, false, {}, {}},
    {"** Sending you pack #1", ReplyFinder::None, false, {}, {}},
};

class BotReplyFinderTest : public ::testing::TestWithParam<FinderCase>
{
};

TEST_P(BotReplyFinderTest, StatesSearchedInOrder)
{
    const FinderCase& c = GetParam();
    // ASSERT first, since each case below dereferences the match.
    const auto m = MatchBotReply(QString::fromUtf8(c.Text));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Finder, c.Finder);
    EXPECT_EQ(m->RemoveAnswer, c.RemoveAnswer);
    // false means the bot has other requests and true means this is its only one. The vectors
    // compare element by element, so the order of the search is part of the expectation. For
    // example, the row 2 line searches only Requesting in the first case but six states in the
    // second.
    EXPECT_EQ(StatesToSearch(*m, false), c.Several);
    EXPECT_EQ(StatesToSearch(*m, true), c.Single);
}

// One instance per kFinders element.
INSTANTIATE_TEST_SUITE_P(Finders, BotReplyFinderTest, ::testing::ValuesIn(kFinders));

TEST(BotReplyTable, QueueRowsGiveTheRemoveAnswer)
{
    // Rows 1 to 12 and 33 ask the bot to drop a pack nobody here waits for.
    for (const char* text : {"added you to the main queue in position 1", "queueing you for pack 1 in slot 2",
                             "queued 5m for x in position 2", "[queued for: x] [queue position 1"}) {
        const auto m = MatchBotReply(QString::fromUtf8(text));
        ASSERT_TRUE(m) << text;
        // Shortened, lower-case forms of the queue lines still count as their rows and carry the
        // remove answer.
        EXPECT_TRUE(m->RemoveAnswer) << text;
    }
    // Lines reporting a bad pack, a full queue, a removal or a duplicate request never ask for a
    // remove.
    for (const char* text : {"invalid pack number", "all of your queue slots are full",
                             "removed you from the queue for x", "you already requested that pack"}) {
        const auto m = MatchBotReply(QString::fromUtf8(text));
        ASSERT_TRUE(m) << text;
        EXPECT_FALSE(m->RemoveAnswer) << text;
    }
}

TEST(LowerPerUnit, KeepsLengthAndSurrogates)
{
    // U+0130 lower-cases to two units with full case mapping; U+1F600 is a pair.
    const QString text = QString::fromUtf8("\xC4\xB0X\xF0\x9F\x98\x80\xE1\xBA\x9E");
    // Lower-cases one UTF-16 unit at a time.
    const QString lower = LowerPerUnit(text);
    // Same count of units, so an index found in the lowered text points at the same character in
    // the original.
    ASSERT_EQ(lower.size(), text.size());
    // Index 1 is the plain 'X' after the first character, lowered as usual to 'x'.
    EXPECT_EQ(lower.at(1), QLatin1Char('x'));
    // The surrogate pair at indices 2 and 3 comes back unchanged, since neither half is lowered on
    // its own.
    EXPECT_EQ(lower.mid(2, 2), text.mid(2, 2));
}

} // namespace
} // namespace quillon
