// The "Search Query" dialog driven through its widgets, offscreen.

#include "offers/packsearch.h"
#include "offers/ui/searchqueryform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quillon {
namespace {

// Holds one PackSearch. Each dialog takes its presets from it and writes the applied search back
// to it, and the tests inspect it after clicking.
class SearchQueryForm : public ::testing::Test
{
protected:
    // Finds a child by object name and records a failure naming the widget when none exists.
    template <typename T> T* Widget(Tsearchqueryform& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Sets the edit text of the editable search combo, which is where the dialog reads the query
    // from.
    void Type(Tsearchqueryform& dialog, const QString& text)
    {
        auto* box = Widget<QComboBox>(dialog, "searchText");
        box->setEditText(text);
    }

    PackSearch search;
};

TEST_F(SearchQueryForm, IsPresetFromTheLastSearch)
{
    {
        // A fresh search gives the defaults: Description, Normal search, auto refresh on, offline
        // packs excluded.
        Tsearchqueryform dialog(search);
        EXPECT_EQ(dialog.windowTitle(), "Search Query");
        EXPECT_EQ(Widget<QComboBox>(dialog, "searchOn")->currentText(), "Description");
        EXPECT_EQ(Widget<QComboBox>(dialog, "searchType")->currentText(), "Normal search");
        EXPECT_TRUE(Widget<QCheckBox>(dialog, "autoRefresh")->isChecked());
        EXPECT_FALSE(Widget<QCheckBox>(dialog, "includeOffline")->isChecked());
    }
    ASSERT_TRUE(search.Apply("older", SearchField::Network, SearchMode::Normal, true, false));
    search.AddToHistory("older");
    search.AddToHistory("newer");
    Tsearchqueryform dialog(search);
    // The dialog lists Channel before Network, unlike the fields' numbers.
    EXPECT_EQ(Widget<QComboBox>(dialog, "searchOn")->currentText(), "Network");
    // Always ticked when the dialog opens, whatever the last search said.
    EXPECT_TRUE(Widget<QCheckBox>(dialog, "autoRefresh")->isChecked());
    EXPECT_TRUE(Widget<QCheckBox>(dialog, "includeOffline")->isChecked());
    auto* box = Widget<QComboBox>(dialog, "searchText");
    // History is listed newest first: "newer" was added last, so it is item 0.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "newer");
    EXPECT_EQ(box->itemText(1), "older");
}

TEST_F(SearchQueryForm, SearchMakesTheTextTheLastSearch)
{
    search.AddToHistory("other");
    Tsearchqueryform dialog(search);
    dialog.show();
    Type(dialog, "Some \"Big Show\"");
    // Index 2 of searchOn is Channel in the dialog's own order, noted in the test above.
    Widget<QComboBox>(dialog, "searchOn")->setCurrentIndex(2);
    Widget<QCheckBox>(dialog, "autoRefresh")->setChecked(false);
    Widget<QCheckBox>(dialog, "includeOffline")->setChecked(true);
    QTest::mouseClick(Widget<QPushButton>(dialog, "searchButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Applied());
    // Query and Words are lower-cased, and a quoted phrase becomes one word. The history keeps the
    // text as typed, newest first.
    EXPECT_EQ(search.Query(), "some \"big show\"");
    EXPECT_EQ(search.Words(), QStringList({"some", "big show"}));
    EXPECT_EQ(search.Field(), SearchField::Channel);
    // Both the search field and the field the dialog will preset next are set to Channel.
    EXPECT_EQ(search.DialogField(), SearchField::Channel);
    EXPECT_EQ(search.Mode(), SearchMode::Normal);
    EXPECT_FALSE(search.AutoRefresh());
    EXPECT_TRUE(search.IncludeOffline());
    EXPECT_EQ(search.History(), QStringList({"Some \"Big Show\"", "other"}));
}

TEST_F(SearchQueryForm, ABrokenExpressionKeepsTheDialogOpenAndThePreviousSearch)
{
    ASSERT_TRUE(search.Apply("kept", SearchField::Bot, SearchMode::Normal, false, true));
    Tsearchqueryform dialog(search);
    dialog.show();
    Type(dialog, "(unclosed");
    // Index 1 of searchType selects regular expressions, which makes the unclosed bracket invalid.
    Widget<QComboBox>(dialog, "searchType")->setCurrentIndex(1);
    QTest::mouseClick(Widget<QPushButton>(dialog, "searchButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Applied());
    auto* error = Widget<QLabel>(dialog, "errorLabel");
    EXPECT_TRUE(error->isVisibleTo(&dialog));
    EXPECT_TRUE(error->text().startsWith("Invalid regular expression")) << error->text().toStdString();
    // A refused expression leaves the previous search untouched: same query, same field.
    EXPECT_EQ(search.Query(), "kept");
    EXPECT_EQ(search.Field(), SearchField::Bot);

    // Corrected, it goes through.
    Type(dialog, "(closed)");
    // Once the text is corrected, the same click applies it in regular-expression mode.
    QTest::mouseClick(Widget<QPushButton>(dialog, "searchButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.Applied());
    EXPECT_EQ(search.Mode(), SearchMode::RegularExpression);
    EXPECT_EQ(search.Query(), "(closed)");
}

TEST_F(SearchQueryForm, AnEmptyTextChangesNothingAndClearEmptiesTheHistory)
{
    ASSERT_TRUE(search.Apply("kept", SearchField::Bot, SearchMode::Normal, false, true));
    search.AddToHistory("kept");
    {
        Tsearchqueryform dialog(search);
        dialog.show();
        // Empty text still accepts the dialog, but it applies nothing and adds nothing to the
        // history.
        Type(dialog, "");
        QTest::mouseClick(Widget<QPushButton>(dialog, "searchButton"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.Applied());
        EXPECT_EQ(search.Query(), "kept");
        EXPECT_EQ(search.History(), QStringList{"kept"});
    }
    Tsearchqueryform dialog(search);
    dialog.show();
    Type(dialog, "typed");
    // Clear empties the history in the search and in the combo at once, and leaves the dialog
    // open.
    QTest::mouseClick(Widget<QPushButton>(dialog, "clearButton"), Qt::LeftButton);
    EXPECT_TRUE(search.History().isEmpty());
    EXPECT_EQ(Widget<QComboBox>(dialog, "searchText")->count(), 0);
    EXPECT_EQ(Widget<QComboBox>(dialog, "searchText")->currentText(), "");
    EXPECT_TRUE(dialog.isVisible());
    // Cancel rejects the dialog, and the earlier query stays.
    QTest::mouseClick(Widget<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(search.Query(), "kept");
}

} // namespace
} // namespace quillon
