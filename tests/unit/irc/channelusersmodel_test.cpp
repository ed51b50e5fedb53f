// The user list of a chat window follows its channel's user table: sorted by
// rank (op, voice, everyone else) and nick without regard to case, one row
// moved or inserted per change, names lists merged in.

#include "irc/channelusersmodel.h"
#include "irc/txircchannel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace quillon;

namespace {

// The tester is declared after the model, so it is destroyed first. In Fatal mode it aborts on any
// inconsistent model signal during a test.
class ChannelUsers : public ::testing::Test
{
protected:
    ChannelUsers()
    {
        m_channel = std::make_shared<TxIrcChannel>(nullptr, nullptr, QStringLiteral("#chat"));
        m_model.Watch(m_channel);
    }

    // Display text carries the mode prefix, as in "@dan".
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < m_model.rowCount(); ++row)
            rows.append(m_model.index(row).data().toString());
        return rows;
    }

    std::shared_ptr<TxIrcChannel> m_channel;
    ChannelUsersModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

struct SortCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> users; // nick, mode
    QStringList expected;
};

class ChannelUsersSort : public ChannelUsers, public ::testing::WithParamInterface<SortCase>
{
};

// The same users are added one at a time to the fixture's channel and then to a second channel,
// the first alone and the rest as one AddUsers call. Both must give the expected rows.
// names.front() needs at least one user.
TEST_P(ChannelUsersSort, RowsAreInRankThenNickOrderWhetherAddedOneByOneOrAsANamesList)
{
    const SortCase& c = GetParam();
    for (const auto& [nick, mode] : c.users)
        m_channel->AddUser(QString::fromUtf8(nick), QString::fromUtf8(mode));
    EXPECT_EQ(Rows(), c.expected);

    auto other = std::make_shared<TxIrcChannel>(nullptr, nullptr, QStringLiteral("#other"));
    ChannelUsersModel merged;
    QAbstractItemModelTester tester(&merged, QAbstractItemModelTester::FailureReportingMode::Fatal);
    merged.Watch(other);
    // First user alone, the rest as one names list: the merge path.
    std::vector<std::pair<QString, QString>> names;
    for (const auto& [nick, mode] : c.users)
        names.emplace_back(QString::fromUtf8(nick), QString::fromUtf8(mode));
    other->AddUser(names.front().first, names.front().second);
    other->AddUsers({names.begin() + 1, names.end()});
    QStringList rows;
    for (int row = 0; row < merged.rowCount(); ++row)
        rows.append(merged.index(row).data().toString());
    EXPECT_EQ(rows, c.expected);
}

// Order ignores case: +bill comes before +CAROL, and alice before Bob. "SAME" differs from "same"
// only in case, so it adds no row, and the first mode "@" is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelUsersSort,
    ::testing::Values(
        // The half-operator ranks with the plain users and sorts by nick after d.
        SortCase{"halfop", {{"e", "%"}, {"d", ""}, {"c", "+"}, {"b", "@"}, {"A", "@"}},
                 {"@A", "@b", "+c", "d", "%e"}},
        SortCase{"case", {{"zed", ""}, {"Bob", ""}, {"alice", ""}, {"CAROL", "+"}, {"bill", "+"}},
                 {"+bill", "+CAROL", "alice", "Bob", "zed"}},
        SortCase{"duplicates", {{"same", "@"}, {"SAME", ""}, {"other", ""}}, {"@same", "other"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

// Exactly two rows move: cid rises to the voice rank, and dan drops to the end of the plain users.
// Neither a reset nor a layout change is emitted.
TEST_F(ChannelUsers, AModeChangeMovesOneRowToItsRankAndKeepsTheOthersInPlace)
{
    m_channel->AddUsers({{"amy", ""}, {"bea", ""}, {"cid", ""}, {"dan", "@"}});
    ASSERT_EQ(Rows(), (QStringList{"@dan", "amy", "bea", "cid"}));
    QSignalSpy moved(&m_model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&m_model, &QAbstractItemModel::layoutChanged);

    m_channel->ChangeUserMode(QStringLiteral("cid"), QStringLiteral("+"));
    EXPECT_EQ(Rows(), (QStringList{"@dan", "+cid", "amy", "bea"}));
    m_channel->ChangeUserMode(QStringLiteral("dan"), QString());
    EXPECT_EQ(Rows(), (QStringList{"+cid", "amy", "bea", "dan"}));
    // Same place: the row only changes its text.
    m_channel->ChangeUserMode(QStringLiteral("amy"), QStringLiteral("%"));
    EXPECT_EQ(Rows(), (QStringList{"+cid", "%amy", "bea", "dan"}));
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
}

// Zoe sorts after cid because case is ignored. aaron stays first, where amy was. RowOf also
// ignores case, and returns -1 for the old nick.
TEST_F(ChannelUsers, ANickChangeMovesTheRowAndKeepsTheMode)
{
    m_channel->AddUsers({{"amy", "+"}, {"bea", ""}, {"cid", ""}});
    m_channel->RenameUser(QStringLiteral("bea"), QStringLiteral("Zoe"));
    EXPECT_EQ(Rows(), (QStringList{"+amy", "cid", "Zoe"}));
    m_channel->RenameUser(QStringLiteral("amy"), QStringLiteral("aaron"));
    EXPECT_EQ(Rows(), (QStringList{"+aaron", "cid", "Zoe"}));
    EXPECT_EQ(m_model.RowOf(QStringLiteral("zoe")), 2);
    EXPECT_EQ(m_model.RowOf(QStringLiteral("bea")), -1);
}

TEST_F(ChannelUsers, PartsAndTheTableBeingClearedTakeRowsAway)
{
    m_channel->AddUsers({{"amy", ""}, {"bea", "@"}});
    // Removal ignores case, and an unknown nick changes nothing. The tester would catch a bad
    // signal from either.
    m_channel->RemoveUser(QStringLiteral("AMY"));
    EXPECT_EQ(Rows(), (QStringList{"@bea"}));
    m_channel->RemoveUser(QStringLiteral("nobody"));
    m_channel->ClearUsers();
    EXPECT_TRUE(Rows().isEmpty());
}

// Rows are built from the users the channel already has. NickRole gives the nick without its
// prefix.
TEST_F(ChannelUsers, AWatchStartsFromTheUsersAlreadyThereAndEndsWithTheModel)
{
    auto channel = std::make_shared<TxIrcChannel>(nullptr, nullptr, QStringLiteral("#late"));
    channel->AddUsers({{"bea", ""}, {"amy", "@"}});
    {
        ChannelUsersModel model;
        model.Watch(channel);
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.index(0).data().toString(), "@amy");
        EXPECT_EQ(model.index(0).data(ChannelUsersModel::NickRole).toString(), "amy");
    }
    // The model has gone: changes reach nobody (ASan would see a dangling listener).
    channel->AddUser(QStringLiteral("cid"), QString());
    channel->ClearUsers();
}

TEST_F(ChannelUsers, TheChannelGoingFirstLeavesAnEmptyList)
{
    m_channel->AddUsers({{"amy", ""}});
    // Once the fixture drops its pointer, the model reports no rows.
    m_channel.reset();
    EXPECT_EQ(m_model.rowCount(), 0);
}

} // namespace
