// The packet list and search results windows driven through their widgets,
// offscreen.

#include "gui/mainwindowfixture.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"
#include "offers/packetlistmodel.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "offers/ui/packetlistpanel.h"
#include "offers/ui/packetsform.h"
#include "offers/ui/resultsform.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>

namespace quillon::test {
namespace {

// Fixture for the packet list and search results tests: Start opens the main window with one
// joined channel "#chan" on network "net", Announce adds packs to the engine's offers, and
// RunBatch makes their rows appear. The static helpers read and select rows through a panel's
// model and tree view.
class PacketListTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        // The networks belong to the engine, which goes first.
        m_channel.reset();
        m_network.reset();
        // The base teardown runs only after both shared pointers have been released.
        MainWindowFixture::TearDown();
    }

    // Steps run in this order: open the window with the given ini text, add the channel, look up
    // its network by name, mark the channel joined, show the window and settle. The ASSERT at the
    // end stops only Start itself, because a fatal gtest assertion inside a helper returns from
    // that helper and not from the test.
    void Start(const QByteArray& settings = kNoWizards)
    {
        Open(settings);
        // The network is looked up after AddChannel so that Find("net") can return the network
        // that call brought in.
        m_channel = AddChannel(QStringLiteral("net"), QStringLiteral("#chan"));
        m_network = engine->Networks().Find(QStringLiteral("net"));
        // The channel status feeds the detail panel's "State:" text;
        // TheDetailPanelDescribesTheFocusedRowsBot sets it to Left and then reads "?".
        m_channel->SetStatus(ChannelStatus::Joined);
        window->show();
        Settle();
        ASSERT_NE(window->PacketsWindow(), nullptr);
    }

    // An announced pack: its row comes with the next batch of the job queue.
    std::shared_ptr<TXiRCPack> Announce(const QString& bot, const QString& packNo, const QString& description,
                                        bool online = true)
    {
        // Announcing twice with the same nick gives both packs one owner, which later tests rely
        // on when they call FindRequest(*pack->Bot, ...).
        TxIrcOffers& offers = engine->Offers().Offers();
        auto owner = offers.FindOrAddBot(bot, m_channel, m_network);
        // The Online flag is written on every call. A later Announce for the same bot with the
        // default true therefore brings an offline bot back online.
        owner->Online = online;
        return offers.AddPack(packNo, QStringLiteral("1.0M"), description, owner);
    }
    // Calls the job timer's handler directly, so a test decides exactly when the queued rows land;
    // the sort test checks that the row count is still 0 before this runs.
    void RunBatch() { engine->Offers().Jobs().Timer1Timer(); }

    PacketListPanel& Packets() { return window->PacketsWindow()->Panel(); }
    // Dereferences ResultsWindow(), so tests assert that the window exists before they use this.
    PacketListPanel& Results() { return window->ResultsWindow()->Panel(); }
    // Reads the display text of every row of a model column, in the model's current row order.
    // After a sort this is the sorted order, and the column is a model index, not a visual
    // position.
    static QStringList Column(PacketListPanel& panel, int column)
    {
        QStringList texts;
        for (int row = 0; row < panel.Model().rowCount(); ++row)
            texts << panel.Model().index(row, column).data().toString();
        return texts;
    }
    // Clears the selection, then selects whole rows. The first listed row becomes current with
    // NoUpdate, so the selection is left as it is. For example, Select(Results(), {2, 0}) selects
    // rows 0 and 2 and focuses row 2. An empty list leaves the current index untouched.
    static void Select(PacketListPanel& panel, std::initializer_list<int> rows)
    {
        QTreeView& list = panel.List();
        list.clearSelection();
        for (int row : rows)
            list.selectionModel()->select(panel.Model().index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (rows.size() > 0)
            list.selectionModel()->setCurrentIndex(panel.Model().index(*rows.begin(), 0),
                                                   QItemSelectionModel::NoUpdate);
    }
    // Looks up a menu command by object name and returns null when the menu has none, which the
    // results menu test checks for commands it must lack.
    static QAction* Item(QMenu& menu, const char* name)
    {
        return menu.findChild<QAction*>(QLatin1String(name));
    }
    // Uses EXPECT rather than ASSERT, so a missing ini gives empty text and the caller's contains
    // check then fails.
    QString SettingsFile()
    {
        QFile file(dir.filePath(QStringLiteral("home/ini/settings.ini")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    std::shared_ptr<TxIrcChannel> m_channel;
    std::shared_ptr<TxIrcNetwork> m_network;
};

// Closing the packet list is refused: the same form stays visible. With no row focused, the detail
// captions read "n/a".
TEST_F(PacketListTest, ThePacketListWindowRefusesToClose)
{
    Start();
    Tpacketsform* form = window->PacketsWindow();
    EXPECT_EQ(form->windowTitle(), "Packet list");
    EXPECT_FALSE(form->close());
    Settle();
    EXPECT_EQ(window->PacketsWindow(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Packets().DetailText("Type:"), "n/a");
    EXPECT_EQ(Packets().DetailText("Bot score:"), "n/a");
}

TEST_F(PacketListTest, BatchesBringTheRowsAndTheHeaderSortsBothWays)
{
    Start();
    Announce("bot", "#1", "Beta");
    Announce("bot", "#2", "alpha");
    Announce("other", "#10", "Gamma");
    EXPECT_EQ(Packets().Model().rowCount(), 0) << "rows wait for the batch";
    RunBatch();
    // Before any sort, the rows keep the order in which the packs were announced.
    EXPECT_EQ(Column(Packets(), 2), QStringList({"Beta", "alpha", "Gamma"}));

    QHeaderView* header = Packets().List().header();
    // The first click on column 2 sorts it ascending. "alpha" comes before "Beta", so the
    // comparison ignores case; a code-point order would put "B" (66) before "a" (97).
    header->sectionClicked(2);
    EXPECT_EQ(Column(Packets(), 2), QStringList({"alpha", "Beta", "Gamma"}));
    // The sort column is shaded, the others are not.
    QTreeView& list = Packets().List();
    // Samples the row 0 pixel 3 px inside the right edge of each cell, taken from a grab of the
    // viewport.
    const int y = list.visualRect(Packets().Model().index(0, 2)).center().y();
    const QImage picture = list.viewport()->grab().toImage();
    const auto shade = [&](int column) {
        return picture.pixelColor(list.columnViewportPosition(column) + list.columnWidth(column) - 3, y);
    };
    EXPECT_EQ(shade(2), QColor(247, 247, 247));
    EXPECT_NE(shade(3), QColor(247, 247, 247));
    // A second click on the same column reverses the order.
    header->sectionClicked(2);
    EXPECT_EQ(Column(Packets(), 2), QStringList({"Gamma", "Beta", "alpha"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    header->sectionClicked(1);
    // "#1", "#2", "#10" shows that pack numbers compare by their numeric value; a plain string
    // sort would put "#10" before "#2".
    EXPECT_EQ(Column(Packets(), 1), QStringList({"#1", "#2", "#10"}));

    // The header menu holds one checkable item per column and one per sort order; after the click
    // on column 1, "No" and "Ascending" are checked.
    std::unique_ptr<QMenu> menu(Packets().BuildHeaderMenu());
    const QList<QAction*> items = menu->actions();
    // Reports a failure and returns false when no item has the given text.
    const auto checked = [&items](const QString& text) {
        for (QAction* item : items) {
            if (item->text() == text) return item->isChecked();
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return false;
    };
    EXPECT_TRUE(checked("No"));
    EXPECT_FALSE(checked("Description"));
    EXPECT_TRUE(checked("Ascending"));
    EXPECT_FALSE(checked("None"));
    // "Descending" then "None": sorted once more, then left as it is.
    for (QAction* item : items) {
        if (item->text() == "Descending") item->trigger();
    }
    // "Descending" sorts column 1 again, reversing it to "#10", "#2", "#1".
    EXPECT_EQ(Column(Packets(), 1), QStringList({"#10", "#2", "#1"}));
    for (QAction* item : items) {
        if (item->text() == "None") item->trigger();
    }
    // "None" removes the sort column but keeps the rows in place. The next batch then appends "#3"
    // at the end instead of placing it between "#2" and "#10".
    EXPECT_EQ(Packets().Model().SortColumn(), PacketListModel::NoSortColumn);
    Announce("bot", "#3", "zzz");
    RunBatch();
    EXPECT_EQ(Column(Packets(), 1).last(), "#3");
}

TEST_F(PacketListTest, ThePopUpMenuFollowsTheFocusedRowAndItsRequest)
{
    Start();
    {
        // With an empty list, only the commands that need no rows (import and selectColumns) are
        // enabled.
        std::unique_ptr<QMenu> empty(Packets().BuildContextMenu(0));
        EXPECT_FALSE(Item(*empty, "addToQueue")->isEnabled());
        EXPECT_FALSE(Item(*empty, "clearOffline")->isEnabled());
        EXPECT_FALSE(Item(*empty, "export")->isEnabled());
        EXPECT_TRUE(Item(*empty, "import")->isEnabled());
        EXPECT_TRUE(Item(*empty, "selectColumns")->isEnabled());
    }
    auto queued = Announce("bot", "#1", "queued one");
    Announce("bot", "#2", "free one");
    RunBatch();
    // Queuing the pack makes its row bold; the other pack's row stays normal.
    ASSERT_TRUE(engine->Downloads().Queue().AddPackToLocalQueue(queued));
    Settle();
    EXPECT_TRUE(Packets().Model().index(0, 2).data(PacketListModel::BoldRole).toBool());
    EXPECT_FALSE(Packets().Model().index(1, 2).data(PacketListModel::BoldRole).toBool());

    {
        // The list has rows but none is selected, so the per-row commands are off and the
        // list-wide ones (clearOffline, export) are on.
        std::unique_ptr<QMenu> none(Packets().BuildContextMenu(0));
        EXPECT_FALSE(Item(*none, "addToQueue")->isEnabled());
        EXPECT_FALSE(Item(*none, "copyColumnText")->isEnabled());
        EXPECT_FALSE(Item(*none, "remove")->isEnabled());
        EXPECT_FALSE(Item(*none, "goToRequest")->isEnabled());
        EXPECT_FALSE(none->findChild<QMenu*>("searchOnMenu")->isEnabled());
        EXPECT_TRUE(Item(*none, "clearOffline")->isEnabled());
        EXPECT_TRUE(Item(*none, "export")->isEnabled());
    }
    Select(Packets(), {0});
    {
        // The menu is built for column 2, so "copyColumnText" copies the focused row's
        // description.
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(2));
        EXPECT_TRUE(Item(*menu, "addToQueue")->isEnabled());
        // Remove is disabled when every selected pack has a request. With rows 0 and 1 selected it
        // is enabled again, because row 1's pack has none.
        EXPECT_FALSE(Item(*menu, "remove")->isEnabled()) << "a request refers to it";
        EXPECT_TRUE(Item(*menu, "goToRequest")->isEnabled());
        EXPECT_TRUE(menu->findChild<QMenu*>("botMenu")->isEnabled());
        EXPECT_FALSE(Item(*menu, "requestXdccList")->statusTip().isEmpty());
        Item(*menu, "copyColumnText")->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), "queued one");
        // Switches the bottom tabs to the queue and focuses the request that belongs to the
        // focused row's pack.
        Item(*menu, "goToRequest")->trigger();
    }
    EXPECT_EQ(window->BottomTabs().currentWidget(), &window->Queue());
    const auto focused = window->Queue().FocusedRequest();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Pack, queued);

    Select(Packets(), {0, 1});
    std::unique_ptr<QMenu> both(Packets().BuildContextMenu(0));
    EXPECT_TRUE(Item(*both, "remove")->isEnabled()) << "one of them has no request";
}

TEST_F(PacketListTest, EnterQueuesTheSelectedPacksAndDeleteRemovesThoseWithoutRequest)
{
    Start();
    auto first = Announce("bot", "#1", "first");
    auto second = Announce("bot", "#2", "second");
    auto third = Announce("bot", "#3", "third");
    RunBatch();
    Select(Packets(), {0, 2});
    // Return queues each selected row, here rows 0 and 2, which gives two requests.
    QTest::keyClick(&Packets().List(), Qt::Key_Return);
    Settle();
    DownloadQueue& queue = engine->Downloads().Queue();
    EXPECT_EQ(queue.Requests().Count(), 2);
    EXPECT_NE(queue.Requests().FindRequest(*third->Bot, "#3"), nullptr);

    // A double click queues the row under the mouse.
    QTreeView& list = Packets().List();
    const QPoint middle = list.visualRect(Packets().Model().index(1, 2)).center();
    // The single click makes row 1 current before the double click queues it, bringing the count
    // to 3.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, middle);
    Settle();
    EXPECT_EQ(queue.Requests().Count(), 3);
    // Drops the request of "#2" so that the Delete below can remove that pack.
    queue.RemoveRequest(queue.Requests().FindRequest(*second->Bot, "#2"));
    Settle();

    Select(Packets(), {0, 1, 2});
    // Delete removes only the selected packs that have no request. Of the three rows only "#2"
    // qualifies, and its pack is then no longer alive or findable.
    QTest::keyClick(&Packets().List(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(Column(Packets(), 2), QStringList({"first", "third"}));
    EXPECT_FALSE(second->Alive());
    EXPECT_EQ(engine->Offers().Offers().FindPack("bot", "#2"), nullptr);
    // The row indexes stored on the packs are renumbered after the removal: "#3" moves from 2 to
    // 1.
    EXPECT_EQ(first->PacketsNode, 0);
    EXPECT_EQ(third->PacketsNode, 1);
}

TEST_F(PacketListTest, TheClearPassesDropOfflineBotsFromTheList)
{
    Start();
    Announce("online", "#1", "stays");
    Announce("offline", "#1", "goes", false);
    RunBatch();
    Select(Packets(), {0});
    std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
    // clearOffline removes every row whose bot has Online false, so only the online bot's row
    // remains.
    Item(*menu, "clearOffline")->trigger();
    EXPECT_EQ(Column(Packets(), 2), QStringList({"stays"}));
}

TEST_F(PacketListTest, TheDetailPanelDescribesTheFocusedRowsBot)
{
    Start();
    auto pack = Announce("bot", "#1", "one");
    TXiRCBot& bot = *pack->Bot;
    // The bot's fields are set before RunBatch, so the row and the detail panel are built with
    // them. Slots and queue are shown as free/total, for example "2" and "5" give "2/5".
    bot.RequestByCtcp = true;
    bot.FreeSlotsText = QStringLiteral("2");
    bot.TotalSlotsText = QStringLiteral("5");
    bot.FreeQueueText = QStringLiteral("0");
    bot.TotalQueueText = QStringLiteral("10");
    bot.CurrentSpeedText = QStringLiteral("12.5 kB/s");
    bot.RecordSpeedText = QStringLiteral("900.0 kB/s");
    bot.Score = 42;
    RunBatch();
    Select(Packets(), {0});
    const std::pair<const char*, const char*> expected[] = {{"Type:", "CTCP"},
                                                            {"State:", "Online"},
                                                            {"Last seen:", "n/a"},
                                                            {"Free slots:", "2/5"},
                                                            {"Free queue:", "0/10"},
                                                            {"Current speed:", "12.5 kB/s"},
                                                            {"Record speed:", "900.0 kB/s"},
                                                            {"Bot score:", "42"}};
    for (const auto& [caption, value] : expected)
        EXPECT_EQ(Packets().DetailText(caption), value) << caption;

    // A repaint of the pack's row brings the panel up to date.
    bot.Online = false;
    // A RefreshItem job for the focused row's pack also refreshes the detail panel once the batch
    // runs.
    engine->Offers().Jobs().AddToQueue(pack, TDXQueue::RefreshItem);
    RunBatch();
    EXPECT_EQ(Packets().DetailText("State:"), "Offline");
    m_channel->SetStatus(ChannelStatus::Left);
    // RefreshAll takes no pack. With the channel Left, the state reads "?" rather than Online or
    // Offline.
    engine->Offers().Jobs().AddToQueue(nullptr, TDXQueue::RefreshAll);
    RunBatch();
    EXPECT_EQ(Packets().DetailText("State:"), "?");
}

TEST_F(PacketListTest, ExportAndImportThePacketListFile)
{
    Start();
    Announce("bot", "#1", "first");
    Announce("bot", "#2", "second");
    RunBatch();
    const QString path = dir.filePath(QStringLiteral("packs.qvp"));
    QString filters;
    // Replaces the file dialog: it records the offered filter string, picks the packet list format
    // and always returns the same path. Import below therefore reads the file that export wrote.
    window->SetFileChooser([&](const QString&, const QString& offered, bool, QString* chosen) {
        filters = offered;
        if (chosen) *chosen = QStringLiteral("Quillon Packet List (*.qvp)");
        return path;
    });
    {
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "export")->trigger();
    }
    // The packet list format is offered first, then HTML.
    EXPECT_TRUE(filters.startsWith("Quillon Packet List (*.qvp);;HTML file in UTF-8 (*.htm *.html)"));
    ASSERT_TRUE(QFile::exists(path));

    Select(Packets(), {0, 1});
    // Neither pack has a request, so Delete empties the list before the import fills it again.
    QTest::keyClick(&Packets().List(), Qt::Key_Delete);
    ASSERT_EQ(Packets().Model().rowCount(), 0);
    {
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "import")->trigger();
    }
    EXPECT_EQ(Column(Packets(), 2), QStringList({"first", "second"}));
}

// A text export writes the rows in the list's order with the shown columns in
// the header's order, to the name the format gives; an existing file of that
// name is only replaced when the user agrees.
TEST_F(PacketListTest, TextExportWritesTheShownColumnsInTheirOrderToTheFixedName)
{
    Start();
    Announce("bot", "#1", "beta");
    Announce("bot", "#2", "alpha\tcut");
    Announce("other", "#3", "gamma");
    RunBatch();
    PacketListPanel& panel = Packets();
    // Descending by description gives gamma, beta, then the description with the tab.
    panel.Model().sort(2, Qt::DescendingOrder);
    // The value-initialised Columns start all false, so only columns 0 to 2 stay shown.
    PacketListText::Columns shown{};
    shown[0] = shown[1] = shown[2] = true;
    panel.SetColumnsVisible(shown);
    // Moves description to visual position 0, so each exported line starts with the description,
    // then bot, then number.
    panel.List().header()->moveSection(panel.List().header()->visualIndex(2), 0);

    const QString written = dir.filePath(QStringLiteral("list.txt"));
    QFile old(written);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The dialog picks the CSV filter and names list.csv, yet the file is checked under list.txt.
    window->SetFileChooser([&](const QString&, const QString&, bool, QString* chosen) {
        if (chosen) *chosen = QStringLiteral("Comma separated file (*.csv)");
        return dir.filePath(QStringLiteral("list.csv"));
    });
    const auto exportList = [&] {
        std::unique_ptr<QMenu> menu(panel.BuildContextMenu(0));
        Item(*menu, "export")->trigger();
    };
    exportList();
    // The question names the file that would be replaced; the answer was no.
    ASSERT_FALSE(prompt.asked.isEmpty());
    EXPECT_TRUE(prompt.asked.last().startsWith(written)) << prompt.asked.last().toStdString();
    EXPECT_EQ(dir.read("list.txt"), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("list.csv"))));

    // With the old file gone there is nothing to replace, so the second export writes without
    // asking.
    ASSERT_TRUE(QFile::remove(written));
    exportList();
    const QStringList bots = Column(panel, 0);
    const QStringList numbers = Column(panel, 1);
    QByteArray expected;
    // Each expected line is description, bot and number joined by tabs and ended by CRLF, in the
    // panel's sorted order.
    for (int row = 0; row < 3; ++row)
        expected += (Column(panel, 2)[row] + "\t" + bots[row] + "\t" + numbers[row] + "\r\n").toUtf8();
    // A tab inside a description is written as a space, so it cannot split the field.
    expected.replace("alpha\tcut", "alpha cut");
    EXPECT_EQ(dir.read("list.txt"), expected);
    EXPECT_TRUE(expected.startsWith("gamma\tother\t"));
}

TEST_F(PacketListTest, ColumnLayoutsAreReadWhenTheWindowsOpenAndWrittenWhenTheyClose)
{
    // plcolumn2 is the width of column 2, plcolumnp2 its visual position, rlcolumn2 the results
    // window's width for column 2, and pfleft/pftop/pfwidth/pfheight the packet list window's
    // geometry.
    Start("[settings]\nfirststart=0\nsecondstart=0\n"
          "[positions]\nplcolumn2=301\nplcolumnp2=0\nplcolumnp0=2\nrlcolumn2=222\npfws=2\npfleft=5\n"
          "pftop=6\npfwidth=500\npfheight=300\n");
    QTreeView& list = Packets().List();
    EXPECT_EQ(list.columnWidth(2), 301);
    EXPECT_EQ(list.header()->visualIndex(2), 0);
    EXPECT_FALSE(window->PacketsWindow()->isMaximized());
    EXPECT_EQ(window->PacketsWindow()->geometry(), QRect(5, 6, 500, 300));
    Announce("bot", "#1", "one");
    RunBatch();
    Select(Packets(), {0});
    {
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "searchOnBot")->trigger();
    }
    ASSERT_NE(window->ResultsWindow(), nullptr);
    EXPECT_EQ(Results().List().columnWidth(2), 222);
    Results().List().setColumnWidth(2, 250);
    // Closing the results window writes its column widths, so the new width 250 is stored at once.
    window->ResultsWindow()->close();
    Settle();
    EXPECT_EQ(engine->Store().ReadPositions().rlcolumn[2], 250) << "written when the results close";

    list.setColumnWidth(3, 77);
    window->PacketsWindow()->setGeometry(10, 20, 400, 250);
    // The exit question is answered yes; exiting then writes the packet list's layout. Width 301
    // is kept, the changed width 77 and the new geometry are stored, and pfws is stored as 2.
    WhenModalShows([](QWidget* modal) { modal->findChild<QPushButton*>("yes")->click(); });
    window->ExitCommand();
    ASSERT_TRUE(window->Quitting());
    const Positions stored = engine->Store().ReadPositions();
    EXPECT_EQ(stored.plcolumn[2], 301);
    EXPECT_EQ(stored.plcolumn[3], 77);
    EXPECT_EQ(stored.plcolumnp[2], 0);
    EXPECT_EQ(stored.pfws, 2);
    EXPECT_EQ(stored.pfleft, 10);
    EXPECT_EQ(stored.pfwidth, 400);
}

TEST_F(PacketListTest, TheResultsMenuHasItsOwnCommandsAndRemovesFromBothLists)
{
    Start();
    Announce("bot", "#1", "one");
    auto two = Announce("bot", "#2", "two");
    RunBatch();
    Select(Packets(), {0});
    {
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "searchOnBot")->trigger();
    }
    ASSERT_NE(window->ResultsWindow(), nullptr);
    // The bot search lists both packs of "bot", and row 1 is "two".
    Select(Results(), {1});
    std::unique_ptr<QMenu> menu(Results().BuildContextMenu(0));
    EXPECT_NE(Item(*menu, "refresh"), nullptr);
    EXPECT_EQ(Item(*menu, "import"), nullptr);
    EXPECT_EQ(Item(*menu, "clearOffline"), nullptr);
    EXPECT_EQ(menu->findChild<QMenu*>("searchOnMenu"), nullptr);
    // Removing from the results also removes the pack from the packet list and ends the pack.
    Item(*menu, "remove")->trigger();
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (1 match)");
    EXPECT_EQ(Column(Packets(), 2), QStringList({"one"}));
    EXPECT_FALSE(two->Alive());

    // "Refresh" runs the search again: a new pack of the bot shows up.
    Announce("bot", "#3", "three");
    // With auto refresh off, the batch adds "three" only to the packet list; the results keep one
    // row until "refresh" runs the search again.
    engine->Offers().Search().SetAutoRefresh(false);
    RunBatch();
    EXPECT_EQ(Results().Model().rowCount(), 1);
    std::unique_ptr<QMenu> again(Results().BuildContextMenu(0));
    Item(*again, "refresh")->trigger();
    EXPECT_EQ(Column(Results(), 2), QStringList({"one", "three"}));
}

// One window's case: results picks the search results window over the packet list, title is the
// expected chooser caption, and key is the ini key written as "=0" for the hidden column 2.
struct ChooserCase
{
    bool results;
    const char* title;
    const char* key;
};

class ColumnChooserTest : public PacketListTest, public ::testing::WithParamInterface<ChooserCase>
{
};

TEST_P(ColumnChooserTest, HidesTheColumnAndStoresItsKey)
{
    const ChooserCase& c = GetParam();
    Start();
    Announce("bot", "#1", "one");
    RunBatch();
    if (c.results) {
        Select(Packets(), {0});
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "searchOnBot")->trigger();
        ASSERT_NE(window->ResultsWindow(), nullptr);
    }
    PacketListPanel& panel = c.results ? Results() : Packets();
    QString title;
    // The dialog handler unticks column 2, ticks saveColumns so the choice is written to the ini,
    // and presses ok.
    WhenModalShows([&title](QWidget* modal) {
        title = modal->windowTitle();
        modal->findChild<QCheckBox*>("column2")->setChecked(false);
        modal->findChild<QCheckBox*>("saveColumns")->setChecked(true);
        modal->findChild<QPushButton*>("ok")->click();
    });
    panel.ChooseColumns();
    EXPECT_EQ(title, c.title);
    EXPECT_TRUE(panel.List().isColumnHidden(2));
    EXPECT_TRUE(SettingsFile().contains(QString::fromLatin1(c.key) + "=0")) << SettingsFile().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, ColumnChooserTest,
                         ::testing::Values(ChooserCase{false, "Select columns (packet list)", "coldesc"},
                                           ChooserCase{true, "Select columns (search results)", "coldesc2"}));

TEST_F(PacketListTest, ResultsCaptionsCountTheMatchesAndNoMatchSaysSo)
{
    Start();
    Announce("alpha", "#1", "first of alpha");
    Announce("alpha", "#2", "second of alpha");
    Announce("beta", "#1", "only beta");
    RunBatch();
    PackSearch& search = engine->Offers().Search();

    // When nothing matches, no results window opens, the user is told "No packs found." and the
    // View item stays unchecked.
    ASSERT_TRUE(search.Apply("nothing like it", SearchField::Description, SearchMode::Normal, true, false));
    window->RunSearch(true, true);
    EXPECT_EQ(window->ResultsWindow(), nullptr);
    ASSERT_FALSE(prompt.told.isEmpty());
    EXPECT_EQ(prompt.told.last(), "No packs found.");
    EXPECT_FALSE(window->Action("viewSearchResults")->isChecked());

    ASSERT_TRUE(search.Apply("alpha", SearchField::Bot, SearchMode::Normal, true, false));
    window->RunSearch(true, true);
    ASSERT_NE(window->ResultsWindow(), nullptr);
    // The caption counts the matches, singular for 1 and plural otherwise, including "0 matches".
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (2 matches)");
    EXPECT_TRUE(window->Action("viewSearchResults")->isChecked());
    EXPECT_EQ(Column(Results(), 2), QStringList({"first of alpha", "second of alpha"}));

    ASSERT_TRUE(search.Apply("only", SearchField::Description, SearchMode::Normal, true, false));
    window->RunSearch(true, true);
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (1 match)");

    // The View item closes the window and opens it again, empty.
    QAction* view = window->Action("viewSearchResults");
    // The first trigger closes the window and unchecks the item. The second reopens it empty, with
    // "0 matches".
    view->trigger();
    Settle();
    EXPECT_EQ(window->ResultsWindow(), nullptr);
    EXPECT_FALSE(view->isChecked());
    view->trigger();
    ASSERT_NE(window->ResultsWindow(), nullptr);
    EXPECT_TRUE(view->isChecked());
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (0 matches)");

    const int told = int(prompt.told.size());
    // While the window is open, a search without matches keeps it open at 0 matches and still adds
    // exactly one message.
    ASSERT_TRUE(search.Apply("nothing like it", SearchField::Description, SearchMode::Normal, true, false));
    window->RunSearch(true, true);
    ASSERT_NE(window->ResultsWindow(), nullptr) << "an open window stays";
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (0 matches)");
    EXPECT_EQ(int(prompt.told.size()), told + 1);
}

TEST_F(PacketListTest, SearchOnNetworkListsEveryNetworkBeginningWithTheName)
{
    Start();
    auto longer = AddChannel(QStringLiteral("network"), QStringLiteral("#other"));
    longer->SetStatus(ChannelStatus::Joined);
    Announce("bot", "#1", "on net");
    TxIrcOffers& offers = engine->Offers().Offers();
    auto far = offers.FindOrAddBot("far", longer, engine->Networks().Find("network"));
    offers.AddPack("#1", "1M", "on network", far);
    RunBatch();
    Select(Packets(), {0});
    std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
    // Searching on network "net" also matches "network", so packs on both networks make 2 matches.
    // This search turns auto refresh on with the Network field.
    Item(*menu, "searchOnNetwork")->trigger();
    ASSERT_NE(window->ResultsWindow(), nullptr);
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (2 matches)");
    EXPECT_TRUE(engine->Offers().Search().AutoRefresh());
    EXPECT_EQ(engine->Offers().Search().Field(), SearchField::Network);
}

TEST_F(PacketListTest, AutoRefreshKeepsTheSelectionAndClosingEndsIt)
{
    Start();
    auto a = Announce("bot", "#1", "a");
    Announce("bot", "#2", "b");
    auto c = Announce("bot", "#3", "c");
    Announce("other", "#1", "not a result");
    RunBatch();
    Select(Packets(), {0});
    {
        std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
        Item(*menu, "searchOnBot")->trigger();
    }
    ASSERT_NE(window->ResultsWindow(), nullptr);
    ASSERT_EQ(Results().Model().rowCount(), 3);
    // Rows 2 and 0 are selected with row 2 focused, so the refresh below must keep both the
    // selection and the focus.
    Select(Results(), {2, 0});

    Announce("bot", "#4", "d");
    RunBatch();
    ASSERT_NE(window->ResultsWindow(), nullptr);
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (4 matches)");
    // After the auto refresh adds "d", the selected packs come back in row order, a then c, and c
    // is still focused.
    const auto selected = Results().SelectedPacks();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], a);
    EXPECT_EQ(selected[1], c);
    EXPECT_EQ(Results().FocusedPack(), c);

    // Closing ends auto refresh, resets the packs' results row to -1 and unchecks View. A later
    // matching batch then leaves the window closed.
    window->ResultsWindow()->close();
    Settle();
    EXPECT_EQ(window->ResultsWindow(), nullptr);
    EXPECT_FALSE(engine->Offers().Search().AutoRefresh());
    EXPECT_EQ(a->ResultsNode, -1);
    EXPECT_FALSE(window->Action("viewSearchResults")->isChecked());
    Announce("bot", "#5", "e");
    RunBatch();
    EXPECT_EQ(window->ResultsWindow(), nullptr);
}

TEST_F(PacketListTest, AutoRefreshOpensTheWindowWhenAMatchArrives)
{
    Start();
    PackSearch& search = engine->Offers().Search();
    ASSERT_TRUE(search.Apply("wanted", SearchField::Description, SearchMode::Normal, true, true));
    // The search finds nothing yet, so no window opens. The first matching pack from a later batch
    // opens it with 1 match.
    window->RunSearch(false, false);
    EXPECT_EQ(window->ResultsWindow(), nullptr);
    Announce("bot", "#1", "the wanted pack");
    RunBatch();
    ASSERT_NE(window->ResultsWindow(), nullptr);
    EXPECT_EQ(window->ResultsWindow()->windowTitle(), "Search results (1 match)");
}

TEST_F(PacketListTest, ALegendColourIsStoredAndRepaintsBothWindows)
{
    Start();
    Announce("bot", "#1", "one");
    RunBatch();
    Select(Packets(), {0});
    std::unique_ptr<QMenu> menu(Packets().BuildContextMenu(0));
    Item(*menu, "searchOnBot")->trigger();
    ASSERT_NE(window->ResultsWindow(), nullptr);
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog->accept();
    });
    // The colour dialog handler picks RGB 0x10, 0x20, 0x30 and accepts. The colour reaches both
    // panels and the ini.
    Packets().ClickLegend(PacketListColour::Colour::FreeSlots);
    const QColor wanted(0x10, 0x20, 0x30);
    EXPECT_EQ(Packets().CurrentColours()[size_t(PacketListColour::Colour::FreeSlots)], wanted);
    EXPECT_EQ(Results().CurrentColours()[size_t(PacketListColour::Colour::FreeSlots)], wanted);
    // 0x00BBGGRR
    EXPECT_TRUE(SettingsFile().contains(QStringLiteral("color2=%1").arg(0x302010)));
}

// Pictures for people to look at: a few thousand packs of bots in every
// colour, a few of them queued (bold), sorted by description, and a search.
TEST_F(PacketListTest, ScreenshotsWithAFewThousandPacks)
{
    Start();
    window->resize(1280, 800);
    const QStringList words = {"Ubuntu", "Debian",    "Fedora", "Arch",
                               "Gentoo", "Slackware", "Mint",   "openSUSE"};
    const QStringList kinds = {"desktop-amd64.iso", "server-arm64.iso", "netinst.iso", "live-x86_64.img"};
    std::vector<std::shared_ptr<TXiRCPack>> queued;
    // 40 bots of 75 packs make 3000 rows. Bots 3, 10, 17, 24, 31 and 38 (b % 7 == 3) are offline,
    // and every third bot has no free slot.
    for (int b = 0; b < 40; ++b) {
        const QString nick = QStringLiteral("Mirror|%1").arg(b, 2, 10, QLatin1Char('0'));
        TxIrcOffers& offers = engine->Offers().Offers();
        auto bot = offers.FindOrAddBot(nick, m_channel, m_network);
        bot->Online = b % 7 != 3;
        bot->FreeSlotsText = b % 3 == 0 ? QStringLiteral("0") : QString::number(b % 5 + 1);
        bot->TotalSlotsText = QStringLiteral("5");
        bot->FreeQueueText = b % 4 == 0 ? QStringLiteral("0") : QStringLiteral("12");
        bot->TotalQueueText = QStringLiteral("20");
        bot->CurrentSpeedText = QStringLiteral("%1.%2 kB/s").arg(40 + b * 13).arg(b % 10);
        bot->CurrentSpeed = 40 + b * 13;
        bot->RecordSpeedText = QStringLiteral("%1.0 kB/s").arg(900 + b * 31);
        bot->Score = (b * 37) % 100;
        for (int p = 1; p <= 75; ++p) {
            // For example, bot 0 and pack 1 give "Debian-11.1-server-arm64.iso".
            const QString description = QStringLiteral("%1-%2.%3-%4")
                                            .arg(words[(b + p) % words.size()])
                                            .arg(10 + p % 14)
                                            .arg(p % 10)
                                            .arg(kinds[p % kinds.size()]);
            auto pack = offers.AddPack(QStringLiteral("#%1").arg(p), QStringLiteral("%1M").arg(300 + p * 11),
                                       description, bot);
            // Pack 5 of bots 1, 10, 19, 28 and 37 is queued after the batch, so five rows show in
            // bold.
            if (p == 5 && b % 9 == 1) queued.push_back(pack);
        }
    }
    RunBatch();
    EXPECT_EQ(Packets().Model().rowCount(), 3000);
    for (const auto& pack : queued)
        engine->Downloads().Queue().AddPackToLocalQueue(pack);
    // Sorts by description, then focuses row 4 before the picture is taken.
    Packets().List().header()->sectionClicked(2);
    Select(Packets(), {4});
    Settle();
    SaveScreenshot(*window, QStringLiteral("packetlist"));

    PackSearch& search = engine->Offers().Search();
    // The second picture shows the description search, with auto refresh on and results row 1
    // selected.
    ASSERT_TRUE(search.Apply("debian netinst", SearchField::Description, SearchMode::Normal, true, true));
    window->RunSearch(true, true);
    ASSERT_NE(window->ResultsWindow(), nullptr);
    Select(Results(), {1});
    Settle();
    SaveScreenshot(*window, QStringLiteral("searchresults"));
}

} // namespace
} // namespace quillon::test
