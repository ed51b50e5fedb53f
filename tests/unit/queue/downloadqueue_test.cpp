/*
 * Exercises DownloadQueue through QueueFixture: adding packs, choosing the next request,
 * re-requesting queued packs, the user's operations, and failing requests when their bot or
 * network goes. The fixture supplies the settings, a clock moved forward by Advance, a count of
 * backups written, the messages shown to the user, the user's answer to a confirmation and the
 * index a random choice takes. Most tests drive the queue by calling SchedulingTick, ReRequestTick
 * or GetNextPacket directly instead of running its timers.
 */
#include "queue/downloadqueue.h"

#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "unit/queue/queuefixture.h"

#include <QCoreApplication>
#include <QFile>
#include <optional>
#include <vector>

namespace quillon::test {
namespace {

using S = RequestState;

// ---- Adding ---------------------------------------------------------------------

TEST_F(QueueFixture, TheSamePackIsQueuedOnlyOnce)
{
    // Add returns the new request, or null when the pack is refused; each accepted add writes one
    // backup.
    ASSERT_TRUE(Add(QStringLiteral("bot")));
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(Add(QStringLiteral("BOT"))); // the nick in other letter case is the same bot
    // A duplicate added by the user is refused with this message.
    EXPECT_EQ(informed, QStringList{QStringLiteral("You can only download the same pack once -> cancelled adding packet.")});
    // Asking again at high priority is still a duplicate, so priority is not part of what makes a
    // pack the same.
    EXPECT_FALSE(queue->AddPackToLocalQueue2(Pack(QStringLiteral("bot")), TXiRCRequest::kHighPriority));
    EXPECT_EQ(informed.size(), 1); // a queue file's duplicate is skipped silently
    EXPECT_EQ(queue->Requests().Count(), 1);
    // Another pack number of the same bot is a different pack and is accepted.
    EXPECT_TRUE(Add(QStringLiteral("bot"), QStringLiteral("#2")));
}

TEST_F(QueueFixture, NoBackupWhenRecoveryIsOff)
{
    // With recovery disabled, adding still works but writes no backup.
    settings.disablerecovery = true;
    Add(QStringLiteral("bot"));
    EXPECT_EQ(backups, 0);
}

// ---- Choosing the next request ---------------------------------------------------

TEST_F(QueueFixture, AtMostMaxTransfersAreActiveAndOnePerBot)
{
    settings.maxtransfers = 2;
    // Six packs from five bots, two of them from bot a; five ticks could start five requests, but
    // at most two may run, and never two of one bot.
    for (const char* nick : {"a", "b", "c", "d", "e"}) Add(QString::fromLatin1(nick));
    Add(QStringLiteral("a"), QStringLiteral("#2"));
    for (int tick = 0; tick < 5; ++tick) queue->SchedulingTick();
    EXPECT_EQ(queue->ActiveRequestCount(), 2);
    int requesting = 0;
    QStringList bots;
    // Counts the requests in Requesting and the distinct bots behind them.
    for (const auto& request : queue->Requests().Snapshot()) {
        if (request->CurrentState() != S::Requesting) continue;
        ++requesting;
        bots << request->BotNick();
    }
    EXPECT_EQ(requesting, 2);
    bots.removeDuplicates();
    EXPECT_EQ(bots.size(), 2);
}

TEST_F(QueueFixture, TwoRequestsOfOneBotAreNeverActiveTogether)
{
    // Ten slots leave room, so only the one-per-bot rule holds the second pack back.
    settings.maxtransfers = 10;
    Add(QStringLiteral("bot"), QStringLiteral("#1"));
    Add(QStringLiteral("bot"), QStringLiteral("#2"));
    for (int tick = 0; tick < 3; ++tick) queue->SchedulingTick();
    EXPECT_EQ(queue->ActiveRequestCount(), 1);
}

// A pack added while nothing runs is requested from the event loop at once;
// otherwise it waits for the scheduling tick as before.
struct FirstPassCase
{
    const char* name;
    bool started;       // the queue's timers run
    bool alreadyActive; // another request is active when the pack comes
    int packsAdded;     // in one command
    int requestingAfter;
};

class FirstPass : public QueueFixture, public ::testing::WithParamInterface<FirstPassCase>
{
};

TEST_P(FirstPass, AnIdleQueueRequestsWithoutWaitingForTheTick)
{
    const FirstPassCase& c = GetParam();
    settings.maxtransfers = 5;
    // The busy request is put straight into Requesting so that it counts as active; it is left out
    // of the count below.
    if (c.alreadyActive) Add(QStringLiteral("busy"))->SetState(S::Requesting, {}, {});
    // Without Start no immediate pass runs, and no tick is called here, so the added pack stays
    // waiting.
    if (c.started) queue->Start();
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (int i = 0; i < c.packsAdded; ++i) packs.push_back(Pack(QStringLiteral("bot%1").arg(i)));
    queue->AddPacksToLocalQueue(packs);
    // Lets the pass queued on the event loop run before the states are read.
    QCoreApplication::processEvents();
    int requesting = 0;
    for (const auto& request : queue->Requests().Snapshot())
        requesting += request->CurrentState() == S::Requesting && !request->BotNick().startsWith(QLatin1String("busy"));
    EXPECT_EQ(requesting, c.requestingAfter);
    queue->Stop();
}

// An active request, or a queue that was never started, suppresses the immediate pass and leaves
// the new pack to the tick.
INSTANTIATE_TEST_SUITE_P(
    Queue, FirstPass,
    ::testing::Values(FirstPassCase{"IdleQueue", true, false, 1, 1},
                      // One pass starts one request, as one tick does.
                      FirstPassCase{"SeveralPacksOnePass", true, false, 3, 1},
                      FirstPassCase{"ARequestIsActive", true, true, 1, 0},
                      FirstPassCase{"QueueNotStarted", false, false, 1, 0}),
    [](const ::testing::TestParamInfo<FirstPassCase>& info) { return std::string(info.param.name); });

// "requestdelay" in seconds becomes the request thread's first pause; a
// timing fixed by the caller wins.
struct RequestDelayCase
{
    const char* name;
    int requestdelay;
    std::optional<TxQueueProcessingThread::Timing> fixed;
    int firstSleepMs;
};

class RequestDelay : public ::testing::TestWithParam<RequestDelayCase>
{
};

TEST_P(RequestDelay, IsThePauseBeforeTheRequest)
{
    const RequestDelayCase& c = GetParam();
    // A bare queue with only settings is enough, because only the timing is read.
    Settings settings;
    settings.requestdelay = c.requestdelay;
    DownloadQueue::Environment environment;
    environment.settings = &settings;
    environment.processingTiming = c.fixed;
    DownloadQueue queue(std::move(environment));
    EXPECT_EQ(queue.ProcessingTiming().firstSleepMs, c.firstSleepMs);
    // The second pause stays 1000 ms unless the caller fixed the timing.
    EXPECT_EQ(queue.ProcessingTiming().dccAllowSleepMs, c.fixed ? c.fixed->dccAllowSleepMs : 1000);
}

// Seconds become milliseconds kept within 0 to 300 s: 300 gives 300000, 301 also gives 300000 and
// -1 gives 0. A fixed Timing{7, 3} wins over requestdelay 5 and gives 7.
INSTANTIATE_TEST_SUITE_P(
    Queue, RequestDelay,
    ::testing::Values(RequestDelayCase{"DefaultFiveSeconds", Settings().requestdelay, std::nullopt, 5000},
                      RequestDelayCase{"None", 0, std::nullopt, 0},
                      RequestDelayCase{"Longest", 300, std::nullopt, 300000},
                      RequestDelayCase{"BeyondTheLongest", 301, std::nullopt, 300000},
                      RequestDelayCase{"Negative", -1, std::nullopt, 0},
                      RequestDelayCase{"FixedByTheCaller", 5, TxQueueProcessingThread::Timing{7, 3}, 7}),
    [](const ::testing::TestParamInfo<RequestDelayCase>& info) { return std::string(info.param.name); });

struct EligibilityCase
{
    const char* name;
    bool networkLoggedIn;
    bool channelJoined;
    int attempts;
    int secondsSinceChange;
    bool eligible;
};

class Eligibility : public QueueFixture, public ::testing::WithParamInterface<EligibilityCase>
{
};

TEST_P(Eligibility, OnlyReachableBotsAfterTheirRetryDelay)
{
    const EligibilityCase& c = GetParam();
    auto request = Add(QStringLiteral("bot"));
    request->MaxAttempts = 99;
    // Each move to Requesting counts one attempt, so attempts sets how often the request was tried
    // before it failed.
    for (int i = 0; i < c.attempts; ++i) request->SetState(S::Requesting, {}, {});
    request->SetState(S::Failed, {}, {}); // RetryDelay retrydelay2 = 150
    Advance(c.secondsSinceChange);
    // Dropping the network back to Connected, or leaving the channel, makes the bot unreachable.
    if (!c.networkLoggedIn) model.first->SetStatus(NetworkStatus::Connected);
    if (!c.channelJoined) model.firstChannel->SetStatus(ChannelStatus::Left);
    EXPECT_EQ(queue->GetNextPacket() == request, c.eligible);
}

// A failed request that was never tried is eligible at once. After one attempt it waits its 150 s
// retry delay, so 149 s is too early. A bot that cannot be reached is never picked.
INSTANTIATE_TEST_SUITE_P(
    Queue, Eligibility,
    ::testing::Values(EligibilityCase{"NeverTriedAtOnce", true, true, 0, 0, true},
                      EligibilityCase{"TriedWaitsItsDelay", true, true, 1, 149, false},
                      EligibilityCase{"TriedAfterItsDelay", true, true, 1, 150, true},
                      EligibilityCase{"NetworkNotLoggedIn", false, true, 0, 0, false},
                      EligibilityCase{"ChannelNotJoined", true, false, 0, 0, false}),
    [](const ::testing::TestParamInfo<EligibilityCase>& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, HighPriorityAndRetriesGoFirst)
{
    auto normal = Add(QStringLiteral("normal"));
    auto high = Add(QStringLiteral("high"));
    high->Priority = TXiRCRequest::kHighPriority;
    // High priority wins over normal.
    EXPECT_EQ(queue->GetNextPacket(), high);

    high->Priority = TXiRCRequest::kNormalPriority;
    auto failed = Add(QStringLiteral("failed"));
    // With both earlier requests back at normal priority, the failed retry still goes before the
    // two LocallyQueued ones.
    failed->SetState(S::Failed, {}, {}); // never tried: eligible at once
    EXPECT_EQ(queue->GetNextPacket(), failed);
}

TEST_F(QueueFixture, ARecentlyFailedHighRequestLetsAnotherBotGo)
{
    auto high = Add(QStringLiteral("high"));
    high->Priority = TXiRCRequest::kHighPriority;
    high->SetState(S::Requesting, {}, {});
    // The high request failed after one attempt only 60 s ago, still within its 150 s delay, so
    // the normal request of another bot is chosen.
    high->SetState(S::Failed, {}, {});
    Advance(60);
    auto other = Add(QStringLiteral("other"));
    EXPECT_EQ(queue->GetNextPacket(), other);
}

TEST_F(QueueFixture, ChoosesAtRandomWithinAGroup)
{
    auto first = Add(QStringLiteral("a"));
    auto second = Add(QStringLiteral("b"));
    // pickIndex fixes the random choice among equally ranked requests: index 1 takes the second
    // one added and index 0 the first.
    pickIndex = 1;
    EXPECT_EQ(queue->GetNextPacket(), second);
    pickIndex = 0;
    EXPECT_EQ(queue->GetNextPacket(), first);
}

TEST_F(QueueFixture, PausedAndFinishedRequestsAreNotPicked)
{
    auto paused = Add(QStringLiteral("a"));
    queue->SetPaused(paused, true);
    auto done = Add(QStringLiteral("b"));
    done->SetState(S::Done, {}, {});
    EXPECT_FALSE(queue->GetNextPacket());
    // Unpausing returns the request to LocallyQueued and makes it eligible again; the Done request
    // is never picked.
    queue->SetPaused(paused, false);
    EXPECT_EQ(paused->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(queue->GetNextPacket(), paused);
}

// ---- Re-requesting ------------------------------------------------------------------

struct ReRequestCase
{
    const char* name;
    int rerequestMinutes;
    int minutesQueued;
    bool noReRequest;
    bool requestedAgain;
};

class ReRequest : public QueueFixture, public ::testing::WithParamInterface<ReRequestCase>
{
};

TEST_P(ReRequest, AQueuedPackIsAskedForAgainAfterItsTime)
{
    const ReRequestCase& c = GetParam();
    settings.rerequest = c.rerequestMinutes;
    auto request = Add(QStringLiteral("bot"));
    request->Pack->Bot->NoReRequest = c.noReRequest;
    // One attempt brings the request to Requesting, and then the bot queues it at position 4.
    request->SetState(S::Requesting, {}, {});
    request->SetState(S::Queued, QStringLiteral("4"), {});
    Advance(c.minutesQueued * 60);
    // A re-request moves the request back to Requesting, clears its queue position and counts a
    // second attempt. Otherwise it stays Queued with one attempt. In both cases it is still the
    // one active request.
    queue->ReRequestTick();
    EXPECT_EQ(request->CurrentState(), c.requestedAgain ? S::Requesting : S::Queued);
    EXPECT_EQ(request->QueuePosition.isEmpty(), c.requestedAgain);
    EXPECT_EQ(request->Attempts, c.requestedAgain ? 2 : 1);
    EXPECT_EQ(queue->ActiveRequestCount(), 1);
}

// rerequest is in minutes: 30 minutes queued triggers it and 29 does not. A value of 0 switches it
// off even after 600 minutes, and a bot flagged NoReRequest is never asked again.
INSTANTIATE_TEST_SUITE_P(Queue, ReRequest,
                         ::testing::Values(ReRequestCase{"AfterThirtyMinutes", 30, 30, false, true},
                                           ReRequestCase{"NotBefore", 30, 29, false, false},
                                           ReRequestCase{"SwitchedOff", 0, 600, false, false},
                                           ReRequestCase{"BotAskedNotTo", 30, 30, true, false}),
                         [](const ::testing::TestParamInfo<ReRequestCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The user's operations -------------------------------------------------------------

struct RemoveCase
{
    const char* name;
    S state;
    bool destroyed;
    S after;
    const char* message;
};

class RemoveTable : public QueueFixture, public ::testing::WithParamInterface<RemoveCase>
{
};

TEST_P(RemoveTable, CancelsARunningRequestAndDeletesAnIdleOne)
{
    const RemoveCase& c = GetParam();
    auto request = Add(QStringLiteral("bot"));
    request->MaxAttempts = 99;
    // The message "before" shows which states keep their previous message.
    request->SetState(c.state, {}, QStringLiteral("before"));
    const int backupsBefore = backups;
    // Only requests with no work under way are deleted, and each deletion writes a backup; the
    // others are changed in place.
    queue->RemoveRequest(request);
    EXPECT_EQ(queue->Requests().Count(), c.destroyed ? 0 : 1);
    EXPECT_EQ(backups - backupsBefore, c.destroyed ? 1 : 0);
    if (!c.destroyed) {
        EXPECT_EQ(request->CurrentState(), c.after);
        EXPECT_EQ(request->Message, QString::fromUtf8(c.message));
    }
}

// Connecting and Moving are left untouched. Receiving is cut off with its own message, and Queued
// goes to Removing with "Removing from queue". The other active states become Cancelled.
INSTANTIATE_TEST_SUITE_P(
    Queue, RemoveTable,
    ::testing::Values(RemoveCase{"Requesting", S::Requesting, false, S::Cancelled, "Manually cancelled"},
                      RemoveCase{"Connecting", S::Connecting, false, S::Connecting, "before"},
                      RemoveCase{"Moving", S::Moving, false, S::Moving, "before"},
                      RemoveCase{"Resuming", S::Resuming, false, S::Cancelled, "Manually cancelled"},
                      RemoveCase{"Receiving", S::Receiving, false, S::Cancelled, "Forced Disconnected DCC"},
                      RemoveCase{"Queued", S::Queued, false, S::Removing, "Removing from queue"},
                      RemoveCase{"Cancelling", S::Cancelling, false, S::Cancelled, "Manually cancelled"},
                      RemoveCase{"TimingOut", S::TimingOut, false, S::Cancelled, "Manually cancelled"},
                      RemoveCase{"Removing", S::Removing, false, S::Cancelled, "Manually cancelled"},
                      RemoveCase{"LocallyQueued", S::LocallyQueued, true, S::LocallyQueued, ""},
                      RemoveCase{"Done", S::Done, true, S::Done, ""},
                      RemoveCase{"Failed", S::Failed, true, S::Failed, ""},
                      RemoveCase{"Paused", S::Paused, true, S::Paused, ""}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, ClearTakesOnlyFinishedRequests)
{
    // Done, Fatal and Cancelled count as finished and are cleared; Failed and LocallyQueued stay,
    // leaving two.
    for (auto [nick, state] : {std::pair{"a", S::Done}, {"b", S::Fatal}, {"c", S::Cancelled}, {"d", S::Failed},
                               {"e", S::LocallyQueued}}) {
        Add(QString::fromLatin1(nick))->SetState(state, {}, {});
    }
    const int backupsBefore = backups;
    EXPECT_TRUE(queue->Clear());
    EXPECT_EQ(queue->Requests().Count(), 2);
    EXPECT_EQ(backups, backupsBefore + 1);
    // A second Clear finds nothing, returns false and writes no backup.
    EXPECT_FALSE(queue->Clear());
    EXPECT_EQ(backups, backupsBefore + 1);
}

TEST_F(QueueFixture, ResetStartsTheAttemptsAnew)
{
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Requesting, {}, {});
    request->SetState(S::Fatal, {}, {});
    // Reset clears the attempts, returns the request to LocallyQueued and replaces its message.
    queue->ResetRequest(request);
    EXPECT_EQ(request->Attempts, 0);
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(request->Message, QStringLiteral("Locally queued"));
}

TEST_F(QueueFixture, PriorityChangesOnlyWhileNotActive)
{
    auto request = Add(QStringLiteral("bot"));
    queue->SetPriority(request, TXiRCRequest::kHighPriority);
    EXPECT_EQ(request->Priority, TXiRCRequest::kHighPriority);
    request->SetState(S::Requesting, {}, {});
    // Once the request is active, SetPriority leaves the priority as it was.
    queue->SetPriority(request, TXiRCRequest::kNormalPriority);
    EXPECT_EQ(request->Priority, TXiRCRequest::kHighPriority);
}

TEST_F(QueueFixture, DeleteFileAsksFirst)
{
    auto request = Add(QStringLiteral("bot"));
    request->DownloadPath = temp.write(QStringLiteral("downloads/f.bin"), "data");
    // confirmAnswer is the user's reply to the confirmation. A refusal keeps the file; an
    // acceptance deletes it but keeps the request in the queue.
    confirmAnswer = false;
    EXPECT_FALSE(queue->DeleteFile(*request));
    EXPECT_TRUE(QFile::exists(request->DownloadPath));
    confirmAnswer = true;
    EXPECT_TRUE(queue->DeleteFile(*request));
    EXPECT_FALSE(QFile::exists(request->DownloadPath));
    EXPECT_EQ(queue->Requests().Count(), 1);
}

// ---- Requests failing when their bot or network goes ----------------------------------

struct FailCase
{
    const char* name;
    S state;
    S after;
    bool keepsMessage;
};

class FailTable : public QueueFixture, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(FailTable, TheBotGoingOfflineFailsWaitingRequests)
{
    const FailCase& c = GetParam();
    auto request = Add(QStringLiteral("bot"));
    request->MaxAttempts = 99;
    request->SetState(c.state, {}, QStringLiteral("before"));
    // Of the states that fail, only Resuming and Cancelling keep the old message when KeepMessage
    // is set; the rest get the bot-disconnection message.
    request->KeepMessage = true;
    // The nick in other letter case still names the bot.
    queue->BotOffline(QStringLiteral("BOT"));
    EXPECT_EQ(request->CurrentState(), c.after);
    if (c.after == S::Failed) {
        EXPECT_EQ(request->Message, c.keepsMessage ? QStringLiteral("before")
                                                   : QStringLiteral("Failed because of bot disconnection"));
    }
}

// Requests not yet transferring fail, Fatal ones included; Receiving, Connecting and Done are left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Queue, FailTable,
    ::testing::Values(FailCase{"LocallyQueued", S::LocallyQueued, S::Failed, false},
                      FailCase{"Requesting", S::Requesting, S::Failed, false},
                      FailCase{"Fatal", S::Fatal, S::Failed, false},
                      FailCase{"Queued", S::Queued, S::Failed, false},
                      FailCase{"QueueFull", S::QueueFull, S::Failed, false},
                      FailCase{"TimedOut", S::TimedOut, S::Failed, false},
                      FailCase{"Resuming", S::Resuming, S::Failed, true},
                      FailCase{"Cancelling", S::Cancelling, S::Failed, true},
                      FailCase{"Receiving", S::Receiving, S::Receiving, false},
                      FailCase{"Connecting", S::Connecting, S::Connecting, false},
                      FailCase{"Done", S::Done, S::Done, false}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(QueueFixture, ADisconnectedNetworkFailsOnlyItsOwnRequests)
{
    auto mine = Add(QStringLiteral("mine"));
    auto other = queue->AddPackToLocalQueue(Pack(QStringLiteral("other"), QStringLiteral("#1"), true));
    // Requests on the first network fail with the given message; the other pack's request stays
    // LocallyQueued.
    queue->FailRequestsOfNetwork(*model.first, QStringLiteral("Failed because of disconnection"));
    EXPECT_EQ(mine->CurrentState(), S::Failed);
    EXPECT_EQ(mine->Message, QStringLiteral("Failed because of disconnection"));
    EXPECT_EQ(other->CurrentState(), S::LocallyQueued);
}

TEST_F(QueueFixture, UpdateRequestNamesTheRequestById)
{
    auto request = Add(QStringLiteral("bot"));
    request->SetState(S::Requesting, {}, {});
    // UpdateRequest applies the given state and message even when that moves an active request
    // back to LocallyQueued.
    queue->UpdateRequest(request->Id, S::LocallyQueued, QStringLiteral("not allowed"));
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(request->Message, QStringLiteral("not allowed"));
    // An id that names no request changes nothing.
    queue->UpdateRequest(request->Id + 100, S::Failed, QStringLiteral("gone"));
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
}

} // namespace
} // namespace quillon::test
