// What a chat window's input does without a window: the history of lines,
// the "bot XDCC SEND #n" request reader and the pacing of many lines.

#include "irc/chatcommands.h"
#include "irc/inputhistory.h"
#include "irc/pacedlinequeue.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Move takes -1 for Up and +1 for Down. Its result says what the input line becomes: an empty
// QString empties the line, while std::nullopt leaves it as it is.
TEST(InputHistory, UpWalksBackToTheFirstLineAndStaysThereDownPastTheLastEmptiesTheLine)
{
    InputHistory history;
    EXPECT_EQ(history.Move(-1), QString()) << "Up in an empty history leaves the line empty";
    EXPECT_EQ(history.Move(+1), std::nullopt);
    for (const char* line : {"one", "two", "three"})
        history.Add(QString::fromLatin1(line));
    EXPECT_EQ(history.Move(-1), "three");
    EXPECT_EQ(history.Move(-1), "two");
    EXPECT_EQ(history.Move(-1), "one");
    // Up at the first entry returns "one" again instead of nullopt, so the cursor sticks at the
    // oldest line and the input keeps showing it.
    EXPECT_EQ(history.Move(-1), "one");
    EXPECT_EQ(history.Move(+1), "two");
    EXPECT_EQ(history.Move(+1), "three");
    // Down from the newest entry goes one step past the end and empties the line. Only the next
    // Down reports nullopt.
    EXPECT_EQ(history.Move(+1), QString());
    EXPECT_EQ(history.Move(+1), std::nullopt) << "further Down changes nothing";
    history.Add(QStringLiteral("four"));
    // Add puts the cursor at 4, which is the entry count, one step past the newest line. This
    // happens even though the cursor was already past the end, so the next Up returns the line
    // just added.
    EXPECT_EQ(history.Position(), 4);
    EXPECT_EQ(history.Move(-1), "four");
}

struct PackCase
{
    const char* argument;
    const char* bot;  // empty: no request
    const char* pack;
};

class PackRequest : public ::testing::TestWithParam<PackCase>
{
};

// PackRequest returns the pack number and hands the bot name back through the pointer. For any
// text that is not a request, both must come back empty.
TEST_P(PackRequest, OnlyXdccSendWithADigitPackNumberIsARequest)
{
    const PackCase& c = GetParam();
    QString bot;
    const QString pack = ChatCommands::PackRequest(QString::fromUtf8(c.argument), &bot);
    EXPECT_EQ(pack, QString::fromUtf8(c.pack));
    EXPECT_EQ(bot, QString::fromUtf8(c.bot));
}

// The first four cases set the limits of what is accepted: letter case does not matter, runs of
// spaces and extra words may come between "send" and "#", and text after the number is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRequest,
    ::testing::Values(PackCase{"Bot xdcc send #7", "Bot", "7"}, PackCase{"Bot XDCC SEND #12", "Bot", "12"},
                      PackCase{"Bot  xdcc  send   #5 extra", "Bot", "5"},
                      PackCase{"Bot xdcc send please #33", "Bot", "33"},
                      PackCase{"Bot xdcc send 7", "", ""},      // no "#"
                      PackCase{"Bot xdcc send #x", "", ""},     // not digits
                      PackCase{"Bot xdcc send #7a", "", ""},    // not digits
                      PackCase{"Bot xdcc send #-1", "", ""},
                      PackCase{"Bot xdcc send #", "", ""},
                      PackCase{"Bot xdcc list #1", "", ""},
                      PackCase{"Bot hello there, how are you", "", ""},
                      PackCase{"", "", ""}));

TEST(PacedLineQueue, AFewLinesLeaveAtOnceTheRestOneAtATimeInOrder)
{
    QStringList sent;
    PacedLineQueue queue([&](const QString& line) { sent.append(line); });
    QStringList paste;
    for (int i = 1; i <= 10; ++i)
        paste.append(QString::number(i));
    queue.Enqueue(paste);
    // Enqueue sends the first kBurst lines from inside the call itself. This assertion therefore
    // needs kBurst to be at most the ten pasted lines, and the rest wait for SendNext.
    ASSERT_EQ(sent.size(), PacedLineQueue::kBurst);
    EXPECT_EQ(queue.Waiting(), 10 - PacedLineQueue::kBurst);
    // More typed while the paste still goes: it waits its turn.
    queue.Enqueue({QStringLiteral("typed")});
    EXPECT_EQ(sent.size(), PacedLineQueue::kBurst);
    // The cap of 20 rounds ends the loop even if Waiting never reaches zero. At most 10 - kBurst +
    // 1 lines are left here.
    for (int i = 0; i < 20 && queue.Waiting() > 0; ++i)
        queue.SendNext();
    // "typed" arrives after all ten pasted lines, so later Enqueue calls append behind what
    // already waits rather than jumping ahead.
    EXPECT_EQ(sent, paste + QStringList{QStringLiteral("typed")});
}

TEST(PacedLineQueue, ClearDropsWhatWaits)
{
    QStringList sent;
    PacedLineQueue queue([&](const QString& line) { sent.append(line); });
    queue.Enqueue(QStringList(12, QStringLiteral("x")));
    queue.Clear();
    queue.SendNext();
    // With 12 lines, kBurst go out inside Enqueue and the other 12 - kBurst wait. Clear drops
    // those, so the later SendNext finds nothing to send.
    EXPECT_EQ(sent.size(), PacedLineQueue::kBurst);
}

} // namespace
