/*
 * Paints queue list cells. initStyleOption picks each cell's background: the high-priority colour
 * when the model's HighPriorityRole is true, otherwise the sort shade for the column last passed
 * to SetSortColumn. paint draws the Percent column as a framed progress bar. The style first draws
 * that cell's background and selection with its text removed, then PaintBar draws the frame, a
 * fill that grows with progress (capped at full) and the display text centred on top.
 */
#include "queue/ui/queueitemdelegate.h"

#include "common/ui/listlook.h"
#include "queue/queuemodel.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace quillon {

namespace {

// Colour of the bar's completed part; the frame and the centred text use black or white instead.
const QColor kBarFill(28, 128, 227);

} // namespace

QueueItemDelegate::QueueItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void QueueItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // High priority is tested first, so a high-priority row keeps its colour in every column, the
    // sort column included.
    if (index.data(QueueModel::HighPriorityRole).toBool())
        option->backgroundBrush = m_highPriority;
    else if (index.column() == m_sortColumn)
        option->backgroundBrush = kSortColumnShade;
}

void QueueItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // -1 marks every cell outside the Percent column. A negative ProgressRole value on the Percent
    // column also falls back to the plain style painting.
    const double progress = index.column() == QueueModel::PercentColumn
                                ? index.data(QueueModel::ProgressRole).toDouble()
                                : -1.0;
    if (progress < 0.0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background and selection as any other cell, without text.
    QStyleOptionViewItem cell = option;
    // initStyleOption fills the copy with the model's data and the background chosen above. The
    // text is cleared after that, so CE_ItemViewItem does not draw the number that PaintBar
    // centres on the bar.
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    PaintBar(painter, option, index, progress);
}

void QueueItemDelegate::PaintBar(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 double progress) const
{
    const bool selectedWithFocus =
        (option.state & QStyle::State_Selected) && (option.state & QStyle::State_Active);
    // White only for a selected row whose window is active; every other case draws in black.
    const QColor ink = selectedWithFocus ? Qt::white : Qt::black;
    const QRect box = option.rect.adjusted(1, 1, -2, -2);
    painter->save();
    painter->setPen(ink);
    painter->drawRect(box);
    // Example: a 102-pixel cell gives a 99-pixel box. Progress 0.5 gives filled = 50. Progress 1.5
    // is capped to 1 and gives 100, which the fillRect below limits to box.width() - 1 = 98.
    const int filled = int((option.rect.width() - 2) * std::min(progress, 1.0));
    if (filled > 0)
        painter->fillRect(QRect(box.left() + 1, box.top() + 1, std::min(filled, box.width() - 1), box.height() - 1),
                          kBarFill);
    painter->drawText(box, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    // save and restore keep this pen from reaching cells painted later.
    painter->restore();
}

} // namespace quillon
