// The network, server and channel dialogs driven through their widgets,
// offscreen: what OK accepts, what it refuses and with which text.

#include "core/userprompt.h"
#include "netlist/ui/channelform.h"
#include "netlist/ui/networkform.h"
#include "netlist/ui/serverform.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace quillon {
namespace {

struct ServerCase
{
    const char* host;
    const char* port;
    const char* error; // "" when OK closes the dialog
    const char* focus;
};

class ServerFormChecks : public ::testing::TestWithParam<ServerCase>
{
};

TEST_P(ServerFormChecks, OkAcceptsOrTellsWhy)
{
    const ServerCase& c = GetParam();
    DefaultAnswerPrompt prompt;
    ServerForm form(QStringLiteral("Add server to efnet"), {}, QStringLiteral("6667"), prompt);
    form.show();
    form.HostEdit().setText(QString::fromUtf8(c.host));
    form.PortEdit().setText(QString::fromUtf8(c.port));
    form.OkCommand();
    if (*c.error == 0) {
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(prompt.told.isEmpty()) << prompt.told.join('|').toStdString();
        return;
    }
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_EQ(prompt.told.front().toStdString(), c.error);
    EXPECT_EQ(form.focusWidget() ? form.focusWidget()->objectName().toStdString() : "", c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ServerFormChecks,
    ::testing::Values(ServerCase{"irc.efnet.org", "6667", "", ""}, ServerCase{"  irc.efnet.org ", "7000", "", ""},
                      ServerCase{"", "6667", "Please fill in a server name.", "host"},
                      ServerCase{"   ", "6667", "Please fill in a server name.", "host"},
                      ServerCase{"irc.efnet.org", "", "Please fill in a port.", "port"},
                      ServerCase{"irc.efnet.org", "0", "Please fill in a port.", "port"},
                      ServerCase{"irc.efnet.org", "65536", "Please fill in a port from 1 to 65535.", "port"},
                      ServerCase{"irc.efnet.org", "65535", "", ""},
                      ServerCase{"irc efnet", "6667",
                                 "The server name cannot hold blanks, commas or control characters.", "host"},
                      ServerCase{"irc.efnet.org,x", "6667",
                                 "The server name cannot hold blanks, commas or control characters.", "host"},
                      ServerCase{"irc.efnet.org\rQUIT", "6667",
                                 "The server name cannot hold blanks, commas or control characters.", "host"}));

TEST(ServerForm, TypesTheHostInLowerCaseAndTakesOnlyDigitsAsPort)
{
    DefaultAnswerPrompt prompt;
    ServerForm form(QStringLiteral("Add server to efnet"), {}, QStringLiteral("6667"), prompt);
    form.show();
    QTest::keyClicks(&form.HostEdit(), QStringLiteral("IRC.EFNet.org"));
    EXPECT_EQ(form.HostEdit().text(), "irc.efnet.org");
    form.PortEdit().clear();
    QTest::keyClicks(&form.PortEdit(), QStringLiteral("7a0-00"));
    EXPECT_EQ(form.Port(), "7000");
}

struct TlsFormCase
{
    const char* port;
    bool box;
    const char* fingerprint;
    const char* error; // "" when OK accepts
    bool tls;          // what the form hands on
    const char* handedPort;
};

class ServerFormTls : public ::testing::TestWithParam<TlsFormCase>
{
};

TEST_P(ServerFormTls, PlusPortAndCheckBoxAskForTlsAndOnlySha256FingerprintsPass)
{
    const TlsFormCase& c = GetParam();
    DefaultAnswerPrompt prompt;
    ServerForm form(QStringLiteral("Add server to efnet"), QStringLiteral("irc.efnet.org"), {}, prompt);
    form.show();
    form.TlsBox().setChecked(c.box);
    form.PortEdit().setText(QString::fromUtf8(c.port));
    form.FingerprintEdit().setText(QString::fromUtf8(c.fingerprint));
    form.OkCommand();
    if (*c.error != 0) {
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(prompt.told.size(), 1);
        EXPECT_EQ(prompt.told.front().toStdString(), c.error);
        EXPECT_EQ(form.focusWidget() ? form.focusWidget()->objectName().toStdString() : "", "tlsfingerprint");
        return;
    }
    EXPECT_EQ(form.result(), QDialog::Accepted) << prompt.told.join('|').toStdString();
    EXPECT_EQ(form.Tls().Enabled, c.tls);
    EXPECT_EQ(form.Port().toStdString(), c.handedPort);
    // The pin goes on as typed while TLS is on; the list puts it in canonical form.
    EXPECT_EQ(form.Tls().Fingerprint.toStdString(), c.tls ? c.fingerprint : "");
}

const char kBadPin[] = "The certificate fingerprint must be a SHA-256 fingerprint: 64 hex digits, with or without colons.";

INSTANTIATE_TEST_SUITE_P(
    Fields, ServerFormTls,
    ::testing::Values(
        TlsFormCase{"6667", false, "", "", false, "6667"}, TlsFormCase{"+6697", false, "", "", true, "6697"},
        TlsFormCase{"6697", true, "", "", true, "6697"},
        TlsFormCase{"6697", true, "ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89",
                    "", true, "6697"},
        TlsFormCase{"6697", true, "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789", "", true, "6697"},
        TlsFormCase{"6697", true, "12:34", kBadPin, true, "6697"},
        TlsFormCase{"+6697", false, "not a fingerprint", kBadPin, true, "6697"},
        // Off: the field is not used, and nothing in it is a reason to refuse.
        TlsFormCase{"6667", false, "junk", "", false, "6667"}));

TEST(ServerForm, TypingAPlusPortTicksUseTlsAndOnlyThenTheFingerprintCanBeTyped)
{
    DefaultAnswerPrompt prompt;
    ServerForm form(QStringLiteral("Add server to efnet"), {}, {}, prompt);
    form.show();
    EXPECT_FALSE(form.TlsBox().isChecked());
    EXPECT_FALSE(form.FingerprintEdit().isEnabled());
    QTest::keyClicks(&form.PortEdit(), QStringLiteral("+66+97"));
    EXPECT_EQ(form.PortEdit().text(), "6697");
    EXPECT_TRUE(form.TlsBox().isChecked());
    EXPECT_TRUE(form.FingerprintEdit().isEnabled());
}

struct ChannelCase
{
    const char* name;
    const char* key;
    const char* error;
    const char* stored; // the name OK hands on
};

class ChannelFormChecks : public ::testing::TestWithParam<ChannelCase>
{
};

TEST_P(ChannelFormChecks, OkAcceptsOrTellsWhy)
{
    const ChannelCase& c = GetParam();
    DefaultAnswerPrompt prompt;
    ChannelForm form(QStringLiteral("Add channel to efnet"), {}, prompt);
    form.show();
    form.NameEdit().setText(QString::fromUtf8(c.name));
    form.KeyEdit().setText(QString::fromUtf8(c.key));
    form.OkCommand();
    if (*c.error == 0) {
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.Values().name.toStdString(), c.stored);
        return;
    }
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_EQ(prompt.told.front().toStdString(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ChannelFormChecks,
    ::testing::Values(ChannelCase{"Test", "", "", "#Test"}, ChannelCase{" #xdcc ", "secret", "", "#xdcc"},
                      ChannelCase{"", "", "Please fill in a channel name.", ""},
                      ChannelCase{"#", "", "Please fill in a channel name.", ""},
                      ChannelCase{" # ", "", "Please fill in a channel name.", ""},
                      ChannelCase{"#a b", "", "The channel name cannot hold blanks, commas or control characters.", ""},
                      ChannelCase{"#a,#b", "", "The channel name cannot hold blanks, commas or control characters.", ""},
                      ChannelCase{"#a\nJOIN #b", "",
                                  "The channel name cannot hold blanks, commas or control characters.", ""},
                      ChannelCase{"#a", "two words", "The key cannot hold blanks, commas or control characters.", ""},
                      ChannelCase{"#a", "k\r\nQUIT", "The key cannot hold blanks, commas or control characters.",
                                  ""}));

TEST(ChannelForm, StartsWithTheAddDefaults)
{
    DefaultAnswerPrompt prompt;
    ChannelForm form(QStringLiteral("Add channel to efnet"), {}, prompt);
    EXPECT_EQ(form.windowTitle(), "Add channel to efnet");
    EXPECT_TRUE(form.AutoJoinBox().isChecked());
    EXPECT_FALSE(form.ExcludeBox().isChecked());
    EXPECT_TRUE(form.NameEdit().text().isEmpty());
    EXPECT_TRUE(form.KeyEdit().text().isEmpty());
}

struct NetworkCase
{
    const char* name;
    const char* bot;
    const char* pass;
    const char* error;
};

class NetworkFormChecks : public ::testing::TestWithParam<NetworkCase>
{
};

TEST_P(NetworkFormChecks, OkAcceptsOrTellsWhy)
{
    const NetworkCase& c = GetParam();
    DefaultAnswerPrompt prompt;
    NetworkForm form(QStringLiteral("Add new network"), {}, prompt);
    form.show();
    form.NameEdit().setText(QString::fromUtf8(c.name));
    form.NickServNameEdit().setText(QString::fromUtf8(c.bot));
    form.PassEdit().setText(QString::fromUtf8(c.pass));
    form.OkCommand();
    if (*c.error == 0) {
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(prompt.told.isEmpty());
        return;
    }
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_EQ(prompt.told.front().toStdString(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NetworkFormChecks,
    ::testing::Values(NetworkCase{"efnet", "NickServ", "", ""}, NetworkCase{"efnet", "", "pass word", ""},
                      NetworkCase{"", "NickServ", "", "Please enter a network name."},
                      NetworkCase{" ", "NickServ", "", "Please enter a network name."},
                      NetworkCase{"  ", "NickServ", "", "Please enter a network name."},
                      NetworkCase{"ef\rnet", "NickServ", "", "The network name cannot hold control characters."},
                      NetworkCase{"efnet", "Nick Serv", "",
                                  "The NickServ bot cannot hold blanks, commas or control characters."},
                      NetworkCase{"efnet", "NickServ", "pw\r\nQUIT", "The password cannot hold control characters."}));

TEST(NetworkForm, AddModeHidesThePagesAndTypesTheNameInLowerCase)
{
    DefaultAnswerPrompt prompt;
    NetworkForm form(QStringLiteral("Add new network"), {}, prompt);
    form.show();
    EXPECT_FALSE(form.PageControl().isVisible());
    EXPECT_TRUE(form.AutoConnectBox().isChecked());
    EXPECT_TRUE(form.ReconnectBox().isChecked());
    EXPECT_FALSE(form.PerformBox().isChecked());
    EXPECT_EQ(form.NickServNameEdit().text(), "NickServ");
    EXPECT_EQ(form.PassEdit().echoMode(), QLineEdit::Password);
    QTest::keyClicks(&form.NameEdit(), QStringLiteral("EFnet"));
    EXPECT_EQ(form.NameEdit().text(), "efnet");
    EXPECT_EQ(form.Values().name, "efnet");
}

class NetworkFormPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NetworkForm::Fields fields;
        fields.name = QStringLiteral("efnet");
        fields.nickServEnabled = true;
        fields.nickServPass = QStringLiteral("hunter2");
        form = std::make_unique<NetworkForm>(QStringLiteral("Edit network efnet"), fields, prompt);
        NetworkForm::Pages pages;
        pages.deleteServer = [this](int row) { calls.append(QStringLiteral("deleteServer %1").arg(row)); };
        pages.editChannel = [this](int row) { calls.append(QStringLiteral("editChannel %1").arg(row)); };
        pages.moveChannel = [this](int row, bool up) {
            calls.append(QStringLiteral("move %1 %2").arg(row).arg(up ? "up" : "down"));
            return moveSucceeds;
        };
        form->ShowPages(pages, {QStringLiteral("irc.efnet.org"), QStringLiteral("irc.efnet.nl")},
                        {QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#c")});
        form->show();
    }

    QStringList Channels() const
    {
        QStringList names;
        for (int row = 0; row < form->ChannelList().count(); ++row)
            names.append(form->ChannelList().item(row)->text());
        return names;
    }

    DefaultAnswerPrompt prompt;
    std::unique_ptr<NetworkForm> form;
    QStringList calls;
    bool moveSucceeds = true;
};

TEST_F(NetworkFormPages, FirstEntriesSelectedAndUpOnlyBelowTheFirst)
{
    EXPECT_TRUE(form->PageControl().isVisible());
    EXPECT_EQ(form->ServerList().currentRow(), 0);
    EXPECT_EQ(form->ChannelList().currentRow(), 0);
    EXPECT_FALSE(form->UpButton().isEnabled());
    EXPECT_TRUE(form->DownButton().isEnabled());
    form->ChannelList().setCurrentRow(2);
    EXPECT_TRUE(form->UpButton().isEnabled());
    EXPECT_FALSE(form->DownButton().isEnabled());
}

TEST_F(NetworkFormPages, UpAndDownMoveTheEntryOnlyWhenTheListMoved)
{
    form->ChannelList().setCurrentRow(2);
    QTest::mouseClick(&form->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Channels(), QStringList({"#a", "#c", "#b"}));
    EXPECT_EQ(form->ChannelList().currentRow(), 1);
    moveSucceeds = false;
    QTest::mouseClick(&form->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Channels(), QStringList({"#a", "#c", "#b"}));
    EXPECT_EQ(calls, QStringList({"move 2 up", "move 1 up"}));
}

TEST_F(NetworkFormPages, ButtonsActOnTheSelectedRowAndBusyLocksTheDialog)
{
    form->ServerList().setCurrentRow(1);
    form->PageControl().setCurrentIndex(0);
    const auto buttons = form->PageControl().widget(0)->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == "Delete") QTest::mouseClick(button, Qt::LeftButton);
    }
    form->ChannelList().setCurrentRow(1);
    emit form->ChannelList().itemDoubleClicked(form->ChannelList().item(1));
    EXPECT_EQ(calls, QStringList({"deleteServer 1", "editChannel 1"}));
    form->SetBusy(true);
    EXPECT_FALSE(form->OkButton().isEnabled());
    EXPECT_FALSE(form->PageControl().isEnabled());
    form->SetBusy(false);
    EXPECT_TRUE(form->OkButton().isEnabled());
}

TEST_F(NetworkFormPages, Screenshot)
{
    form->PageControl().setCurrentIndex(1);
    form->adjustSize();
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    EXPECT_TRUE(form->grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/editnetwork.png")));
}

} // namespace
} // namespace quillon
