#include "queue/xdcclistmodel.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "queue/xdcclistrequests.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace quillon {

namespace {

const char* const kHeaders[XdccListModel::ColumnCount] = {"Bot",    "Network", "Channel",
                                                          "Status", "#",       "Last response/request"};

} // namespace

XdccListModel::XdccListModel(XdccListRequests& requests, QObject* parent)
    : QAbstractTableModel(parent), m_requests(requests)
{
    m_rows = m_requests.Snapshot();
    connect(&m_requests, &XdccListRequests::requestsAdded, this, &XdccListModel::Add);
    connect(&m_requests, &XdccListRequests::requestsChanged, this, &XdccListModel::Change);
    connect(&m_requests, &XdccListRequests::requestsAboutToBeRemoved, this, &XdccListModel::Remove);
}

XdccListModel::~XdccListModel() = default;

int XdccListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int XdccListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::shared_ptr<XdccListRequest> XdccListModel::RequestAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int XdccListModel::RowOf(quint64 id) const
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const auto& request) { return request->Id == id; });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

QString XdccListModel::Text(const XdccListRequest& request, int column)
{
    switch (column) {
    case BotColumn:
        return request.Nick;
    case NetworkColumn: {
        const auto network = request.Network.lock();
        return network ? network->Name : QString();
    }
    case ChannelColumn: {
        const auto channel = request.Channel.lock();
        return channel ? channel->Name : QString();
    }
    case StatusColumn:
        return request.StateText;
    case AttemptsColumn:
        return QString::number(request.Attempts);
    case LastTimeColumn:
        if (request.LastTime == 0) return QStringLiteral("n/a");
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(request.LastTime), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant XdccListModel::SortKey(const XdccListRequest& request, int column)
{
    switch (column) {
    case AttemptsColumn:
        return request.Attempts;
    case LastTimeColumn:
        return request.LastTime;
    default:
        return Text(request, column).toLower();
    }
}

QVariant XdccListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const XdccListRequest& request = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(request, index.column());
    case SortRole:
        return SortKey(request, index.column());
    case RequestIdRole:
        return request.Id;
    case MessageRole:
        return request.Message;
    default:
        return {};
    }
}

QVariant XdccListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

void XdccListModel::Add(const QList<quint64>& ids)
{
    std::vector<std::shared_ptr<XdccListRequest>> added;
    for (const quint64 id : ids) {
        if (RowOf(id) >= 0) continue;
        if (auto request = m_requests.FindById(id)) added.push_back(std::move(request));
    }
    if (added.empty()) return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_rows.insert(m_rows.end(), added.begin(), added.end());
    endInsertRows();
}

void XdccListModel::Change(const QList<quint64>& ids)
{
    int top = -1;
    int bottom = -1;
    for (const quint64 id : ids) {
        const int row = RowOf(id);
        if (row < 0) continue;
        top = top < 0 ? row : std::min(top, row);
        bottom = std::max(bottom, row);
    }
    if (top >= 0) emit dataChanged(index(top, 0), index(bottom, ColumnCount - 1));
}

void XdccListModel::Remove(const QList<quint64>& ids)
{
    for (const quint64 id : ids) {
        const int row = RowOf(id);
        if (row < 0) continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
}

} // namespace quillon
