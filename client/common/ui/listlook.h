#pragma once

#include <QColor>

namespace quillon {

// What the pack list and the queue share in how they look: the shade of the
// column they are sorted by, and the bounds a stored column width is taken
// within (a damaged or hand-edited layout cannot hide or blow up a column).
inline const QColor kSortColumnShade(247, 247, 247);
inline constexpr int kMinColumnWidth = 8;
inline constexpr int kMaxColumnWidth = 4000;

} // namespace quillon
