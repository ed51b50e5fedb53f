#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillon {

// A table of shared requests that carry an Id, one row each in the order
// they were announced, kept in step with their list's batched announcements:
// new rows appended, changed rows repainted over their span in one signal,
// rows taken out before their requests go. The queue list and the XDCC list
// requests are such tables. QtCore only.
template <typename Request> class IdRowTable : public QAbstractTableModel
{
public:
    IdRowTable(int columns, std::vector<std::shared_ptr<Request>> rows, QObject* parent)
        : QAbstractTableModel(parent), m_rows(std::move(rows)), m_columns(columns)
    {
        for (const auto& request : m_rows)
            m_ids.insert(request->Id);
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns; }

    std::shared_ptr<Request> RequestAt(int row) const
    {
        return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
    }

    int RowOf(quint64 id) const
    {
        const auto it =
            std::find_if(m_rows.begin(), m_rows.end(), [id](const auto& request) { return request->Id == id; });
        return it == m_rows.end() ? -1 : int(it - m_rows.begin());
    }

protected:
    // Whether the id has a row: a set, so a large batch (a queue file
    // loading) costs no walk of every row per id.
    bool Shows(quint64 id) const { return m_ids.contains(id); }

    // The request of a valid index of this table, else null.
    const Request* RequestOf(const QModelIndex& index) const
    {
        if (!this->checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return nullptr;
        return m_rows[size_t(index.row())].get();
    }

    // Appends the rows of the ids not shown yet; find gives an id's request
    // (null when it went meanwhile).
    template <typename Find> void AppendIds(const QList<quint64>& ids, Find find)
    {
        std::vector<std::shared_ptr<Request>> added;
        for (const quint64 id : ids) {
            if (Shows(id)) continue;
            if (auto request = find(id)) added.push_back(std::move(request));
        }
        if (added.empty()) return;
        const int first = int(m_rows.size());
        this->beginInsertRows({}, first, first + int(added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        for (const auto& request : added)
            m_ids.insert(request->Id);
        this->endInsertRows();
    }

    // One signal over the span of the changed rows: cheap for the view, and
    // many rows change at once.
    void RepaintIds(const QList<quint64>& ids)
    {
        int top = -1;
        int bottom = -1;
        for (const quint64 id : ids) {
            const int row = RowOf(id);
            if (row < 0) continue;
            top = top < 0 ? row : std::min(top, row);
            bottom = std::max(bottom, row);
        }
        if (top >= 0) emit this->dataChanged(this->index(top, 0), this->index(bottom, m_columns - 1));
    }

    void RemoveIds(const QList<quint64>& ids)
    {
        for (const quint64 id : ids) {
            const int row = Shows(id) ? RowOf(id) : -1;
            if (row < 0) continue;
            this->beginRemoveRows({}, row, row);
            m_ids.remove(id);
            m_rows.erase(m_rows.begin() + row);
            this->endRemoveRows();
        }
    }

private:
    std::vector<std::shared_ptr<Request>> m_rows;
    QSet<quint64> m_ids;
    int m_columns;
};

} // namespace quillon
