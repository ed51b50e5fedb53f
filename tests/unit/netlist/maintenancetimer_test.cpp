// The maintenance timer's counting, driven tick by tick.

#include "core/settings.h"
#include "netlist/actionsbracket.h"
#include "netlist/maintenancetimer.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

class TimerFixture : public ::testing::Test
{
protected:
    TimerFixture()
    {
        m_settings.actionenabled = true;
        m_settings.actionenabled2 = true;
        // Index 1 is the clean-up's interval in ticks and index 3 the leaving's, as the expected
        // runs every 3 and every 4 ticks show.
        m_settings.actioninterval = {30, 3, 30, 4};
    }

    // Ticks n times; the ticks (1-based, counted over the fixture's life) at
    // which each action ran are in m_cleanUps and m_leaves.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Counted before the timer fires, so a job records the 1-based number of the tick that
            // ran it.
            ++m_ticks;
            m_timer.TimerHTimer();
        }
    }

    Settings m_settings;
    ActionsBracket m_bracket;
    int m_ticks = 0;
    std::vector<int> m_cleanUps;
    std::vector<int> m_leaves;
    // Declared last, so the settings, bracket and vectors its jobs use are built before it.
    MaintenanceTimer m_timer{m_settings, m_bracket,
                             MaintenanceTimer::Jobs{[this] { m_cleanUps.push_back(m_ticks); },
                                                    [this] { m_leaves.push_back(m_ticks); }}};
};

TEST_F(TimerFixture, EachActionRunsEveryIntervalOfTicks)
{
    // Twelve ticks give clean-ups at 3, 6, 9 and 12 and leavings at 4, 8 and 12, so both run on
    // tick 12.
    Tick(12);
    EXPECT_EQ(m_cleanUps, (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(m_leaves, (std::vector<int>{4, 8, 12}));
}

struct HoldCase
{
    const char* name;
    // Ticks during which the actions are held off (1-based, inclusive).
    int holdFrom;
    int holdTo;
    std::vector<int> cleanUps;
    std::vector<int> leaves;
};

// Lets gtest print the case's name in failure output.
void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldTicks : public TimerFixture, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldTicks, DueActionsAreTriedAgainFiveTicksLater)
{
    const HoldCase& c = GetParam();
    // The hold is taken before tick holdFrom and released after tick holdTo, so both end ticks are
    // held.
    for (int tick = 1; tick <= 16; ++tick) {
        if (tick == c.holdFrom) m_bracket.Hold();
        Tick(1);
        if (tick == c.holdTo) m_bracket.Release();
    }
    EXPECT_EQ(m_cleanUps, c.cleanUps);
    EXPECT_EQ(m_leaves, c.leaves);
}

// After a retry the counting goes back to its interval: the clean-up retried at 8 runs next at 11
// and 14.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldTicks,
    ::testing::Values(
        // Clean-up due at 3, held: tried at 8; leaving due at 4, held: tried at 9.
        HoldCase{"HeldOverTheFirstDueTicks", 3, 4, {8, 11, 14}, {9, 13}},
        // Held again at the retry: five more ticks.
        HoldCase{"HeldOverTheRetryToo", 3, 9, {13, 16}, {14}},
        HoldCase{"NeverHeld", 100, 100, {3, 6, 9, 12, 15}, {4, 8, 12, 16}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerFixture, ATickWhileAnActionRunsCountsNothing)
{
    // Begins an action outside any job, so the five ticks below each find one running.
    ASSERT_TRUE(m_bracket.BeginAction());
    Tick(5);
    EXPECT_EQ(m_timer.CleanUpCounter(), 0);
    EXPECT_EQ(m_timer.LeaveCounter(), 0);
    m_bracket.EndAction();
    Tick(3);
    // Counting starts again with tick 6, so the third counted tick, 8, runs the clean-up.
    EXPECT_EQ(m_cleanUps, std::vector<int>{8});
}

TEST_F(TimerFixture, TheActionRunsMarkedAndTicksInsideItAreIgnored)
{
    std::vector<bool> runningInside;
    // A second timer on the same bracket, whose clean-up job ticks m_timer from inside the running
    // action; its leaving job is empty.
    MaintenanceTimer nested(m_settings, m_bracket,
                            MaintenanceTimer::Jobs{[&] {
                                                       runningInside.push_back(m_bracket.ActionRunning());
                                                       // A tick that comes while the action's wait lets events run.
                                                       m_timer.TimerHTimer();
                                                   },
                                                   {}});
    // An interval of 1 makes the nested timer's clean-up due on its very first tick.
    m_settings.actioninterval[1] = 1;
    nested.TimerHTimer();
    EXPECT_EQ(runningInside, std::vector<bool>{true});
    // The inner tick came while the bracket reported an action running, so m_timer counted
    // nothing, and the bracket is free again once the job returns.
    EXPECT_EQ(m_timer.CleanUpCounter(), 0);
    EXPECT_FALSE(m_bracket.ActionRunning());
}

TEST_F(TimerFixture, AnActionSwitchedOffIsNotCounted)
{
    m_settings.actionenabled2 = false;
    Tick(8);
    EXPECT_EQ(m_leaves, std::vector<int>{});
    EXPECT_EQ(m_timer.LeaveCounter(), 0);
    EXPECT_EQ(m_cleanUps, (std::vector<int>{3, 6}));
}

struct SwitchCase
{
    bool cleanUp;
    bool leave;
    bool active;
};

class Switching : public TimerFixture, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(Switching, StartsWithCountersAtZeroWhenAnActionIsOnAndStopsWhenBothAreOff)
{
    m_settings.actionenabled = false;
    m_settings.actionenabled2 = false;
    m_timer.ApplySettings();
    EXPECT_FALSE(m_timer.Active());
    m_settings.actionenabled = true;
    m_settings.actionenabled2 = true;
    // Ticks count when TimerHTimer is called directly, even while the timer is not active.
    Tick(2);
    ASSERT_EQ(m_timer.CleanUpCounter(), 2);

    m_settings.actionenabled = GetParam().cleanUp;
    m_settings.actionenabled2 = GetParam().leave;
    m_timer.ApplySettings();
    EXPECT_EQ(m_timer.Active(), GetParam().active);
    // Turning any action on restarts the counts at zero. With both off, the timer stays stopped
    // and the count of 2 stays.
    EXPECT_EQ(m_timer.CleanUpCounter(), GetParam().active ? 0 : 2);
    // Applying again while it runs keeps the counts.
    Tick(1);
    m_timer.ApplySettings();
    // After one more tick and another ApplySettings, the count is 1 when clean-up is on, since the
    // count is kept. It is 0 when only leaving is on and 2 when both are off, since a switched-off
    // action is not counted.
    EXPECT_EQ(m_timer.CleanUpCounter(), GetParam().active && GetParam().cleanUp ? 1 : GetParam().active ? 0 : 2);
    // Stops a timer that ApplySettings may have started before the fixture goes away.
    m_timer.Stop();
}

INSTANTIATE_TEST_SUITE_P(Table, Switching,
                         ::testing::Values(SwitchCase{true, false, true}, SwitchCase{false, true, true},
                                           SwitchCase{true, true, true}, SwitchCase{false, false, false}));

} // namespace
