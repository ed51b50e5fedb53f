/*
 * Serves the queue list's rows from the download queue's requests: the row table holds requests by
 * id, and data looks up the request for an index and answers its text, its sort key or a custom
 * role. Texts and sort keys are static functions of one request, so they work without a model.
 * Number and time columns sort by raw fields; the others sort by their text. The queue's added,
 * changed and about-to-be-removed announcements map onto Add, RepaintIds and RemoveIds.
 */
#include "queue/queuemodel.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/requeststate.h"
#include "queue/txircrequest.h"
#include "core/settings.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace quillon {

namespace {

// Indexed by Column, so its order must follow the enum; headerData reads it.
const char* const kHeaders[QueueModel::ColumnCount] = {
    "Bot", "No", "Network", "Channel", "Status", "%", "Size", "TFR",
    "Estimated", "Description", "#", "Last Request", "QP", "KB"};

// Same order as kHeaders; Visible lists the matching Settings fields in this order too, so the two
// tables must change together.
const char* const kVisibilityKeys[QueueModel::ColumnCount] = {
    "colbot3", "colno3", "colnetwork3", "colchannel3", "colstatus", "colpercent", "colsize3",
    "coltfr", "colestimated", "coldesc3", "colcount", "collr", "colqp", "colkb"};

QString NetworkName(const TXiRCBot* bot)
{
    // Network and channel are held weakly by the bot: a missing bot or a link that has gone gives
    // empty text.
    const auto network = bot ? bot->Network.lock() : nullptr;
    return network ? network->Name : QString();
}

QString ChannelName(const TXiRCBot* bot)
{
    const auto channel = bot ? bot->Channel.lock() : nullptr;
    return channel ? channel->Name : QString();
}

QString LastRequestText(qint64 stateTimeMs)
{
    // 0 reads "n/a"; any other value is shown as a local short date and time.
    if (stateTimeMs == 0) return QStringLiteral("n/a");
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(stateTimeMs), QLocale::ShortFormat);
}

// Text that is not a number counts as 0.
qint64 NumberOrZero(const QString& text)
{
    // Example: " 12 " gives 12; "" or "n/a" gives 0.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// The state, or what the check of the finished file says about it.
QString StatusText(const TXiRCRequest& request)
{
    const RequestState state = request.CurrentState();
    // A Moving request whose file is being checked reads "Checking"; a Done one whose file was
    // verified reads "Verified".
    if (state == RequestState::Moving && request.Check == TXiRCRequest::FileCheck::Checking)
        return QStringLiteral("Checking");
    if (state == RequestState::Done && request.Check == TXiRCRequest::FileCheck::Verified)
        return QStringLiteral("Verified");
    return StateText(state);
}

} // namespace

QueueModel::QueueModel(DownloadQueue& queue, QObject* parent)
    : IdRowTable(ColumnCount, queue.Requests().Snapshot(), parent), m_queue(queue)
{
    connect(&m_queue, &DownloadQueue::requestsAdded, this, &QueueModel::Add);
    connect(&m_queue, &DownloadQueue::requestsChanged, this, &QueueModel::RepaintIds);
    connect(&m_queue, &DownloadQueue::requestsAboutToBeRemoved, this, &QueueModel::RemoveIds);
}

QueueModel::~QueueModel() = default;

QString QueueModel::Text(const TXiRCRequest& request, int column)
{
    // With no pack, the pack columns are empty and no bot is looked up.
    const TXiRCPack* pack = request.Pack.get();
    const TXiRCBot* bot = pack ? pack->Bot.get() : nullptr;
    switch (column) {
    case BotColumn:
        return request.BotNick();
    case NoColumn:
        return pack ? pack->PackNo : QString();
    case NetworkColumn:
        return NetworkName(bot);
    case ChannelColumn:
        return ChannelName(bot);
    case StatusColumn:
        return StatusText(request);
    case PercentColumn:
        return PercentText(request.Progress);
    case SizeColumn:
        return pack ? pack->SizeText : QString();
    case ReceivedColumn:
        return ReceivedText(request.ReceivedBytes);
    case EstimatedColumn:
        return EtaText(request.EtaSeconds);
    case DescriptionColumn:
        return pack ? pack->Description : QString();
    case AttemptsColumn:
        return QString::number(request.Attempts);
    case LastRequestColumn:
        return LastRequestText(request.StateTime);
    case QueuePositionColumn:
        // Shown as the text it holds; it sorts through NumberOrZero.
        return request.QueuePosition;
    case SpeedColumn:
        return SpeedText(request.SpeedKiBps);
    default:
        return {};
    }
}

QVariant QueueModel::SortKey(const TXiRCRequest& request, int column)
{
    const TXiRCPack* pack = request.Pack.get();
    switch (column) {
    case BotColumn:
        // Lowercased, so bots sort without regard to case.
        return request.BotNick().toLower();
    case NoColumn:
        return pack ? pack->Number : 0;
    case PercentColumn:
        return request.Progress;
    case SizeColumn:
        // qint64(0) keeps one key type with SizeKB for requests without a pack.
        return pack ? pack->SizeKB : qint64(0);
    case ReceivedColumn:
        return request.ReceivedBytes;
    case EstimatedColumn:
        return request.EtaSeconds;
    case AttemptsColumn:
        return request.Attempts;
    case LastRequestColumn:
        return request.StateTime;
    case QueuePositionColumn:
        return NumberOrZero(request.QueuePosition);
    case SpeedColumn:
        // A negative speed sorts as 0.
        return request.SpeedKiBps < 0 ? 0.0 : request.SpeedKiBps;
    default:
        // Network, Channel, Status and Description have no numeric key and sort by their text.
        return Text(request, column);
    }
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    const TXiRCRequest* found = RequestOf(index);
    // An index without a request gives an empty value for every role.
    if (!found) return {};
    const TXiRCRequest& request = *found;
    switch (role) {
    case Qt::DisplayRole:
        return Text(request, index.column());
    case SortRole:
        return SortKey(request, index.column());
    case ProgressRole:
        return request.Progress;
    case HighPriorityRole:
        return request.Priority == TXiRCRequest::kHighPriority;
    case RequestIdRole:
        return request.Id;
    case MessageRole:
        return request.Message;
    case Qt::TextAlignmentRole:
        // Only the "%" column is centered; the others keep the view's default alignment.
        return index.column() == PercentColumn ? QVariant(int(Qt::AlignCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections out of range get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

void QueueModel::Add(const QList<quint64>& ids)
{
    // New requests sit at the end of the list: only they are looked up.
    QSet<quint64> wanted;
    for (const quint64 id : ids) {
        if (!Shows(id)) wanted.insert(id);
    }
    // Every id is shown already: no lookup is made.
    if (wanted.isEmpty()) return;
    QHash<quint64, std::shared_ptr<TXiRCRequest>> byId;
    for (auto& request : m_queue.Requests().FindNewest(wanted))
        byId.insert(request->Id, std::move(request));
    // An id FindNewest did not return gives an empty pointer from the lookup.
    AppendIds(ids, [&byId](quint64 id) { return byId.value(id); });
}

} // namespace quillon

namespace quillon {

QString QueueModel::VisibilityKey(int column)
{
    // A column out of range gives an empty key.
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kVisibilityKeys[column]) : QString();
}

bool QueueModel::Visible(const Settings& settings, int column)
{
    // Member pointers in Column order, matching kVisibilityKeys: column 5 (PercentColumn) reads
    // colpercent.
    const bool Settings::* const fields[ColumnCount] = {
        &Settings::colbot3, &Settings::colno3, &Settings::colnetwork3, &Settings::colchannel3,
        &Settings::colstatus, &Settings::colpercent, &Settings::colsize3, &Settings::coltfr,
        &Settings::colestimated, &Settings::coldesc3, &Settings::colcount, &Settings::collr,
        &Settings::colqp, &Settings::colkb};
    // A column out of range counts as hidden.
    return column >= 0 && column < ColumnCount ? settings.*fields[column] : false;
}

} // namespace quillon
