// The settings dialog on a real engine: every page's field rules, OK writing
// the keys and Cancel writing none, Reload, the lists that are written at
// once, and the dialog opened from the main window with its effects.

#include "app/ui/settingsform.h"
#include "core/inifile.h"
#include "core/settingsstore.h"
#include "gui/mainwindowfixture.h"
#include "irc/ignorelist.h"
#include "irc/networkregistry.h"
#include "irc/txircnetwork.h"
#include "irc/ui/chatwindows.h"
#include "irc/ui/messageview.h"
#include "irc/ui/tmessageform.h"
#include "netlist/networklist.h"
#include "netlist/ui/networklisteditor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// The start file has two nicks, two DNS servers, ident and the bandwidth limit off, an empty ident
// name and a changed version reply. Tests check which of these survive and which change.
const QByteArray kStartSettings = "[settings]\nnicks=quill,nib\nname=Ink Well\nemail=ink@example.org\n"
                                  "dnsservers=10.0.0.1,10.0.0.2\nversionreply=kept reply\nidentenabled=0\n"
                                  "identname=\nmaxbandwidthenabled=0\nmaxbandwidth=8\n";

// Builds a Tsettingsform on the fixture's engine and prompt. The helpers are public so that the
// parameter tables' lambdas can call them on the test.
class SettingsFormTest : public MainWindowFixture
{
protected:
    // The engine is opened on the given file before the form exists, so the form shows those
    // values. The prompt records are cleared so that only messages after opening are counted.
    void OpenForm(const QByteArray& settings = kStartSettings)
    {
        Open(settings);
        form = std::make_unique<Tsettingsform>(*engine, prompt, nullptr);
        prompt.told.clear();
        prompt.asked.clear();
    }
    // The form is destroyed before the base teardown runs, so it never outlives the engine it was
    // built on.
    void TearDown() override
    {
        form.reset();
        MainWindowFixture::TearDown();
    }

public:
    // The table cases change the form through these.
    template <typename T> T* Find(const QString& name)
    {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void Click(const QString& button) { Find<QPushButton>(button)->click(); }
    void SetText(const QString& edit, const QString& text) { Find<QLineEdit>(edit)->setText(text); }
    // QAbstractButton covers both check boxes and radio buttons, and the tables name both kinds.
    void SetChecked(const QString& box, bool on) { Find<QAbstractButton>(box)->setChecked(on); }

protected:
    // A key of the settings file as it stands; "<missing>" when absent.
    QString FileValue(const QString& key, const QString& section = QStringLiteral("settings")) const
    {
        // The file is read from disk on each call, so the result shows what was written, not what
        // the form holds.
        IniFile ini;
        if (!ini.Load(engine->Store().Path())) return QStringLiteral("<unreadable>");
        return ini.ReadString(section, key, QStringLiteral("<missing>"));
    }
    QByteArray FileBytes() const
    {
        QFile file(engine->Store().Path());
        // A file that cannot be opened gives empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList Rows(const QString& list)
    {
        // Texts of a list widget's items, in display order.
        QStringList rows;
        auto* widget = Find<QListWidget>(list);
        for (int i = 0; i < widget->count(); ++i)
            rows.append(widget->item(i)->text());
        return rows;
    }

    std::unique_ptr<Tsettingsform> form;
};

// --- field rules -------------------------------------------------------------

struct FieldCase
{
    // Used as the generated test's name and printed by PrintTo.
    const char* name;
    // Applied to the form, on the Display page, before SaveIni.
    std::function<void(SettingsFormTest&)> change;
    // Refused: a part of the error text, and the page then shown.
    const char* refusal;
    const char* page;
    // Saved: the key and what the file holds for it.
    const char* key;
    const char* stored;
};

// Printing only the name keeps gtest from dumping the raw bytes of the case, std::function
// included, in messages.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FieldRules : public SettingsFormTest, public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(FieldRules, RefusedWithTheReasonOrStored)
{
    const FieldCase& c = GetParam();
    OpenForm();
    // Starting on Display shows that a refusal switches to the page that holds the bad field.
    form->SelectPage(QStringLiteral("Display"));
    // Taken before the change so a refusal can be checked to leave the file unchanged byte for
    // byte.
    const QByteArray before = FileBytes();
    c.change(*this);
    // Messages caused by the change itself are dropped; only those from saving are checked.
    prompt.told.clear();
    const bool saved = form->SaveIni();
    // A null refusal means the case expects the save to succeed.
    if (c.refusal) {
        EXPECT_FALSE(saved);
        ASSERT_EQ(prompt.told.size(), 1) << prompt.told.join('\n').toStdString();
        EXPECT_TRUE(prompt.told[0].contains(QString::fromUtf8(c.refusal))) << prompt.told[0].toStdString();
        EXPECT_EQ(form->CurrentPage().toStdString(), c.page);
        EXPECT_EQ(FileBytes(), before) << "a refused field writes nothing";
        return;
    }
    EXPECT_TRUE(saved) << prompt.told.join('\n').toStdString();
    EXPECT_TRUE(prompt.told.isEmpty()) << prompt.told.join('\n').toStdString();
    EXPECT_EQ(FileValue(QString::fromUtf8(c.key)).toStdString(), c.stored);
    // A successful save also writes firststart=0, which the start file lacked.
    EXPECT_EQ(FileValue(QStringLiteral("firststart")), "0");
}

// Builds a change that sets one line edit's text. The name and text are captured by value, so the
// change can run after this call returns.
const auto kText = [](const char* edit, QString text) {
    return [edit, text](SettingsFormTest& t) { t.SetText(QString::fromUtf8(edit), text); };
};
// Builds a change that sets a spin box. The out-of-range cases expect the nearest end of the
// field's range to be stored; for example, timeout1 set to 999 is stored as 400.
const auto kSpin = [](const char* spin, int value) {
    return [spin, value](SettingsFormTest& t) { t.Find<QSpinBox>(QString::fromUtf8(spin))->setValue(value); };
};

// Each case becomes one test named after its name. Refusals give an error fragment and the page
// shown afterwards; the others give a key and its stored text. For example, " 50010 - 50000 " is
// stored as 50000-50010, and a single port 50000 as 50000-50000.
INSTANTIATE_TEST_SUITE_P(
    Pages, FieldRules,
    ::testing::Values(
        // Texts that go into IRC lines.
        FieldCase{"NameWithCarriageReturn", kText("name", "Ink\rWell"), "\"Full Name\" cannot hold",
                  "General", "", ""},
        FieldCase{"EmailWithLineFeed", kText("email", "a@b\nQUIT"), "\"Email\" cannot hold", "General", "",
                  ""},
        FieldCase{"VersionWithCtcpByte", kText("versionreply", QStringLiteral("v1\x01")), "\"Version reply\"",
                  "Misc", "", ""},
        FieldCase{"QuitMessageWithNul", kText("quitmessage", QString(QChar(0)) + "bye"), "\"Quit message\"",
                  "Misc", "", ""},
        FieldCase{"QuitMessagePlain", kText("quitmessage", "see you"), nullptr, "", "quitmessage", "see you"},
        FieldCase{"EmptyVersionReplyStoresTheDefault", kText("versionreply", ""), nullptr, "", "versionreply",
                  "irssi v1.4.3 - running on Linux x86_64"},
        // The ident server.
        FieldCase{"IdentSystemEmpty",
                  [](SettingsFormTest& t) {
                      // Ident must be switched on for its name and system to be checked; with it
                      // off, an empty name still saves.
                      t.SetChecked("identenabled", true);
                      t.SetText("identname", "quill");
                      // A lone blank is refused like an empty system, so the text is trimmed
                      // before the check.
                      t.SetText("identsystem", " ");
                  },
                  "You have to fill in a system.", "Ident server", "", ""},
        FieldCase{"IdentNameEmpty",
                  [](SettingsFormTest& t) {
                      t.SetChecked("identenabled", true);
                      t.SetText("identname", "");
                  },
                  "You have to fill in a name.", "Ident server", "", ""},
        FieldCase{"IdentNameEmptyWhileSwitchedOff", kText("identname", ""), nullptr, "", "identenabled", "0"},
        FieldCase{"IdentNameWithLineBreak", [](SettingsFormTest& t) { t.SetText("identname", "a\nb"); },
                  "\"Name\" cannot hold", "Ident server", "", ""},
        FieldCase{"IdentPortAboveTheLastPort", kSpin("identport", 70000), nullptr, "", "identport", "65535"},
        // Ranges of the number fields.
        FieldCase{"TimeoutAboveItsRange", kSpin("timeout1", 999), nullptr, "", "timeout1", "400"},
        FieldCase{"TimeoutBelowItsRange", kSpin("timeout4", 0), nullptr, "", "timeout4", "1"},
        FieldCase{"RetryDelayBelowItsRange", kSpin("retrydelay3", 30), nullptr, "", "retrydelay3", "150"},
        FieldCase{"RerequestZero", kSpin("rerequest", 0), nullptr, "", "rerequest", "0"},
        FieldCase{"ReconnectAboveItsRange", kSpin("reconnectinterval", 40000), nullptr, "",
                  "reconnectinterval", "32000"},
        FieldCase{"MaxTransfersAboveItsRange", kSpin("maxtransfers", 100), nullptr, "", "maxtransfers", "99"},
        FieldCase{"MaxRetriesZero", kSpin("maxretries", 0), nullptr, "", "maxretries", "1"},
        FieldCase{"RollbackAboveItsRange", kSpin("rollbackbytes", 70000), nullptr, "", "rollbackbytes",
                  "65539"},
        FieldCase{"LocalPortAboveTheLastPort", kSpin("bindtolocalport", 65536), nullptr, "",
                  "bindtolocalport", "65535"},
        FieldCase{"ProxyPortZero", kSpin("firewallport", 0), nullptr, "", "firewallport", "1"},
        FieldCase{"RequestDelayAboveItsRange", kSpin("requestdelay", 1000), nullptr, "", "requestdelay",
                  "300"},
        FieldCase{"CleanUpMinutesAboveItsRange", kSpin("actioninterval2", 500), nullptr, "",
                  "actioninterval2", "300"},
        FieldCase{"BandwidthSliderAboveItsRange",
                  [](SettingsFormTest& t) { t.Find<QSlider>("maxbandwidth")->setValue(31); }, nullptr, "",
                  "maxbandwidth", "30"},
        // Transfers.
        FieldCase{"DownloadFolderEmpty", kText("downloaddir", " "), "download folder", "Transfers", "", ""},
        FieldCase{"DownloadFolderGetsItsSlash", kText("downloaddir", "/srv/Files"), nullptr, "",
                  "downloaddir", "/srv/Files/"},
        FieldCase{"CompletedFolderCleared", [](SettingsFormTest& t) { t.Click("completeddirClear"); },
                  nullptr, "", "completeddir", ""},
        FieldCase{"PortRangeNotARange", kText("dccportrange", "many"), "Passive DCC ports", "Transfers", "",
                  ""},
        FieldCase{"PortRangeReversed", kText("dccportrange", " 50010 - 50000 "), nullptr, "", "dccportrange",
                  "50000-50010"},
        FieldCase{"PortRangeOnePort", kText("dccportrange", "50000"), nullptr, "", "dccportrange",
                  "50000-50000"},
        FieldCase{"DccAddressNotAnAddress", kText("dccaddress", "my.router"), "Passive DCC address",
                  "Transfers", "", ""},
        FieldCase{"DccAddressIp", kText("dccaddress", " 203.0.113.7 "), nullptr, "", "dccaddress",
                  "203.0.113.7"},
        // Socks.
        FieldCase{"ProxyWithoutHost",
                  [](SettingsFormTest& t) {
                      // This proxy mode needs a host, so an empty host is refused on the Socks
                      // page.
                      t.SetChecked("firewallwhat3", true);
                      t.SetText("firewallhost", "");
                  },
                  "proxy's hostname", "Socks", "", ""},
        FieldCase{"ProxyBothSocks5",
                  [](SettingsFormTest& t) {
                      t.SetChecked("firewallwhat4", true);
                      // This choice is stored as firewalltype=2.
                      t.SetChecked("firewalltype2", true);
                      t.SetText("firewallhost", "proxy.example");
                  },
                  nullptr, "", "firewalltype", "2"},
        // General and Display.
        FieldCase{"StartMinimized", [](SettingsFormTest& t) { t.SetChecked("quillonws1", true); }, nullptr,
                  "", "quillonws", "1"},
        FieldCase{"InternalBrowser", [](SettingsFormTest& t) { t.SetChecked("internalbrowser", true); },
                  nullptr, "", "internalbrowser", "1"},
        FieldCase{"TimestampFormat", kText("timestampsformat", "[hh:nn:ss]"), nullptr, "", "timestampsformat",
                  "[hh:nn:ss]"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- switches that enable their fields -------------------------------------

struct EnableCase
{
    const char* name;
    // Object name of the check box or radio button to set.
    const char* control;
    // The state it is set to, after first being set to the opposite.
    bool on;
    // Widgets whose enabled state must then equal dependentsEnabled.
    QStringList dependents;
    bool dependentsEnabled;
};

// Prints only the name, for the same reason as for FieldCase.
void PrintTo(const EnableCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnableRules : public SettingsFormTest, public ::testing::WithParamInterface<EnableCase>
{
};

TEST_P(EnableRules, TheSwitchEnablesItsFields)
{
    const EnableCase& c = GetParam();
    OpenForm();
    // From the other state, so that the change is what counts.
    SetChecked(QString::fromUtf8(c.control), !c.on);
    SetChecked(QString::fromUtf8(c.control), c.on);
    // Each dependent is looked up as a plain QWidget, since they mix edits, spin boxes, sliders
    // and buttons.
    for (const QString& name : c.dependents) {
        auto* widget = form->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        EXPECT_EQ(widget->isEnabled(), c.dependentsEnabled) << name.toStdString();
    }
}

// Radio cases only turn a button on. firewallwhat1 disables every proxy field, while firewallwhat2
// enables the listed ones, and firewalltype2 is not among them. channelaction3 and networkaction3
// disable their two lesser actions when on.
INSTANTIATE_TEST_SUITE_P(
    Pages, EnableRules,
    ::testing::Values(
        EnableCase{"IdentOn", "identenabled", true, {"identsystem", "identname", "identport"}, true},
        EnableCase{"IdentOff", "identenabled", false, {"identsystem", "identname", "identport"}, false},
        EnableCase{"BandwidthOn", "maxbandwidthenabled", true, {"maxbandwidth"}, true},
        EnableCase{"BandwidthOff", "maxbandwidthenabled", false, {"maxbandwidth"}, false},
        EnableCase{"RollbackOff", "rollbackenabled", false, {"rollbackbytes"}, false},
        EnableCase{"LocalPortOn", "bindtolocalportenabled", true, {"bindtolocalport"}, true},
        EnableCase{"LocalPortOff", "bindtolocalportenabled", false, {"bindtolocalport"}, false},
        EnableCase{"FirewallNone",
                   "firewallwhat1",
                   true,
                   {"firewalltype1", "firewalltype2", "firewalltype3", "firewallhost", "firewalluserid",
                    "firewallpass", "firewallport"},
                   false},
        EnableCase{"FirewallDcc",
                   "firewallwhat2",
                   true,
                   {"firewalltype1", "firewalltype3", "firewallhost", "firewalluserid", "firewallpass",
                    "firewallport"},
                   true},
        EnableCase{"ChannelRemoval", "channelaction3", true, {"channelaction1", "channelaction2"}, false},
        EnableCase{"ChannelNoRemoval", "channelaction3", false, {"channelaction1", "channelaction2"}, true},
        EnableCase{"NetworkRemoval", "networkaction3", true, {"networkaction1", "networkaction2"}, false},
        EnableCase{"NetworkNoRemoval", "networkaction3", false, {"networkaction1", "networkaction2"}, true},
        EnableCase{"IdleLeavingOn", "actionenabled2", true, {"actioninterval3", "actioninterval4"}, true},
        EnableCase{"IdleLeavingOff", "actionenabled2", false, {"actioninterval3", "actioninterval4"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Removing from the file takes the lesser actions along: they are unchecked.
TEST_F(SettingsFormTest, RemovalUnchecksTheLesserActions)
{
    OpenForm();
    SetChecked("channelaction3", false);
    SetChecked("channelaction1", true);
    SetChecked("networkaction3", false);
    SetChecked("networkaction2", true);
    // The lesser actions are checked while removal is off, then removal is turned on. That must
    // clear them, and the save writes 0 for both.
    SetChecked("channelaction3", true);
    SetChecked("networkaction3", true);
    EXPECT_FALSE(Find<QCheckBox>("channelaction1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("networkaction2")->isChecked());
    ASSERT_TRUE(form->SaveIni());
    EXPECT_EQ(FileValue("channelaction1"), "0");
    EXPECT_EQ(FileValue("networkaction2"), "0");
}

// The slider's value shows as KB/s beside it.
TEST_F(SettingsFormTest, BandwidthShowsTenKilobytesPerStep)
{
    OpenForm();
    // maxbandwidth=8 from the start file shows as 80, and 12 as 120: ten KB/s per slider step.
    EXPECT_EQ(Find<QLabel>("maxbandwidthText")->text(), "KB/s: 80");
    Find<QSlider>("maxbandwidth")->setValue(12);
    EXPECT_EQ(Find<QLabel>("maxbandwidthText")->text(), "KB/s: 120");
}

// --- OK, Cancel, Reload ------------------------------------------------------

TEST_F(SettingsFormTest, OkWritesEveryPageKeyAndCancelWritesNone)
{
    OpenForm();
    const QByteArray before = FileBytes();
    SetText("name", "Other Name");
    SetChecked("maxbandwidthenabled", true);
    Find<QSpinBox>("maxtransfers")->setValue(7);
    SetText("firewallpass", "secret");
    // reject is Cancel: the file must stay as it was, even with edits on several pages.
    form->reject();
    EXPECT_EQ(FileBytes(), before) << "Cancel wrote to the file";

    // A new form reads the file again and so shows the old name.
    form = std::make_unique<Tsettingsform>(*engine, prompt, nullptr);
    EXPECT_EQ(Find<QLineEdit>("name")->text(), "Ink Well");
    SetText("name", "Other Name");
    SetChecked("maxbandwidthenabled", true);
    Find<QSpinBox>("maxtransfers")->setValue(7);
    SetText("firewallpass", "secret");
    Click("ok");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(FileValue("name"), "Other Name");
    EXPECT_EQ(FileValue("maxbandwidthenabled"), "1");
    EXPECT_EQ(FileValue("maxtransfers"), "7");
    // The proxy password never stands in the file as typed.
    EXPECT_NE(FileValue("firewallpass"), "secret");
    DefaultAnswerPrompt quiet;
    // Reading the settings back gives the typed password, so what the file holds reads back as the
    // typed text.
    EXPECT_EQ(engine->Store().ReadSettings(quiet).settings.firewallpass, "secret");
    // Keys the page did not change keep their values.
    EXPECT_EQ(FileValue("email"), "ink@example.org");
    EXPECT_EQ(FileValue("versionreply"), "kept reply");
    // Keys from every page must be present after OK, even though the start file lacked them.
    for (const char* key :
         {"timeout1", "retrydelay4", "color6", "identport", "actioninterval4", "dccportrange", "quillonws",
          "firewallwhat", "channelaction3", "splashscreenenabled"})
        EXPECT_NE(FileValue(key), "<missing>") << key;
}

TEST_F(SettingsFormTest, ReloadReadsTheFileAgainOverUnsavedChanges)
{
    OpenForm();
    SetText("email", "typed@example.org");
    SetChecked("identenabled", true);
    // The file is changed behind the open form.
    ASSERT_TRUE(
        engine->Store().WriteValues("settings", {{"email", "fromfile@example.org"}, {"maxretries", "42"}}));
    // Reload replaces the unsaved edits with the file. The typed email and the ident switch are
    // lost, and identsystem goes back to disabled with ident off.
    Click("reload");
    EXPECT_EQ(Find<QLineEdit>("email")->text(), "fromfile@example.org");
    EXPECT_EQ(Find<QSpinBox>("maxretries")->value(), 42);
    EXPECT_FALSE(Find<QCheckBox>("identenabled")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>("identsystem")->isEnabled());
}

// --- the lists that are written at once ------------------------------------

TEST_F(SettingsFormTest, NickListRefusesToLoseItsLastNickAndDuplicates)
{
    OpenForm();
    ASSERT_EQ(Rows("nicks"), QStringList({"quill", "nib"}));
    // With the first nick current, Up is disabled and Down is enabled.
    EXPECT_FALSE(Find<QPushButton>("nickUp")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("nickDown")->isEnabled());

    // New then Apply adds a nick. Duplicates are compared without regard to case, so NIB is
    // refused against nib.
    Click("nickNew");
    SetText("nick", "NIB");
    Click("nickApply");
    EXPECT_EQ(prompt.told.value(0), "Duplicate nick name.");
    EXPECT_EQ(Rows("nicks"), QStringList({"quill", "nib"}));

    SetText("nick", "pen");
    Click("nickApply");
    EXPECT_EQ(Rows("nicks"), QStringList({"quill", "nib", "pen"}));
    // Changes to this list reach the file and the engine at once, without OK.
    EXPECT_EQ(FileValue("nicks"), "quill,nib,pen");
    EXPECT_EQ(engine->NickList(), QStringList({"quill", "nib", "pen"}));

    // Up moves the selected one and writes the order.
    Click("nickUp");
    // The new nick pen was current at index 2; Up moves it to index 1.
    EXPECT_EQ(FileValue("nicks"), "quill,pen,nib");
    // Apply without New replaces the selected entry.
    SetText("nick", "quillpen");
    // With pen current, the entry is replaced, giving quill, quillpen, nib.
    Click("nickApply");
    EXPECT_EQ(engine->NickList(), QStringList({"quill", "quillpen", "nib"}));

    // Two deletes leave only quill; the third delete is refused.
    Click("nickDelete");
    Click("nickDelete");
    EXPECT_EQ(Rows("nicks"), QStringList({"quill"}));
    prompt.told.clear();
    Click("nickDelete");
    EXPECT_EQ(prompt.told, QStringList({"You need at least one nick name."}));
    EXPECT_EQ(FileValue("nicks"), "quill");

    // Cancel keeps the nick list: it was written at once.
    SetText("name", "Not Kept");
    form->reject();
    EXPECT_EQ(FileValue("nicks"), "quill");
    EXPECT_EQ(FileValue("name"), "Ink Well");
}

TEST_F(SettingsFormTest, DnsServerListTakesIpv4AddressesAndKeepsOne)
{
    OpenForm();
    ASSERT_EQ(Rows("dnsservers"), QStringList({"10.0.0.1", "10.0.0.2"}));
    QString answer = QStringLiteral("dns.example");
    // Replaces the input dialog with a lambda returning the current answer, so each dnsNew click
    // reads the latest value.
    form->SetAskDnsServer([&answer] { return std::optional<QString>(answer); });
    Click("dnsNew");
    EXPECT_TRUE(prompt.told.value(0).contains("is not an IPv4 address"))
        << prompt.told.value(0).toStdString();
    answer = QStringLiteral("fd00::1");
    // An IPv6 address is refused as well, giving a second message.
    Click("dnsNew");
    EXPECT_EQ(prompt.told.size(), 2);
    // Blanks around an address are trimmed before it is added.
    answer = QStringLiteral(" 192.0.2.53 ");
    Click("dnsNew");
    EXPECT_EQ(Rows("dnsservers"), QStringList({"10.0.0.1", "10.0.0.2", "192.0.2.53"}));
    EXPECT_EQ(FileValue("dnsservers"), "10.0.0.1,10.0.0.2,192.0.2.53");
    EXPECT_EQ(engine->DNSServers(), QStringList({"10.0.0.1", "10.0.0.2", "192.0.2.53"}));

    // The new server, current at index 2, moves up to index 1.
    Click("dnsUp");
    EXPECT_EQ(FileValue("dnsservers"), "10.0.0.1,192.0.2.53,10.0.0.2");
    Click("dnsDelete");
    Click("dnsDelete");
    EXPECT_EQ(Rows("dnsservers").size(), 1);
    prompt.told.clear();
    // The last server cannot be deleted, and the list keeps its one row.
    Click("dnsDelete");
    EXPECT_EQ(prompt.told, QStringList({"You need at least one DNS server."}));
    EXPECT_EQ(Rows("dnsservers").size(), 1);
}

TEST_F(SettingsFormTest, IgnoreListAsksBeforeHidingEveryoneAndSaysWhyAMaskIsRefused)
{
    OpenForm();
    Tsettingsform::MaskParts parts;
    // Answers with parts, in the order nick, user, host, each time ignoreAdd is clicked. For
    // example, {"leech", "", "*.example.org"} builds leech!*@*.example.org.
    form->SetAskIgnoreMask([&parts] { return std::optional<Tsettingsform::MaskParts>(parts); });

    // Empty fields stand for any: the mask that hides everyone; the default answer is No.
    Click("ignoreAdd");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("*!*@* matches everyone")) << prompt.asked[0].toStdString();
    EXPECT_TRUE(Rows("ignorelist").isEmpty());
    // Refusing the catch-all mask writes no masks key in the ignorelist section.
    EXPECT_EQ(FileValue("masks", "ignorelist"), "<missing>");

    parts = {"leech", "", "*.example.org"};
    Click("ignoreAdd");
    EXPECT_EQ(Rows("ignorelist"), QStringList({"leech!*@*.example.org"}));
    EXPECT_EQ(prompt.told.value(0), "Added leech!*@*.example.org to the ignore list.");
    EXPECT_TRUE(engine->Ignored().Matches("Leech!user@host.example.org"));

    // LEECH with user * builds the same mask in other case, so it is refused as already listed.
    parts = {"LEECH", "*", "*.example.org"};
    Click("ignoreAdd");
    EXPECT_TRUE(prompt.told.value(1).contains("already in the list")) << prompt.told.value(1).toStdString();
    // A nick with a space is refused for its blank, and the list keeps one row.
    parts = {"two words", "", ""};
    Click("ignoreAdd");
    EXPECT_TRUE(prompt.told.value(2).contains("blanks")) << prompt.told.value(2).toStdString();
    EXPECT_EQ(Rows("ignorelist").size(), 1);

    Find<QListWidget>("ignorelist")->setCurrentRow(0);
    Click("ignoreDelete");
    EXPECT_TRUE(Rows("ignorelist").isEmpty());
    // Deleting updates the engine's ignore list at once.
    EXPECT_FALSE(engine->Ignored().Matches("leech!user@host.example.org"));
}

// --- the networks and the ident server ---------------------------------------

// The Networks page edits through the network list's own commands; without
// them it only shows the networks.
TEST_F(SettingsFormTest, NetworksPageRemovesTheSelectedNetworkThroughTheEditor)
{
    OpenForm();
    AddChannel("alpha", "#one");
    AddChannel("beta", "#two");
    // The form is built again so it lists the networks just added. With no editor given, Add and
    // Delete are disabled.
    form = std::make_unique<Tsettingsform>(*engine, prompt, nullptr);
    EXPECT_EQ(Rows("networks"), QStringList({"alpha", "beta"}));
    EXPECT_FALSE(Find<QPushButton>("networkAdd")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("networkDelete")->isEnabled());

    YesPrompt yes;
    // The editor gets the network list, the removals, a YesPrompt, and hooks that hold and release
    // the engine's actions.
    NetworkListEditor::Program program;
    program.list = &engine->NetList();
    program.removal = &engine->Removals();
    program.prompt = &yes;
    program.holdActions = [this] { engine->Actions().Hold(); };
    program.releaseActions = [this] { engine->Actions().Release(); };
    QWidget owner;
    NetworkListEditor editor(std::move(program), &owner);
    // Passing the editor enables the network commands on the page.
    form = std::make_unique<Tsettingsform>(*engine, prompt, &editor);
    ASSERT_TRUE(Find<QPushButton>("networkDelete")->isEnabled());
    Find<QListWidget>("networks")->setCurrentRow(1);
    // Deleting beta asks once and removes it from both the list and the engine's networks, leaving
    // alpha.
    Click("networkDelete");
    EXPECT_EQ(yes.asked.size(), 1);
    EXPECT_EQ(Rows("networks"), QStringList({"alpha"}));
    EXPECT_EQ(engine->Networks().Find("beta"), nullptr);
    EXPECT_NE(engine->Networks().Find("alpha"), nullptr);
    // The page stack is enabled again once the delete has finished.
    EXPECT_TRUE(Find<QWidget>("pageStack")->isEnabled());
    Find<QListWidget>("networks")->setCurrentRow(-1);
    // With no row current, Edit is disabled.
    EXPECT_FALSE(Find<QPushButton>("networkEdit")->isEnabled());
}

// The server cannot listen on a port someone holds: the page says why.
TEST_F(SettingsFormTest, IdentPageSaysWhyTheServerCouldNotStart)
{
    // Binding to port 0 takes a free port from the system. getsockname reads that port back, and
    // listening on it keeps it busy.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    // Ident is switched on with that busy port, so the ident server cannot listen while the engine
    // and form open.
    OpenForm("[settings]\nnicks=quill\nidentenabled=1\nidentname=quill\nidentport=" +
             QByteArray::number(ntohs(address.sin_port)) + "\n");
    ::close(holder);
    const QString state = Find<QLabel>("identState")->text();
    EXPECT_TRUE(state.startsWith("The ident server could not start: ")) << state.toStdString();
    EXPECT_TRUE(state.contains("in use")) << state.toStdString();
}

// --- from the main window ----------------------------------------------------

// File > Settings opens the dialog; OK takes the new values into use at once.
TEST_F(SettingsFormTest, OpenedFromTheMainWindowAndAppliedAfterOk)
{
    Open(kStartSettings);
    AddChannel("alpha", "#one");
    AddChannel("beta", "#two");
    // A network that had moved on to a later nick starts from the first again.
    engine->Networks().Find("beta")->NickIndex.store(3);
    window->show();
    Settle();
    // The action is found by object name among all of the window's actions.
    QAction* open = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->objectName() == QLatin1String("settings")) open = action;
    }
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    bool shown = false;
    // The dialog is modal, so the checks run in a callback when it shows. The callback ends by
    // clicking OK, which returns control to trigger.
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<Tsettingsform*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Settings");
        EXPECT_EQ(dialog->CurrentPage(), "General");
        auto* networks = dialog->findChild<QListWidget*>("networks");
        ASSERT_EQ(networks->count(), 2);
        EXPECT_EQ(networks->item(0)->text(), "alpha");
        EXPECT_EQ(networks->currentRow(), 0);
        dialog->resize(720, 520);
        SaveScreenshot(*dialog, "settings-general");
        dialog->SelectPage("Transfers");
        dialog->findChild<QCheckBox*>("maxbandwidthenabled")->setChecked(true);
        Settle();
        SaveScreenshot(*dialog, "settings-transfers");
        dialog->SelectPage("Ident server");
        Settle();
        SaveScreenshot(*dialog, "settings-ident");
        dialog->findChild<QLineEdit*>("timestampsformat")->setText("<hh:nn:ss>");
        dialog->findChild<QSpinBox*>("maxtransfers")->setValue(4);
        dialog->findChild<QPushButton*>("ok")->click();
    });
    // An open message window follows the new format as well.
    window->Chats().ShowInDedicatedWindow(QStringLiteral("before"));
    // trigger returns after the modal dialog closes; shown proves that the callback ran.
    open->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(engine->CurrentSettings().timestampsformat, "<hh:nn:ss>");
    ASSERT_NE(window->Chats().DedicatedWindow(), nullptr);
    EXPECT_EQ(window->Chats().DedicatedWindow()->Display().TimestampFormat(), "<hh:nn:ss>");
    EXPECT_EQ(engine->CurrentSettings().maxtransfers, 4);
    EXPECT_TRUE(engine->CurrentSettings().maxbandwidthenabled);
    // OK also clears firststart in the engine settings.
    EXPECT_FALSE(engine->CurrentSettings().firststart);
    // The network that was at nick index 3 is back at index 1 after OK.
    EXPECT_EQ(engine->Networks().Find("beta")->NickIndex.load(), 1);
    // The main log stamps its next lines in the new format.
    auto* messages = window->findChild<MessageView*>("messages");
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->TimestampFormat(), "<hh:nn:ss>");
}

} // namespace
