#pragma once

#include "offers/packetlistview.h"
#include "offers/tdxqueue.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

struct TXiRCPack;

// The rows of the packet list or of the search results: one pack per row,
// the eleven columns of PacketListText, sorted by PacketListOrder. Each pack
// keeps its row number in PacketsNode (packet list) or ResultsNode (results)
// while it has a row. Rows change in bulk only (a batch, a sort, a sweep of
// freed packs), each as one model change, so a million rows stay usable.
// Main thread.
class PacketListModel : public QAbstractTableModel, public PacketListView
{
    Q_OBJECT

public:
    enum class Node { Packets, Results };
    enum Role {
        // Column 0 only: the PacketListColour::Colour of the row, as an int.
        FirstCellColourRole = Qt::UserRole + 1,
        // A request refers to the pack.
        BoldRole,
    };
    static constexpr int NoSortColumn = -1;

    explicit PacketListModel(Node node, QObject* parent = nullptr);
    ~PacketListModel() override;

    // Whether a request refers to the pack (the download queue answers);
    // without one no row is bold.
    void SetRequestTest(std::function<bool(const TXiRCPack&)> test) { m_requestTest = std::move(test); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Makes the column the sort column (NoSortColumn: none, order unchanged)
    // and sorts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const std::vector<std::shared_ptr<TXiRCPack>>& Rows() const { return m_rows; }
    std::shared_ptr<TXiRCPack> PackAt(int row) const;
    // The pack's row in this model, -1 without one.
    int RowOf(const TXiRCPack& pack) const;

    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // Sorts again by the sort column; rows with equal keys keep their order,
    // and selections and the current row follow their packs.
    void Resort();

    // PacketListView: one row at the end; the rows of freed packs go.
    void AppendRow(const std::shared_ptr<TXiRCPack>& pack) override;
    void RemoveFreedRows() override;
    // Appends the live packs among them at the end, as one insertion.
    void AppendRows(const std::vector<std::shared_ptr<TXiRCPack>>& packs);
    // Drops the rows of these packs (whether alive or not).
    void RemovePacks(const std::vector<std::shared_ptr<TXiRCPack>>& packs);
    // Empties the list; the packs lose their row number.
    void Clear();

    // Repaints the pack's row, or every row.
    void RepaintPack(const TXiRCPack& pack);
    void RepaintAll();
    // A GUI job batch: new rows appended, single repaints (none when the
    // batch repaints everything), then the full repaint and the resort the
    // batch asks for. The packet list takes all of it; the results only
    // repaint (their rows come from the search).
    void ApplyBatch(const TDXQueue::Batch& batch);
    // Sorts again when only these rows may be out of place (a batch's new
    // and changed rows): each is put in its place among the others by a
    // binary search, so a flood of announcements never sorts a million rows
    // from scratch. Where the bots' keys may have moved under the other rows
    // (a repaint of everything, sorted by slots, queue, speed or score) those
    // are checked first and a whole sort is done when they are out of order.
    // The order is the one Resort gives.
    void ResortRows(std::vector<qint32> changedRows);
    void RepaintBatch(const TDXQueue::Batch& batch);

private:
    qint32& NodeOf(TXiRCPack& pack) const;
    void Renumber(size_t from);
    // Puts the rows into the order (new row -> old row) as one layout change.
    void ApplyOrder(const std::vector<qint32>& order);
    void RemoveWhere(const std::function<bool(const TXiRCPack&)>& test);

    Node m_node;
    std::vector<std::shared_ptr<TXiRCPack>> m_rows;
    std::function<bool(const TXiRCPack&)> m_requestTest;
    int m_sortColumn = NoSortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // The rows before this one were in order after the last sort; rows
    // appended since are not.
    qint32 m_sortedRows = 0;
    // Everything was repainted since the last sort: the bots' keys may have
    // changed under rows that were not named.
    bool m_keysMayHaveChanged = false;
};

} // namespace quillon
