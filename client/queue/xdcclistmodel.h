#pragma once

#include "queue/idrowtable.h"
#include "queue/xdcclistrequest.h"

namespace quillon {

class XdccListRequests;

// The XDCC list requests as a table: one row per request in the order they
// were made. SortRole gives each column's sort key (the attempts as a number,
// the last time as a time), so a sorting proxy orders by value. It follows
// the list's batched announcements and drops rows before their requests go.
// QtCore only.
class XdccListModel : public IdRowTable<XdccListRequest>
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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString Text(const XdccListRequest& request, int column);
    static QVariant SortKey(const XdccListRequest& request, int column);

private:
    XdccListRequests& m_requests;
};

} // namespace quillon
