// The "XDCC List requests" tab, its pop-up menu and keys, the "Manually add
// XDCC List request" dialog and "Request XDCC List" of the packet list, driven
// through their widgets offscreen.

#include "gui/mainwindowfixture.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"
#include "offers/packetlistmodel.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "offers/ui/packetlistpanel.h"
#include "offers/ui/packetsform.h"
#include "queue/downloadcontroller.h"
#include "queue/ui/xdcclistadddialog.h"
#include "queue/ui/xdcclistview.h"
#include "queue/xdcclistmodel.h"
#include "queue/xdcclistrequests.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>

namespace quillon::test {
namespace {

using L = XdccListState;

// Shows the main window with the XDCC list tab current and one channel "#chan" on network "net".
// The channel is marked joined without any server.
class XdccListTab : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        // The test's own reference to the channel is dropped before the base fixture's teardown
        // runs.
        m_channel.reset();
        MainWindowFixture::TearDown();
    }

    void Start()
    {
        Open(kNoWizards);
        m_channel = AddChannel(QStringLiteral("net"), QStringLiteral("#chan"));
        // The status is set directly, so the channel counts as joined for the view and the dialog
        // without a connection.
        m_channel->SetStatus(ChannelStatus::Joined);
        window->resize(1000, 700);
        window->show();
        // The first Settle lets the shown window process its pending events. The second makes the
        // tab switch take effect before any test reads the view.
        Settle();
        window->BottomTabs().setCurrentWidget(&View());
        Settle();
    }

    XdccListRequests& Lists() { return engine->Downloads().Lists(); }
    XdccListView& View() { return window->XdccList(); }

    // Creates a request on "net" and the fixture's channel, then puts it straight into the given
    // state with the given last message.
    std::shared_ptr<XdccListRequest> Add(const QString& nick, L state, const QString& message)
    {
        auto network = engine->Networks().Find(QStringLiteral("net"));
        auto request = Lists().AddXdccListRequest(network, m_channel, nick, {});
        Lists().SetListState(*request, state, message);
        return request;
    }

    void Focus(const std::shared_ptr<XdccListRequest>& request)
    {
        // Settling first lets the model pick up requests added just before this call, so RowOf can
        // find the row.
        Settle();
        const int row = View().Model().RowOf(request->Id);
        // The row is found by Id in the source model and then mapped through the sort proxy,
        // because the view shows proxy rows. Without the mapping, a sorted view would select the
        // wrong request.
        const QModelIndex index = View().SortModel().mapFromSource(View().Model().index(row, 0));
        // ClearAndSelect with Rows makes this the only selected and current row, which the context
        // menu and the keys act on.
        View().selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    }

    QStringList BotColumn()
    {
        QStringList nicks;
        // The rows are read through the sort proxy, so the names come out in the order the view
        // shows them.
        for (int row = 0; row < View().SortModel().rowCount(); ++row)
            nicks << View().SortModel().index(row, XdccListModel::BotColumn).data().toString();
        return nicks;
    }

    // The window's own items are in the menu without being its children.
    static QAction* Item(QMenu& menu, const char* name)
    {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QLatin1String(name)) return action;
        }
        // Callers dereference the result directly, so a missing item crashes the test rather than
        // failing one check.
        return nullptr;
    }

    QString SettingsFile()
    {
        QFile file(dir.filePath(QStringLiteral("home/ini/settings.ini")));
        // A failed open is reported, and the empty contents then fail the caller's checks too.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    std::shared_ptr<TxIrcChannel> m_channel;
};

TEST_F(XdccListTab, ShowsTheRequestsSortsAndReportsTheLastMessage)
{
    Start();
    const QStringList headers{"Bot", "Network", "Channel", "Status", "#", "Last response/request"};
    for (int column = 0; column < headers.size(); ++column)
        EXPECT_EQ(View().model()->headerData(column, Qt::Horizontal).toString(), headers[column]);

    auto receiving = Add(QStringLiteral("Zebra"), L::ListReceiving, QStringLiteral("#3 <b>bold</b> pack"));
    auto denied = Add(QStringLiteral("alpha"), L::ListDenied, QStringLiteral("XDCC LIST Denied."));
    auto timedOut = Add(QStringLiteral("Mid"), L::ListTimedOut, QStringLiteral("Request timed out"));
    receiving->Attempts = 10;
    denied->Attempts = 2;
    Settle();
    // Before any header is clicked, the rows keep the order in which they were added.
    EXPECT_EQ(BotColumn(), (QStringList{"Zebra", "alpha", "Mid"})) << "the order they came in";

    QHeaderView* head = View().header();
    head->sectionClicked(XdccListModel::BotColumn);
    // The first click sorts ascending and ignores case: "alpha" < "Mid" < "Zebra". A
    // case-sensitive sort would have put "alpha" last.
    EXPECT_EQ(BotColumn(), (QStringList{"alpha", "Mid", "Zebra"}));
    head->sectionClicked(XdccListModel::BotColumn);
    // A second click on the same header reverses the order.
    EXPECT_EQ(BotColumn(), (QStringList{"Zebra", "Mid", "alpha"}));
    head->sectionClicked(XdccListModel::AttemptsColumn);
    // Mid keeps the single attempt of a new request, so the numeric order is 1, 2, 10. Compared as
    // text, "10" would sort before "2".
    EXPECT_EQ(BotColumn(), (QStringList{"Mid", "alpha", "Zebra"})) << "1 < 2 < 10 as numbers";
    head->sectionClicked(XdccListModel::StatusColumn);
    EXPECT_EQ(BotColumn(), (QStringList{"alpha", "Zebra", "Mid"}));

    Focus(receiving);
    Settle();
    // The bot's text is HTML-escaped, so its "<b>" shows literally after the bold label.
    EXPECT_EQ(window->MessagePanel().text(), "<b>Last Message: </b>#3 &lt;b&gt;bold&lt;/b&gt; pack");
    // The line comes from "zebra" in lower case and still updates the request made for "Zebra".
    Lists().BotLine(*engine->Networks().Find(QStringLiteral("net")), QStringLiteral("zebra"),
                    QStringLiteral("#4 next"), QStringLiteral("#4 next"));
    Settle();
    EXPECT_EQ(window->MessagePanel().text(), "<b>Last Message: </b>#4 next") << "follows the bot's lines";

    SaveScreenshot(*window, QStringLiteral("xdcclist-tab"));
}

TEST_F(XdccListTab, TheMenuFollowsTheFocusedRequestAndItsKeysAct)
{
    Start();
    {
        // With no requests, the per-request items and clearing are disabled, but manual adding
        // stays available.
        std::unique_ptr<QMenu> empty(View().BuildContextMenu());
        EXPECT_FALSE(Item(*empty, "clearListRequests")->isEnabled());
        EXPECT_FALSE(Item(*empty, "removeListRequest")->isEnabled());
        EXPECT_TRUE(Item(*empty, "xdccListManuallyAdd")->isEnabled()) << "a network list file is open";
        EXPECT_EQ(Item(*empty, "xdccListManuallyAdd")->statusTip(), "Opens Manually add XDCC List request dialog");
        EXPECT_TRUE(Item(*empty, "xdccListAutoClear")->isCheckable());
    }
    auto asking = Add(QStringLiteral("Asked"), L::ListRequesting, QStringLiteral("Requesting XDCC List"));
    auto paused = Add(QStringLiteral("Paused"), L::ListPaused, QStringLiteral("Pausing request"));
    Settle();
    {
        // When requests exist but none is focused, only clearing is enabled.
        std::unique_ptr<QMenu> none(View().BuildContextMenu());
        EXPECT_TRUE(Item(*none, "clearListRequests")->isEnabled());
        for (const char* item : {"removeListRequest", "resetListRequest", "pauseListRequest", "searchOnListBot"})
            EXPECT_FALSE(Item(*none, item)->isEnabled()) << item;
    }
    Focus(asking);
    {
        std::unique_ptr<QMenu> menu(View().BuildContextMenu());
        // For a request still being asked, the remove item reads as a cancel.
        EXPECT_EQ(Item(*menu, "removeListRequest")->text(), "Cancel request");
        EXPECT_EQ(Item(*menu, "removeListRequest")->statusTip(), "Cancels request");
        EXPECT_FALSE(Item(*menu, "pauseListRequest")->isEnabled());
        EXPECT_FALSE(Item(*menu, "resetListRequest")->isEnabled());
        EXPECT_TRUE(Item(*menu, "searchOnListBot")->isEnabled());
    }
    // Delete on an active request only cancels it and the row stays. Contrast this with the
    // finished request at the end of this test.
    QTest::keyClick(&View(), Qt::Key_Delete);
    EXPECT_EQ(asking->State, L::ListCancelled);
    {
        std::unique_ptr<QMenu> menu(View().BuildContextMenu());
        EXPECT_EQ(Item(*menu, "removeListRequest")->text(), "Remove request");
        EXPECT_EQ(Item(*menu, "removeListRequest")->statusTip(), "Removes request");
        // Reset is offered once the request is cancelled and sends it back to Requesting.
        Item(*menu, "resetListRequest")->trigger();
    }
    EXPECT_EQ(asking->State, L::ListRequesting);
    EXPECT_EQ(asking->Attempts, 1) << "reset to none, then asked";

    Focus(paused);
    {
        std::unique_ptr<QMenu> menu(View().BuildContextMenu());
        QAction* pause = Item(*menu, "pauseListRequest");
        EXPECT_TRUE(pause->isEnabled());
        // A paused request shows the pause item checked, and triggering it again resumes the
        // request.
        EXPECT_TRUE(pause->isChecked());
        pause->trigger();
    }
    EXPECT_EQ(paused->State, L::ListRequesting);

    // Enter searches the offers for the bot (none known: the user is told).
    prompt.told.clear();
    QTest::keyClick(&View(), Qt::Key_Return);
    EXPECT_TRUE(prompt.told.contains(QStringLiteral("No packs found."))) << prompt.told.join('\n').toStdString();

    // Once the request is Done, Delete removes its row at once instead of cancelling it first.
    Lists().SetListState(*paused, L::ListDone);
    QTest::keyClick(&View(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(BotColumn(), (QStringList{"Asked"})) << "a finished request goes at once";
}

TEST_F(XdccListTab, AutoClearIsStoredAtEachToggle)
{
    Start();
    QAction* autoClear = window->Action(QStringLiteral("xdccListAutoClear"));
    ASSERT_NE(autoClear, nullptr);
    EXPECT_FALSE(autoClear->isChecked());
    autoClear->trigger();
    // The setting is read back both from the list object and from the saved file after each
    // trigger. This shows it is written on every toggle, not only at exit.
    EXPECT_TRUE(Lists().AutoClear());
    EXPECT_TRUE(SettingsFile().contains(QStringLiteral("autoclear2=1"))) << SettingsFile().toStdString();
    autoClear->trigger();
    EXPECT_FALSE(Lists().AutoClear());
    EXPECT_TRUE(SettingsFile().contains(QStringLiteral("autoclear2=0")));
}

TEST_F(XdccListTab, RequestXdccListAsksThePacksBotOnItsOwnNetworkAndChannel)
{
    Start();
    TxIrcOffers& offers = engine->Offers().Offers();
    auto network = engine->Networks().Find(QStringLiteral("net"));
    // A bot with one pack on the fixture's channel and network.
    auto bot = offers.FindOrAddBot(QStringLiteral("ListedBot"), m_channel, network);
    offers.AddPack(QStringLiteral("#1"), QStringLiteral("1.0M"), QStringLiteral("a pack"), bot);
    // Running the offers job's timer by hand is what puts the pack into the packet list model.
    engine->Offers().Jobs().Timer1Timer();
    Settle();
    PacketListPanel& packets = window->PacketsWindow()->Panel();
    ASSERT_EQ(packets.Model().rowCount(), 1);
    packets.List().selectionModel()->setCurrentIndex(packets.Model().index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        // This menu's items are found with findChild, unlike the tab's menu, whose window items
        // are not children of the menu.
        std::unique_ptr<QMenu> menu(packets.BuildContextMenu(0));
        QAction* item = menu->findChild<QAction*>(QStringLiteral("requestXdccList"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
    }
    const auto requests = Lists().Snapshot();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->Nick, "ListedBot");
    // The request holds weak pointers; locking them shows it was tied to the pack's own network
    // and channel.
    EXPECT_EQ(requests[0]->Network.lock(), network);
    EXPECT_EQ(requests[0]->Channel.lock(), m_channel);
    // Nothing fills in a pool for a request made from the packet list.
    EXPECT_TRUE(requests[0]->Pool.isEmpty());
    Settle();
    EXPECT_EQ(BotColumn(), (QStringList{"ListedBot"}));
}

// ---- The dialog -------------------------------------------------------------------

struct DialogCase
{
    const char* name;
    // Passed to the dialog's constructor; it starts the dialog filtering the networks to connected
    // ones.
    bool onlyConnected;
    const char* network; // "" leaves the choice as it comes
    bool noChannel;
    const char* bot;
    const char* error; // "" when it adds
    // The object name of the widget that should hold focus after the error; unused when the case
    // adds.
    const char* focused;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class AddDialog : public XdccListTab, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(AddDialog, ChecksItsFieldsInOrder)
{
    const DialogCase& c = GetParam();
    Start();
    // Three more networks: "beta", which is then logged in, "Alpha", and "empty", whose only
    // channel is removed so that it has none.
    AddChannel(QStringLiteral("beta"), QStringLiteral("#b"));
    AddChannel(QStringLiteral("Alpha"), QStringLiteral("#a1"));
    AddChannel(QStringLiteral("empty"), QStringLiteral("#gone"));
    engine->Networks().Find(QStringLiteral("empty"))->RemoveChannel(QStringLiteral("#gone"));
    engine->Networks().Find(QStringLiteral("beta"))->SetStatus(NetworkStatus::Loggedin);

    DefaultAnswerPrompt answers;
    XdccListAddDialog dialog(engine->Networks(), Lists(), answers, c.onlyConnected, window.get());
    dialog.show();
    // An empty network text keeps the dialog's own choice. With only connected networks listed,
    // that choice is "beta", the only logged-in network.
    if (*c.network) dialog.NetworkBox().setCurrentText(QString::fromLatin1(c.network));
    // Index -1 leaves the channel box with no selection.
    if (c.noChannel) dialog.ChannelBox().setCurrentIndex(-1);
    dialog.BotEdit().setText(QString::fromLatin1(c.bot));
    dialog.PoolEdit().setText(QStringLiteral("pool1"));
    dialog.AddButton().click();

    if (!*c.error) {
        EXPECT_TRUE(answers.told.isEmpty()) << answers.told.join('\n').toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_NE(dialog.Added(), nullptr);
        // The expected nick is trimmed, so "  SomeBot " must be added as "SomeBot".
        EXPECT_EQ(dialog.Added()->Nick, QString::fromLatin1(c.bot).trimmed());
        EXPECT_EQ(dialog.Added()->Pool, "pool1");
        EXPECT_EQ(dialog.Added()->Network.lock()->Name, dialog.NetworkBox().currentText());
        return;
    }
    // Exactly one message is shown. The dialog stays open, nothing is added, and focus moves to
    // the field at fault.
    EXPECT_EQ(answers.told, QStringList{QString::fromLatin1(c.error)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Lists().Count(), 0);
    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget()->objectName(), QString::fromLatin1(c.focused));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddDialog,
    ::testing::Values(
        DialogCase{"adds", false, "beta", false, "  SomeBot ", "", ""},
        DialogCase{"only_connected_adds", true, "", false, "SomeBot", "", ""},
        DialogCase{"network_without_channels", false, "empty", false, "SomeBot", "Please choose a valid channel.",
                   "channel"},
        DialogCase{"no_channel_chosen", false, "beta", true, "SomeBot", "Please choose a valid channel.", "channel"},
        DialogCase{"blank_bot", false, "beta", false, "   ", "Please fill in a bot name.", "bot"},
        // The channel is checked before the bot.
        DialogCase{"channel_before_bot", false, "beta", true, "", "Please choose a valid channel.", "channel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdccListTab, TheDialogListsNetworksSortedAndFiltersTheUnconnected)
{
    Start();
    AddChannel(QStringLiteral("beta"), QStringLiteral("#b1"));
    AddChannel(QStringLiteral("beta"), QStringLiteral("#b2"));
    AddChannel(QStringLiteral("Alpha"), QStringLiteral("#a"));
    engine->Networks().Find(QStringLiteral("beta"))->SetStatus(NetworkStatus::Loggedin);
    DefaultAnswerPrompt answers;
    XdccListAddDialog dialog(engine->Networks(), Lists(), answers, true, window.get());
    const auto names = [&dialog] {
        QStringList items;
        for (int i = 0; i < dialog.NetworkBox().count(); ++i)
            items << dialog.NetworkBox().itemText(i);
        return items;
    };
    EXPECT_TRUE(dialog.OnlyConnectedBox().isChecked());
    EXPECT_EQ(names(), (QStringList{"beta"}));
    // "beta" has "#b1" and "#b2", and the first channel is selected.
    EXPECT_EQ(dialog.ChannelBox().count(), 2);
    EXPECT_EQ(dialog.ChannelBox().currentIndex(), 0);
    dialog.OnlyConnectedBox().setChecked(false);
    // Unchecking lists every network, including the unconnected ones. The network added as "Alpha"
    // is shown as "alpha".
    EXPECT_EQ(names(), (QStringList{"alpha", "beta", "net"}));
    EXPECT_EQ(dialog.NetworkBox().currentText(), "beta") << "the choice stays";

    // With nothing connected there is no network to choose.
    engine->Networks().Find(QStringLiteral("beta"))->SetStatus(NetworkStatus::Disconnected);
    dialog.OnlyConnectedBox().setChecked(true);
    EXPECT_EQ(dialog.NetworkBox().count(), 0);
    dialog.BotEdit().setText(QStringLiteral("SomeBot"));
    // AddCommand is called directly, so the network check runs even though the dialog is never
    // shown.
    dialog.AddCommand();
    EXPECT_EQ(answers.told, QStringList{"Please choose a valid network."});
    EXPECT_EQ(dialog.focusWidget()->objectName(), "network");

    SaveScreenshot(dialog, QStringLiteral("xdcclist-dialog"));
}

TEST_F(XdccListTab, ManuallyAddOpensTheDialog)
{
    Start();
    bool ran = false;
    // The runner stands in for running the dialog modally. Returning Rejected adds nothing, and
    // the flag proves that the action reached the runner.
    window->SetDialogRunner([&ran](QDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "Manually add XDCC List request");
        return int(QDialog::Rejected);
    });
    window->Action(QStringLiteral("xdccListManuallyAdd"))->trigger();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace quillon::test
