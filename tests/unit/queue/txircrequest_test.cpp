/*
 * Checks the download request's state machine: what SetState does on entering each state, the rule
 * that turns a retryable state into Fatal once the attempts run out, the Timeout handler, the
 * speed and estimate figures ShowDCCInfo derives from a transfer, and the recent-files list that
 * Done feeds. QueueFixture supplies the queue, its settings, a clock in now and Add, which creates
 * a request for a bot. Tests that change settings call MakeQueue afterwards and only then Add.
 * Each table row names the state entered and the side effects to expect, read back through the
 * request's fields, the queue's active count and the text helpers.
 */
#include "queue/txircrequest.h"

#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/recentfiles.h"
#include "unit/queue/queuefixture.h"

#include <QLocale>

namespace quillon::test {
namespace {

using S = RequestState;

// ---- SetState, one row per state entered ------------------------------------

struct EnterCase
{
    const char* name;
    S from;
    S to;
    bool keepBefore;         // KeepMessage set before the change
    bool messageStored;      // the new message replaced the old one
    bool keepAfter;          // KeepMessage after the change
    // Whether TimeoutTimer is active after the change; timeoutLimit is compared only in that case.
    bool timerRuns;
    int timeoutLimit;        // checked when the timer runs
    int retryDelay;          // -1: not checked
    int activeDelta;         // change of ActiveRequestCount
    // DccPort is 5000 before the change; true expects 0 after it.
    bool dccPortCleared;
    bool stamped;            // StateTime set to now
    // Expected StateText of the new state, which is empty for LocallyQueued.
    const char* stateText;
};

// gtest uses this overload to print a failing row by its name instead of dumping the struct's
// bytes.
void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class SetStateTable : public QueueFixture, public ::testing::WithParamInterface<EnterCase>
{
};

TEST_P(SetStateTable, EntersTheStateWithItsBookkeeping)
{
    const EnterCase& c = GetParam();
    // Each slot holds a distinct value, so a row shows which slot its state reads. Requesting
    // reads timeout 11, Removing 12, Cancelling 13 and Resuming 14. LocallyQueued reads retry
    // delay 151, Failed 152, QueueFull 153 and TimedOut 154.
    settings.timeout = {11, 12, 13, 14};
    settings.retrydelay = {151, 152, 153, 154};
    // Built after the settings change, so the request and the queue see the values above.
    MakeQueue();
    auto request = Add(QStringLiteral("bot"));
    ASSERT_TRUE(request);
    // A high limit keeps the give-up rule from turning the target state into Fatal.
    request->MaxAttempts = 99;
    // New requests start in LocallyQueued, so that row needs no move first; every other row enters
    // its from state, which may itself count as active.
    if (c.from != S::LocallyQueued) request->SetState(c.from, {}, QStringLiteral("before"));
    // These fields are set after the from state, so only the change under test can keep or replace
    // them.
    request->Message = QStringLiteral("old message");
    request->KeepMessage = c.keepBefore;
    request->DccPort = 5000;
    request->QueuePosition = QStringLiteral("7");
    request->SpeedKiBps = 99;
    request->EtaSeconds = 3600;
    // Taken after the from state, so activeDelta measures the tested change alone.
    const int activeBefore = queue->ActiveRequestCount();
    const int attemptsBefore = request->Attempts;
    // StateTime is zeroed so that a state which doesn't stamp leaves 0, and the clock moves on so
    // that a stamp can only come from this change.
    request->StateTime = 0;
    Advance(5);

    // The "3" is the queue position, which only the Queued row checks.
    request->SetState(c.to, QStringLiteral("3"), QStringLiteral("new message"));

    EXPECT_EQ(request->CurrentState(), c.to);
    EXPECT_EQ(request->Message, c.messageStored ? QStringLiteral("new message") : QStringLiteral("old message"));
    EXPECT_EQ(request->KeepMessage, c.keepAfter);
    EXPECT_EQ(request->TimeoutTimer.isActive(), c.timerRuns);
    if (c.timerRuns) {
        EXPECT_EQ(request->TimeoutLimit, c.timeoutLimit);
    }
    if (c.retryDelay >= 0) {
        EXPECT_EQ(request->RetryDelay, c.retryDelay);
    }
    EXPECT_EQ(queue->ActiveRequestCount() - activeBefore, c.activeDelta);
    EXPECT_EQ(request->DccPort, c.dccPortCleared ? 0 : 5000);
    EXPECT_EQ(request->StateTime, c.stamped ? now : 0);
    EXPECT_EQ(StateText(request->CurrentState()), QString::fromUtf8(c.stateText));
    // Only entering Requesting counts an attempt.
    EXPECT_EQ(request->Attempts, attemptsBefore + (c.to == S::Requesting ? 1 : 0));
    EXPECT_EQ(request->TimeoutTicks, 0);
    if (c.to == S::Queued) {
        EXPECT_EQ(request->QueuePosition, QStringLiteral("3"));
    }
}

// In these rows KeepMessage keeps the old message only when entering Failed, Fatal, Cancelled or
// TimedOut. It ends set only after Connecting, Queued, Cancelling and Moving. Leaving the active
// states for Done, Failed, Fatal, QueueFull, Cancelled or TimedOut lowers the active count by one.
// The DCC port is cleared by LocallyQueued, Done, Failed, Fatal, Cancelled and TimedOut.
// TimingOut's limit of 210 comes from none of the settings, and Paused entered from Failed leaves
// StateTime at 0.
INSTANTIATE_TEST_SUITE_P(
    Queue, SetStateTable,
    ::testing::Values(
        EnterCase{"LocallyQueued", S::Failed, S::LocallyQueued, true, true, false, false, 0, 151, 0, true, true, ""},
        EnterCase{"Requesting", S::LocallyQueued, S::Requesting, true, true, false, true, 11, -1, 1, false, true,
                  "Requesting"},
        EnterCase{"Connecting", S::Requesting, S::Connecting, true, true, true, false, 0, -1, 0, false, true,
                  "Connecting"},
        EnterCase{"Resuming", S::Requesting, S::Resuming, false, true, false, true, 14, -1, 0, false, true,
                  "Resuming"},
        EnterCase{"Receiving", S::Connecting, S::Receiving, false, true, false, false, 0, -1, 0, false, true,
                  "Receiving"},
        EnterCase{"Done", S::Receiving, S::Done, true, true, false, false, 0, -1, -1, true, true, "Done"},
        EnterCase{"FailedKept", S::Receiving, S::Failed, true, false, false, false, 0, 152, -1, true, true,
                  "Failed"},
        EnterCase{"FailedNotKept", S::Requesting, S::Failed, false, true, false, false, 0, 152, -1, true, true,
                  "Failed"},
        EnterCase{"FatalKept", S::Receiving, S::Fatal, true, false, false, false, 0, -1, -1, true, true, "Fatal"},
        EnterCase{"Queued", S::Requesting, S::Queued, true, true, true, false, 0, -1, 0, false, true, "Queued"},
        EnterCase{"QueueFull", S::Requesting, S::QueueFull, false, true, false, false, 0, 153, -1, false, true,
                  "Queue Full"},
        EnterCase{"Cancelling", S::Requesting, S::Cancelling, true, true, true, true, 13, -1, 0, false, true,
                  "Cancelling"},
        EnterCase{"CancelledKept", S::Cancelling, S::Cancelled, true, false, false, false, 0, -1, -1, true, true,
                  "Cancelled"},
        EnterCase{"TimingOut", S::Connecting, S::TimingOut, false, true, false, true, 210, -1, 0, false, true,
                  "Timing Out"},
        EnterCase{"TimedOutKept", S::Receiving, S::TimedOut, true, false, false, false, 0, 154, -1, true, true,
                  "Timed Out"},
        EnterCase{"PausedFromFailed", S::Failed, S::Paused, true, true, false, false, 0, -1, 0, false, false,
                  "Paused"},
        EnterCase{"Removing", S::Queued, S::Removing, false, true, false, true, 12, -1, 0, false, true,
                  "Removing"},
        EnterCase{"Moving", S::Receiving, S::Moving, true, true, true, false, 0, -1, 0, false, true, "Moving"}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, ClearsDisplayFiguresWhereTheStateSaysSo)
{
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Requesting, {}, QStringLiteral("x"));
    request->QueuePosition = QStringLiteral("4");
    request->SpeedKiBps = 10;
    request->EtaSeconds = TXiRCRequest::kUnknownEta;
    request->ReceivedBytes = 2048;
    request->Progress = 0.5;
    // Entering TimingOut empties the queue position and makes speed and estimate render as empty
    // text, the unknown estimate included.
    request->SetState(S::TimingOut, {}, QStringLiteral("x"));
    EXPECT_TRUE(request->QueuePosition.isEmpty());
    EXPECT_EQ(SpeedText(request->SpeedKiBps), QString());
    EXPECT_EQ(EtaText(request->EtaSeconds), QString());
    EXPECT_EQ(PercentText(request->Progress), QStringLiteral("50%")); // only LocallyQueued clears the percentage
    // LocallyQueued also resets Progress to -1 and the received count, so both texts become empty.
    request->SetState(S::LocallyQueued, {}, QStringLiteral("x"));
    EXPECT_EQ(PercentText(request->Progress), QString());
    EXPECT_EQ(ReceivedText(request->ReceivedBytes), QString());
    EXPECT_EQ(request->Progress, -1.0);
}

TEST_F(QueueFixture, NewRequestShowsLocallyQueuedAndNeverRequested)
{
    auto request = Add(QStringLiteral("bot"));
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(request->Message, QStringLiteral("Locally queued"));
    // A StateTime of 0 together with an empty state text marks a request that has never been sent.
    EXPECT_EQ(request->StateTime, 0);
    EXPECT_TRUE(StateText(request->CurrentState()).isEmpty());
    EXPECT_EQ(request->Progress, -1.0);
    EXPECT_EQ(request->MaxAttempts, settings.maxretries);
    EXPECT_EQ(request->Priority, TXiRCRequest::kNormalPriority);
    EXPECT_FALSE(request->TimeoutTimer.isActive());
}

TEST_F(QueueFixture, ActiveCountFollowsMovesInAndOutOfTheActiveStates)
{
    auto request = Add(QStringLiteral("bot"));
    // Keeps the repeated Requesting entries clear of the give-up rule.
    request->MaxAttempts = 99;
    request->SetState(S::Requesting, {}, {});
    EXPECT_EQ(queue->ActiveRequestCount(), 1);
    request->SetState(S::Queued, QStringLiteral("1"), {});
    // Queued still counts as active, so going back to Requesting leaves the count at 1, not 2.
    request->SetState(S::Requesting, {}, {});
    EXPECT_EQ(queue->ActiveRequestCount(), 1);
    // QueueFull takes the request out of the active count.
    request->SetState(S::QueueFull, {}, {});
    EXPECT_EQ(queue->ActiveRequestCount(), 0);
    request->SetState(S::Paused, {}, {});
    request->SetState(S::LocallyQueued, {}, {});
    EXPECT_EQ(queue->ActiveRequestCount(), 0);
}

// ---- The give-up rule ---------------------------------------------------------

class GiveUp : public QueueFixture, public ::testing::WithParamInterface<S>
{
};

// With maxretries 3, the first two failures land in the parameter state. After the third attempt
// the same state becomes Fatal instead.
TEST_P(GiveUp, TheFirstRetryableStateAfterTheLastAttemptIsFatal)
{
    settings.maxretries = 3;
    MakeQueue();
    auto request = Add(QStringLiteral("bot"));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        request->SetState(S::Requesting, {}, QStringLiteral("Requesting Packet"));
        EXPECT_EQ(request->Attempts, attempt);
        if (attempt < 3) {
            request->SetState(GetParam(), {}, QStringLiteral("no luck"));
            EXPECT_EQ(request->CurrentState(), GetParam());
        }
    }
    // Even a kept message is replaced by the give-up message.
    request->KeepMessage = true;
    request->SetState(GetParam(), {}, QStringLiteral("no luck"));
    EXPECT_EQ(request->CurrentState(), S::Fatal);
    EXPECT_EQ(request->Message, QStringLiteral("Could not get DCC within 3 attempts. Giving up."));
    // Fatal also takes the request out of the active count.
    EXPECT_EQ(queue->ActiveRequestCount(), 0);
}

// Each of these counts as retryable, LocallyQueued included.
INSTANTIATE_TEST_SUITE_P(Queue, GiveUp, ::testing::Values(S::Failed, S::QueueFull, S::TimedOut, S::LocallyQueued));

TEST_F(QueueFixture, ARequestPastItsLimitByReRequestsStillGivesUp)
{
    settings.maxretries = 2;
    MakeQueue();
    auto request = Add(QStringLiteral("bot"));
    for (int i = 0; i < 3; ++i) request->SetState(S::Requesting, {}, {}); // re-requests count attempts
    ASSERT_EQ(request->Attempts, 3);
    // The limit of 2 has been passed rather than met, and the request still gives up, so the rule
    // holds for any count at or above the limit.
    request->SetState(S::LocallyQueued, {}, QStringLiteral("Timeout while requesting"));
    EXPECT_EQ(request->CurrentState(), S::Fatal);
}

// ---- Timeout ------------------------------------------------------------------

struct TimeoutCase
{
    const char* name;
    S at;
    // State that the third Timeout call moves the request to.
    S after;
    // Message the request carries after that move.
    const char* message;
};

class TimeoutTable : public QueueFixture, public ::testing::WithParamInterface<TimeoutCase>
{
};

TEST_P(TimeoutTable, ActsOnlyWhenTheLimitIsReached)
{
    const TimeoutCase& c = GetParam();
    auto request = Add(QStringLiteral("bot"));
    request->MaxAttempts = 99;
    request->SetState(S::Requesting, {}, {});
    if (c.at != S::Requesting) request->SetState(c.at, {}, QStringLiteral("waiting"));
    // With a limit of 3, the first two calls change no state; the third reaches the limit and
    // acts.
    request->TimeoutLimit = 3;
    // Set so the test can see that the acting timeout clears it.
    request->DccPort = 4000;
    request->Timeout();
    request->Timeout();
    EXPECT_EQ(request->CurrentState(), c.at);
    request->Timeout();
    EXPECT_EQ(request->CurrentState(), c.after);
    EXPECT_EQ(request->Message, QString::fromUtf8(c.message));
    EXPECT_EQ(request->DccPort, 0);
}

// A Requesting timeout goes back to LocallyQueued. Cancelling and Removing end in Cancelled, while
// Resuming and TimingOut end in TimedOut.
INSTANTIATE_TEST_SUITE_P(
    Queue, TimeoutTable,
    ::testing::Values(TimeoutCase{"Requesting", S::Requesting, S::LocallyQueued, "Timeout while requesting"},
                      TimeoutCase{"Resuming", S::Resuming, S::TimedOut, "Timeout while resuming"},
                      TimeoutCase{"Cancelling", S::Cancelling, S::Cancelled, "Timeout while cancelling"},
                      TimeoutCase{"TimingOut", S::TimingOut, S::TimedOut, "Timeout while timing out"},
                      TimeoutCase{"Removing", S::Removing, S::Cancelled, "Timeout while removing from queue"}),
    [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, ARequestTimeoutAltersTheWayTheBotIsAsked)
{
    auto request = Add(QStringLiteral("bot"));
    // The bot's way of asking before any timeout.
    const bool before = request->Pack->Bot->RequestByCtcp;
    for (int round = 1; round <= 2; ++round) {
        request->SetState(S::Requesting, {}, {});
        // A limit of 1 lets a single Timeout call act.
        request->TimeoutLimit = 1;
        request->Timeout();
        // Each Requesting timeout flips RequestByCtcp, so round 1 sees it flipped and round 2 sees
        // it back where it started.
        EXPECT_EQ(request->Pack->Bot->RequestByCtcp, round % 2 == 1 ? !before : before);
    }
}

TEST_F(QueueFixture, KeptMessageSurvivesTheCancellingTimeout)
{
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Cancelling, {}, QStringLiteral("File is already being downloaded -> cancelling"));
    // Set after entering Cancelling; it keeps this text through the move to Cancelled that the
    // timeout causes.
    request->KeepMessage = true;
    request->TimeoutLimit = 1;
    request->Timeout();
    EXPECT_EQ(request->CurrentState(), S::Cancelled);
    EXPECT_EQ(request->Message, QStringLiteral("File is already being downloaded -> cancelling"));
}

// ---- Transfer display -----------------------------------------------------------

TEST(ReceivedSize, ScalesAtEachBoundary)
{
    // The M and G figures are compared with the default locale's formatting, with 2 decimals for M
    // and 3 for G.
    const QLocale locale;
    // 1023 stays in bytes; 1024 is the first value shown as 1K.
    EXPECT_EQ(ReceivedSizeText(1023), QStringLiteral("1023b"));
    EXPECT_EQ(ReceivedSizeText(1024), QStringLiteral("1K"));
    EXPECT_EQ(ReceivedSizeText(1048576), locale.toString(1.0, 'f', 2) + QStringLiteral("M"));
    EXPECT_EQ(ReceivedSizeText(1073741824), locale.toString(1.0, 'f', 3) + QStringLiteral("G"));
    // 3723.9 s is 1 h, 2 min and 3 s; the fraction is dropped.
    EXPECT_EQ(EtaTextFromSeconds(3723.9), QStringLiteral("1h:2m:3s"));
}

// Speed and estimate a given time after the transfer started: whole seconds
// as before, and within the first second the average to the millisecond, so
// a pack done in a moment still shows how fast it came.
struct TransferFigureCase
{
    const char* name;
    qint64 elapsedMs;
    qint64 received; // since the transfer started, of 4 MiB
    const char* speed;
    const char* eta;
};

class TransferFigures : public QueueFixture, public ::testing::WithParamInterface<TransferFigureCase>
{
};

TEST_P(TransferFigures, SpeedAndEstimate)
{
    const TransferFigureCase& c = GetParam();
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Receiving, {}, {});
    // A 4 MiB file resumed at 1 MiB. Only bytes past StartPosition count toward speed, while
    // ReceivedBytes reports the whole position.
    request->FileSize = 4 * 1024 * 1024;
    request->Transfer->TransferStartMs = now;
    request->Transfer->StartPosition = 1024 * 1024; // resumed at 1 MiB
    request->Transfer->Position = 1024 * 1024 + c.received;
    // now is in milliseconds, the same clock as TransferStartMs.
    now += c.elapsedMs;
    request->ShowDCCInfo();
    EXPECT_EQ(SpeedText(request->SpeedKiBps), QString::fromLatin1(c.speed));
    EXPECT_EQ(EtaText(request->EtaSeconds), QString::fromLatin1(c.eta));
    EXPECT_EQ(request->ReceivedBytes, 1024 * 1024 + c.received);
}

// WholeSeconds: 1024 KiB in 2 s is 512 KiB/s, and the 2048 KiB left take 4 s. PartSeconds: 1.5 s
// counts as 1 s, giving 1024 and 2 s. First second: 1024 KiB in 0.25 s is 4096, and 2048 KiB left
// is 0.5 s, shown as 0s. WholePack: 3072 KiB in 0.04 s is 76800, with nothing left.
// SameMillisecond: no elapsed time gives speed 0 even though 1 KiB arrived. With nothing received,
// the estimate is empty within the first second and "?" after three.
INSTANTIATE_TEST_SUITE_P(
    Queue, TransferFigures,
    ::testing::Values(TransferFigureCase{"WholeSeconds", 2000, 1024 * 1024, "512", "0h:0m:4s"},
                      TransferFigureCase{"PartSecondsCountAsBefore", 1500, 1024 * 1024, "1024", "0h:0m:2s"},
                      TransferFigureCase{"WithinTheFirstSecond", 250, 1024 * 1024, "4096", "0h:0m:0s"},
                      TransferFigureCase{"WholePackInAMoment", 40, 3 * 1024 * 1024, "76800", "0h:0m:0s"},
                      TransferFigureCase{"NothingYet", 500, 0, "0", ""},
                      TransferFigureCase{"SameMillisecond", 0, 1024, "0", ""},
                      TransferFigureCase{"StalledForSeconds", 3000, 0, "0", "?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, ShowDccInfoGivesProgress)
{
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Receiving, {}, {});
    request->FileSize = 4 * 1024 * 1024;
    request->Transfer->TransferStartMs = now;
    request->Transfer->Position = 1024 * 1024;
    request->ShowDCCInfo();
    // 1 MiB of 4 MiB is 25%.
    EXPECT_EQ(PercentText(request->Progress), QStringLiteral("25%"));

    // A size of 0 makes the progress unknown (-1) and its text empty.
    request->FileSize = 0;
    request->ShowDCCInfo();
    EXPECT_EQ(request->Progress, -1.0);
    EXPECT_EQ(PercentText(request->Progress), QString());
}

TEST_F(QueueFixture, ShowDccInfoDoesNothingOutsideReceiving)
{
    auto request = Add(QStringLiteral("bot"));
    request->FileSize = 100;
    request->Transfer->Position = 50;
    // The request is still LocallyQueued, so Progress stays -1 and ReceivedBytes stays kNone.
    request->ShowDCCInfo();
    EXPECT_EQ(request->Progress, -1.0);
    EXPECT_EQ(request->ReceivedBytes, TXiRCRequest::kNone);
}

// ---- Recent files ---------------------------------------------------------------

TEST_F(QueueFixture, DoneRecordsTheFinishedFileNewestFirst)
{
    queue->Start();
    auto first = Add(QStringLiteral("bot"), QStringLiteral("#1"));
    auto second = Add(QStringLiteral("bot2"), QStringLiteral("#1"));
    first->DownloadPath = QStringLiteral("/d/one.bin");
    second->DownloadPath = QStringLiteral("/d/two.bin");
    // With CompletedPath set, the recorded path is that one rather than DownloadPath.
    second->CompletedPath = QStringLiteral("/c/two.bin");
    first->SetState(S::Done, {}, {});
    second->SetState(S::Done, {}, {});
    // first finishes again and is listed once, at the front as the latest.
    first->SetState(S::Done, {}, {});
    EXPECT_EQ(queue->Recent().Items(), (QStringList{QStringLiteral("/d/one.bin"), QStringLiteral("/c/two.bin")}));
}

} // namespace
} // namespace quillon::test
