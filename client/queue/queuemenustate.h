#pragma once

#include "queue/requeststate.h"

#include <QString>

#include <optional>

namespace quillon {

// Which items of the queue list's context menu are enabled, checked and how
// the remove item reads, for the focused request's state. Kept apart from
// the menu so the rules can be checked without a window.
struct QueueMenuState
{
    bool priority = false;
    bool highEnabled = false;
    bool normalEnabled = false;
    bool pause = false;
    bool pauseChecked = false;
    bool reset = false;
    bool open = false;
    bool openFile = false;
    bool openFolder = false;
    bool deleteFile = false;
    bool remove = false;
    QString removeCaption = QStringLiteral("Remove request");
    QString removeHint = QStringLiteral("Removes request");
    bool clear = false;
    bool copyColumn = false;

    struct Focused
    {
        RequestState state = RequestState::LocallyQueued;
        quint8 priority = 1;
        bool fileExists = false;
    };

    // focused: the focused request, none with no focused row; rows: how many
    // rows the list has.
    static QueueMenuState For(const std::optional<Focused>& focused, int rows);
};

} // namespace quillon
