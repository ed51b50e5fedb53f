/*
 * Presents XdccListRequests as an IdRowTable, seeded with a snapshot of the list and kept in step
 * through its signals: added ids are appended after looking each one up, changed ids are
 * repainted, and ids about to go are removed while their requests still exist. data answers per
 * role with display text, a sort key, the request id or its last message. Text and SortKey are
 * static, so they work on a request without a model.
 */
#include "queue/xdcclistmodel.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "queue/xdcclistrequests.h"

#include <QDateTime>
#include <QLocale>


namespace quillon {

namespace {

// The captions follow the Column enum's order, and the array is sized by ColumnCount.
const char* const kHeaders[XdccListModel::ColumnCount] = {"Bot",    "Network", "Channel",
                                                          "Status", "#",       "Last response/request"};

} // namespace

XdccListModel::XdccListModel(XdccListRequests& requests, QObject* parent)
    : IdRowTable(ColumnCount, requests.Snapshot(), parent), m_requests(requests)
{
    connect(&m_requests, &XdccListRequests::requestsAdded, this,
            [this](const QList<quint64>& ids) { AppendIds(ids, [this](quint64 id) { return m_requests.FindById(id); }); });
    connect(&m_requests, &XdccListRequests::requestsChanged, this, &XdccListModel::RepaintIds);
    // Rows are dropped on the announcement before removal, so the view never holds a row whose
    // request has already left the list.
    connect(&m_requests, &XdccListRequests::requestsAboutToBeRemoved, this, &XdccListModel::RemoveIds);
}

XdccListModel::~XdccListModel() = default;

QString XdccListModel::Text(const XdccListRequest& request, int column)
{
    switch (column) {
    case BotColumn:
        return request.Nick;
    case NetworkColumn: {
        const auto network = request.Network.lock();
        // A network that no longer exists gives an empty cell, as does a lost channel below.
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
        // LastTime 0 means no state change or line yet.
        if (request.LastTime == 0) return QStringLiteral("n/a");
        // The time is shown in the current locale's short date and time format.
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
        // Other columns sort by lower-cased text, so "Bot" and "bot" fall together.
        return Text(request, column).toLower();
    }
}

QVariant XdccListModel::data(const QModelIndex& index, int role) const
{
    const XdccListRequest* found = RequestOf(index);
    // An index with no request behind it answers every role with an empty QVariant.
    if (!found) return {};
    const XdccListRequest& request = *found;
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
    // Only horizontal display captions within the column range are answered.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

} // namespace quillon
