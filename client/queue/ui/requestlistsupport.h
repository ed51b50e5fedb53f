#pragma once

#include <QPoint>
#include <QString>

class QContextMenuEvent;
class QSortFilterProxyModel;
class QTreeView;

namespace quillon {

// What the queue list and the XDCC list requests do alike.

// A header click: the sort column again reverses, another column sorts
// ascending; the header shows it.
void SortOnHeaderClick(QTreeView& view, QSortFilterProxyModel& sort, int column);
// Where a pop-up menu opens: under the focused row from the menu key, else
// where the mouse was.
QPoint ContextMenuPoint(const QTreeView& view, const QContextMenuEvent& event);
// The first status panel's text for a request's last message (escaped).
QString LastMessageHtml(const QString& message);

} // namespace quillon
