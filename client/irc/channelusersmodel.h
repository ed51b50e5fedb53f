#pragma once

#include "irc/txircchannel.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>
#include <vector>

namespace quillon {

// The user list of a channel's chat window: one row per user, shown as mode
// + nick, kept sorted by rank (operators, then voiced users, then everyone
// else, half-operators included) and then by nick without regard to case.
// It follows the channel's user table while it lives: a join, part, nick or
// mode change moves or inserts one row at its place, a names list is merged
// in, and nothing re-sorts the whole list. Main thread; a change made on
// another thread (a part thread clearing the table) is applied on the main
// thread.
class ChannelUsersModel : public QAbstractListModel, private ChannelUserListener
{
    Q_OBJECT

public:
    // The nick of a row, without its mode.
    static constexpr int NickRole = Qt::UserRole + 1;

    explicit ChannelUsersModel(QObject* parent = nullptr);
    ~ChannelUsersModel() override;

    // Follows the channel from now on (null: none), starting from its users.
    void Watch(const std::shared_ptr<TxIrcChannel>& channel);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The sort key of a user: "A" for "@", "B" for "+", "C" for anything
    // else, then the nick in upper case.
    static QString SortKey(const QString& nick, const QString& mode);
    // The row of the nick, -1 when not listed.
    int RowOf(const QString& nick) const;
    QString NickAt(int row) const;

private:
    struct Row
    {
        QString nick;
        QString mode;
        QString key;
    };

    void UserAdded(const TxIRCUser& user) override;
    void UsersAdded(const std::vector<TxIRCUser>& users) override;
    void UserRemoved(const QString& nick) override;
    void UserRenamed(const QString& oldNick, const QString& newNick) override;
    void UserModeChanged(const QString& nick, const QString& mode) override;
    void UsersCleared() override;

    // Runs now on the main thread, else queued to it.
    template <class F> void OnMainThread(F&& apply);

    void Insert(const TxIRCUser& user);
    void Merge(std::vector<TxIRCUser> users);
    void Remove(const QString& nick);
    // Gives the row a new nick and mode and moves it to its place.
    void Update(const QString& nick, const QString& newNick, const QString& newMode);
    void Reset(std::vector<TxIRCUser> users);
    // Where a key goes (or is).
    qsizetype LowerBound(const QString& key) const;

    std::weak_ptr<TxIrcChannel> m_channel;
    // Pointers, so that an insertion or a move shifts 8 bytes a row, not three strings.
    std::vector<std::unique_ptr<Row>> m_rows;
    // Upper-case nick -> its sort key, to find a row by nick.
    QHash<QString, QString> m_keys;
};

} // namespace quillon
