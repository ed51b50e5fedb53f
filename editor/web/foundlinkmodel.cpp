/*
 * Shows the collector's links through a row count, m_shown, that trails the list: growth is
 * announced as inserted rows at the end, and shrinking or RowsRemoved as a model reset. Cell data
 * is read live from the list, so only the count is kept here.
 */
#include "web/foundlinkmodel.h"

namespace quillon::veldtan {

FoundLinkModel::FoundLinkModel(ChannelCollector& collector, QObject* parent)
    : QAbstractListModel(parent), m_collector(collector), m_shown(collector.List().Count())
{
    connect(&collector, &ChannelCollector::ListChanged, this, &FoundLinkModel::Update);
    connect(&collector, &ChannelCollector::RowsRemoved, this, [this] {
        beginResetModel();
        m_shown = m_collector.List().Count();
        endResetModel();
    });
}

int FoundLinkModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant FoundLinkModel::data(const QModelIndex& index, int role) const
{
    // Rows at or past m_shown are refused, so a view never reads a link the model has not
    // announced yet. Only the display and tooltip roles carry the link.
    if (!index.isValid() || index.row() >= m_shown || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_collector.List().Links().value(index.row());
}

void FoundLinkModel::Update()
{
    // Rows are only appended here; removals come through RowsRemoved.
    const int count = m_collector.List().Count();
    if (count < m_shown) {
        beginResetModel();
        m_shown = count;
        endResetModel();
    } else if (count > m_shown) {
        // For example, with m_shown 10 and 25 links, this announces rows 10 to 24.
        beginInsertRows({}, m_shown, count - 1);
        m_shown = count;
        endInsertRows();
    }
}

} // namespace quillon::veldtan
