/*
 * Helpers the request lists share: header-click sorting, where context menus pop up, and the
 * escaped last-message text.
 */
#include "queue/ui/requestlistsupport.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace quillon {

void SortOnHeaderClick(QTreeView& view, QSortFilterProxyModel& sort, int column)
{
    // Only an ascending sort on the same column flips to descending. Example: clicking column 2
    // three times gives ascending, descending, ascending.
    const Qt::SortOrder order = sort.sortColumn() == column && sort.sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    sort.sort(column, order);
    view.header()->setSortIndicator(column, order);
}

QPoint ContextMenuPoint(const QTreeView& view, const QContextMenuEvent& event)
{
    if (event.reason() != QContextMenuEvent::Keyboard) return event.globalPos();
    // From the menu key, the menu opens at the focused cell's bottom-left corner, mapped from
    // viewport to screen coordinates.
    return view.viewport()->mapToGlobal(view.visualRect(view.currentIndex()).bottomLeft());
}

QString LastMessageHtml(const QString& message)
{
    return QStringLiteral("<b>Last Message: </b>") + message.toHtmlEscaped();
}

} // namespace quillon
