/*
 * Tests for PacketListModel, the Qt item model over packs. The fixture builds packs that share one
 * bot per nick. Signals counts the model's insert, remove, reset, layout and data-change signals,
 * so a test can tell a bulk change from one signal per row. The tests cover batch and direct
 * appends, removal of freed packs with renumbering, stable case-blind sorting that keeps
 * persistent indexes on their packs, repaint ranges, separate row numbers for a packets and a
 * results model, and the colour and bold roles. A last randomised test checks that sorting batch
 * by batch ends in the order a whole sort gives.
 */
#include "offers/packetlistcolour.h"
#include "offers/packetlistmodel.h"
#include "offers/packetlisttext.h"
#include "offersfixture.h"

#include <QPersistentModelIndex>
#include <random>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Counts the model's change signals, so a test can tell one bulk change from
// a signal per row.
struct Signals
{
    explicit Signals(PacketListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             ++inserts;
                             // first and last are both inclusive, so a signal for rows 3 to 4 adds
                             // 2.
                             insertedRows += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removes; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // Each signal's first and last row is kept, so a test can tell a
                             // one-row repaint from one over the whole range.
                             changed.emplace_back(from.row(), to.row());
                         });
    }
    int inserts = 0;
    int insertedRows = 0;
    int removes = 0;
    int resets = 0;
    int layouts = 0;
    std::vector<std::pair<int, int>> changed;
};

class PacketListModelTest : public ::testing::Test
{
protected:
    std::shared_ptr<TXiRCPack> Pack(const QString& description, const QString& nick = QStringLiteral("bot"),
                                    int number = 1)
    {
        auto pack = std::make_shared<TXiRCPack>();
        pack->Number = number;
        pack->PackNo = QStringLiteral("#%1").arg(number);
        pack->Description = description;
        // Bots are cached by nick in m_bots, so every pack made with the same nick shares one
        // TXiRCBot. Changing that bot's fields changes what all of its packs show.
        auto& bot = m_bots[nick];
        if (!bot) bot = std::make_shared<TXiRCBot>(nick, m_irc.first, m_irc.firstChannel);
        pack->Bot = bot;
        return pack;
    }

    std::vector<std::shared_ptr<TXiRCPack>> Packs(std::initializer_list<const char*> descriptions)
    {
        std::vector<std::shared_ptr<TXiRCPack>> packs;
        // Numbers start at 1, so the packs are "#1", "#2" and so on, in list order.
        int number = 1;
        for (const char* description : descriptions)
            packs.push_back(Pack(QString::fromUtf8(description), QStringLiteral("bot"), number++));
        return packs;
    }

    static QStringList Descriptions(const PacketListModel& model)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, 2).data().toString();
        return texts;
    }

    // Every row's pack knows its row number, in the model's own node.
    static void ExpectNodes(const PacketListModel& model, PacketListModel::Node node)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto pack = model.PackAt(row);
            // The row number is checked in the field of the given node only; the other field
            // belongs to whichever model of the other node holds the pack.
            EXPECT_EQ(node == PacketListModel::Node::Packets ? pack->PacketsNode : pack->ResultsNode, row);
        }
    }

    IrcModel m_irc;
    QHash<QString, std::shared_ptr<TXiRCBot>> m_bots;
};

// A pack whose download was found intact carries a mark beside its number only.
TEST_F(PacketListModelTest, VerifiedPackIsMarkedBesideItsNumber)
{
    PacketListModel model(PacketListModel::Node::Packets);
    TDXQueue::Batch batch;
    batch.Added = Packs({"plain", "checked"});
    // Only the second pack is verified, so only its number cell gains the mark.
    batch.Added[1]->Verified = true;
    model.ApplyBatch(batch);
    EXPECT_EQ(model.index(0, PacketListText::NoColumn).data().toString(), QStringLiteral("#1"));
    EXPECT_EQ(model.index(1, PacketListText::NoColumn).data().toString(), QStringLiteral("#2 \u2713"));
    EXPECT_EQ(Descriptions(model), (QStringList{"plain", "checked"}));
}

TEST_F(PacketListModelTest, BatchAppendsItsLivePacksInOneInsertion)
{
    PacketListModel model(PacketListModel::Node::Packets);
    Signals seen(model);
    TDXQueue::Batch batch;
    batch.Added = Packs({"one", "gone", "three"});
    // The freed pack is skipped, so the single insertion covers two rows and the freed pack's
    // PacketsNode stays -1.
    batch.Added[1]->Freed = true;
    model.ApplyBatch(batch);

    EXPECT_EQ(seen.inserts, 1);
    EXPECT_EQ(seen.insertedRows, 2);
    EXPECT_EQ(Descriptions(model), (QStringList{"one", "three"}));
    ExpectNodes(model, PacketListModel::Node::Packets);
    EXPECT_EQ(batch.Added[1]->PacketsNode, -1);
    // A packets model leaves ResultsNode alone.
    EXPECT_EQ(batch.Added[0]->ResultsNode, -1);

    // A pack that already has a row gets no second one, nor one named twice.
    model.AppendRow(batch.Added[0]);
    EXPECT_EQ(model.rowCount(), 2);
    const auto twice = Pack(QStringLiteral("twice"));
    // "twice" is named twice and "three" already has a row, so only one row is added.
    model.AppendRows({twice, batch.Added[2], twice});
    EXPECT_EQ(Descriptions(model), (QStringList{"one", "three", "twice"}));
    ExpectNodes(model, PacketListModel::Node::Packets);
}

TEST_F(PacketListModelTest, FreedRowsGoAndTheRestAreRenumbered)
{
    PacketListModel model(PacketListModel::Node::Packets);
    const auto packs = Packs({"a", "b", "c", "d", "e", "f"});
    model.AppendRows(packs);
    // This persistent index sits on "f" at row 5 and must follow its pack.
    const QPersistentModelIndex last = model.index(5, 2);
    packs[1]->Freed = true;
    packs[2]->Freed = true;
    packs[4]->Freed = true;
    Signals seen(model);
    // Freed rows 1 and 2 form one run and row 4 forms another, so removal sends two rowsRemoved
    // signals, and "f" ends at row 2.
    model.RemoveFreedRows();

    EXPECT_EQ(Descriptions(model), (QStringList{"a", "d", "f"}));
    EXPECT_EQ(seen.removes, 2);
    ExpectNodes(model, PacketListModel::Node::Packets);
    EXPECT_EQ(packs[4]->PacketsNode, -1);
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.row(), 2);
}

TEST_F(PacketListModelTest, ManyScatteredRemovalsBecomeOneReset)
{
    PacketListModel model(PacketListModel::Node::Packets);
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    for (int i = 0; i < 200; ++i)
        packs.push_back(Pack(QString::number(i), QStringLiteral("bot"), i));
    model.AppendRows(packs);
    // Freeing every even pack leaves 100 separate runs. The model resets once instead of sending
    // 100 removals, and the odd-numbered packs stay in order.
    for (int i = 0; i < 200; i += 2)
        packs[size_t(i)]->Freed = true;
    Signals seen(model);
    model.RemoveFreedRows();

    EXPECT_EQ(seen.resets, 1);
    EXPECT_EQ(seen.removes, 0);
    ASSERT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.index(0, 2).data().toString(), "1");
    EXPECT_EQ(model.index(99, 2).data().toString(), "199");
    ExpectNodes(model, PacketListModel::Node::Packets);
}

TEST_F(PacketListModelTest, SortIgnoresCaseKeepsTiesAndSelectionFollowsPacks)
{
    PacketListModel model(PacketListModel::Node::Packets);
    // Two equal descriptions told apart by their pack number.
    auto packs = Packs({"delta", "Alpha", "charlie", "bravo", "ALPHA"});
    model.AppendRows(packs);
    const QPersistentModelIndex charlie = model.index(2, 0);
    // current sits on "delta" in column 1; after the sort it is expected at row 4, still in column
    // 1.
    const QPersistentModelIndex current = model.index(0, 1);
    Signals seen(model);

    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(Descriptions(model), (QStringList{"Alpha", "ALPHA", "bravo", "charlie", "delta"}));
    // The whole reorder shows as a single layoutChanged.
    EXPECT_EQ(seen.layouts, 1);
    EXPECT_EQ(charlie.row(), 3);
    EXPECT_EQ(current.row(), 4);
    EXPECT_EQ(current.column(), 1);
    ExpectNodes(model, PacketListModel::Node::Packets);

    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(Descriptions(model), (QStringList{"delta", "charlie", "bravo", "Alpha", "ALPHA"}));
    EXPECT_EQ(charlie.row(), 1);
    EXPECT_EQ(model.SortColumn(), 2);
    EXPECT_EQ(model.SortOrder(), Qt::DescendingOrder);

    // Sorted already: no layout change at all.
    model.Resort();
    // The count stays at the two sorts done so far.
    EXPECT_EQ(seen.layouts, 2);

    // No sort column: the order stays as it is.
    model.sort(PacketListModel::NoSortColumn);
    // "zulu" would go last under a description sort, but with the sort cleared it stays at row 0.
    packs[0]->Description = QStringLiteral("zulu");
    model.Resort();
    EXPECT_EQ(model.index(0, 2).data().toString(), "zulu");
}

TEST_F(PacketListModelTest, NumericColumnsSortByValueNotText)
{
    PacketListModel model(PacketListModel::Node::Packets);
    model.AppendRows({Pack("x", "bot", 10), Pack("y", "bot", 9), Pack("z", "bot", 100)});
    // Text order would give #10, #100, #9; value order gives #9, #10, #100.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, 1).data().toString(), "#9");
    EXPECT_EQ(model.index(1, 1).data().toString(), "#10");
    EXPECT_EQ(model.index(2, 1).data().toString(), "#100");
}

TEST_F(PacketListModelTest, BatchRepaintsOneRowOrAllAndResorts)
{
    PacketListModel model(PacketListModel::Node::Packets);
    const auto packs = Packs({"b", "a", "c"});
    model.AppendRows(packs);
    // Sorted by description, the rows are a (packs[1]), b (packs[0]) and c (packs[2]), so packs[2]
    // is row 2.
    model.sort(2, Qt::AscendingOrder);
    Signals seen(model);

    TDXQueue::Batch single;
    single.Refreshed = {packs[2]};
    model.ApplyBatch(single);
    ASSERT_EQ(seen.changed.size(), 1u);
    EXPECT_EQ(seen.changed[0], std::make_pair(2, 2));

    seen.changed.clear();
    TDXQueue::Batch all;
    all.Refreshed = {packs[0], packs[1]};
    all.Changed = {packs[0], packs[1]};
    // With RefreshAll the model sends one dataChanged over rows 0 to 2 rather than one per listed
    // pack. Resort then moves packs[1], now "z", to the end.
    all.RefreshAll = true;
    all.Resort = true;
    packs[1]->Description = QStringLiteral("z");
    model.ApplyBatch(all);
    ASSERT_EQ(seen.changed.size(), 1u);
    EXPECT_EQ(seen.changed[0], std::make_pair(0, 2));
    EXPECT_EQ(Descriptions(model), (QStringList{"b", "c", "z"}));
}

TEST_F(PacketListModelTest, ResultsKeepTheirOwnRowNumbers)
{
    PacketListModel packets(PacketListModel::Node::Packets);
    PacketListModel results(PacketListModel::Node::Results);
    const auto packs = Packs({"a", "b", "c"});
    packets.AppendRows(packs);
    // The same packs sit at different rows in each model: packs[2] is row 2 in packets but row 0
    // in results.
    results.AppendRows({packs[2], packs[0]});

    EXPECT_EQ(packs[2]->PacketsNode, 2);
    EXPECT_EQ(packs[2]->ResultsNode, 0);
    EXPECT_EQ(packs[1]->ResultsNode, -1);
    EXPECT_EQ(results.RowOf(*packs[0]), 1);
    EXPECT_EQ(results.RowOf(*packs[1]), -1);

    Signals seen(results);
    TDXQueue::Batch batch;
    batch.Added = {packs[1]};
    batch.Refreshed = {packs[1], packs[0]};
    // RepaintBatch adds no rows for Added and skips packs[1], which has no results row. Only
    // packs[0], at row 1, is repainted.
    results.RepaintBatch(batch);
    EXPECT_EQ(seen.inserts, 0);
    ASSERT_EQ(seen.changed.size(), 1u);
    EXPECT_EQ(seen.changed[0], std::make_pair(1, 1));

    // Removing packs[2] renumbers packs[0] from 1 to 0 and leaves the packets model's numbers
    // alone.
    results.RemovePacks({packs[2]});
    EXPECT_EQ(packs[2]->ResultsNode, -1);
    EXPECT_EQ(packs[2]->PacketsNode, 2);
    EXPECT_EQ(packs[0]->ResultsNode, 0);
    // After Clear, packs[0] has no results row but keeps its packets row.
    results.Clear();
    EXPECT_EQ(packs[0]->ResultsNode, -1);
    EXPECT_EQ(packs[0]->PacketsNode, 0);
}

TEST_F(PacketListModelTest, FirstCellColourAndBoldRows)
{
    PacketListModel model(PacketListModel::Node::Packets);
    const auto packs = Packs({"a", "b"});
    // An online bot with no free slots and no free queue, in a joined channel, gives the plain
    // colour.
    packs[0]->Bot->Online = true;
    packs[0]->Bot->FreeSlotsText = QStringLiteral("0");
    packs[0]->Bot->FreeQueueText = QStringLiteral("0");
    model.AppendRows(packs);
    // The predicate stands in for the request lookup, so only "b" is bold.
    model.SetRequestTest([](const TXiRCPack& pack) { return pack.Description == QLatin1String("b"); });

    EXPECT_EQ(model.index(0, 0).data(PacketListModel::FirstCellColourRole).toInt(),
              int(PacketListColour::Colour::Plain));
    // Column 1 carries no colour; the role belongs to the first cell.
    EXPECT_FALSE(model.index(0, 1).data(PacketListModel::FirstCellColourRole).isValid());
    EXPECT_FALSE(model.index(0, 2).data(PacketListModel::BoldRole).toBool());
    EXPECT_TRUE(model.index(1, 2).data(PacketListModel::BoldRole).toBool());
    // No model update follows this status change, yet the next read of the first cell shows the
    // bot as disconnected.
    m_irc.firstChannel->SetStatus(ChannelStatus::Left);
    EXPECT_EQ(model.index(0, 0).data(PacketListModel::FirstCellColourRole).toInt(),
              int(PacketListColour::Colour::Disconnected));
}

} // namespace

// A batch sorts only its new and changed rows into a sorted list; the order
// must be the one a whole stable sort gives, ties included, also when a bot's
// keys changed under rows the batch did not name (a repaint of everything).
struct IncrementalSortCase
{
    int column;
    Qt::SortOrder order;
    unsigned seed;
};

class PacketListIncrementalSortTest : public PacketListModelTest,
                                      public ::testing::WithParamInterface<IncrementalSortCase>
{
};

TEST_P(PacketListIncrementalSortTest, BatchesGiveTheOrderOfAWholeSort)
{
    const IncrementalSortCase param = GetParam();
    // Fixed seeds make each case repeatable. Packs draw from small word, nick and number sets, so
    // ties are common.
    std::mt19937 random(param.seed);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const QStringList words{"alpha", "Beta", "beta", "gamma", "delta", "ALPHA"};
    const QStringList nicks{"ann", "Bob", "bob", "cy"};
    const auto fresh = [&] {
        return Pack(words[pick(words.size())], nicks[pick(nicks.size())], 1 + pick(20));
    };

    // Batches go to the list; the same rows, sorted whole each time, to a reference.
    PacketListModel list(PacketListModel::Node::Packets);
    // The reference is a Results model, so its row numbers go to ResultsNode and leave untouched
    // the PacketsNode values checked on list.
    PacketListModel whole(PacketListModel::Node::Results);
    std::vector<std::shared_ptr<TXiRCPack>> all;
    for (int i = 0; i < 30; ++i)
        all.push_back(fresh());
    list.AppendRows(all);
    whole.AppendRows(all);
    list.sort(param.column, param.order);
    whole.sort(param.column, param.order);
    // Row 3's pack is never freed, so the persistent index on it must always land back on that
    // pack.
    const QPersistentModelIndex followed = list.index(3, 0);
    const auto followedPack = list.PackAt(3);

    for (int step = 0; step < 40; ++step) {
        TDXQueue::Batch batch;
        for (int i = pick(4); i > 0; --i) {
            batch.Added.push_back(fresh());
            all.push_back(batch.Added.back());
        }
        if (pick(5) == 0) {
            // A bot's slots change for all its packs, with a repaint of everything.
            all[size_t(pick(int(all.size())))]->Bot->FreeSlots = pick(4);
            batch.RefreshAll = true;
        }
        for (int i = pick(4); i > 0; --i) {
            auto& pack = all[size_t(pick(int(all.size())))];
            // A freed pack is skipped, as it has no row left to change.
            if (pack->Freed) continue;
            pack->Description = words[pick(words.size())];
            pack->Number = 1 + pick(20);
            batch.Changed.push_back(pack);
            // With RefreshAll set every row is repainted anyway, so the pack is not listed again.
            if (!batch.RefreshAll) batch.Refreshed.push_back(pack);
        }
        // As the job queue digests it: a changed row asks for a sort.
        batch.Resort = !batch.Changed.empty();
        if (pick(4) == 0) {
            auto& pack = all[size_t(pick(int(all.size())))];
            if (pack != followedPack) pack->Freed = true;
            // Both models drop freed rows before the batch, so they hold the same packs when
            // compared.
            list.RemoveFreedRows();
            whole.RemoveFreedRows();
        }
        list.ApplyBatch(batch);
        // The reference takes the added packs and, on a resort, sorts whole.
        whole.AppendRows(batch.Added);
        if (batch.Resort) whole.Resort();
        if (!batch.Resort) continue;
        ASSERT_EQ(list.rowCount(), whole.rowCount());
        for (int row = 0; row < list.rowCount(); ++row)
            ASSERT_EQ(list.PackAt(row), whole.PackAt(row)) << "step " << step << ", row " << row;
        ExpectNodes(list, PacketListModel::Node::Packets);
        ASSERT_EQ(list.PackAt(followed.row()), followedPack);
    }
}

// The cases cover columns 0, 1, 2 and 6, most in both directions, each with its own seed.
INSTANTIATE_TEST_SUITE_P(
    Columns, PacketListIncrementalSortTest,
    ::testing::Values(IncrementalSortCase{2, Qt::AscendingOrder, 1}, IncrementalSortCase{2, Qt::DescendingOrder, 2},
                      IncrementalSortCase{0, Qt::AscendingOrder, 3}, IncrementalSortCase{1, Qt::AscendingOrder, 4},
                      IncrementalSortCase{1, Qt::DescendingOrder, 5}, IncrementalSortCase{2, Qt::AscendingOrder, 6},
                      IncrementalSortCase{6, Qt::AscendingOrder, 7}, IncrementalSortCase{6, Qt::DescendingOrder, 8}));
