/*
 * Checks each RequestState against a table of its stored number, its display text and whether it
 * counts as active, retryable or finished, with one parameterized test per row. A separate test
 * passes an out-of-range value, as read from a damaged file, and expects no text and no active
 * group.
 */
#include "queue/requeststate.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// In the table, LocallyQueued shows an empty text and Paused is in none of the three groups, so a
// state may belong to no group.
struct StateRow
{
    RequestState State;
    int Number;
    const char* Text;
    bool Active;
    bool Retryable;
    bool Finished;
};

// Every state once: the numbers are stored in queue files, the texts shown in
// the queue list, and the three groups steer the scheduler and auto-clear.
const StateRow kStates[] = {
    {RequestState::LocallyQueued, 0, "", false, true, false},
    {RequestState::Requesting, 1, "Requesting", true, false, false},
    {RequestState::Connecting, 2, "Connecting", true, false, false},
    {RequestState::Resuming, 3, "Resuming", true, false, false},
    {RequestState::Receiving, 4, "Receiving", true, false, false},
    {RequestState::Done, 5, "Done", false, false, true},
    {RequestState::Failed, 6, "Failed", false, true, false},
    {RequestState::Fatal, 7, "Fatal", false, false, true},
    {RequestState::Queued, 8, "Queued", true, false, false},
    {RequestState::QueueFull, 9, "Queue Full", false, true, false},
    {RequestState::Cancelling, 10, "Cancelling", true, false, false},
    {RequestState::Cancelled, 11, "Cancelled", false, false, true},
    {RequestState::TimingOut, 12, "Timing Out", true, false, false},
    {RequestState::TimedOut, 13, "Timed Out", false, true, false},
    {RequestState::Paused, 14, "Paused", false, false, false},
    {RequestState::Removing, 15, "Removing", true, false, false},
    {RequestState::Moving, 16, "Moving", true, false, false},
};

class RequestStateTest : public ::testing::TestWithParam<StateRow>
{
};

TEST_P(RequestStateTest, NumberTextAndGroups)
{
    const StateRow& row = GetParam();
    // Pins each enum value, so reordering the enum would change what stored queue files mean.
    EXPECT_EQ(static_cast<int>(row.State), row.Number);
    EXPECT_EQ(StateText(row.State), QString::fromLatin1(row.Text));
    EXPECT_EQ(IsActiveState(row.State), row.Active);
    EXPECT_EQ(IsRetryableState(row.State), row.Retryable);
    EXPECT_EQ(IsFinishedState(row.State), row.Finished);
}

INSTANTIATE_TEST_SUITE_P(AllStates, RequestStateTest, ::testing::ValuesIn(kStates));

TEST(RequestStateText, ValueFromDamagedFileHasNoText)
{
    // 200 lies past the last state, 16, and must give an empty text instead of a wrong one.
    EXPECT_EQ(StateText(static_cast<RequestState>(200)), QString());
    EXPECT_FALSE(IsActiveState(static_cast<RequestState>(200)));
}

} // namespace
} // namespace quillon
