#pragma once

#include <QList>
#include <QRect>

namespace quillon {

// Where a window may be put back from stored positions: a rectangle that
// shows no usable part on any screen (a screen since removed, a value typed
// by hand) is moved onto the first screen, and no window is larger than that
// screen or too small to use.
QRect ClampToScreens(const QRect& wanted, const QList<QRect>& screens);

// A panel size (the network list's width, the bottom panel's height) kept
// between a usable minimum and most of the space it shares.
int ClampPanelSize(int wanted, int available);

} // namespace quillon
