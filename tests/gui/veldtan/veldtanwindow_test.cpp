// The editor's window: its change prompts, the network page and its
// dialogs, the file commands' failures and the tools, driven offscreen with
// scripted answers.

#include "veldtanwindowfixture.h"

#include "core/stringcipher.h"
#include "ui/listcleanerpage.h"
#include "ui/serverfilepage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace quillon::veldtan::test {
namespace {

using Answer = EditorPrompt::Answer;

// The two question texts the window asks: one about the network shown on the page, one about the
// whole list.
const QString kSaveServer = QStringLiteral("Save changes to server?");
const QString kSaveList = QStringLiteral("Save changes to serverlist?");

// Fills a dialog's line edit by its name and presses OK.
std::function<void(QDialog&)> FillAndAccept(QList<std::pair<const char*, QString>> fields)
{
    // The fields are captured by value because the script runs later, inside Run, after this call
    // has returned.
    return [fields](QDialog& dialog) {
        for (const auto& [name, text] : fields) {
            auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(name));
            // A fatal check here returns from this lambda only: accept() is then never reached and
            // the test goes on with the failure recorded.
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(text);
        }
        dialog.accept();
    };
}

// Accepts a dialog as it opens, keeping its preset values.
std::function<void(QDialog&)> Accept()
{
    return [](QDialog& dialog) { dialog.accept(); };
}

// ---- switching rows with an edited port

struct RowSwitchCase
{
    const char* name;
    Answer answer;
    int currentRow;       // after the switch
    const char* itemPort; // of the first network in the database
    const char* pagePort; // on the page
    bool pageModified;
    bool fileModified;
};

class RowSwitchTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<RowSwitchCase>
{
};

TEST_P(RowSwitchTest, AnEditedPortIsAskedAboutBeforeAnotherRowShows)
{
    const RowSwitchCase& c = GetParam();
    OpenNumbered(3);
    ASSERT_EQ(List()->currentRow(), 0);
    // 7000 differs from the first network's port 6667, so the page becomes modified.
    Type("networkPort", QStringLiteral("7000"));
    ASSERT_TRUE(m_window->PageModified());

    m_prompt->Answers = {c.answer};
    // Changing the row triggers the save question before the second network is shown; the one
    // scripted answer is consumed by it.
    List()->setCurrentRow(1);

    ASSERT_EQ(m_prompt->Asked.size(), 1u);
    EXPECT_EQ(m_prompt->Asked[0].Title, QStringLiteral("Save changes?"));
    EXPECT_EQ(m_prompt->Asked[0].Text, kSaveServer);
    EXPECT_TRUE(m_prompt->Asked[0].WithCancel);
    // Cancel keeps row 0 current with the typed 7000 on the page; Yes and No move to row 1, whose
    // port reads 6668.
    EXPECT_EQ(List()->currentRow(), c.currentRow);
    EXPECT_EQ(List()->selectedItems().size(), 1);
    // Exactly one item is selected, so a cancelled switch does not leave both rows highlighted.
    EXPECT_TRUE(List()->item(c.currentRow)->isSelected());
    EXPECT_EQ(m_window->Database().ItemAt(0)->Port, QLatin1String(c.itemPort));
    EXPECT_EQ(Field("networkPort")->text(), QLatin1String(c.pagePort));
    EXPECT_EQ(m_window->PageModified(), c.pageModified);
    EXPECT_EQ(m_window->FileModified(), c.fileModified);
}

// Yes writes 7000 into the first network and marks the file; No drops the edit and leaves the file
// unmodified; Cancel keeps both the row and the page edit.
INSTANTIATE_TEST_SUITE_P(Answers, RowSwitchTest,
                         ::testing::Values(RowSwitchCase{"Yes", Answer::Yes, 1, "7000", "6668", false, true},
                                           RowSwitchCase{"No", Answer::No, 1, "6667", "6668", false, false},
                                           RowSwitchCase{"Cancel", Answer::Cancel, 0, "6667", "7000", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, TheRowLeftAfterCancelStillAsksOnTheNextSwitch)
{
    OpenNumbered(3);
    Type("networkPort", QStringLiteral("7000"));
    m_prompt->Answers = {Answer::Cancel, Answer::Yes};
    // The first switch is cancelled, so row 0 stays current with its edit; setting row 2 again
    // asks once more, and Yes then saves 7000 before row 2 shows.
    List()->setCurrentRow(2);
    List()->setCurrentRow(2);
    EXPECT_EQ(Questions(), QStringList({kSaveServer, kSaveServer}));
    EXPECT_EQ(List()->currentRow(), 2);
    EXPECT_EQ(m_window->Database().ItemAt(0)->Port, QStringLiteral("7000"));
    // The third network keeps its own 6669; the saved 7000 went only to the first.
    EXPECT_EQ(m_window->Database().ItemAt(2)->Port, QStringLiteral("6669"));
}

TEST_F(VeldtanWindowFixture, APortLeftEmptyBecomesTheDefaultAndOnlyDigitsAreTyped)
{
    OpenNumbered(1);
    // The field is expected to keep only the digits of 6a9b7, giving 697.
    Type("networkPort", QStringLiteral("6a9b7"));
    EXPECT_EQ(Field("networkPort")->text(), QStringLiteral("697"));
    Type("networkPort", QString());
    // editingFinished is emitted directly, as leaving the field would emit it; the empty port is
    // then expected to become 6667.
    emit Field("networkPort")->editingFinished();
    EXPECT_EQ(Field("networkPort")->text(), QStringLiteral("6667"));
    // The default written back still counts as a page edit.
    EXPECT_TRUE(m_window->PageModified());
}

// ---- a channel added on the page

struct ChannelAddedCase
{
    const char* name;
    Answer answer;
    QStringList channelsAfter;
};

class ChannelAddedTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<ChannelAddedCase>
{
};

TEST_P(ChannelAddedTest, AChannelAddedOnThePageReachesTheNetworkOnlyWhenSaved)
{
    const ChannelAddedCase& c = GetParam();
    OpenNumbered(2);
    // The dialog gets "music" without a hash and the row is expected to read #music.
    m_prompt->Dialogs = {FillAndAccept({{"channelName", QStringLiteral("music")}})};
    Button("addChannel")->click();
    EXPECT_EQ(m_prompt->DialogTitles, QStringList{QStringLiteral("Add channel")});
    EXPECT_EQ(ChannelColumn(), QStringList({"#a01", "#b01", "#music"}));
    // The new row lives only on the page: the stored network still has its 2 channels until the
    // page is saved.
    EXPECT_EQ(m_window->Database().ItemAt(0)->ChannelCount(), 2);

    m_prompt->Answers = {c.answer};
    List()->setCurrentRow(1);
    // Leaving row 0 raises the save question; coming back re-reads row 0 from the database, so the
    // table shows what was really stored.
    List()->setCurrentRow(0);

    EXPECT_EQ(Questions(), QStringList{kSaveServer});
    EXPECT_EQ(ChannelColumn(), c.channelsAfter);
    const TDBItem& item = *m_window->Database().ItemAt(0);
    ASSERT_EQ(item.ChannelCount(), c.channelsAfter.size());
    EXPECT_EQ(item.Channels.back().Name, c.channelsAfter.back());
    // The client's lists join a channel added in the dialog unless told otherwise.
    if (c.answer == Answer::Yes) {
        // Checked only for Yes, since after No the last stored channel is #b01.
        EXPECT_EQ(item.Channels.back().AutoJoin, QStringLiteral("true"));
    }
}

// After No the third row is gone again; after Yes the network holds three channels ending in
// #music.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChannelAddedTest,
    ::testing::Values(ChannelAddedCase{"No", Answer::No, {"#a01", "#b01"}},
                      ChannelAddedCase{"Yes", Answer::Yes, {"#a01", "#b01", "#music"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChannelDialogCase
{
    const char* name;
    const char* typed;
    const char* message; // "" when the row is added
    // The text of the added row, or "" when no row is added.
    const char* row;
};

class ChannelDialogTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<ChannelDialogCase>
{
};

TEST_P(ChannelDialogTest, TheChannelDialogNeedsANameAndPutsTheHashInFront)
{
    const ChannelDialogCase& c = GetParam();
    OpenNumbered(1);
    m_prompt->Dialogs = {FillAndAccept({{"channelName", QString::fromUtf8(c.typed)}})};
    Button("addChannel")->click();
    // An empty message means no message at all is expected.
    EXPECT_EQ(Messages(), QString::fromUtf8(c.message).isEmpty() ? QStringList() : QStringList{c.message});
    QStringList expected = {"#a01", "#b01"};
    // *c.row is the first character of the row text, nonzero only when a row is expected.
    if (*c.row) expected.append(QString::fromUtf8(c.row));
    EXPECT_EQ(ChannelColumn(), expected);
    // The page counts as modified only when the dialog added a row; a refused name leaves it
    // unmodified.
    EXPECT_EQ(m_window->PageModified(), *c.row != 0);
}

// " #xdcc " is trimmed before the hash check, so the # is not doubled; "   " trims to empty and is
// refused like "", while "#a b" is refused for its inner blank.
INSTANTIATE_TEST_SUITE_P(Names, ChannelDialogTest,
                         ::testing::Values(ChannelDialogCase{"Plain", "xdcc", "", "#xdcc"},
                                           ChannelDialogCase{"WithHash", " #xdcc ", "", "#xdcc"},
                                           ChannelDialogCase{"Empty", "", "Enter a channel name!", ""},
                                           ChannelDialogCase{"Blanks", "   ", "Enter a channel name!", ""},
                                           ChannelDialogCase{"Inner blank", "#a b", "A channel name holds no blanks!",
                                                             ""}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Test names may hold no blanks, so "Inner blank" becomes
                             // "Innerblank".
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(VeldtanWindowFixture, EditingAndDeletingChannelRowsMarksOnlyThePage)
{
    OpenNumbered(1);
    // Row 1 is #b01, which arrives with the key "key" and autojoin off.
    Channels()->setCurrentItem(Channels()->topLevelItem(1));
    m_prompt->Dialogs = {[](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit channel"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("channelKey"))->text(), QStringLiteral("key"));
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("channelAutoJoin"))->isChecked());
        dialog.findChild<QLineEdit*>(QStringLiteral("channelKey"))->setText(QStringLiteral("other"));
        dialog.findChild<QCheckBox*>(QStringLiteral("channelAutoJoin"))->setChecked(true);
        dialog.accept();
    }};
    Button("editChannel")->click();
    // Column 1 shows the key and column 2 the autojoin state as yes or no.
    EXPECT_EQ(Channels()->topLevelItem(1)->text(1), QStringLiteral("other"));
    EXPECT_EQ(Channels()->topLevelItem(1)->text(2), QStringLiteral("yes"));

    // Only #a01 is selected for deletion, so #b01 with its edited key survives.
    Channels()->clearSelection();
    Channels()->topLevelItem(0)->setSelected(true);
    Button("deleteChannels")->click();
    EXPECT_EQ(ChannelColumn(), QStringList({"#b01"}));
    EXPECT_TRUE(m_window->PageModified());
    EXPECT_FALSE(m_window->FileModified());
    // Edits and deletions stay on the page: the stored network keeps 2 channels and the file stays
    // unmodified until saveNetwork.
    EXPECT_EQ(m_window->Database().ItemAt(0)->ChannelCount(), 2);

    // Saving the page writes the one remaining channel with key "other" and autojoin true, and
    // moves the modified state from the page to the file.
    Button("saveNetwork")->click();
    const TDBItem& item = *m_window->Database().ItemAt(0);
    ASSERT_EQ(item.ChannelCount(), 1);
    EXPECT_EQ(item.Channels[0].Key, QStringLiteral("other"));
    EXPECT_EQ(item.Channels[0].AutoJoin, QStringLiteral("true"));
    EXPECT_TRUE(m_window->FileModified());
    EXPECT_FALSE(m_window->PageModified());
}

// ---- deleting networks

struct DeleteCase
{
    const char* name;
    int selected;
    Answer answer;
    int countAfter;
};

class DeleteNetworksTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(DeleteNetworksTest, TheQuestionListsAtMostTenNamesAndYesDeletesTheSelection)
{
    const DeleteCase& c = GetParam();
    OpenNumbered(14);
    // Rows 1 to selected are chosen, net02 onward; row 0 is deselected explicitly so the first
    // network, current after opening, is not in the selection.
    for (int i = 0; i < c.selected; ++i)
        List()->item(i + 1)->setSelected(true);
    List()->item(0)->setSelected(false);

    m_prompt->Answers = {c.answer};
    Button("deleteNetwork")->click();

    // Each name appears in quotes on its own CRLF line; the i-th selected name is "net" plus i + 2
    // padded to two digits, so net02 for i = 0.
    QString expected = QStringLiteral("Really want to delete \r\n");
    for (int i = 0; i < std::min(c.selected, 10); ++i)
        expected += QStringLiteral("\"net%1\"\r\n").arg(i + 2, 2, 10, QLatin1Char('0'));
    // Past ten names the rest collapse into one "..." line: twelve selected list net02 to net11
    // and then "...".
    if (c.selected > 10) expected += QStringLiteral("...\r\n");
    expected += QStringLiteral(" network?");
    ASSERT_EQ(m_prompt->Asked.size(), 1u);
    EXPECT_EQ(m_prompt->Asked[0].Title, QStringLiteral("Delete network?"));
    EXPECT_EQ(m_prompt->Asked[0].Text, expected);
    // The delete question offers only yes and no.
    EXPECT_FALSE(m_prompt->Asked[0].WithCancel);
    EXPECT_EQ(m_window->Database().Count(), c.countAfter);
    EXPECT_EQ(List()->count(), c.countAfter);
    EXPECT_EQ(m_window->FileModified(), c.answer == Answer::Yes);
    // The first network was not selected and survives either way.
    EXPECT_EQ(m_window->Database().ItemAt(0)->Name, QStringLiteral("net01"));
}

// Fourteen networks minus the selection: 1 leaves 13, 10 leave 4, 12 leave 2; No keeps all 14.
INSTANTIATE_TEST_SUITE_P(Selections, DeleteNetworksTest,
                         ::testing::Values(DeleteCase{"One", 1, Answer::Yes, 13},
                                           DeleteCase{"Ten", 10, Answer::Yes, 4},
                                           DeleteCase{"Twelve", 12, Answer::Yes, 2},
                                           DeleteCase{"TwelveNo", 12, Answer::No, 14}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, DeletingOtherNetworksAsksAboutTheEditsOfTheShownOneFirst)
{
    OpenNumbered(4);
    Type("networkPort", QStringLiteral("7000"));
    // net03 and net04 are selected while net01 is shown with an unsaved port.
    List()->item(2)->setSelected(true);
    List()->item(3)->setSelected(true);
    List()->item(0)->setSelected(false);
    // The first Yes saves the page's 7000, the second confirms the deletion.
    m_prompt->Answers = {Answer::Yes, Answer::Yes};
    Button("deleteNetwork")->click();
    ASSERT_EQ(Questions().size(), 2);
    EXPECT_EQ(Questions().at(0), kSaveServer);
    // Four minus two leaves net01 and net02.
    EXPECT_EQ(m_window->Database().Count(), 2);
    EXPECT_EQ(m_window->Database().ItemAt(0)->Port, QStringLiteral("7000"));

    // Deleting the shown network itself needs no word about its edits.
    ASSERT_EQ(List()->currentRow(), 1);
    // The port edit on net02 makes the page modified; deleting net02 itself is expected to raise
    // only the delete question.
    Type("networkPort", QStringLiteral("7001"));
    List()->clearSelection();
    List()->item(1)->setSelected(true);
    m_prompt->Answers = {Answer::Yes};
    Button("deleteNetwork")->click();
    // Two earlier questions plus one delete question; no save-server question came between them.
    EXPECT_EQ(Questions().size(), 3);
    EXPECT_EQ(m_window->Database().Count(), 1);
    EXPECT_EQ(m_window->Database().ItemAt(0)->Name, QStringLiteral("net01"));
    // The page edit is discarded along with its network, so the page is unmodified.
    EXPECT_FALSE(m_window->PageModified());
}

// ---- the two modes

struct ModeCase
{
    const char* name;
    const char* file;
    bool bottler;
};

class ModeTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ModeTest, EachModeOffersOnlyItsOwnOptions)
{
    const ModeCase& c = GetParam();
    // The file name picks the mode: list.xml opens as an XML list, servers.ini as bottler.
    OpenNumbered(2, QString::fromLatin1(c.file));
    // Column 2 is the autojoin column, hidden in bottler mode; there the NickServ group is off
    // while DCC allow and passive are on.
    EXPECT_EQ(Channels()->isColumnHidden(2), c.bottler);
    EXPECT_EQ(m_window->findChild<QGroupBox*>(QStringLiteral("nickServices"))->isEnabled(), !c.bottler);
    EXPECT_EQ(Check("networkDccAllow")->isEnabled(), c.bottler);
    EXPECT_EQ(Check("networkPassive")->isEnabled(), c.bottler);

    // Bottler joins every channel it lists: the key-holding "#b01" reads as autojoin.
    const TDBItem& item = *m_window->Database().ItemAt(0);
    EXPECT_EQ(item.Channels[1].AutoJoin, c.bottler ? QStringLiteral("true") : QStringLiteral("false"));

    m_prompt->Dialogs = {[](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("channelName"))->setText(QStringLiteral("#new"));
        // Autojoin is unchecked on purpose: bottler mode still stores true, the XML list stores
        // false.
        dialog.findChild<QCheckBox*>(QStringLiteral("channelAutoJoin"))->setChecked(false);
        dialog.accept();
    }};
    Button("addChannel")->click();
    Button("saveNetwork")->click();
    EXPECT_EQ(item.Channels.back().Name, QStringLiteral("#new"));
    EXPECT_EQ(item.Channels.back().AutoJoin, c.bottler ? QStringLiteral("true") : QStringLiteral("false"));
}

INSTANTIATE_TEST_SUITE_P(Files, ModeTest,
                         ::testing::Values(ModeCase{"Xml", "list.xml", false}, ModeCase{"Bottler", "servers.ini", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, SavingANetworkInBottlerModeKeepsTheNickServFieldsOfTheItem)
{
    TVeldtanDB db;
    auto item = TVeldtanDB::NewItem();
    item->Name = QStringLiteral("rock");
    item->Server = QStringLiteral("irc.rock.test");
    item->Port = QStringLiteral("6667");
    TVeldtanDB::AddChannel(QStringLiteral("#a"), {}, *item, QStringLiteral("true"));
    db.Append(std::move(item));
    ASSERT_TRUE(m_window->OpenFile(WriteList(QStringLiteral("servers.ini"), db), false));
    // The NickServ name is set straight on the stored item, since the bottler page leaves the
    // NickServ group disabled.
    TDBItem& shown = *m_window->Database().ItemAt(0);
    shown.NickServName = QStringLiteral("NickServ");
    // Toggles DCC allow, which is enabled in bottler mode, so saveNetwork has a page edit to
    // write.
    Check("networkDccAllow")->click();
    Button("saveNetwork")->click();
    EXPECT_EQ(shown.DccAllow, QStringLiteral("true"));
    // Saving from the bottler page leaves the NickServ fields it does not edit as they were.
    EXPECT_EQ(shown.NickServName, QStringLiteral("NickServ"));
}

// ---- save network and add network need a name and an address

struct MissingCase
{
    const char* name;
    const char* field;
    const char* message;
};

class MissingFieldTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(MissingFieldTest, SaveNetworkRefusesAPageWithoutNameOrAddress)
{
    const MissingCase& c = GetParam();
    OpenNumbered(2);
    // Blanks count as missing: "   " is expected to be refused like an empty field.
    Type(c.field, QStringLiteral("   "));
    Button("saveNetwork")->click();
    EXPECT_EQ(Messages(), QStringList{c.message});
    // The refusal keeps the stored name and address, and the edit stays on the page only.
    EXPECT_EQ(m_window->Database().ItemAt(0)->Name, QStringLiteral("net01"));
    EXPECT_EQ(m_window->Database().ItemAt(0)->Server, QStringLiteral("irc.net01.test"));
    EXPECT_TRUE(m_window->PageModified());
    EXPECT_FALSE(m_window->FileModified());

    // Yes to the question on switching rows cannot save either: the row stays.
    m_prompt->Answers = {Answer::Yes};
    List()->setCurrentRow(1);
    EXPECT_EQ(List()->currentRow(), 0);
    // The same message appears twice: once for saveNetwork, once for the save tried by Yes.
    EXPECT_EQ(Messages(), QStringList({c.message, c.message}));
}

TEST_P(MissingFieldTest, AddNetworkRefusesADialogWithoutNameOrAddress)
{
    const MissingCase& c = GetParam();
    OpenNumbered(1);
    // Starts from valid values and clears only the field under test, so each case is refused for
    // one reason.
    QList<std::pair<const char*, QString>> fields = {{"networkName", QStringLiteral("new")},
                                                     {"networkAddress", QStringLiteral("irc.new.test")}};
    for (auto& field : fields)
        if (qstrcmp(field.first, c.field) == 0) field.second.clear();
    m_prompt->Dialogs = {FillAndAccept(fields)};
    Button("addNetwork")->click();
    EXPECT_EQ(Messages(), QStringList{c.message});
    // The refused dialog adds nothing: only the network that was opened remains.
    EXPECT_EQ(m_window->Database().Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MissingFieldTest,
    ::testing::Values(MissingCase{"Name", "networkName", "Enter the servername first!"},
                      MissingCase{"Address", "networkAddress", "Enter the serveraddress first!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, AddNetworkAppendsTheNetworkWithTheDefaultPortAndShowsIt)
{
    OpenNumbered(1);
    m_prompt->Dialogs = {[](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add network"));
        // The dialog offers port 6667 before anything is typed.
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("networkPort"))->text(), QStringLiteral("6667"));
        dialog.findChild<QLineEdit*>(QStringLiteral("networkName"))->setText(QStringLiteral("Rock & Roll"));
        // Blanks around the address are expected to be trimmed, giving irc.rock.test.
        dialog.findChild<QLineEdit*>(QStringLiteral("networkAddress"))->setText(QStringLiteral(" irc.rock.test "));
        // A disabled network is stored with AutoConnect "false" and counts in the disabled total.
        dialog.findChild<QCheckBox*>(QStringLiteral("networkDisabled"))->setChecked(true);
        dialog.accept();
    }};
    Button("addNetwork")->click();
    ASSERT_EQ(m_window->Database().Count(), 2);
    const TDBItem& item = *m_window->Database().ItemAt(1);
    EXPECT_EQ(item.Name, QStringLiteral("Rock & Roll"));
    EXPECT_EQ(item.Server, QStringLiteral("irc.rock.test"));
    EXPECT_EQ(item.Port, QStringLiteral("6667"));
    EXPECT_EQ(item.AutoConnect, QStringLiteral("false"));
    EXPECT_EQ(List()->currentRow(), 1);
    EXPECT_EQ(List()->item(1)->text(), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(Field("networkName")->text(), QStringLiteral("Rock & Roll"));
    EXPECT_TRUE(m_window->FileModified());
    EXPECT_THAT(m_window->StatisticsText().toStdString(), ::testing::HasSubstr("2 networks total - 1 disabled"));
}

// ---- failed reads keep the database

struct FailedReadCase
{
    const char* name;
    const char* file;
    const char* content; // nullptr: no such file
    bool append;
    // The expected start of the error text; %1 is replaced by the full path before comparing.
    const char* message;
};

class FailedReadTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<FailedReadCase>
{
};

TEST_P(FailedReadTest, AFileThatCannotBeReadLeavesTheOpenListAsItWas)
{
    const FailedReadCase& c = GetParam();
    const QString first = OpenNumbered(3);
    // Without content only the path is built, so the file does not exist.
    const QString path = c.content ? m_dir.write(QLatin1String(c.file), c.content) : m_dir.filePath(QLatin1String(c.file));

    m_prompt->OpenNames = {path};
    // Both commands report the failure by returning false.
    EXPECT_FALSE(c.append ? m_window->Append() : m_window->Open());

    ASSERT_EQ(m_prompt->Told.size(), 1u);
    EXPECT_EQ(m_prompt->Told[0].Kind, EditorPrompt::Icon::Error);
    EXPECT_EQ(m_prompt->Told[0].Title, QStringLiteral("Error"));
    // Only the start is compared, so any text after it is left open.
    EXPECT_TRUE(m_prompt->Told[0].Text.startsWith(QString::fromUtf8(c.message).replace("%1", path)))
        << m_prompt->Told[0].Text.toStdString();
    EXPECT_EQ(m_window->Database().Count(), 3);
    EXPECT_EQ(List()->count(), 3);
    // The path, title, unmodified state and save action all stay those of the first file.
    EXPECT_EQ(m_window->Files().CurrentPath(), first);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Veldtan2 beta 0.93 - ") + first);
    EXPECT_FALSE(m_window->FileModified());
    EXPECT_TRUE(m_window->Action(QStringLiteral("fileSave"))->isEnabled());
}

// A servers.ini that does not read as bottler is a read error naming the file; links.txt, which is
// not a list file, is a format error naming the full path.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedReadTest,
    ::testing::Values(
        FailedReadCase{"AppendNotBottler", "servers.ini", "[net]\r\nserver irc.x.test\r\nport 6667\r\n", true,
                       "error reading servers.ini!"},
        FailedReadCase{"AppendMissing", "missing.xml", nullptr, true, "error reading missing.xml!"},
        FailedReadCase{"AppendOtherKind", "links.txt", "irc://irc.x.test/#a\r\n", true,
                       "error opening %1 - wrong format!"},
        FailedReadCase{"OpenNotBottler", "servers.ini", "#servers\r\n[net]\r\n", false, "error reading servers.ini!"},
        FailedReadCase{"OpenMissing", "missing.ini", nullptr, false, "error reading missing.ini!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, AppendAddsTheNetworksAfterTheOpenOnesAndMarksTheFile)
{
    OpenNumbered(2);
    TVeldtanDB other;
    auto item = TVeldtanDB::NewItem();
    item->Name = QStringLiteral("extra");
    item->Server = QStringLiteral("irc.extra.test");
    TVeldtanDB::AddChannel(QStringLiteral("#x"), {}, *item, QStringLiteral("true"));
    other.Append(std::move(item));
    // The appended file is bottler while the open one is XML; its network still goes after the
    // open ones.
    m_prompt->OpenNames = {WriteList(QStringLiteral("servers.ini"), other)};
    EXPECT_TRUE(m_window->Append());
    EXPECT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->item(2)->text(), QStringLiteral("extra"));
    // Appending changes the open list, so it is marked modified though nothing was saved.
    EXPECT_TRUE(m_window->FileModified());
}

// ---- a save that fails stops the command that asked for it

enum class Command { Exit, New, Open, Close };

struct FailedSaveCase
{
    const char* name;
    Command command;
};

class FailedSaveTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<FailedSaveCase>
{
};

TEST_P(FailedSaveTest, AFailedSaveStopsTheCommand)
{
    const FailedSaveCase& c = GetParam();
    // Opened from a subfolder so that the folder can later be replaced by a plain file.
    OpenNumbered(2, QStringLiteral("folder/list.xml"));
    m_prompt->Dialogs = {FillAndAccept(
        {{"networkName", QStringLiteral("added")}, {"networkAddress", QStringLiteral("irc.added.test")}})};
    // Adding a network marks the file modified, so each command has to ask about saving the list.
    Button("addNetwork")->click();
    ASSERT_TRUE(m_window->FileModified());
    // The folder becomes a file: the list cannot be written back.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("folder"))).removeRecursively());
    // A plain file named folder now blocks any path beneath it, so writing folder/list.xml fails.
    m_dir.write(QStringLiteral("folder"), "in the way");

    // Yes to the save-list question leads straight into the failing write.
    m_prompt->Answers = {Answer::Yes};
    bool done = true;
    switch (c.command) {
    case Command::Exit: done = m_window->close(); break;
    case Command::New: done = m_window->NewFile(); break;
    case Command::Open: done = m_window->Open(); break;
    case Command::Close: done = m_window->CloseFile(); break;
    }

    EXPECT_FALSE(done);
    EXPECT_EQ(Questions(), QStringList{kSaveList});
    ASSERT_EQ(m_prompt->Told.size(), 1u);
    EXPECT_TRUE(m_prompt->Told[0].Text.startsWith(QStringLiteral("error writing list.xml!")))
        << m_prompt->Told[0].Text.toStdString();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->Database().Count(), 3);
    EXPECT_EQ(List()->count(), 3);
    EXPECT_TRUE(m_window->FileModified());
    // No open-file dialog ran, so Open stopped before asking for a file name.
    EXPECT_EQ(m_prompt->OpenDialogs, 0);
    // Only the earlier add dialog ran, so New never reached its own dialog.
    EXPECT_EQ(m_prompt->DialogTitles, QStringList{QStringLiteral("Add network")});
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"Exit", Command::Exit}, FailedSaveCase{"New", Command::New},
                                           FailedSaveCase{"Open", Command::Open},
                                           FailedSaveCase{"Close", Command::Close}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, ANewFileWhoseSaveDialogIsCancelledIsNotClosed)
{
    // Two dialogs in order: the new-file kind picker chooses bottler, then the add-network dialog
    // fills the network.
    m_prompt->Dialogs = {[](QDialog& dialog) {
                             dialog.findChild<QRadioButton*>(QStringLiteral("newBottler"))->setChecked(true);
                             dialog.accept();
                         },
                         FillAndAccept({{"networkName", QStringLiteral("added")},
                                        {"networkAddress", QStringLiteral("irc.added.test")}})};
    ASSERT_TRUE(m_window->NewFile());
    Button("addNetwork")->click();
    m_prompt->Answers = {Answer::Yes};
    // No save name is scripted, so the save dialog returns an empty name; that counts as cancelled
    // and the file stays open.
    EXPECT_FALSE(m_window->CloseFile());
    // The save dialog's default name follows the bottler kind.
    EXPECT_EQ(m_prompt->SaveDefaults, QStringList{QStringLiteral("servers.ini")});
    EXPECT_EQ(m_window->Database().Count(), 1);
    EXPECT_TRUE(m_window->FileModified());
}

TEST_F(VeldtanWindowFixture, YesSavesTheListBeforeExitAndNoExitsWithoutSaving)
{
    const QString path = OpenNumbered(2);
    // The file's bytes before the edit, to show that a No answer writes nothing.
    const QByteArray before = m_dir.read(QStringLiteral("list.xml"));
    Type("networkName", QStringLiteral("renamed"));

    // Exit asks about the page, then about the file.
    m_prompt->Answers = {Answer::Yes, Answer::No};
    // Yes keeps the renamed page in the database, No leaves the file unwritten, and close() still
    // succeeds.
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(Questions(), QStringList({kSaveServer, kSaveList}));
    EXPECT_EQ(m_dir.read(QStringLiteral("list.xml")), before);

    // Shown again because the successful close hid it; the page edit is already in the database,
    // so only the list question is asked.
    m_window->show();
    m_prompt->Answers = {Answer::Yes};
    EXPECT_TRUE(m_window->close());
    TVeldtanDB read;
    // Reads the written file back into a separate database with the default cipher passphrase.
    ServerFiles files(read, DefaultCipherPassphrase());
    ASSERT_TRUE(files.Open(path, false).Ok);
    EXPECT_EQ(read.ItemAt(0)->Name, QStringLiteral("renamed"));
    EXPECT_FALSE(m_window->FileModified());
}

// ---- page edits are asked about before commands that replace the page

struct PageFirstCase
{
    const char* name;
    std::function<void(VeldtanWindow&)> command;
};

class PageFirstTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<PageFirstCase>
{
};

TEST_P(PageFirstTest, CancelToThePageQuestionStopsTheCommand)
{
    OpenNumbered(2);
    Type("networkPort", QStringLiteral("7000"));
    // Cancel to the page question is expected to stop every command before it opens a dialog, asks
    // for a file or changes the list.
    m_prompt->Answers = {Answer::Cancel};
    GetParam().command(*m_window);
    EXPECT_EQ(Questions(), QStringList{kSaveServer});
    EXPECT_TRUE(m_prompt->DialogTitles.isEmpty());
    EXPECT_EQ(m_prompt->OpenDialogs, 0);
    EXPECT_TRUE(m_window->PageModified());
    EXPECT_EQ(Field("networkPort")->text(), QStringLiteral("7000"));
    EXPECT_EQ(m_window->Database().Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PageFirstTest,
    ::testing::Values(PageFirstCase{"New", [](VeldtanWindow& w) { w.NewFile(); }},
                      PageFirstCase{"Open", [](VeldtanWindow& w) { w.Open(); }},
                      PageFirstCase{"Append", [](VeldtanWindow& w) { w.Append(); }},
                      PageFirstCase{"Close", [](VeldtanWindow& w) { w.CloseFile(); }},
                      PageFirstCase{"ModifyAll", [](VeldtanWindow& w) { w.ModifyAllNetworks(); }},
                      PageFirstCase{"Clone", [](VeldtanWindow& w) { w.CloneNetworks(); }},
                      PageFirstCase{"Clean", [](VeldtanWindow& w) { w.Clean(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- new, close and the caption

struct NewFileCase
{
    const char* name;
    const char* radio;
    bool bottler;
    const char* saveName;
};

class NewFileTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<NewFileCase>
{
};

TEST_P(NewFileTest, ANewFileIsEmptyOfTheChosenKindAndSavesUnderItsDefaultName)
{
    const NewFileCase& c = GetParam();
    OpenNumbered(2);
    // c is captured by reference; the case outlives the dialog, which runs inside NewFile.
    m_prompt->Dialogs = {[&c](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New server file"));
        dialog.findChild<QRadioButton*>(QLatin1String(c.radio))->setChecked(true);
        dialog.accept();
    }};
    ASSERT_TRUE(m_window->NewFile());
    EXPECT_EQ(m_window->Database().Count(), 0);
    EXPECT_EQ(List()->count(), 0);
    // A new file has no path yet, so the title carries none.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Veldtan2 beta 0.93"));
    EXPECT_EQ(Channels()->isColumnHidden(2), c.bottler);
    // Search is enabled on the empty new list, unlike when no file is open at all.
    EXPECT_TRUE(m_window->Action(QStringLiteral("editSearch"))->isEnabled());

    const QString target = m_dir.filePath(QStringLiteral("saved"));
    // Filter index 2 picks the bottler type and 0 the XML type; the name has no extension, and the
    // save is expected to add one by type.
    m_prompt->SaveNames = {{target, c.bottler ? 2 : 0}};
    EXPECT_TRUE(m_window->Save());
    EXPECT_EQ(m_prompt->SaveDefaults, QStringList{QLatin1String(c.saveName)});
    // "saved" becomes saved.ini or saved.xml.
    const QString written = target + (c.bottler ? QStringLiteral(".ini") : QStringLiteral(".xml"));
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Veldtan2 beta 0.93 - ") + written);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewFileTest,
                         ::testing::Values(NewFileCase{"Xml", "newXml", false, "tarvik.xml"},
                                           NewFileCase{"Bottler", "newBottler", true, "servers.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, WithoutAFileThePageSaysSoAndTheEditingCommandsAreOff)
{
    // The actions that are expected to need an open file.
    const auto editing = {"fileAppend", "fileClose", "fileSave", "fileSaveAs", "fileDump", "fileCreateLinks",
                          "editModifyAll", "editClone", "editSearch", "editSearchNext"};
    // While no file is open, the page's stack shows a note instead of the network editor.
    auto* stack = m_window->Page()->findChild<QStackedWidget*>();
    // Checked both before opening and after closing, so closing returns the window to its start
    // state.
    const auto expectClosed = [&] {
        EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Veldtan2 beta 0.93"));
        EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("noFileNote"));
        for (const char* name : editing)
            EXPECT_FALSE(m_window->Action(QLatin1String(name))->isEnabled()) << name;
        EXPECT_TRUE(m_window->Action(QStringLiteral("fileOpen"))->isEnabled());
        EXPECT_FALSE(Button("cleanButton")->isEnabled());
    };
    expectClosed();
    // With no file open the statistics use a different layout from the one shown with a file.
    EXPECT_EQ(m_window->StatisticsText(),
              QStringLiteral("0 servers total - 0 disabled  #  0 channels total - 0 require a key!"));

    const QString path = OpenNumbered(3);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Veldtan2 beta 0.93 - ") + path);
    for (const char* name : editing)
        EXPECT_TRUE(m_window->Action(QLatin1String(name))->isEnabled()) << name;
    // Three networks with two channels each give 6, of which the three #bNN channels carry a key.
    EXPECT_EQ(m_window->StatisticsText(),
              QStringLiteral("0kb database size | 3 networks total - 0 disabled  | 6 channels total - 3 require a key"));

    EXPECT_TRUE(m_window->CloseFile());
    expectClosed();
    EXPECT_EQ(m_window->Database().Count(), 0);
    EXPECT_EQ(List()->count(), 0);
}

// ---- tools

struct SearchCase
{
    const char* name;
    const char* expression;
    // The search kind, counted from 1; the combo box index is key − 1.
    int key;
    bool partial;
    int row;     // -1: not found
    int channel; // -1: no channel hit
};

class SearchTest : public VeldtanWindowFixture, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SearchTest, AHitSelectsItsRowAndChannel)
{
    const SearchCase& c = GetParam();
    OpenNumbered(5);
    m_prompt->Dialogs = {[&c](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("searchExpression"))->setText(QLatin1String(c.expression));
        dialog.findChild<QCheckBox*>(QStringLiteral("searchPartial"))->setChecked(c.partial);
        // searchKey's index is key − 1, so key 1 is index 0.
        dialog.findChild<QComboBox*>(QStringLiteral("searchKey"))->setCurrentIndex(c.key - 1);
        dialog.accept();
    }};
    m_window->Search();
    if (c.row < 0) {
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("\"%1\" not found!").arg(QLatin1String(c.expression))});
        // A miss leaves the row shown after opening.
        EXPECT_EQ(List()->currentRow(), 0);
        return;
    }
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(List()->currentRow(), c.row);
    // Rows count from 0 and names from 01: row 2 is net03.
    EXPECT_EQ(Field("networkName")->text(), QStringLiteral("net0%1").arg(c.row + 1));
    if (c.channel >= 0) {
        EXPECT_EQ(Channels()->currentItem(), Channels()->topLevelItem(c.channel));
    }
}

// NET03 matches a name regardless of case; net05.test matches part of a server with key 2 and
// partial on; #B04 hits channel 1 of net04; net0 without partial matches no whole name.
INSTANTIATE_TEST_SUITE_P(Searches, SearchTest,
                         ::testing::Values(SearchCase{"Name", "NET03", 1, false, 2, -1},
                                           SearchCase{"LastServer", "net05.test", 2, true, 4, -1},
                                           SearchCase{"Channel", "#B04", 3, false, 3, 1},
                                           SearchCase{"PartialOnly", "net0", 1, false, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeldtanWindowFixture, SearchNextGoesOnAfterTheSelectedRowAndDoesNothingWithoutASearch)
{
    OpenNumbered(4);
    // Before any search SearchNext does nothing and shows no message.
    m_window->SearchNext();
    EXPECT_TRUE(Messages().isEmpty());
    m_prompt->Dialogs = {FillAndAccept({{"searchExpression", QStringLiteral("#a")}})};
    // The FillAndAccept script is replaced by one that also sets index 2, key 3 in the search
    // cases, the channel search.
    m_prompt->Dialogs.front() = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("searchExpression"))->setText(QStringLiteral("#a"));
        dialog.findChild<QComboBox*>(QStringLiteral("searchKey"))->setCurrentIndex(2);
        dialog.accept();
    };
    m_window->Search();
    EXPECT_EQ(List()->currentRow(), 0);
    m_window->SearchNext();
    // SearchNext starts after the selected row: the next hit is row 1.
    EXPECT_EQ(List()->currentRow(), 1);
    List()->setCurrentRow(3);
    m_window->SearchNext();
    // From row 3, the last of four, no later row holds a hit, so not found is reported rather than
    // wrapping to row 0.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("\"#a\" not found!")});
}

TEST_F(VeldtanWindowFixture, ModifyAllAndCloneChangeEveryNetworkAndMarkTheFile)
{
    TVeldtanDB db;
    auto big = TVeldtanDB::NewItem();
    big->Name = QStringLiteral("big");
    big->Server = QStringLiteral("irc.bignet.test");
    // Forty-five channels on one network give the clone step something to split.
    for (int i = 0; i < 45; ++i)
        TVeldtanDB::AddChannel(QStringLiteral("#c%1").arg(i), {}, *big, QStringLiteral("true"));
    db.Append(std::move(big));
    ASSERT_TRUE(m_window->OpenFile(WriteList(QStringLiteral("list.xml"), db), false));

    m_prompt->Dialogs = {[](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify all networks"));
        // DCC allow cannot be changed in an XML list.
        EXPECT_FALSE(dialog.findChild<QComboBox*>(QStringLiteral("modifyDccAllow"))->isEnabled());
        dialog.findChild<QComboBox*>(QStringLiteral("modifyAutoConnect"))->setCurrentIndex(2);
        // Autoconnect index 2 is expected to switch networks off, and names index 1 to rename each
        // by its server: irc.bignet.test gives bignet.
        dialog.findChild<QComboBox*>(QStringLiteral("modifyNames"))->setCurrentIndex(1);
        dialog.accept();
    }};
    m_window->ModifyAllNetworks();
    EXPECT_EQ(m_window->Database().ItemAt(0)->AutoConnect, QStringLiteral("false"));
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("bignet"));
    EXPECT_TRUE(Check("networkDisabled")->isChecked());
    EXPECT_TRUE(m_window->FileModified());

    // Threshold 0 and an empty maximum.
    m_prompt->Dialogs = {FillAndAccept({{"cloneThreshold", QStringLiteral("0")}, {"cloneMaximum", QString()}})};
    m_window->CloneNetworks();
    ASSERT_EQ(List()->count(), 3);
    EXPECT_EQ(m_window->Database().ItemAt(0)->ChannelCount(), 5);
    EXPECT_EQ(m_window->Database().ItemAt(1)->ChannelCount(), 20);
    // The 45 channels end up as 5 on the first network and 20 on each of the two new ones.
    EXPECT_EQ(m_window->Database().ItemAt(2)->ChannelCount(), 20);
    EXPECT_THAT(m_window->StatisticsText().toStdString(), ::testing::HasSubstr("3 networks total"));
}

TEST_F(VeldtanWindowFixture, ToolsOnAnEmptyListSaySoWithoutADialog)
{
    // One accepting script serves NewFile's kind dialog; none is left, so any tool that opened a
    // dialog on the empty list would fail the test.
    m_prompt->Dialogs = {Accept()};
    ASSERT_TRUE(m_window->NewFile());
    m_window->ModifyAllNetworks();
    m_window->CloneNetworks();
    m_window->DumpDatabase();
    m_window->CreateLinkList();
    EXPECT_EQ(Messages(), QStringList({"no networks to modify!", "no networks to clone!", "database empty!",
                                       "no networks and channels to create irc url list!"}));
}

TEST_F(VeldtanWindowFixture, TheDumpAndTheLinkListGoWhereChosenAndLeaveTheListUnsaved)
{
    OpenNumbered(2);
    // Two names for the two save dialogs in order: the dump, then the link list.
    m_prompt->SaveNames = {{m_dir.filePath(QStringLiteral("out.vdd")), 0},
                           {m_dir.filePath(QStringLiteral("links.txt")), 0}};
    m_window->DumpDatabase();
    m_window->CreateLinkList();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
    // Each save dialog offers its own default name.
    EXPECT_EQ(m_prompt->SaveDefaults, QStringList({"database.vdd", "irc url list.txt"}));
    EXPECT_TRUE(m_dir.read(QStringLiteral("out.vdd")).contains("###networkstart###"));
    EXPECT_EQ(m_dir.read(QStringLiteral("links.txt")).count("irc://irc.net0"), 4);
    // Writing these files neither changes the list's path nor marks it modified.
    EXPECT_EQ(m_window->Files().CurrentPath(), m_dir.filePath(QStringLiteral("list.xml")));
    EXPECT_FALSE(m_window->FileModified());
}

TEST_F(VeldtanWindowFixture, TheCleanerRunsTheChosenStepsAndRefillsTheList)
{
    OpenNumbered(4);
    // net02 is disabled directly in the database for the cleanDisabled step.
    m_window->Database().ItemAt(1)->AutoConnect = QStringLiteral("false");
    m_window->findChild<QCheckBox*>(QStringLiteral("cleanDisabled"))->setChecked(true);
    m_window->findChild<QCheckBox*>(QStringLiteral("cleanUpper"))->setChecked(true);
    Button("cleanButton")->click();
    // Deleting the disabled net02 leaves 3 networks; the uppercase step renames net01 to NET01.
    EXPECT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("NET01"));
    // The refilled list has no current row.
    EXPECT_EQ(List()->currentRow(), -1);
    EXPECT_TRUE(m_window->FileModified());
    EXPECT_FALSE(m_window->ToolRunning());
    EXPECT_EQ(m_window->ActivityText(), QStringLiteral("ready!"));
    QStringList log;
    for (int i = 0; i < m_window->Cleaner()->Log()->count(); ++i)
        log.append(m_window->Cleaner()->Log()->item(i)->text());
    EXPECT_EQ(log, QStringList({"deleting disabled network: net02", "done converting network names to uppercase",
                                "done serverlist cleanup"}));
    EXPECT_TRUE(m_window->Action(QStringLiteral("fileSave"))->isEnabled());
}

TEST_F(VeldtanWindowFixture, ChangesMadeByAnotherPageRefillTheListAndMarkTheFile)
{
    OpenNumbered(2);
    int fileStates = 0;
    // Counts fileStateChanged emissions, to show that the tool's change and the close reach
    // listeners.
    QObject::connect(m_window.get(), &VeldtanWindow::fileStateChanged, [&] { ++fileStates; });
    auto item = TVeldtanDB::NewItem();
    item->Name = QStringLiteral("from the web");
    item->Server = QStringLiteral("irc.web.test");
    TVeldtanDB::AddChannel(QStringLiteral("#found"), {}, *item, QStringLiteral("true"));
    m_window->Database().Append(std::move(item));
    // The window is told only after the append; it is then expected to refill the list and mark
    // the file.
    m_window->DatabaseChangedByTool();
    EXPECT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->item(2)->text(), QStringLiteral("from the web"));
    // The shown row stays at 0.
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_TRUE(m_window->FileModified());
    EXPECT_THAT(m_window->StatisticsText().toStdString(), ::testing::HasSubstr("3 networks total"));

    // No discards the tool's change so that CloseFile can finish.
    m_prompt->Answers = {Answer::No};
    EXPECT_TRUE(m_window->CloseFile());
    EXPECT_GE(fileStates, 1);
}

TEST_F(VeldtanWindowFixture, TheGetChannelsPageTakesItsTab)
{
    auto* page = new QLabel(QStringLiteral("web"));
    m_window->SetGetChannelsPage(page);
    // The page goes in at index 1, before the list cleaner, making three tabs.
    EXPECT_EQ(m_window->Pages()->count(), 3);
    EXPECT_EQ(m_window->Pages()->widget(1), page);
    EXPECT_EQ(m_window->Pages()->tabText(1), QStringLiteral("get channels"));
    EXPECT_EQ(m_window->Pages()->tabText(2), QStringLiteral("list cleaner"));
}

TEST_F(VeldtanWindowFixture, TheMenusHoldTheCommandsWithTheirKeys)
{
    const struct
    {
        const char* action;
        const char* text;
        QKeySequence keys;
    } items[] = {
        {"fileNew", "&new", QKeySequence(QStringLiteral("Ctrl+N"))},
        {"fileOpen", "&open...", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"fileSave", "&save", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"editSearch", "&search...", QKeySequence(QStringLiteral("Ctrl+F"))},
        {"editSearchNext", "search &next", QKeySequence(QStringLiteral("Ctrl+F3"))},
        {"fileExit", "&exit", QKeySequence()},
    };
    for (const auto& item : items) {
        QAction* action = m_window->Action(QLatin1String(item.action));
        // ASSERT ends the loop at a missing action before it is dereferenced.
        ASSERT_NE(action, nullptr) << item.action;
        EXPECT_EQ(action->text(), QLatin1String(item.text));
        // Exit has no shortcut, so an empty sequence is expected.
        EXPECT_EQ(action->shortcut(), item.keys) << item.action;
    }
}

} // namespace
} // namespace quillon::veldtan::test
