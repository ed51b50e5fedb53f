// Editing the network list from the main window: the tree's Add, Edit and
// Remove items open the dialogs, which change the list, its file and the tree.

#include "gui/mainwindowfixture.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "netlist/ui/networkform.h"
#include "netlist/actionsbracket.h"
#include "netlist/ui/channelform.h"
#include "netlist/ui/cleanupdialog.h"
#include "netlist/ui/networktreeview.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>

namespace quillon::test {
namespace {

class NetworkEditing : public MainWindowFixture
{
protected:
    // The pop-up menu's item by its path ("Add/Network", "Edit").
    QAction* MenuItem(const QString& path)
    {
        QMenu* menu = window->Tree().BuildContextMenu();
        menu->deleteLater();
        const QStringList parts = path.split(QLatin1Char('/'));
        QMenu* at = menu;
        for (int i = 0; i < parts.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* action : at->actions()) {
                if (action->text() == parts[i]) found = action;
            }
            if (!found) return nullptr;
            if (i + 1 == parts.size()) return found;
            at = found->menu();
            if (!at) return nullptr;
        }
        return nullptr;
    }

    QByteArray ListFile() const
    {
        QFile file(engine->NetList().Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(NetworkEditing, AddNetworkStoresItSelectsItAndOffersTheEditDialog)
{
    Open();
    QAction* add = MenuItem(QStringLiteral("Add/Network"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    // With nothing selected, only a network can be added.
    EXPECT_FALSE(MenuItem(QStringLiteral("Add/Server"))->isEnabled());
    EXPECT_FALSE(MenuItem(QStringLiteral("Edit"))->isEnabled());
    QString editTitle;
    bool pagesShown = false;
    WhenModalShows([&](QWidget* dialog) {
        auto* form = qobject_cast<NetworkForm*>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Add new network");
        form->NameEdit().setText(QStringLiteral("efnet"));
        // The question after the add takes its default (Yes): the edit dialog follows.
        WhenModalShows([&](QWidget* next) {
            auto* edit = qobject_cast<NetworkForm*>(next);
            ASSERT_NE(edit, nullptr);
            editTitle = edit->windowTitle();
            pagesShown = !edit->PageControl().isHidden();
            edit->reject();
        });
        form->OkCommand();
    });
    add->trigger();
    EXPECT_EQ(editTitle, "Edit network efnet");
    EXPECT_TRUE(pagesShown);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.front().endsWith("add servers and channels to network efnet?"));
    const auto network = engine->NetList().FindNetwork(QStringLiteral("efnet"));
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(window->Tree().SelectedNetwork(), network);
    EXPECT_TRUE(ListFile().contains("name=\"efnet\""));
}

TEST_F(NetworkEditing, AListedNameIsToldAndTheDialogOpensAnew)
{
    Open();
    AddChannel(QStringLiteral("efnet"), QStringLiteral("#a"));
    QString secondName = QStringLiteral("not opened");
    WhenModalShows([&](QWidget* dialog) {
        auto* form = qobject_cast<NetworkForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->NameEdit().setText(QStringLiteral("EFNET"));
        WhenModalShows([&](QWidget* next) {
            auto* again = qobject_cast<NetworkForm*>(next);
            ASSERT_NE(again, nullptr);
            secondName = again->NameEdit().text();
            again->reject();
        });
        form->OkCommand();
    });
    MenuItem(QStringLiteral("Add/Network"))->trigger();
    EXPECT_TRUE(prompt.told.contains("Network already exists."));
    EXPECT_EQ(secondName, "");
    EXPECT_EQ(engine->Networks().Count(), 1);
}

TEST_F(NetworkEditing, EditChannelRenamesItAndAnotherChannelsNameIsRefused)
{
    Open();
    const auto channel = AddChannel(QStringLiteral("efnet"), QStringLiteral("#a"));
    AddChannel(QStringLiteral("efnet"), QStringLiteral("#b"));
    window->Tree().SelectNetwork(engine->NetList().FindNetwork(QStringLiteral("efnet")));
    window->Tree().setCurrentIndex(window->Tree().currentIndex().model()->index(0, 0, window->Tree().currentIndex()));
    ASSERT_EQ(window->Tree().SelectedChannel(), channel);
    const auto renameTo = [&](const QString& name) {
        WhenModalShows([&, name](QWidget* dialog) {
            auto* form = qobject_cast<ChannelForm*>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), "Edit channel from efnet");
            form->NameEdit().setText(name);
            form->OkCommand();
        });
        MenuItem(QStringLiteral("Edit"))->trigger();
    };
    renameTo(QStringLiteral("#B"));
    EXPECT_TRUE(prompt.told.contains("Channel already exists."));
    EXPECT_EQ(channel->Name, "#a");
    renameTo(QStringLiteral("xdcc"));
    EXPECT_EQ(channel->Name, "#xdcc");
    EXPECT_TRUE(ListFile().contains("name=\"#xdcc\""));
    EXPECT_FALSE(ListFile().contains("name=\"#a\""));
}

TEST_F(NetworkEditing, RemoveAsksForANetworkAndTakesAChannelAtOnce)
{
    Open();
    const auto channel = AddChannel(QStringLiteral("efnet"), QStringLiteral("#a"));
    const auto network = engine->NetList().FindNetwork(QStringLiteral("efnet"));
    window->Tree().SelectNetwork(network);
    MenuItem(QStringLiteral("Remove"))->trigger();
    // The question's default is No.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked.front(), "Are you sure you want to remove this network?");
    EXPECT_NE(engine->NetList().FindNetwork(QStringLiteral("efnet")), nullptr);

    window->Tree().setCurrentIndex(window->Tree().currentIndex().model()->index(0, 0, window->Tree().currentIndex()));
    ASSERT_EQ(window->Tree().SelectedChannel(), channel);
    MenuItem(QStringLiteral("Remove"))->trigger();
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(network->FindChannel(QStringLiteral("#a")), nullptr);
    EXPECT_FALSE(ListFile().contains("name=\"#a\""));
    EXPECT_TRUE(window->menuBar()->isEnabled());
}

TEST_F(NetworkEditing, CleanUpDialogRunsTheCleanUpAndStampsItsLines)
{
    Open();
    AddChannel(QStringLiteral("efnet"), QStringLiteral("#a"));
    QStringList lines;
    WhenModalShows([&](QWidget* dialog) {
        auto* cleanup = qobject_cast<CleanupDialog*>(dialog);
        ASSERT_NE(cleanup, nullptr);
        EXPECT_EQ(cleanup->windowTitle(), "Channel/network cleanup");
        cleanup->SimulateBox().setChecked(true);
        cleanup->CleanCommand();
        for (int row = 0; row < cleanup->Messages().count(); ++row)
            lines.append(cleanup->Messages().item(row)->text());
        cleanup->reject();
    });
    window->findChild<QAction*>(QStringLiteral("listCleanUp"))->trigger();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d\d:\d\d\] )")).match(lines.front()).hasMatch())
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith("*** Finished cleaning up empty channels/networks (c=0/n=0) - simulation"))
        << lines.front().toStdString();
    // Nothing was held off after the dialog closed.
    EXPECT_TRUE(engine->Actions().ActionsAllowed());
}

// While a timed clean-up runs, nothing that edits the list or queues into it
// is offered: the File menu, the two "Manually add" items (even after the
// XDCC list tab is shown again) and the tree's pop-up menu.
TEST_F(NetworkEditing, TimedCleanUpTakesAwayEditingAndManualAdding)
{
    Open();
    QAction* manual = window->findChild<QAction*>(QStringLiteral("manuallyAdd"));
    QAction* listManual = window->findChild<QAction*>(QStringLiteral("xdccListManuallyAdd"));
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(listManual, nullptr);
    ASSERT_TRUE(manual->isEnabled());

    emit engine->maintenanceRunning(true);
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("bottomTabs"));
    if (tabs) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setCurrentIndex(i);
    }
    EXPECT_FALSE(manual->isEnabled());
    EXPECT_FALSE(listManual->isEnabled());
    EXPECT_FALSE(window->menuBar()->actions().value(0)->isEnabled());
    EXPECT_EQ(window->Tree().contextMenuPolicy(), Qt::PreventContextMenu);

    emit engine->maintenanceRunning(false);
    EXPECT_TRUE(manual->isEnabled());
    EXPECT_TRUE(listManual->isEnabled());
    EXPECT_TRUE(window->menuBar()->actions().value(0)->isEnabled());
}

} // namespace
} // namespace quillon::test
