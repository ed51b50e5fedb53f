/*
 * Maps each XdccListState to its status text and to two groupings: waiting for the bot
 * (Requesting, Receiving) and clearable (Done, Cancelled, Denied). LocallyQueued, Paused, TimedOut
 * and Failed fall in neither group, so Clear keeps them and they can still be paused or reset.
 */
#include "queue/xdcclistrequest.h"

namespace quillon {

QString XdccListStateText(XdccListState state)
{
    switch (state) {
    case XdccListState::ListLocallyQueued:
        return {};
    case XdccListState::ListRequesting:
        return QStringLiteral("Requesting");
    case XdccListState::ListDone:
        return QStringLiteral("Done");
    case XdccListState::ListCancelled:
        return QStringLiteral("Cancelled");
    case XdccListState::ListPaused:
        return QStringLiteral("Paused");
    case XdccListState::ListTimedOut:
        return QStringLiteral("Timed Out");
    case XdccListState::ListFailed:
        return QStringLiteral("Failed");
    case XdccListState::ListReceiving:
        return QStringLiteral("Receiving");
    case XdccListState::ListDenied:
        return QStringLiteral("Denied");
    }
    // A value outside the enumerators leaves the switch and also shows nothing.
    return {};
}

bool IsWaitingForBot(XdccListState state)
{
    // These two states keep a request from being paused or reset, and turn "remove" into
    // cancelling it.
    return state == XdccListState::ListRequesting || state == XdccListState::ListReceiving;
}

bool IsClearableListState(XdccListState state)
{
    return state == XdccListState::ListDone || state == XdccListState::ListCancelled ||
           state == XdccListState::ListDenied;
}

} // namespace quillon
