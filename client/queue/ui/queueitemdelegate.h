#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace quillon {

// Paints the queue list's cells: the high-priority background over the
// whole row, the light grey of the sort column, and the "%" cell as a bar
// with the percentage centred on it.
class QueueItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit QueueItemDelegate(QObject* parent = nullptr);

    void SetHighPriorityColor(const QColor& color) { m_highPriority = color; }
    void SetSortColumn(int column) { m_sortColumn = column; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void PaintBar(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  double progress) const;

    QColor m_highPriority{255, 0, 0};
    int m_sortColumn = -1;
};

} // namespace quillon
