// The windows of links and manual adds: the "Manually add to queue" dialog
// and its checks, the "URL link" dialog, and the clipboard watcher.

#include "gui/mainwindowfixture.h"

#include "irc/networkregistry.h"
#include "irc/txircnetwork.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/ui/manualadddialog.h"
#include "queue/ui/networkchannelpicker.h"
#include "queue/ui/urllinkdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillon::test {

namespace {

// Test base for the link and manual-add windows, built on the main-window fixture.
class LinkWindows : public MainWindowFixture
{
protected:
    // The number of requests now in the download queue.
    int Requests() { return engine->Downloads().Queue().Requests().Count(); }
    // Looks a child up by object name. A miss is reported with that name through EXPECT, so the
    // test keeps running.
    template <typename T>
    static T* Child(QWidget* parent, const char* name)
    {
        T* child = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Type(QWidget* dialog, const char* field, const QString& text)
    {
        Child<QLineEdit>(dialog, field)->setText(text);
    }
};

TEST_F(LinkWindows, ManualAddChecksItsFieldsAsksAboutLargeRangesAndQueues)
{
    // Opened without extra settings.
    Open();
    AddChannel(QStringLiteral("handnet"), QStringLiteral("#chan"));
    window->show();
    // FormShow runs the window's work on being shown, which the manual-add action needs.
    window->FormShow();
    QAction* manuallyAdd = window->Action(QStringLiteral("manuallyAdd"));
    ASSERT_TRUE(manuallyAdd->isEnabled());
    manuallyAdd->trigger();
    Settle();
    ManualAddDialog* dialog = window->ManualAddWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manually add to queue"));

    // The network is not connected: listed only without the filter.
    QComboBox* network = Child<QComboBox>(dialog, "network");
    // The network has no connection, so the "only connected" filter leaves the list empty.
    EXPECT_EQ(network->count(), 0);
    // Unchecking the filter lists the unconnected network and its channel.
    Child<QCheckBox>(dialog, "onlyConnected")->setChecked(false);
    ASSERT_EQ(network->count(), 1);
    EXPECT_EQ(network->currentText(), QStringLiteral("handnet"));
    EXPECT_EQ(Child<QComboBox>(dialog, "channel")->currentText(), QStringLiteral("#chan"));

    QPushButton* queue = Child<QPushButton>(dialog, "queue");
    queue->click();
    // value() returns an empty string rather than failing when nothing was told.
    EXPECT_EQ(prompt.told.value(prompt.told.size() - 1), QStringLiteral("Please fill in a bot name."));
    // After the error the focus is put on the empty bot field.
    EXPECT_EQ(dialog->focusWidget(), Child<QLineEdit>(dialog, "bot"));

    Type(dialog, "bot", QStringLiteral("SomeBot"));
    Type(dialog, "pack", QStringLiteral("1"));
    // Packs 1 to 500 make a range large enough to ask about.
    Type(dialog, "to", QStringLiteral("500"));
    queue->click();
    // Asked, answered No by default: nothing queued, the dialog stays.
    EXPECT_TRUE(prompt.asked.value(prompt.asked.size() - 1).startsWith(QStringLiteral("Queue 500 packs")));
    EXPECT_EQ(Requests(), 0);
    EXPECT_TRUE(dialog->isVisible());

    Child<QCheckBox>(dialog, "customCommand")->setChecked(true);
    // Turning the custom command on fills in the default command pattern.
    EXPECT_EQ(Child<QLineEdit>(dialog, "command")->text(), QStringLiteral("/msg [bot] xdcc send #n"));
    Type(dialog, "pack", QStringLiteral("#5"));
    // Packs #5 to 7 make three requests.
    Type(dialog, "to", QStringLiteral("7"));
    SaveScreenshot(*dialog, QStringLiteral("manual-add"));
    queue->click();
    Settle();
    // Three requests were queued, one for each pack 5, 6 and 7.
    EXPECT_EQ(Requests(), 3);
    // After queuing, the dialog is either gone or hidden.
    EXPECT_FALSE(window->ManualAddWindow() && window->ManualAddWindow()->isVisible());
}

TEST_F(LinkWindows, UrlLinkDialogAsksForTheNetworkOfAnUnknownServer)
{
    // With fastaddirclinks=0 a link is not added at once and opens the URL link dialog.
    Open("[settings]\nfastaddirclinks=0\nfirststart=0\nsecondstart=0\n");
    window->show();
    window->FormShow();

    // No networks yet: "Add" without one says so and keeps the dialog.
    WhenModalShows([this](QWidget* modal) {
        auto* dialog = qobject_cast<UrlLinkDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("URL link"));
        Child<QPushButton>(dialog, "add")->click();
        EXPECT_EQ(prompt.told.value(prompt.told.size() - 1), QStringLiteral("Please select a network."));
        EXPECT_TRUE(dialog->isVisible());
        // A link without a channel shows no channel label.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("channelName")), nullptr);
        Child<QPushButton>(dialog, "cancel")->click();
    });
    engine->OpenLink(QStringLiteral("irc://irc.example.net"));
    // Cancelling leaves the network list empty.
    EXPECT_EQ(engine->Networks().Count(), 0);

    // A network named through "Add" takes the link's server, channel and pack.
    WhenModalShows([this](QWidget* modal) {
        auto* dialog = qobject_cast<UrlLinkDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The server label carries the port from the link.
        EXPECT_EQ(Child<QLabel>(dialog, "server")->text(), QStringLiteral("irc.example.net:7000"));
        EXPECT_EQ(Child<QLabel>(dialog, "channelName")->text(), QStringLiteral("chan"));
        // The name asker is replaced, so "Add network" names the new network without a real
        // prompt.
        dialog->Picker()->SetAskNetworkName([] { return QStringLiteral("picked"); });
        Child<QPushButton>(dialog, "addNetwork")->click();
        EXPECT_EQ(dialog->Picker()->Network(), QStringLiteral("picked"));
        SaveScreenshot(*dialog, QStringLiteral("url-link"));
        Child<QPushButton>(dialog, "add")->click();
    });
    engine->OpenLink(QStringLiteral("xdcc://irc.example.net:7000/chan/Bot/4"));
    const auto picked = engine->Networks().Find(QStringLiteral("picked"));
    ASSERT_TRUE(picked);
    // The new network holds the link's server, without the port.
    EXPECT_TRUE(picked->FindServer(QStringLiteral("irc.example.net")));
    // The accepted link queued one request, for pack 4.
    EXPECT_EQ(Requests(), 1);
}

TEST_F(LinkWindows, ACopiedLinkIsOpenedOnceTheWindowShows)
{
    // With fastaddirclinks=1 copied links are added without a dialog.
    Open("[settings]\nfastaddirclinks=1\nfirststart=0\nsecondstart=0\n");
    QClipboard* clipboard = QApplication::clipboard();
    // Before the window shows, copies are left alone.
    clipboard->setText(QStringLiteral("xdcc://irc.example.net/chan/EarlyBot/1"));
    Settle();
    EXPECT_EQ(Requests(), 0);

    window->show();
    window->FormShow();
    // A link with a file name after the pack is still accepted.
    clipboard->setText(QStringLiteral("xdcc://irc.example.net/chan/CopyBot/2/some file.mkv"));
    Settle();
    EXPECT_EQ(Requests(), 1);
    // Plain words, two links in one text and a 3000-character link are each left alone.
    for (const QString& text : {QStringLiteral("just words"), QStringLiteral("irc://a\nxdcc://b/c/d/1"),
                                QStringLiteral("xdcc://") + QString(3000, QLatin1Char('x'))}) {
        clipboard->setText(text);
        Settle();
    }
    EXPECT_EQ(Requests(), 1);
    // Only the accepted link made a network.
    EXPECT_EQ(engine->Networks().Count(), 1);
}

} // namespace

} // namespace quillon::test
