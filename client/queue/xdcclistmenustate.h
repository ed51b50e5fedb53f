#pragma once

#include "queue/xdcclistrequest.h"

#include <QString>

#include <optional>

namespace quillon {

// Which items of the XDCC list requests' pop-up menu are enabled and
// checked, and how the remove item reads, for the focused request's state.
// Kept apart from the menu so the rules can be checked without a window.
struct XdccListMenuState
{
    bool pause = false;
    bool pauseChecked = false;
    bool reset = false;
    bool searchOnBot = false;
    bool remove = false;
    QString removeCaption = QStringLiteral("Remove request");
    QString removeHint = QStringLiteral("Removes request");
    bool clear = false;

    // focused: the focused request's state, none without a focused row;
    // rows: how many rows the list has.
    static XdccListMenuState For(std::optional<XdccListState> focused, int rows);
};

} // namespace quillon
