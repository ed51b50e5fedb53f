#include "offers/packetlistmodel.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packetlistcolour.h"
#include "offers/packetlistorder.h"
#include "offers/packetlisttext.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <algorithm>
#include <numeric>

namespace quillon {

namespace {

// Beyond this many separate stretches of rows to drop, one reset is cheaper
// than a removal per stretch (each moves the rows behind it).
constexpr size_t kMaxRemovalRanges = 32;

bool TextColumn(int column)
{
    return column == 0 || column == 2 || column == 4 || column == 5;
}

// Columns whose keys change only with a repaint of the pack's own row (its
// nick, number, description, size, channel and network); the bot's slots,
// queue, speeds and score change for all its packs at once, with a repaint
// of everything.
bool OwnRowKey(int column)
{
    return column >= 0 && column <= 5;
}

// The text a text column sorts by, folded once per sort rather than once per
// comparison; equal to PacketListOrder's case-insensitive compare.
QString FoldedKey(const TXiRCPack& pack, int column)
{
    const TXiRCBot* bot = pack.Bot.get();
    switch (column) {
    case 0:
        return bot ? bot->Nick.toCaseFolded() : QString();
    case 2:
        return pack.Description.toCaseFolded();
    case 4: {
        const auto channel = bot ? bot->Channel.lock() : nullptr;
        return channel ? channel->Name.toCaseFolded() : QString();
    }
    case 5: {
        const auto network = bot ? bot->Network.lock() : nullptr;
        return network ? network->Name.toCaseFolded() : QString();
    }
    default:
        return QString();
    }
}

} // namespace

PacketListModel::PacketListModel(Node node, QObject* parent) : QAbstractTableModel(parent), m_node(node) {}

PacketListModel::~PacketListModel()
{
    for (const auto& pack : m_rows)
        NodeOf(*pack) = -1;
}

qint32& PacketListModel::NodeOf(TXiRCPack& pack) const
{
    return m_node == Node::Packets ? pack.PacketsNode : pack.ResultsNode;
}

int PacketListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PacketListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : PacketListText::ColumnCount;
}

QVariant PacketListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const TXiRCPack& pack = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A pack fetched and found intact carries a mark beside its number.
        if (pack.Verified && index.column() == PacketListText::NoColumn)
            return PacketListText::Cell(pack, index.column()) + QString::fromUtf8(" \u2713");
        return PacketListText::Cell(pack, index.column());
    case FirstCellColourRole:
        if (index.column() != 0) return {};
        return int(PacketListColour::FirstCell(pack.Bot.get()));
    case BoldRole:
        return bool(m_requestTest && pack.Bot && m_requestTest(pack));
    default:
        return {};
    }
}

QVariant PacketListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= PacketListText::ColumnCount)
        return {};
    return PacketListText::Headers()[size_t(section)];
}

std::shared_ptr<TXiRCPack> PacketListModel::PackAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int PacketListModel::RowOf(const TXiRCPack& pack) const
{
    const qint32 node = NodeOf(const_cast<TXiRCPack&>(pack));
    return node >= 0 && node < qint32(m_rows.size()) && m_rows[size_t(node)].get() == &pack ? node : -1;
}

void PacketListModel::Renumber(size_t from)
{
    for (size_t row = from; row < m_rows.size(); ++row)
        NodeOf(*m_rows[row]) = qint32(row);
}

void PacketListModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column >= 0 && column < PacketListText::ColumnCount ? column : NoSortColumn;
    m_sortOrder = order;
    Resort();
}

void PacketListModel::Resort()
{
    if (m_sortColumn == NoSortColumn || m_rows.size() < 2) return;
    const size_t count = m_rows.size();
    std::vector<qint32> order(count);
    std::iota(order.begin(), order.end(), 0);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (TextColumn(m_sortColumn)) {
        std::vector<QString> keys(count);
        for (size_t row = 0; row < count; ++row)
            keys[row] = FoldedKey(*m_rows[row], m_sortColumn);
        std::stable_sort(order.begin(), order.end(), [&keys, descending](qint32 a, qint32 b) {
            const int result = QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseSensitive);
            return descending ? result > 0 : result < 0;
        });
    } else {
        const PacketListOrder less(m_sortColumn, descending);
        std::stable_sort(order.begin(), order.end(), [this, &less](qint32 a, qint32 b) {
            return less(*m_rows[size_t(a)], *m_rows[size_t(b)]);
        });
    }
    ApplyOrder(order);
}

void PacketListModel::ResortRows(std::vector<qint32> changedRows)
{
    if (m_sortColumn == NoSortColumn || m_rows.size() < 2) return;
    const size_t count = m_rows.size();
    std::vector<char> changed(count, 0);
    for (const qint32 row : changedRows) {
        if (row >= 0 && size_t(row) < count) changed[size_t(row)] = 1;
    }
    changedRows.clear();
    std::vector<qint32> kept;
    kept.reserve(count);
    for (size_t row = 0; row < count; ++row) {
        if (changed[row])
            changedRows.push_back(qint32(row));
        else
            kept.push_back(qint32(row));
    }
    const PacketListOrder less(m_sortColumn, m_sortOrder == Qt::DescendingOrder);
    const auto rowLess = [this, &less](qint32 a, qint32 b) { return less(*m_rows[size_t(a)], *m_rows[size_t(b)]); };
    // After a repaint of everything the bots' keys may have changed under
    // other rows too: then only a whole sort puts them right.
    if (m_keysMayHaveChanged && !OwnRowKey(m_sortColumn)) {
        for (size_t i = 1; i < kept.size(); ++i) {
            if (rowLess(kept[i], kept[i - 1])) {
                Resort();
                return;
            }
        }
    }
    // Equal keys keep their old order, as a stable sort of all rows would.
    const auto lessOrEarlier = [&rowLess](qint32 a, qint32 b) {
        return rowLess(a, b) || (!rowLess(b, a) && a < b);
    };
    std::stable_sort(changedRows.begin(), changedRows.end(), rowLess);
    // Each changed row goes where a binary search puts it among the others.
    std::vector<qint32> order;
    order.reserve(count);
    auto from = kept.begin();
    for (const qint32 row : changedRows) {
        const auto at = std::lower_bound(from, kept.end(), row, lessOrEarlier);
        order.insert(order.end(), from, at);
        order.push_back(row);
        from = at;
    }
    order.insert(order.end(), from, kept.end());
    ApplyOrder(order);
}

void PacketListModel::ApplyOrder(const std::vector<qint32>& order)
{
    const size_t count = m_rows.size();
    m_sortedRows = qint32(count);
    m_keysMayHaveChanged = false;
    bool moved = false;
    for (size_t row = 0; row < count && !moved; ++row)
        moved = order[row] != qint32(row);
    if (!moved) return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::shared_ptr<TXiRCPack>> sorted(count);
    for (size_t row = 0; row < count; ++row)
        sorted[row] = std::move(m_rows[size_t(order[row])]);
    m_rows.swap(sorted);
    // Selections and the current row follow their packs.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    if (!before.isEmpty()) {
        // Old row -> new row, only needed for the persistent indexes.
        std::vector<qint32> newRow(count);
        for (size_t row = 0; row < count; ++row)
            newRow[size_t(order[row])] = qint32(row);
        for (const QModelIndex& old : before)
            after.append(index(newRow[size_t(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    Renumber(0);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PacketListModel::AppendRow(const std::shared_ptr<TXiRCPack>& pack)
{
    AppendRows({pack});
}

void PacketListModel::AppendRows(const std::vector<std::shared_ptr<TXiRCPack>>& packs)
{
    // Two passes over the packs (a batch can be 50,000): pick the live ones
    // without a row and number them, then copy them in as one insertion.
    const qint32 first = qint32(m_rows.size());
    std::vector<qint32> picked;
    picked.reserve(packs.size());
    for (size_t i = 0; i < packs.size(); ++i) {
        TXiRCPack* pack = packs[i].get();
        if (!pack || !pack->Alive()) continue;
        qint32& node = NodeOf(*pack);
        // Numbered in this pass already, or a row of its own from before.
        if (node >= first || (node >= 0 && m_rows[size_t(node)].get() == pack)) continue;
        node = first + qint32(picked.size());
        picked.push_back(qint32(i));
    }
    if (picked.empty()) return;
    beginInsertRows({}, first, first + int(picked.size()) - 1);
    // Grown geometrically: an exact reserve per batch would move every row each time.
    if (m_rows.capacity() < m_rows.size() + picked.size())
        m_rows.reserve(std::max(m_rows.size() + picked.size(), m_rows.capacity() * 2));
    for (const qint32 i : picked)
        m_rows.push_back(packs[size_t(i)]);
    endInsertRows();
}

void PacketListModel::RemoveFreedRows()
{
    RemoveWhere([](const TXiRCPack& pack) { return !pack.Alive(); });
}

void PacketListModel::RemovePacks(const std::vector<std::shared_ptr<TXiRCPack>>& packs)
{
    std::vector<const TXiRCPack*> drop;
    for (const auto& pack : packs) {
        if (pack && RowOf(*pack) >= 0) drop.push_back(pack.get());
    }
    if (drop.empty()) return;
    std::sort(drop.begin(), drop.end());
    RemoveWhere(
        [&drop](const TXiRCPack& pack) { return std::binary_search(drop.begin(), drop.end(), &pack); });
}

void PacketListModel::RemoveWhere(const std::function<bool(const TXiRCPack&)>& test)
{
    // Stretches of rows to drop, as [first, last].
    std::vector<std::pair<int, int>> ranges;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (!test(*m_rows[row])) continue;
        if (!ranges.empty() && ranges.back().second == int(row) - 1)
            ranges.back().second = int(row);
        else
            ranges.emplace_back(int(row), int(row));
    }
    if (ranges.empty()) return;
    // Dropping rows keeps the others in order.
    const qint32 sortedBefore = m_sortedRows;
    for (const auto& [first, last] : ranges) {
        if (first < sortedBefore) m_sortedRows -= std::min(last, sortedBefore - 1) - first + 1;
    }
    if (ranges.size() > kMaxRemovalRanges) {
        beginResetModel();
        std::erase_if(m_rows, [this, &test](const std::shared_ptr<TXiRCPack>& pack) {
            if (!test(*pack)) return false;
            NodeOf(*pack) = -1;
            return true;
        });
        Renumber(0);
        endResetModel();
        return;
    }
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        beginRemoveRows({}, range->first, range->second);
        for (int row = range->first; row <= range->second; ++row)
            NodeOf(*m_rows[size_t(row)]) = -1;
        m_rows.erase(m_rows.begin() + range->first, m_rows.begin() + range->second + 1);
        endRemoveRows();
    }
    Renumber(size_t(ranges.front().first));
}

void PacketListModel::Clear()
{
    if (m_rows.empty()) return;
    beginResetModel();
    for (const auto& pack : m_rows)
        NodeOf(*pack) = -1;
    m_rows.clear();
    m_sortedRows = 0;
    endResetModel();
}

void PacketListModel::RepaintPack(const TXiRCPack& pack)
{
    const int row = RowOf(pack);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, PacketListText::ColumnCount - 1));
}

void PacketListModel::RepaintAll()
{
    m_keysMayHaveChanged = true;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, PacketListText::ColumnCount - 1));
}

void PacketListModel::RepaintBatch(const TDXQueue::Batch& batch)
{
    // A full repaint makes the single ones pointless.
    if (batch.RefreshAll) {
        RepaintAll();
        return;
    }
    for (const auto& pack : batch.Refreshed) {
        if (pack && pack->Alive()) RepaintPack(*pack);
    }
}

void PacketListModel::ApplyBatch(const TDXQueue::Batch& batch)
{
    AppendRows(batch.Added);
    RepaintBatch(batch);
    if (!batch.Resort) return;
    // Only the rows appended since the last sort and the changed ones can be
    // out of place.
    const qint32 firstNew = std::min(m_sortedRows, qint32(m_rows.size()));
    std::vector<qint32> changed;
    changed.reserve(m_rows.size() - size_t(firstNew) + batch.Changed.size());
    for (qint32 row = firstNew; row < qint32(m_rows.size()); ++row)
        changed.push_back(row);
    for (const auto& pack : batch.Changed) {
        if (pack) changed.push_back(RowOf(*pack));
    }
    ResortRows(std::move(changed));
}

} // namespace quillon
