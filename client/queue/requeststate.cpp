/*
 * Sorts request states into the groups the scheduling code asks about and gives each state its
 * status text. The three groups share no state. Paused belongs to none of them, so a paused
 * request is neither counted as active, retried nor auto-cleared.
 */
#include "queue/requeststate.h"

namespace quillon {

// Besides the transfer itself, the states on the way out of one (Cancelling, TimingOut, Removing,
// Moving) also count as active.
bool IsActiveState(RequestState state)
{
    switch (state) {
    case RequestState::Requesting:
    case RequestState::Connecting:
    case RequestState::Resuming:
    case RequestState::Receiving:
    case RequestState::Queued:
    case RequestState::Cancelling:
    case RequestState::TimingOut:
    case RequestState::Removing:
    case RequestState::Moving:
        return true;
    default:
        return false;
    }
}

// LocallyQueued sits with Failed, QueueFull and TimedOut, so a request never yet asked for is as
// eligible for the scheduler as one to ask again.
bool IsRetryableState(RequestState state)
{
    switch (state) {
    case RequestState::LocallyQueued:
    case RequestState::Failed:
    case RequestState::QueueFull:
    case RequestState::TimedOut:
        return true;
    default:
        return false;
    }
}

bool IsFinishedState(RequestState state)
{
    switch (state) {
    case RequestState::Done:
    case RequestState::Fatal:
    case RequestState::Cancelled:
        return true;
    default:
        return false;
    }
}

QString StateText(RequestState state)
{
    // The switch has no default, so a number outside the enum, such as 17, ends at the return
    // after it, as would an enumerator without a case.
    switch (state) {
    case RequestState::LocallyQueued:
        return QString();
    case RequestState::Requesting:
        return QStringLiteral("Requesting");
    case RequestState::Connecting:
        return QStringLiteral("Connecting");
    case RequestState::Resuming:
        return QStringLiteral("Resuming");
    case RequestState::Receiving:
        return QStringLiteral("Receiving");
    case RequestState::Done:
        return QStringLiteral("Done");
    case RequestState::Failed:
        return QStringLiteral("Failed");
    case RequestState::Fatal:
        return QStringLiteral("Fatal");
    case RequestState::Queued:
        return QStringLiteral("Queued");
    case RequestState::QueueFull:
        return QStringLiteral("Queue Full");
    case RequestState::Cancelling:
        return QStringLiteral("Cancelling");
    case RequestState::Cancelled:
        return QStringLiteral("Cancelled");
    case RequestState::TimingOut:
        return QStringLiteral("Timing Out");
    case RequestState::TimedOut:
        return QStringLiteral("Timed Out");
    case RequestState::Paused:
        return QStringLiteral("Paused");
    case RequestState::Removing:
        return QStringLiteral("Removing");
    case RequestState::Moving:
        return QStringLiteral("Moving");
    }
    // A value read from a damaged file.
    return QString();
}

} // namespace quillon
