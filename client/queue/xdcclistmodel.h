#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <memory>
#include <vector>

namespace quillon {

class XdccListRequests;
struct XdccListRequest;

// The XDCC list requests as a table: one row per request in the order they
// were made. SortRole gives each column's sort key (the attempts as a number,
// the last time as a time), so a sorting proxy orders by value. It follows
// the list's batched announcements and drops rows before their requests go.
// QtCore only.
class XdccListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { BotColumn, NetworkColumn, ChannelColumn, StatusColumn, AttemptsColumn, LastTimeColumn, ColumnCount };
    enum Role {
        SortRole = Qt::UserRole + 1,
        RequestIdRole,
        MessageRole,
    };

    explicit XdccListModel(XdccListRequests& requests, QObject* parent = nullptr);
    ~XdccListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::shared_ptr<XdccListRequest> RequestAt(int row) const;
    int RowOf(quint64 id) const;

    static QString Text(const XdccListRequest& request, int column);
    static QVariant SortKey(const XdccListRequest& request, int column);

private:
    void Add(const QList<quint64>& ids);
    void Change(const QList<quint64>& ids);
    void Remove(const QList<quint64>& ids);

    XdccListRequests& m_requests;
    std::vector<std::shared_ptr<XdccListRequest>> m_rows;
};

} // namespace quillon
