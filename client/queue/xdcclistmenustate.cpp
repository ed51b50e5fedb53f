/*
 * Derives the menu flags: Clear depends only on whether there are rows, and every other item stays
 * off without a focused request. A request the bot is being asked about or is answering can be
 * cancelled but not paused or reset; any other focused request can be paused, reset and removed.
 */
#include "queue/xdcclistmenustate.h"

namespace quillon {

XdccListMenuState XdccListMenuState::For(std::optional<XdccListState> focused, int rows)
{
    XdccListMenuState menu;
    menu.clear = rows > 0;
    if (!focused) return menu;

    const XdccListState state = *focused;
    const bool waiting = IsWaitingForBot(state);
    menu.pauseChecked = state == XdccListState::ListPaused;
    menu.pause = !waiting;
    menu.reset = !waiting;
    // Search and remove are open to a focused request in any state.
    menu.searchOnBot = true;
    menu.remove = true;
    if (waiting) {
        menu.removeCaption = QStringLiteral("Cancel request");
        menu.removeHint = QStringLiteral("Cancels request");
    }
    return menu;
}

} // namespace quillon
