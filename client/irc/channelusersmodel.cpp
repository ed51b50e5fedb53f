/*
 * Keeps a sorted list model of a channel's users in step with the channel's user table. The model
 * registers as the channel's listener, and each listener call is carried to the model's thread
 * before any row changes. Rows are owned through unique pointers in m_rows, sorted by SortKey.
 * m_keys maps each upper-case nick to its row's key, so a nick is found by a hash lookup and then
 * a binary search. Every change is bracketed by Qt's begin/end calls for insertion, removal, move
 * or reset, and m_keys and m_rows change together inside them.
 */
#include "irc/channelusersmodel.h"

#include "common/codepage.h"

#include <QThread>

#include <algorithm>

namespace quillon {

namespace {

QChar Rank(const QString& mode)
{
    // Only these exact modes rank ahead: "@" gives "A", "+" gives "B", and any other mode, the
    // empty one included, gives "C".
    if (mode == QLatin1String("@")) return QLatin1Char('A');
    if (mode == QLatin1String("+")) return QLatin1Char('B');
    return QLatin1Char('C');
}

} // namespace

ChannelUsersModel::ChannelUsersModel(QObject* parent) : QAbstractListModel(parent) {}

ChannelUsersModel::~ChannelUsersModel()
{
    if (const auto channel = m_channel.lock()) channel->WatchUsers(nullptr);
}

void ChannelUsersModel::Watch(const std::shared_ptr<TxIrcChannel>& channel)
{
    if (const auto old = m_channel.lock()) old->WatchUsers(nullptr);
    m_channel = channel;
    // WatchUsers gives the channel's current users, which replace every row; a null channel
    // empties the list.
    Reset(channel ? channel->WatchUsers(this) : std::vector<TxIRCUser>{});
}

QString ChannelUsersModel::SortKey(const QString& nick, const QString& mode)
{
    // Example: "bob" with "@" gives "ABOB" and "alice" with "" gives "CALICE", so bob sorts above
    // alice even though "alice" < "bob".
    return Rank(mode) + UpperName(nick);
}

int ChannelUsersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelUsersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& row = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.mode + row.nick;
    case NickRole:
        return row.nick;
    default:
        return {};
    }
}

qsizetype ChannelUsersModel::LowerBound(const QString& key) const
{
    // The index of the first row whose key is not less than key: the row holding key, or the place
    // it would be inserted; m_rows.size() when every key is smaller.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const std::unique_ptr<Row>& row, const QString& k) { return row->key < k; });
    return at - m_rows.begin();
}

int ChannelUsersModel::RowOf(const QString& nick) const
{
    const auto key = m_keys.constFind(UpperName(nick));
    if (key == m_keys.constEnd()) return -1;
    const qsizetype row = LowerBound(*key);
    // The key must also be at that place, else -1.
    return row < qsizetype(m_rows.size()) && m_rows[size_t(row)]->key == *key ? int(row) : -1;
}

QString ChannelUsersModel::NickAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)]->nick : QString();
}

template <class F> void ChannelUsersModel::OnMainThread(F&& apply)
{
    // On the model's thread the change runs at once; otherwise the functor is queued to that
    // thread. Each caller's lambda captures copies of its arguments, so a queued change does not
    // read the caller's data.
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(apply), Qt::QueuedConnection);
}

void ChannelUsersModel::UserAdded(const TxIRCUser& user)
{
    OnMainThread([this, user] { Insert(user); });
}

void ChannelUsersModel::UsersAdded(const std::vector<TxIRCUser>& users)
{
    OnMainThread([this, users] { Merge(users); });
}

void ChannelUsersModel::UserRemoved(const QString& nick)
{
    OnMainThread([this, nick] { Remove(nick); });
}

void ChannelUsersModel::UserRenamed(const QString& oldNick, const QString& newNick)
{
    OnMainThread([this, oldNick, newNick] {
        const int row = RowOf(oldNick);
        // The row keeps its mode; an old nick that is not listed is ignored.
        if (row >= 0) Update(oldNick, newNick, m_rows[size_t(row)]->mode);
    });
}

void ChannelUsersModel::UserModeChanged(const QString& nick, const QString& mode)
{
    OnMainThread([this, nick, mode] { Update(nick, nick, mode); });
}

void ChannelUsersModel::UsersCleared()
{
    OnMainThread([this] { Reset({}); });
}

void ChannelUsersModel::Insert(const TxIRCUser& user)
{
    const QString upper = UpperName(user.Nick);
    // A nick already listed, in any case, is ignored.
    if (m_keys.contains(upper)) return;
    auto row = std::make_unique<Row>(Row{user.Nick, user.Mode, SortKey(user.Nick, user.Mode)});
    const qsizetype at = LowerBound(row->key);
    beginInsertRows({}, int(at), int(at));
    m_keys.insert(upper, row->key);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
}

void ChannelUsersModel::Merge(std::vector<TxIRCUser> users)
{
    // An empty model is filled with one reset, not with many insertions.
    if (m_rows.empty()) {
        Reset(std::move(users));
        return;
    }
    std::vector<std::unique_ptr<Row>> incoming;
    incoming.reserve(users.size());
    for (TxIRCUser& user : users) {
        const QString upper = UpperName(user.Nick);
        // Adding the key at once also drops a nick that is repeated inside the batch.
        if (m_keys.contains(upper)) continue;
        QString key = SortKey(user.Nick, user.Mode);
        m_keys.insert(upper, key);
        incoming.push_back(std::make_unique<Row>(Row{std::move(user.Nick), std::move(user.Mode), std::move(key)}));
    }
    std::sort(incoming.begin(), incoming.end(), [](const auto& a, const auto& b) { return a->key < b->key; });
    // From the last to the first, so that the places found stay valid: each
    // run of new rows that falls between the same two old rows goes in as one insertion.
    size_t end = incoming.size();
    while (end > 0) {
        const qsizetype at = LowerBound(incoming[end - 1]->key);
        size_t begin = end - 1;
        // Example: old keys [B, D] and incoming [A, C1, C2]. C2 and then C1 both land at 1, so
        // they go in as one run, giving [B, C1, C2, D]; then A goes in at 0.
        while (begin > 0 && LowerBound(incoming[begin - 1]->key) == at)
            --begin;
        beginInsertRows({}, int(at), int(at + qsizetype(end - begin) - 1));
        m_rows.insert(m_rows.begin() + at, std::make_move_iterator(incoming.begin() + qsizetype(begin)),
                      std::make_move_iterator(incoming.begin() + qsizetype(end)));
        endInsertRows();
        end = begin;
    }
}

void ChannelUsersModel::Remove(const QString& nick)
{
    const int row = RowOf(nick);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_keys.remove(UpperName(nick));
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void ChannelUsersModel::Update(const QString& nick, const QString& newNick, const QString& newMode)
{
    const int from = RowOf(nick);
    if (from < 0) return;
    Row& row = *m_rows[size_t(from)];
    // The old nick's entry is removed before the new one is added, so a rename that only changes
    // case keeps exactly one entry.
    m_keys.remove(UpperName(nick));
    row.nick = newNick;
    row.mode = newMode;
    row.key = SortKey(newNick, newMode);
    m_keys.insert(UpperName(newNick), row.key);

    // The row's place among the others (found with the row itself skipped),
    // then one rotation of the rows between the two places.
    const auto less = [](const std::unique_ptr<Row>& r, const QString& k) { return r->key < k; };
    const auto begin = m_rows.begin();
    const auto fromIt = begin + from;
    int to;
    // Example: keys [AX, CB, CD, CF], and row 0 becomes "CE". It has no previous row, and the next
    // one, CB, is less than CE, so lower_bound over rows 1 to 3 finds CF at 3. Subtracting 1 for
    // the row leaving its place gives to = 2 and the order [CB, CD, CE, CF].
    if (fromIt != begin && row.key < (*(fromIt - 1))->key)
        to = int(std::lower_bound(begin, fromIt, row.key, less) - begin);
    else if (fromIt + 1 != m_rows.end() && (*(fromIt + 1))->key < row.key)
        to = int(std::lower_bound(fromIt + 1, m_rows.end(), row.key, less) - begin) - 1;
    else
        to = from;
    if (to != from) {
        // Qt counts the destination before the move.
        beginMoveRows({}, from, from, {}, to < from ? to : to + 1);
        if (to < from)
            std::rotate(begin + to, fromIt, fromIt + 1);
        else
            std::rotate(fromIt, fromIt + 1, begin + to + 1);
        endMoveRows();
    }
    // The row is reported at its new place, and is reported even when it did not move.
    const QModelIndex changed = index(to);
    emit dataChanged(changed, changed, {Qt::DisplayRole, NickRole});
}

void ChannelUsersModel::Reset(std::vector<TxIRCUser> users)
{
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    m_rows.reserve(users.size());
    m_keys.reserve(qsizetype(users.size()));
    for (TxIRCUser& user : users) {
        const QString upper = UpperName(user.Nick);
        // A nick repeated in the list, in any case, keeps only its first row.
        if (m_keys.contains(upper)) continue;
        // The key is the upper-case nick behind the rank letter: one case conversion.
        QString key = Rank(user.Mode) + upper;
        m_keys.insert(upper, key);
        m_rows.push_back(std::make_unique<Row>(Row{std::move(user.Nick), std::move(user.Mode), std::move(key)}));
    }
    // One sort after filling, instead of a search for each insertion.
    std::sort(m_rows.begin(), m_rows.end(), [](const auto& a, const auto& b) { return a->key < b->key; });
    endResetModel();
}

} // namespace quillon
