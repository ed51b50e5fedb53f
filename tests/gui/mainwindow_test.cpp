// The main window driven through its real widgets, offscreen.

#include "app/ui/countdowndialog.h"
#include "app/ui/setupwizard.h"
#include "app/systempower.h"
#include "app/ui/trayicon.h"
#include "app/ui/windowplacement.h"
#include "core/settingsstore.h"
#include "gui/mainwindowfixture.h"
#include "irc/ircattention.h"
#include "irc/networklistcommands.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/ui/networktreeview.h"
#include "offers/offerscontroller.h"
#include "offers/packsearch.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/ui/searchqueryform.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTimer>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillon::test {
namespace {

using S = RequestState;

// The settings of a user who has been through the wizard.
class MainWindowTest : public MainWindowFixture
{
};

TEST_F(MainWindowTest, ShowsTheBannerAndTheCaption)
{
    // kNoWizards holds settings that skip both start wizards.
    Open(kNoWizards);
    window->show();
    Settle();
    auto* messages = window->findChild<QPlainTextEdit*>(QStringLiteral("messages"));
    ASSERT_NE(messages, nullptr);
    EXPECT_TRUE(messages->toPlainText().contains("[QUILLON v2.2.0.0 (20/02/2005)]"));
    // The packet list window opens maximised, and a maximised child names itself in the caption.
    EXPECT_EQ(window->windowTitle(), "[Quillon] - tarvik.xml - [Packet list]");
    // The requests panel shows its caption in bold and the count of queued requests.
    EXPECT_EQ(window->RequestsPanel().text(), "<b>#Requests: </b>0");
}

// One menu item: its object name, its text with the & marking the accelerator key, its shortcut,
// empty when it has none, and whether it starts enabled.
struct MenuItem
{
    const char* name;
    const char* text;
    QKeySequence shortcut;
    bool enabled;
};

TEST_F(MainWindowTest, MenuItemsCarryTheirShortcutsAndLaterFeaturesAreDisabled)
{
    Open(kNoWizards);
    const MenuItem items[] = {
        {"connectAllNonIdle", "&Connect all non-idle", QKeySequence(Qt::CTRL | Qt::Key_F1), true},
        {"disconnectIdle", "&Disconnect idle", QKeySequence(Qt::CTRL | Qt::Key_F2), true},
        {"resetInvalidServers", "&Invalid servers", {}, true},
        {"resetForcedFlags", "&Forced flags", {}, true},
        {"autoconnects", "&Autoconnects", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), true},
        {"autojoins", "Auto&joins", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J), true},
        {"settings", "&Settings", QKeySequence(Qt::CTRL | Qt::Key_S), true},
        {"search", "S&earch", QKeySequence(Qt::CTRL | Qt::Key_F), true},
        {"listOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_F7), false},
        {"listImport", "&Import", QKeySequence(Qt::CTRL | Qt::Key_F8), true},
        {"listExport", "&Export", QKeySequence(Qt::CTRL | Qt::Key_F9), true},
        {"queueRestore", "&Restore", QKeySequence(Qt::CTRL | Qt::Key_F10), true},
        {"queueImport", "&Import", QKeySequence(Qt::CTRL | Qt::Key_F11), true},
        {"queueExport", "&Export", QKeySequence(Qt::CTRL | Qt::Key_F12), true},
        {"autoClear", "Auto-clear", {}, true},
        {"exitWhenFinished", "Exit when finished", {}, true},
        {"shutdownWhenFinished", "Shutdown when finished", {}, true},
        {"exit", "E&xit", QKeySequence(Qt::Key_F10), true},
        {"viewWebBrowser", "&Web browser", {}, false},
        {"viewSearchResults", "&Search results", {}, true},
        {"manuallyAdd", "Manually add", {}, true},
        {"exitButton", "Exit", {}, true},
        {"settingsButton", "Settings", {}, true},
        {"about", "&About", {}, true},
        // Nothing sits next to the program in the test: both tools are off.
        {"toolVeldtan", "Veldtan", {}, false},
        {"toolVeldtanLite", "Veldtan Lite", {}, false},
    };
    for (const MenuItem& item : items) {
        // The trace names the item in any failure inside the loop.
        SCOPED_TRACE(item.name);
        QAction* action = window->Action(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(item.text));
        EXPECT_EQ(action->shortcut(), item.shortcut);
        EXPECT_EQ(action->isEnabled(), item.enabled);
    }
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions())
        menus << menu->text();
    // The menu bar's menus, in their order.
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Window", "&Tools", "&About"}));
}

TEST_F(MainWindowTest, TheSwitchItemsFollowTheEngineAndDriveIt)
{
    // disableac=0 leaves auto-connect on, and disableaj=1 turns auto-join off; the check marks
    // show the opposite of the disable keys.
    Open(kNoWizards + "disableac=0\ndisableaj=1\n");
    QAction* connects = window->Action("autoconnects");
    QAction* joins = window->Action("autojoins");
    EXPECT_TRUE(connects->isChecked());
    EXPECT_FALSE(joins->isChecked());
    // Triggering the item sets the engine switch.
    joins->trigger();
    EXPECT_TRUE(engine->Switches().AutoJoin());
    // A busy command switches both on at its end; the items show it.
    engine->Switches().SetAutoConnect(false);
    EXPECT_FALSE(connects->isChecked());
}

TEST_F(MainWindowTest, ToolItemsAreEnabledWhileTheProgramsSitNextToTheClient)
{
    Open(kNoWizards);
    const QString veldtan = dir.write(QStringLiteral("bin/veldtan"), "#!/bin/sh\n");
    // Owner-executable, so the file counts as a program in the tool folder.
    QFile::setPermissions(veldtan, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString started;
    // The starter is replaced, so the script is only recorded and never run.
    window->SetProgramStarter([&](const QString& program) {
        started = program;
        return true;
    });
    // Only veldtan is in the folder, so only its item is enabled.
    window->SetToolFolder(dir.filePath(QStringLiteral("bin")));
    EXPECT_TRUE(window->Action("toolVeldtan")->isEnabled());
    EXPECT_FALSE(window->Action("toolVeldtanLite")->isEnabled());
    window->Action("toolVeldtan")->trigger();
    EXPECT_EQ(started, veldtan);
}

TEST_F(MainWindowTest, DumpDatabaseWritesThePacketListFileIntoTheDataHome)
{
    Open(kNoWizards);
    QAction* dump = window->Action("dumpDatabase");
    ASSERT_NE(dump, nullptr);
    const QString path = engine->DumpDatabasePath();
    // The dump goes to database.qvp under the data home.
    EXPECT_EQ(path, dir.filePath("home/database.qvp"));

    dump->trigger();
    // With no packs, only a message is shown and no file is written.
    EXPECT_EQ(prompt.told, QStringList{"There are no packs to dump."});
    EXPECT_FALSE(QFile::exists(path));

    // One queued pack on dumpnet gives the dump its content.
    Queue(AddChannel("dumpnet", "#dump"), "DumpBot", "#7");
    prompt.told.clear();
    dump->trigger();
    EXPECT_EQ(prompt.told, QStringList{"finished"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The explicit length of 11 keeps the leading zero byte, which would otherwise end the string
    // at once; the hex dump is printed on failure.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x00\x01\x01\x07" "dumpnet", 11))) << bytes.toHex().constData();
    EXPECT_TRUE(bytes.contains("DumpBot pack #7"));
    file.close();

    // A folder in the file's place: the error, not "finished".
    ASSERT_TRUE(QFile::remove(path));
    // A folder with the file's name makes the write fail.
    ASSERT_TRUE(QDir().mkpath(path));
    prompt.told.clear();
    dump->trigger();
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_TRUE(prompt.told.first().startsWith("*** Error while exporting packets to " + path))
        << prompt.told.first().toStdString();
}

TEST_F(MainWindowTest, TheSearchToolBarSearchesLocallyOrOnTheWeb)
{
    Open(kNoWizards);
    auto* type = window->findChild<QComboBox*>("searchType");
    auto* box = window->findChild<QComboBox*>("searchText");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(box, nullptr);
    QList<QUrl> opened;
    window->SetUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    auto channel = AddChannel("toolnet", "#tools");
    Queue(channel, "ToolBot", "#1");
    // The bot is marked online so its pack appears in the searched rows.
    engine->Offers().Offers().FindBot("ToolBot")->Online = true;
    // Searches run over the packet list's rows: the window and its rows first.
    window->show();
    Settle();
    // Runs the offers jobs' timer step by hand instead of waiting for the timer.
    engine->Offers().Jobs().Timer1Timer();

    // A local type: Enter in the box runs the search over the packs.
    type->setCurrentIndex(4);
    box->setEditText("nothing like it");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(prompt.told, QStringList{"No packs found."});
    EXPECT_EQ(engine->Offers().Search().Field(), SearchField::Description);
    EXPECT_EQ(engine->Offers().Search().Query(), "nothing like it");
    EXPECT_EQ(engine->CurrentSettings().lastsearchtype, 4);
    // The chosen type is kept in memory and written to settings.ini at once.
    EXPECT_TRUE(dir.read("home/ini/settings.ini").contains("lastsearchtype=4"));

    prompt.told.clear();
    // Type 3 searches bot names; "TOOLBOT" finds ToolBot, so no message is shown.
    type->setCurrentIndex(3);
    box->setEditText("TOOLBOT");
    window->Action("searchButton")->trigger();
    EXPECT_TRUE(prompt.told.isEmpty()) << prompt.told.join('|').toStdString();
    EXPECT_EQ(engine->Offers().Search().Field(), SearchField::Bot);
    ASSERT_GE(box->count(), 2);
    // The search box history lists the newest text first.
    EXPECT_EQ(box->itemText(0), "TOOLBOT");
    EXPECT_EQ(box->itemText(1), "nothing like it");
    EXPECT_TRUE(opened.isEmpty());

    // A web type opens the browser with the text encoded, and searches no pack.
    type->setCurrentIndex(2);
    box->setEditText("a&b c#d c++ é");
    window->Action("searchButton")->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().host(), "www.google.com");
    // &, space, #, + and é are each percent-encoded, é as its two UTF-8 bytes.
    EXPECT_TRUE(opened.first().toEncoded().endsWith("?q=a%26b%20c%23d%20c%2B%2B%20%C3%A9"))
        << opened.first().toEncoded().constData();
    EXPECT_TRUE(prompt.told.isEmpty());
    // The web search leaves the last pack query, kept in lower case, as it was.
    EXPECT_EQ(engine->Offers().Search().Query(), "toolbot");
    EXPECT_TRUE(dir.read("home/ini/settings.ini").contains("lastsearchtype=2"));

    // An empty box does nothing at all.
    box->setEditText("");
    window->Action("searchButton")->trigger();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(prompt.told.isEmpty());
}

TEST_F(MainWindowTest, TheSearchDialogRunsTheSearchAndSharesTheHistory)
{
    Open(kNoWizards);
    window->show();
    Settle();
    bool filled = false;
    // A zero-delay shot runs once the event loop spins, which is inside the modal dialog's own
    // loop, so the dialog is then the active modal widget.
    QTimer::singleShot(0, [&filled] {
        auto* dialog = qobject_cast<Tsearchqueryform*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("searchText")->setEditText("from the dialog");
        // Index 0 of the dialog's field list is the bot field.
        dialog->findChild<QComboBox*>("searchOn")->setCurrentIndex(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>("searchButton"), Qt::LeftButton);
        filled = true;
    });
    window->Action("search")->trigger();
    // The flag shows the handler really ran before the dialog closed.
    EXPECT_TRUE(filled);
    EXPECT_EQ(prompt.told, QStringList{"No packs found."});
    EXPECT_EQ(engine->Offers().Search().Field(), SearchField::Bot);
    auto* box = window->findChild<QComboBox*>("searchText");
    // The dialog's search text is added to the toolbar box's history.
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "from the dialog");
}

TEST_F(MainWindowTest, QueueListSortsByValueAndReversesOnASecondClick)
{
    Open(kNoWizards);
    auto channel = AddChannel("net", "#chan");
    auto small = Queue(channel, "alpha", "#1", "900K");
    auto large = Queue(channel, "Beta", "#2", "1.00M");
    auto middle = Queue(channel, "gamma", "#10", "950K");
    // The received bytes are set to match the sizes: 900K < 950K < 1.00M.
    small->ReceivedBytes = 900 * 1024;
    large->ReceivedBytes = 1024 * 1024;
    middle->ReceivedBytes = 950 * 1024;
    // Each request is marked changed so the model picks up the new byte counts.
    for (const auto& request : {small, large, middle})
        engine->Downloads().Queue().NoteChanged(request->Id);
    Settle();

    QueueView& list = window->Queue();
    const auto column = [&](int logical) {
        QStringList texts;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            texts << list.model()->index(row, logical).data().toString();
        return texts;
    };
    // The header's signal is sent directly instead of a mouse click; the second send reverses the
    // order.
    list.header()->sectionClicked(QueueModel::ReceivedColumn);
    EXPECT_EQ(column(QueueModel::BotColumn), QStringList({"alpha", "gamma", "Beta"})) << "by bytes, not by text";
    list.header()->sectionClicked(QueueModel::ReceivedColumn);
    EXPECT_EQ(column(QueueModel::BotColumn), QStringList({"Beta", "gamma", "alpha"}));
    list.header()->sectionClicked(QueueModel::NoColumn);
    // Sorted as text the order would be #1, #10, #2.
    EXPECT_EQ(column(QueueModel::NoColumn), QStringList({"#1", "#2", "#10"})) << "pack numbers as numbers";
    list.header()->sectionClicked(QueueModel::BotColumn);
    // A case-sensitive sort would put "Beta" before "alpha".
    EXPECT_EQ(column(QueueModel::BotColumn), QStringList({"alpha", "Beta", "gamma"})) << "case ignored";

    // A state change re-sorts the list.
    list.header()->sectionClicked(QueueModel::StatusColumn);
    // With the list sorted by status, alpha's change to Requesting moves it to the end.
    small->SetState(S::Requesting, {}, "asking");
    Settle();
    EXPECT_EQ(column(QueueModel::BotColumn).last(), "alpha");
}

// One queue state with the remove item's text and whether the remove, pause and reset items are
// enabled.
struct MenuCase
{
    S state;
    QString removeText;
    bool removeEnabled;
    bool pauseEnabled;
    bool resetEnabled;
};

class QueueMenuTest : public MainWindowFixture, public ::testing::WithParamInterface<MenuCase>
{
};

// Searches the menu depth first through its submenus and returns the first item with that exact
// text, or null.
QAction* FindItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
        if (action->menu())
            if (QAction* inner = FindItem(action->menu(), text)) return inner;
    }
    return nullptr;
}

TEST_P(QueueMenuTest, ItemsFollowTheFocusedRequestsState)
{
    const MenuCase& c = GetParam();
    Open(kNoWizards);
    auto channel = AddChannel("net", "#chan");
    auto request = Queue(channel, "bot", "#1");
    // A new request starts LocallyQueued, so only the other states are set.
    if (c.state != S::LocallyQueued)
        request->SetState(c.state, {}, "test");
    Settle();
    QueueView& list = window->Queue();
    list.setCurrentIndex(list.model()->index(0, 0));
    // The menu is built for column 0 and owned here, so it is freed at the end of the test.
    std::unique_ptr<QMenu> menu(list.BuildContextMenu(0));
    QAction* remove = menu->findChild<QAction*>("removeRequest");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), c.removeText);
    EXPECT_EQ(remove->isEnabled(), c.removeEnabled);
    EXPECT_EQ(FindItem(menu.get(), "Pause")->isEnabled(), c.pauseEnabled);
    EXPECT_EQ(FindItem(menu.get(), "Reset request")->isEnabled(), c.resetEnabled);
    // Copying the column text is enabled in every state.
    EXPECT_TRUE(FindItem(menu.get(), "Copy column text")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    States, QueueMenuTest,
    ::testing::Values(MenuCase{S::LocallyQueued, "Remove request", true, true, true},
                      MenuCase{S::Requesting, "Cancel request", true, false, false},
                      MenuCase{S::Connecting, "Remove request", false, false, false},
                      MenuCase{S::Queued, "Remove from queue", true, false, false},
                      MenuCase{S::Receiving, "Cancel request", true, false, false},
                      MenuCase{S::Paused, "Remove request", true, true, false},
                      MenuCase{S::Done, "Remove request", true, true, true},
                      MenuCase{S::Moving, "Remove request", false, false, false}));

TEST_F(MainWindowTest, DeleteRemovesEverySelectedRowAndSpaceTogglesPriority)
{
    Open(kNoWizards);
    auto channel = AddChannel("net", "#chan");
    Queue(channel, "a", "#1");
    Queue(channel, "b", "#2");
    auto kept = Queue(channel, "c", "#3");
    kept->SetState(S::Requesting, {}, "asking");
    Settle();
    QueueView& list = window->Queue();
    list.setCurrentIndex(list.model()->index(0, 0));
    // Space turns high priority on for the focused request and a second space turns it off.
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.FocusedRequest()->Priority, TXiRCRequest::kHighPriority);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.FocusedRequest()->Priority, TXiRCRequest::kNormalPriority);

    list.selectAll();
    // Delete acts on every selected row, not only the focused one.
    QTest::keyClick(&list, Qt::Key_Delete);
    Settle();
    // The two waiting requests are removed; the Requesting one is cancelled and stays in the list.
    ASSERT_EQ(list.model()->rowCount(), 1) << "the running request is cancelled, not removed";
    EXPECT_EQ(kept->CurrentState(), S::Cancelled);
}

TEST_F(MainWindowTest, TheLastMessagePanelShowsTheFocusedRequestEscaped)
{
    Open(kNoWizards);
    auto channel = AddChannel("net", "#chan");
    auto request = Queue(channel, "bot", "#1");
    // The message holds HTML markup and an ampersand, to check escaping.
    request->SetState(S::Failed, {}, "<b>bad</b> & worse");
    Settle();
    window->BottomTabs().setCurrentWidget(&window->Queue());
    window->Queue().setCurrentIndex(window->Queue().model()->index(0, 0));
    EXPECT_EQ(window->MessagePanel().text(), "<b>Last Message: </b>&lt;b&gt;bad&lt;/b&gt; &amp; worse");
}

// Runs work on the modal dialog once it shows (looked for every few
// milliseconds, a bounded number of times).
// Answers the close query through its buttons once it shows.
void AnswerQuitQuestion(const char* button)
{
    // Clicks the named button, "yes" or "no", of the confirm form once it shows.
    WhenModalShows([button](QWidget* modal) {
        auto* confirm = qobject_cast<Tconfirmform*>(modal);
        ASSERT_NE(confirm, nullptr);
        confirm->findChild<QPushButton*>(button)->click();
    });
}

TEST_F(MainWindowTest, TheCloseQueryCountsDownToNoAndYesQuitsWritingPositions)
{
    Open(kNoWizards);
    window->show();
    Settle();
    // A 20 ms tick ends the countdown quickly, so the unanswered question falls to No.
    window->SetCountdownTick(20);
    WhenModalShows([](QWidget* modal) {
        auto* confirm = qobject_cast<Tconfirmform*>(modal);
        ASSERT_NE(confirm, nullptr);
        // When the form first shows, the counter has not yet reached 0.
        EXPECT_NE(confirm->findChild<QLabel*>("counter")->text(), "0");
    });
    window->ExitCommand();
    EXPECT_FALSE(window->Quitting()) << "unanswered, the question ends with No";
    EXPECT_TRUE(window->isVisible());

    // A one-minute tick keeps the countdown from ending before the button is clicked.
    window->SetCountdownTick(60'000);
    AnswerQuitQuestion("no");
    window->ExitCommand();
    EXPECT_FALSE(window->Quitting());

    // A known size, so the stored positions can be checked against it.
    window->resize(700, 500);
    AnswerQuitQuestion("yes");
    window->ExitCommand();
    EXPECT_TRUE(window->Quitting());
    const Positions stored = engine->Store().ReadPositions();
    // The stored left and right edges are 'width' apart, the width of the normal, not maximised,
    // geometry.
    EXPECT_EQ(stored.mfright - stored.mfleft, window->normalGeometry().width());
}

TEST_F(MainWindowTest, MinimizeOnCloseMinimizesButExitStillAsks)
{
    // Closing the window is set to minimize it, to the tray when there is one.
    Open(kNoWizards + "minimizeonclose=1\nminimizetotray=1\n");
    window->show();
    Settle();
    // close() only minimizes here and does not quit.
    window->close();
    Settle();
    EXPECT_TRUE(window->isMinimized());
    ASSERT_FALSE(TrayIcon::Available()) << "drawn offscreen, there is no tray";
    EXPECT_TRUE(window->isVisible()) << "without a tray, minimizing never hides the window";
    EXPECT_FALSE(window->Quitting());
    // Exit still asks, answered Yes before the countdown can end.
    window->SetCountdownTick(60'000);
    AnswerQuitQuestion("yes");
    window->ExitCommand();
    EXPECT_TRUE(window->Quitting());
}

TEST_F(MainWindowTest, ABusyCommandRefusesTheClose)
{
    Open(kNoWizards);
    window->show();
    Settle();
    bool closedWhileBusy = true;
    // ExitCommand runs inside the busy command and is refused while it runs.
    engine->NetworkCommands().RunBusyCommand(
        [&] {
            window->ExitCommand();
            closedWhileBusy = window->Quitting();
        },
        QStringLiteral("[test]"));
    EXPECT_FALSE(closedWhileBusy);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, StoredPositionsOffEveryScreenAreBroughtBack)
{
    // Every stored value is off every screen or out of range, including a negative and a huge
    // column width.
    Open(kNoWizards + "[positions]\nmfleft=-9000\nmftop=-7000\nmfright=-8000\nmfbottom=900000\nleft=99999\n"
                  "queuecolumn0=-50\nqueuecolumn1=99999999\n");
    window->showNormal();
    Settle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is brought back to overlap the screen and to fit its height.
    EXPECT_TRUE(screen.intersects(window->geometry()));
    EXPECT_LE(window->height(), screen.height());
    // The column widths are held above 0 and below 5000.
    EXPECT_GT(window->Queue().header()->sectionSize(0), 0);
    EXPECT_LT(window->Queue().header()->sectionSize(1), 5000);
    EXPECT_LT(window->Tree().width(), window->width());
}

TEST_F(MainWindowTest, TheAttentionTabShowsWhenAChannelNeedsTheUser)
{
    Open(kNoWizards);
    QTabWidget& tabs = window->BottomTabs();
    // The attention tab is the last of the bottom tabs.
    const int attention = tabs.count() - 1;
    EXPECT_FALSE(tabs.isTabVisible(attention));
    // Raising a notice makes the hidden tab show.
    engine->Attention().Raise(QStringLiteral("Banned from #chan on net"), nullptr);
    Settle();
    EXPECT_TRUE(tabs.isTabVisible(attention));
    EXPECT_EQ(tabs.tabText(attention), "Attention needed channels");
}

TEST_F(MainWindowTest, TheTrayItemNamesWhatItWillDo)
{
    Open(kNoWizards);
    window->show();
    Settle();
    // The text is refreshed by hand so it matches the window's shown state before the check.
    window->Tray().UpdateToggleText();
    EXPECT_EQ(window->Tray().ToggleAction()->text(), "Minimize Quillon");
    // The item's text names what the next toggle will do.
    window->Tray().ToggleWindow();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(window->Tray().ToggleAction()->text(), "Show Quillon");
    window->Tray().ToggleWindow();
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, WithNoNetworksTheUserIsOfferedTheListBuilder)
{
    Open(kNoWizards);
    window->show();
    Settle();
    window->FormShow();
    // With an empty network list, FormShow asks the user; the last question offers the list
    // builder.
    ASSERT_FALSE(prompt.asked.isEmpty());
    EXPECT_TRUE(prompt.asked.last().startsWith("You have no networks in your network list."));
}

TEST_F(MainWindowTest, TheTreeShowsNetworksSortedWithTheirCounters)
{
    Open(kNoWizards);
    AddChannel("Zeta", "#z");
    AddChannel("alpha", "#a");
    AddChannel("alpha", "#b");
    window->show();
    Settle();
    window->FormShow();
    QAbstractItemModel* tree = window->Tree().model();
    ASSERT_EQ(tree->rowCount(), 2);
    EXPECT_EQ(tree->index(0, 0).data().toString(), "alpha");
    // Networks are sorted without regard to case, and "Zeta" is shown as "zeta".
    EXPECT_EQ(tree->index(1, 0).data().toString(), "zeta");
    // The first network in the list is expanded.
    EXPECT_TRUE(window->Tree().isExpanded(tree->index(0, 0))) << "the first network is opened";
    window->RefreshCounters();
    // The counters are zero-padded, three digits for networks and four for channels.
    EXPECT_EQ(window->findChild<QLabel*>("networksCounter")->text(), "000/002");
    EXPECT_EQ(window->findChild<QLabel*>("channelsCounter")->text(), "0000/0003");
    EXPECT_EQ(window->findChild<QLabel*>("networkStatus")->text(), "Disconnected");
    // Each network row has an icon.
    EXPECT_FALSE(tree->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    SaveScreenshot(*window, "mainwindow-networks");
    window->showNormal();
    // Checked at a large and a small size, with a screenshot at each.
    for (const QSize size : {QSize(1280, 800), QSize(640, 480)}) {
        window->resize(size);
        Settle();
        SaveScreenshot(*window, QStringLiteral("mainwindow-%1x%2").arg(size.width()).arg(size.height()));
        // The packet details' captions are shown whole at either size.
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            // Only visible captions, the labels ending in ':', are checked.
            if (!label->isVisible() || !label->text().endsWith(u':')) continue;
            // A width below the size hint would cut the caption.
            EXPECT_GE(label->width(), label->sizeHint().width())
                << label->text().toStdString() << " at " << size.width() << "x" << size.height();
        }
    }
}

// ---- The first-start wizard -------------------------------------------------

struct WizardCase
{
    // One set of page-one fields and the expected error; an empty error means the page is
    // accepted.
    const char* nick;
    const char* fullName;
    const char* email;
    const char* error;
};

class SetupWizardTest : public MainWindowFixture, public ::testing::WithParamInterface<WizardCase>
{
};

TEST_P(SetupWizardTest, PageOneChecksEachFieldInTurn)
{
    const WizardCase& c = GetParam();
    Open();
    Tsetupwizard wizard(*engine);
    QString error;
    // Errors are recorded instead of shown in a box.
    wizard.SetErrorReporter([&](const QString& text) { error = text; });
    wizard.show();
    wizard.NickField()->setText(c.nick);
    wizard.FullNameField()->setText(c.fullName);
    wizard.EmailField()->setText(c.email);
    wizard.next();
    EXPECT_EQ(error, QString::fromLatin1(c.error));
    // The wizard stays on page 0 exactly when an error is expected.
    EXPECT_EQ(wizard.currentId() == 0, *c.error != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SetupWizardTest,
    ::testing::Values(WizardCase{"your_nick", "Ann Smith", "a@b.c", "You forgot to fill in or change your nickname."},
                      WizardCase{"", "Ann Smith", "a@b.c", "You forgot to fill in or change your nickname."},
                      WizardCase{"ann", "YOUR_FULLNAME", "a@b.c", "You forgot to fill in or change your fullname."},
                      WizardCase{"ann", "Ann Smith", "", "You forgot to fill in or change your email."},
                      WizardCase{"9ann", "Ann Smith", "a@b.c",
                                 "\"9ann\" cannot be used as a nick: use letters, digits, - and []\\`_^{|}, and begin "
                                 "with a letter or one of []\\`_^{|}."},
                      WizardCase{"ann smith", "Ann Smith", "a@b.c",
                                 "\"ann smith\" cannot be used as a nick: use letters, digits, - and []\\`_^{|}, and "
                                 "begin with a letter or one of []\\`_^{|}."},
                      WizardCase{"[ann]", "Ann Smith", "a@b.c", ""}));

TEST_F(MainWindowTest, TheWizardPutsTheNewNickFirstInMemoryAndInTheFile)
{
    // "ann" is already last in the stored nick list.
    Open("[settings]\nnicks=old1,old2,ann\ndnsservers=10.0.0.1,10.0.0.2\n");
    Tsetupwizard wizard(*engine);
    QString error;
    wizard.SetErrorReporter([&](const QString& text) { error = text; });
    wizard.SetAddressAsker([] { return QStringLiteral("10.0.0.2"); });
    wizard.show();
    wizard.NickField()->setText("ann");
    wizard.FullNameField()->setText("Ann Smith");
    wizard.EmailField()->setText("ann@example.org");
    wizard.next();
    ASSERT_EQ(wizard.currentId(), 1) << error.toStdString();
    // The first stored DNS server is shown at first.
    EXPECT_EQ(wizard.DnsServerText(), "10.0.0.1");
    wizard.ChangeDnsServer();
    EXPECT_EQ(wizard.DnsServerText(), "10.0.0.2");
    wizard.accept();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // After the wizard, "ann" leads the list and the list reads ann, old2.
    EXPECT_EQ(engine->NickList(), QStringList({"ann", "old2"}));
    SettingsStore reread(engine->Home().SettingsPath());
    EXPECT_EQ(reread.ReadNickList(), engine->NickList()) << "the same list in memory and in the file";
    DefaultAnswerPrompt quiet;
    const Settings stored = reread.ReadSettings(quiet).settings;
    EXPECT_EQ(stored.name, "Ann Smith");
    EXPECT_EQ(stored.identname, "ann");
    EXPECT_FALSE(stored.firststart);
    EXPECT_TRUE(stored.secondstart);
    // Only the chosen DNS server is stored.
    EXPECT_EQ(reread.ReadDNSServerList(), QStringList({"10.0.0.2"}));
}

TEST_F(MainWindowTest, TheWizardRefusesToFinishWithoutADnsServer)
{
    Open(kNoWizards);
    Tsetupwizard wizard(*engine);
    QString error;
    wizard.SetErrorReporter([&](const QString& text) { error = text; });
    // The asker returns text that is not an IP address, so the change is refused with a message.
    wizard.SetAddressAsker([] { return QStringLiteral("not an address"); });
    wizard.show();
    wizard.ChangeDnsServer();
    EXPECT_EQ(error, "\"not an address\" is not an IP address.");
}

} // namespace
} // namespace quillon::test

namespace quillon::test {
namespace {

// A named case: the wanted rectangle and where ClampToScreens must put it.
struct PlacementCase
{
    const char* name;
    QRect wanted;
    QRect expected;
};

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

// Two screens side by side, the second one smaller.
const QList<QRect> kScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

TEST_P(WindowPlacementTest, NoWindowIsLostOffTheScreens)
{
    EXPECT_EQ(ClampToScreens(GetParam().wanted, kScreens), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowPlacementTest,
    ::testing::Values(PlacementCase{"inside", QRect(116, 56, 812, 644), QRect(116, 56, 812, 644)},
                      PlacementCase{"on the second screen", QRect(2000, 100, 800, 600), QRect(2000, 100, 800, 600)},
                      PlacementCase{"on a screen since removed", QRect(5000, 100, 800, 600), QRect(1120, 100, 800, 600)},
                      PlacementCase{"above the top", QRect(100, -500, 800, 600), QRect(100, 0, 800, 600)},
                      PlacementCase{"larger than the screen", QRect(0, 0, 9000, 9000), QRect(0, 0, 1920, 1080)},
                      PlacementCase{"too small to use", QRect(10, 10, 5, 5), QRect(10, 10, 320, 240)}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the spaces become
        // underscores.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(PanelSize, StaysBetweenAUsableMinimumAndMostOfTheSpace)
{
    EXPECT_EQ(ClampPanelSize(160, 800), 160);
    // Below the minimum the size is raised to 40.
    EXPECT_EQ(ClampPanelSize(-20, 800), 40);
    // For 800 of space the size is held at 600 at most.
    EXPECT_EQ(ClampPanelSize(99999, 800), 600);
}

// The power-off that "Shutdown when finished" asks for, recorded.
class FakePower : public SystemPower
{
public:
    // Counts every call and, when not allowed, reports an error and returns false.
    bool PowerOff(QString* error) override
    {
        ++calls;
        if (!allowed && error) *error = QStringLiteral("not permitted");
        return allowed;
    }
    bool allowed = true;
    int calls = 0;
};

TEST_F(MainWindowTest, ShutdownWhenFinishedCountsDownAndCanBeCancelled)
{
    Open(kNoWizards);
    window->show();
    Settle();
    FakePower power;
    // The fake power is used in place of the real one, so nothing is powered off.
    window->SetSystemPower(&power);
    auto channel = AddChannel("net", "#chan");
    auto first = Queue(channel, "a", "#1");
    auto second = Queue(channel, "b", "#2");
    window->Action("shutdownWhenFinished")->setChecked(true);

    // Cancelled during the countdown: nothing happens, the item is off.
    window->SetCountdownTick(60'000);
    WhenModalShows([](QWidget* countdown) {
        EXPECT_EQ(countdown->objectName(), "shutdownCountdown");
        countdown->findChild<QPushButton*>("no")->click();
    });
    first->SetState(S::Done, {}, "done");
    // Done and Fatal end both requests, so the queue has finished and the countdown starts.
    second->SetState(S::Fatal, {}, "gone");
    Settle();
    EXPECT_EQ(power.calls, 0);
    // Cancelling the countdown turns the item off as well.
    EXPECT_FALSE(window->Action("shutdownWhenFinished")->isChecked());

    // Left alone, the countdown ends in the shutdown and the program ends
    // without asking.
    window->Action("shutdownWhenFinished")->setChecked(true);
    // A 1 ms tick lets the countdown run out at once.
    window->SetCountdownTick(1);
    auto third = Queue(channel, "c", "#3");
    // The third request's end finishes the queue again.
    third->SetState(S::Done, {}, "done");
    Settle();
    EXPECT_EQ(power.calls, 1);
    EXPECT_TRUE(window->ShutdownRequested());
    // The shutdown makes the window quit without asking first.
    EXPECT_TRUE(window->Quitting());
}

} // namespace
} // namespace quillon::test
