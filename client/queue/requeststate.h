#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// The life of a download request. The numbers are stored in the queue file
// and its back-up, so they never change.
enum class RequestState : quint8 {
    LocallyQueued = 0,
    Requesting = 1,
    Connecting = 2,
    Resuming = 3,
    Receiving = 4,
    Done = 5,
    Failed = 6,
    Fatal = 7,
    Queued = 8,
    QueueFull = 9,
    Cancelling = 10,
    Cancelled = 11,
    TimingOut = 12,
    TimedOut = 13,
    Paused = 14,
    Removing = 15,
    Moving = 16,
};

// The bot is working on the request (asked, queued there, or transferring):
// it counts against the transfer limits and blocks other requests of the bot.
bool IsActiveState(RequestState state);
// Waiting here and may be asked for again by the scheduler.
bool IsRetryableState(RequestState state);
// Over for good; auto-clear removes these.
bool IsFinishedState(RequestState state);

// The text of the queue list's status column; LocallyQueued shows nothing.
QString StateText(RequestState state);

} // namespace quillon
