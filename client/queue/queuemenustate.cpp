/*
 * Derives the queue list's context menu from the focused request's state, priority and whether its
 * file exists, using two local sets of states: those in which the remove item reads as a cancel,
 * and those in which deleting the file is disabled.
 */
#include "queue/queuemenustate.h"

#include "queue/txircrequest.h"

namespace quillon {

namespace {

bool IsCancelCaptionState(RequestState state)
{
    switch (state) {
    case RequestState::Requesting:
    case RequestState::Resuming:
    case RequestState::Receiving:
    case RequestState::Cancelling:
    case RequestState::TimingOut:
    case RequestState::Removing:
        return true;
    default:
        return false;
    }
}

bool FileInUse(RequestState state)
{
    switch (state) {
    case RequestState::Connecting:
    case RequestState::Resuming:
    case RequestState::Receiving:
    case RequestState::TimingOut:
    case RequestState::Moving:
        return true;
    default:
        return false;
    }
}

} // namespace

QueueMenuState QueueMenuState::For(const std::optional<Focused>& focused, int rows)
{
    QueueMenuState menu;
    // Depends on the row count alone, so it is set even with no focused row, when every other item
    // stays off.
    menu.clear = rows > 0;
    if (!focused)
        return menu;

    const RequestState state = focused->state;
    const bool waitingOrOver = IsRetryableState(state) || IsFinishedState(state);
    menu.copyColumn = true;
    menu.priority = !IsActiveState(state);
    // High and Normal are each enabled only when the request does not have that priority already,
    // and only while it is not active.
    menu.highEnabled = menu.priority && focused->priority != TXiRCRequest::kHighPriority;
    menu.normalEnabled = menu.priority && focused->priority != TXiRCRequest::kNormalPriority;
    menu.pauseChecked = state == RequestState::Paused;
    // A paused request keeps Pause enabled so it can be unchecked.
    menu.pause = waitingOrOver || menu.pauseChecked;
    menu.reset = waitingOrOver;
    menu.open = state != RequestState::Moving;
    menu.openFile = state == RequestState::Done;
    menu.openFolder = menu.open;
    menu.deleteFile = !FileInUse(state) && focused->fileExists;

    if (IsCancelCaptionState(state)) {
        menu.removeCaption = QStringLiteral("Cancel request");
        menu.removeHint = QStringLiteral("Cancels request");
        menu.remove = true;
    } else if (state == RequestState::Queued) {
        menu.removeCaption = QStringLiteral("Remove from queue");
        menu.removeHint = QStringLiteral("Removes request from remote queue");
        menu.remove = true;
    } else {
        // Other states keep the default caption; only Connecting disables the item.
        menu.remove = state != RequestState::Connecting;
    }

    // Moving overrides everything set above, including Clear, however many rows the list has; Open
    // is already off for it.
    if (state == RequestState::Moving) {
        menu.priority = menu.highEnabled = menu.normalEnabled = false;
        menu.pause = menu.reset = menu.deleteFile = menu.remove = menu.clear = false;
    }
    return menu;
}

} // namespace quillon
