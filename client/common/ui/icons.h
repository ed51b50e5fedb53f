#pragma once

#include <QIcon>

namespace quillon {

// The program's icons: the desktop theme's icon where the theme has one,
// else the small picture bundled with the program, so every icon shows on
// any desktop.
enum class IconId {
    Program,
    NetworkDisconnected,
    NetworkPartlyJoined,
    NetworkAllJoined,
    ChannelJoined,
    ChannelNotJoined,
    Search,
    Settings,
    Add,
    Exit,
};

QIcon Icon(IconId id);

} // namespace quillon
