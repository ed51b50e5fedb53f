/*
 * Tests MessageView, which queues lines through AddLine and draws them on Flush or on a later turn
 * of the event loop. The tests check that IRC control codes become character formats and never
 * appear as text, and that HTML is shown literally. They also cover time stamps, the line cap,
 * shortening of long lines, copying, the context menu, batched drawing, scrolling, and the unread
 * state of a hidden view. The final test saves a screenshot of sample coloured lines.
 */
#include "common/irctext.h"
#include "irc/ui/messageview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <ostream>

using namespace quillon;

namespace {

// The horizontal ellipsis character, which is appended to lines that are cut short.
const QChar kEllipsis(0x2026);

// A view shown at a fixed size, without time stamps unless a test sets one.
class MessageViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With no stamp, each line's text starts at offset 0, so FormatAt indexes match the
        // offsets of the added text.
        view.SetTimestampFormat(QString());
        view.resize(480, 200);
        view.show();
        // Lets the show and resize take effect before any test measures the view.
        QCoreApplication::processEvents();
    }

    void Add(const QString& line)
    {
        // AddLine only queues the line; Flush puts it in the document so the test can read it at
        // once.
        view.AddLine(line);
        view.Flush();
    }

    QString LastLine() const { return view.document()->lastBlock().text(); }

    // The format of the character at `index` of the last line.
    QTextCharFormat FormatAt(qsizetype index) const
    {
        // A cursor's charFormat is the format of the character before it. Moving index+1 to the
        // right reads the character at index; for example, index 0 moves one step and reads the
        // first character.
        QTextCursor cursor(view.document()->lastBlock());
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, int(index + 1));
        return cursor.charFormat();
    }

    MessageView view;
};

struct FormatCase
{
    const char* line;
    const char* piece; // a piece of the shown text whose format is checked
    // -1 means the property must be absent from the format, not merely set to a default colour.
    int foreground;    // palette number, -1 none
    int background;
    bool bold;
    bool italic;
    bool underline;
};

// gtest prints this to name a failing case, which is readable where the raw control bytes are not.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.piece;
}

class MessageViewFormats : public MessageViewTest, public testing::WithParamInterface<FormatCase>
{
};

TEST_P(MessageViewFormats, DrawsCodesAsFormats)
{
    const FormatCase& c = GetParam();
    Add(QString::fromLatin1(c.line));
    const QString shown = LastLine();
    // The shown text must be the line with every code removed.
    EXPECT_EQ(shown, StripIrcCodes(QString::fromLatin1(c.line)));
    const qsizetype at = shown.indexOf(QLatin1String(c.piece));
    ASSERT_GE(at, 0) << shown.toStdString();
    for (qsizetype i = at; i < at + qsizetype(qstrlen(c.piece)); ++i) {
        const QTextCharFormat format = FormatAt(i);
        if (c.foreground < 0)
            EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << i;
        else
            EXPECT_EQ(format.foreground().color(), MessageView::IrcPaletteColour(c.foreground)) << i;
        if (c.background < 0)
            EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush)) << i;
        else
            EXPECT_EQ(format.background().color(), MessageView::IrcPaletteColour(c.background)) << i;
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold) << i;
        EXPECT_EQ(format.fontItalic(), c.italic) << i;
        EXPECT_EQ(format.fontUnderline(), c.underline) << i;
    }
}

// The literals are split after each escape because a \x escape takes every hex digit that follows
// it: without the split, "\x02bot" would parse as \x02b. The cases cover bold switched off, a bare
// \x03 that clears both colours, \x0F that clears everything, and a colour number followed by a
// space, where the "12" in " 12x" stays text with foreground 7.
INSTANTIATE_TEST_SUITE_P(Codes, MessageViewFormats,
                         testing::Values(FormatCase{"\x02"
                                                    "bot\x02 says",
                                                    "bot", -1, -1, true, false, false},
                                         FormatCase{"\x02"
                                                    "bot\x02 says",
                                                    " says", -1, -1, false, false, false},
                                         FormatCase{"\x03"
                                                    "4,2red on navy\x03 plain",
                                                    "red on navy", 4, 2, false, false, false},
                                         FormatCase{"\x03"
                                                    "4,2red on navy\x03 plain",
                                                    " plain", -1, -1, false, false, false},
                                         FormatCase{"\x02\x03"
                                                    "12\x1F"
                                                    "both\x1D"
                                                    "all\x0F"
                                                    "none",
                                                    "all", 12, -1, true, true, true},
                                         FormatCase{"\x02\x03"
                                                    "12\x1F"
                                                    "both\x1D"
                                                    "all\x0F"
                                                    "none",
                                                    "none", -1, -1, false, false, false},
                                         FormatCase{"\x03"
                                                    "3#1\x03 \x03"
                                                    "7 12x\x03 [1.2G]",
                                                    " 12x", 7, -1, false, false, false}));

TEST_F(MessageViewTest, ReverseSwapsTheColours)
{
    // The shown text is "revxy". At index 0, reverse with no colours set swaps the view's Text and
    // Base colours. At index 4, "y" has colour 4 on 8 swapped to 8 on 4.
    Add(QStringLiteral("\x16"
                       "rev\x16\x03"
                       "4,8x\x16"
                       "y"));
    const QTextCharFormat reversed = FormatAt(0);
    EXPECT_EQ(reversed.foreground().color(), view.palette().color(QPalette::Base));
    EXPECT_EQ(reversed.background().color(), view.palette().color(QPalette::Text));
    const QTextCharFormat swapped = FormatAt(4);
    EXPECT_EQ(swapped.foreground().color(), MessageView::IrcPaletteColour(8));
    EXPECT_EQ(swapped.background().color(), MessageView::IrcPaletteColour(4));
}

TEST_F(MessageViewTest, ShowsMarkupAsText)
{
    const QString markup = QStringLiteral("<b>x</b> &amp; <img src=\"y\"><a href=\"z\">link</a>");
    Add(markup);
    EXPECT_EQ(LastLine(), markup);
    // Index 3 is the x between the b tags, which must not turn bold.
    EXPECT_NE(FormatAt(3).fontWeight(), QFont::Bold);
    // Index 30 falls inside the anchor tag's text, which must not become a link.
    EXPECT_FALSE(FormatAt(30).isAnchor());
}

TEST_F(MessageViewTest, PutsTheTimeStampInFront)
{
    struct
    {
        const char* stored;
        const char* pattern;
    } const cases[] = {{"[hh:mm]", R"(^\[\d\d:\d\d\] text$)"},
                       {"hh:nn:ss", R"(^\d\d:\d\d:\d\d text$)"},
                       {"'at' h", R"(^at \d{1,2} text$)"},
                       {"", "^text$"}};
    // The same view is restamped for each case, so each new line is checked against the newly set
    // format.
    for (const auto& c : cases) {
        view.SetTimestampFormat(QString::fromLatin1(c.stored));
        EXPECT_EQ(view.TimestampFormat(), QString::fromLatin1(c.stored));
        Add(QStringLiteral("\x02text"));
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(LastLine()).hasMatch())
            << c.stored << " -> " << LastLine().toStdString();
        // The stamp is drawn in the view's own format, whatever the line starts with.
        const bool bold = FormatAt(0).fontWeight() == QFont::Bold;
        // Each line starts with a bold code, so the first character is bold only when no stamp
        // stands before it (the empty format).
        EXPECT_EQ(bold, c.stored[0] == 0) << c.stored;
    }
}

TEST_F(MessageViewTest, KeepsTheNewestLinesUpToTheCap)
{
    EXPECT_EQ(view.MaxLines(), MessageView::kDefaultMaxLines);
    view.SetMaxLines(100);
    for (int i = 0; i < 250; ++i) {
        view.AddLine(QStringLiteral("line %1").arg(i));
        if (i % 70 == 0) view.Flush();
    }
    view.Flush();
    EXPECT_EQ(view.document()->blockCount(), 100);
    EXPECT_EQ(view.document()->firstBlock().text(), QStringLiteral("line 150"));
    EXPECT_EQ(LastLine(), QStringLiteral("line 249"));
}

TEST_F(MessageViewTest, ShortensVeryLongLines)
{
    struct
    {
        QString line;
        QString shown;
        // -1 skips the colour check.
        int colour = -1; // of the last character kept
    } const cases[] = {
        {QString(MessageView::kMaxLineChars, QLatin1Char('a')),
         QString(MessageView::kMaxLineChars, QLatin1Char('a'))},
        {QString(10 * MessageView::kMaxLineChars, QLatin1Char('b')),
         QString(MessageView::kMaxLineChars, QLatin1Char('b')) + kEllipsis},
        // Codes do not count; what is kept keeps its colour.
        {QStringLiteral("\x03"
                        "4") +
             QString(MessageView::kMaxLineChars, QChar(IrcBold)) +
             QString(MessageView::kMaxLineChars + 1, QLatin1Char('c')),
         QString(MessageView::kMaxLineChars, QLatin1Char('c')) + kEllipsis, 4},
        // A break inside a line does not start a line of its own.
        {QStringLiteral("one\r\ntwo\nthree\u2029four"), QStringLiteral("one  two three four")},
    };
    int lines = 0;
    for (const auto& c : cases) {
        // Each case adds exactly one block, including the case with breaks inside it.
        Add(c.line);
        EXPECT_EQ(view.document()->blockCount(), ++lines);
        EXPECT_EQ(LastLine(), c.shown);
        if (c.colour >= 0) {
            // With the stamp off, index kMaxLineChars-1 is the last character kept before the
            // ellipsis.
            EXPECT_EQ(FormatAt(MessageView::kMaxLineChars - 1).foreground().color(),
                      MessageView::IrcPaletteColour(c.colour));
        }
    }
}

TEST_F(MessageViewTest, CopiesTheTextWithoutCodes)
{
    Add(QStringLiteral("\x02"
                       "first\x02 \x03"
                       "4,1red\x03"));
    Add(QStringLiteral("\x1F"
                       "second\x0F line"));
    view.selectAll();
    view.copy();
    // The selection spans both lines; the copy holds only the shown text, joined by a newline.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first red\nsecond line"));
}

TEST_F(MessageViewTest, MenuCopiesSelectsAllAndClears)
{
    Add(QStringLiteral("one"));
    // This line stays queued, not drawn; clearing must drop it too, or it would appear before
    // "two".
    view.AddLine(QStringLiteral("queued"));
    std::unique_ptr<QMenu> menu(view.CreateMenu(QPoint(5, 5)));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("Copy"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Select All"))) << texts.join('|').toStdString();
    auto* clear = menu->findChild<QAction*>(QStringLiteral("clearMessageBuffer"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear message buffer"));
    clear->trigger();
    // Lets any queued work run before the document is checked for emptiness.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.document()->isEmpty());
    // A line after clearing starts the view again, on the first line.
    Add(QStringLiteral("two"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("two"));
}

TEST_F(MessageViewTest, DrawsALineBurstAsOneEdit)
{
    // Counts document edits to prove that a burst is drawn as a single change.
    QSignalSpy edits(view.document(), &QTextDocument::contentsChange);
    for (int i = 0; i < 300; ++i)
        view.AddLine(QStringLiteral("\x03"
                                    "3burst %1")
                         .arg(i));
    // Nothing is drawn until the event loop turns.
    EXPECT_TRUE(view.document()->isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.document()->blockCount(), 300);
    EXPECT_EQ(edits.count(), 1);

    // More than one turn's worth is drawn over several turns, in order.
    for (int i = 0; i < 2 * MessageView::kLinesPerTurn + 10; ++i)
        view.AddLine(QStringLiteral("more %1").arg(i));
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.document()->blockCount(), 300 + 2 * MessageView::kLinesPerTurn + 10);
    EXPECT_EQ(LastLine(), QStringLiteral("more %1").arg(2 * MessageView::kLinesPerTurn + 9));
}

TEST_F(MessageViewTest, FollowsNewLinesUnlessScrolledUp)
{
    QScrollBar* bar = view.verticalScrollBar();
    // Some lines wrap, so the scroll bar counts more lines than the view has.
    const auto line = [](int i) {
        // Every seventh line gets 150 extra characters and wraps at the 480-pixel width.
        return QStringLiteral("line %1 ").arg(i) + QString(i % 7 == 0 ? 150 : 0, QLatin1Char('w'));
    };
    for (int i = 0; i < 200; ++i)
        Add(line(i));
    // There are 29 long lines, at 0, 7 and so on up to 196. The scroll range plus the visible
    // lines must exceed 228 logical lines, which proves that wrapping added rows.
    ASSERT_GT(bar->maximum() + view.height() / view.fontMetrics().height(), 200 + 200 / 7);
    ASSERT_GT(bar->maximum(), 0);
    // While at the bottom, the view follows each new line.
    EXPECT_EQ(bar->value(), bar->maximum());

    // Page keys scroll when the view has the focus.
    view.setFocus();
    const int bottom = bar->value();
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bottom);
    QTest::keyClick(&view, Qt::Key_PageDown);
    // One page up and one page down must return exactly to the bottom.
    EXPECT_EQ(bar->value(), bottom);

    view.PageUp();
    view.PageUp();
    const int up = bar->value();
    EXPECT_LT(up, bottom);
    // The block at the top-left corner is what the user reads; new lines added while scrolled up
    // must not move it.
    const QString top = view.cursorForPosition(QPoint(2, 2)).block().text();
    for (int i = 200; i < 250; ++i)
        Add(line(i));
    EXPECT_EQ(view.cursorForPosition(QPoint(2, 2)).block().text(), top);

    // Lines dropped at the top by the cap do not move what the user reads.
    view.SetMaxLines(250);
    for (int i = 250; i < 300; ++i)
        Add(line(i));
    EXPECT_EQ(view.document()->blockCount(), 250);
    EXPECT_EQ(view.cursorForPosition(QPoint(2, 2)).block().text(), top);

    // Back at the bottom it follows again.
    view.PageDown();
    view.PageDown();
    view.PageDown();
    // Forces the bar to the very bottom, in case three pages down stopped short.
    bar->setValue(bar->maximum());
    Add(QStringLiteral("last"));
    EXPECT_EQ(bar->value(), bar->maximum());
    // The new line must be in view near the bottom of the viewport.
    EXPECT_EQ(view.cursorForPosition(QPoint(2, view.viewport()->height() - 4)).block().text(),
              QStringLiteral("last"));
}

TEST(MessageViewUnread, MarksLinesThatArriveWhileHidden)
{
    // The view sits in the second tab, so it starts hidden.
    QTabWidget tabs;
    auto* current = new QWidget;
    auto* view = new MessageView;
    tabs.addTab(current, QStringLiteral("Main"));
    tabs.addTab(view, QStringLiteral("Messages"));
    tabs.resize(400, 200);
    tabs.show();
    QCoreApplication::processEvents();
    QSignalSpy changes(view, &MessageView::unreadChanged);

    view->AddLine(QStringLiteral("while hidden"));
    EXPECT_TRUE(view->Unread());
    view->AddLine(QStringLiteral("again"));
    // Only the first line that arrives while hidden changes the state, so the second line emits
    // nothing.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());

    // Showing the view clears the unread state and emits false; the queued lines are drawn by
    // then.
    tabs.setCurrentWidget(view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->Unread());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(1).at(0).toBool());
    EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral("again")));

    // Lines that came while hidden still leave the view at the newest one.
    for (int i = 0; i < 100; ++i)
        view->AddLine(QStringLiteral("filler %1").arg(i));
    tabs.setCurrentWidget(current);
    for (int i = 0; i < 100; ++i)
        view->AddLine(QStringLiteral("hidden %1").arg(i));
    // After 100 lines arrive while hidden, the view must still end at its newest line once it is
    // shown.
    view->Flush();
    tabs.setCurrentWidget(view);
    QCoreApplication::processEvents();
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    changes.clear();

    view->AddLine(QStringLiteral("while shown"));
    // Lines that arrive while the view is shown never mark it unread.
    EXPECT_FALSE(view->Unread());

    tabs.setCurrentWidget(current);
    view->AddLine(QStringLiteral("hidden again"));
    EXPECT_TRUE(view->Unread());
    // Clear resets the unread state and reports false, which gives exactly two changes after the
    // spy was cleared.
    view->Clear();
    EXPECT_FALSE(view->Unread());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST(MessageViewScreenshot, ColouredLines)
{
    MessageView view;
    view.setObjectName(QStringLiteral("Messages"));
    view.setAccessibleName(QStringLiteral("Messages"));
    // Unlike the fixture, this view keeps a time stamp so the picture shows one.
    view.SetTimestampFormat(QStringLiteral("[hh:nn]"));
    view.resize(640, 260);
    view.show();
    const QString lines[] = {
        QStringLiteral("** \x02QUILLON\x02 message display"),
        QStringLiteral("\x02\x03"
                       "3*** Connected to irc.example.net (127.0.0.1)"),
        QStringLiteral("\x03"
                       "4*** Socket Error: 111 Connection refused"),
        QStringLiteral("<\x03"
                       "12Bot\x03> \x02#1\x02 \x03"
                       "7 12x\x03 [1.2G] \x1F"
                       "Some.File.Name.mkv\x1F"),
        QStringLiteral("<\x03"
                       "6Someone\x03> \x1D"
                       "italic\x1D, \x16reverse\x16, \x03"
                       "0,1white on black\x03, \x03"
                       "1,8black on yellow"),
        QStringLiteral("\x03"
                       "2*** CTCP VERSION reply from Bot: <b>not bold</b>"),
        QStringLiteral("\x03"
                       "5m\x03"
                       "7a\x03"
                       "8n\x03"
                       "9y \x03"
                       "10c\x03"
                       "11o\x03"
                       "12l\x03"
                       "13o\x03"
                       "14u\x03"
                       "15r\x03"
                       "1s"),
    };
    for (const QString& line : lines)
        view.AddLine(line);
    // Flush draws the queued lines; processEvents lets the layout settle before the grab.
    view.Flush();
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
    // The directory macro is a string literal, so it joins the file name at compile time.
    EXPECT_TRUE(view.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/messageview.png")));
}

} // namespace
