#include "irc/ui/messageview.h"

#include "common/timestampformat.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <array>

namespace quillon {

namespace {

// The mIRC palette, as the common clients draw it.
constexpr std::array<QRgb, 16> kIrcPalette = {
    qRgb(255, 255, 255), // 0 white
    qRgb(0, 0, 0),       // 1 black
    qRgb(0, 0, 127),     // 2 navy
    qRgb(0, 147, 0),     // 3 green
    qRgb(255, 0, 0),     // 4 red
    qRgb(127, 0, 0),     // 5 maroon
    qRgb(156, 0, 156),   // 6 purple
    qRgb(252, 127, 0),   // 7 orange
    qRgb(255, 255, 0),   // 8 yellow
    qRgb(0, 252, 0),     // 9 light green
    qRgb(0, 147, 147),   // 10 teal
    qRgb(0, 255, 255),   // 11 cyan
    qRgb(0, 0, 252),     // 12 blue
    qRgb(255, 0, 255),   // 13 pink
    qRgb(127, 127, 127), // 14 grey
    qRgb(210, 210, 210), // 15 light grey
};

// Raw text beyond this is never parsed: a cut line ends in an ellipsis anyway.
constexpr qsizetype kMaxRawChars = MessageView::kMaxLineChars * 16;

const QChar kEllipsis(0x2026);

// One line stays one block: a line break inside would split it and let a
// sender forge a line of its own, time stamp and all.
void BreaksToSpaces(QString& text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == '\n' || u == '\r' || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
}

// Cuts the runs after `most` characters of text; true when something was cut.
bool CutRuns(QList<IrcStyleRun>& runs, qsizetype most)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qsizetype size = runs.at(i).text.size();
        if (kept + size > most) {
            runs[i].text.truncate(most - kept);
            runs.resize(runs.at(i).text.isEmpty() ? i : i + 1);
            return true;
        }
        kept += size;
    }
    return false;
}

} // namespace

MessageView::MessageView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMaximumBlockCount(kDefaultMaxLines);
    SetTimestampFormat(QStringLiteral("[hh:mm]"));

    m_drawTimer.setSingleShot(true);
    m_drawTimer.setInterval(0);
    connect(&m_drawTimer, &QTimer::timeout, this, [this] { DrawPending(kLinesPerTurn); });
}

void MessageView::AddLine(const QString& ircText)
{
    PendingLine line;
    line.stamp = Stamp();
    line.text = ircText;
    m_pending.push_back(std::move(line));
    // Lines the cap would drop at once are never drawn.
    const int cap = maximumBlockCount();
    while (cap > 0 && m_pending.size() > size_t(cap))
        m_pending.pop_front();
    if (!m_drawTimer.isActive()) m_drawTimer.start();
    if (!isVisible()) SetUnread(true);
}

void MessageView::Flush()
{
    DrawPending(qsizetype(m_pending.size()));
}

void MessageView::Clear()
{
    m_pending.clear();
    m_drawTimer.stop();
    clear();
    m_hasLines = false;
    SetUnread(false);
}

void MessageView::PageUp()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void MessageView::PageDown()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void MessageView::SetTimestampFormat(const QString& stored)
{
    m_storedFormat = stored;
    m_qtFormat = TimestampFormatToQt(stored, m_locale);
    // Without milliseconds (z) every line of one second has the same stamp.
    m_stampPerSecond = !m_qtFormat.contains(QLatin1Char('z'));
    m_stampSecond = -1;
}

QString MessageView::Stamp()
{
    if (m_qtFormat.isEmpty()) return {};
    // Formatting the time is most of the cost of a line during a flood.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_stampPerSecond && now / 1000 == m_stampSecond) return m_stamp;
    m_stampSecond = now / 1000;
    m_stamp = m_locale.toString(QDateTime::fromMSecsSinceEpoch(now), m_qtFormat);
    return m_stamp;
}

void MessageView::SetMaxLines(int lines)
{
    setMaximumBlockCount(qMax(0, lines));
}

QMenu* MessageView::CreateMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    menu->addSeparator();
    QAction* clear = menu->addAction(tr("Clear message buffer"));
    clear->setObjectName(QStringLiteral("clearMessageBuffer"));
    connect(clear, &QAction::triggered, this, &MessageView::Clear);
    return menu;
}

QColor MessageView::IrcPaletteColour(int number)
{
    if (number < 0 || number >= int(kIrcPalette.size())) return {};
    return QColor(kIrcPalette[size_t(number)]);
}

void MessageView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void MessageView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    SetUnread(false);
}

void MessageView::DrawPending(qsizetype most)
{
    if (m_pending.empty()) return;
    QScrollBar* bar = verticalScrollBar();
    // At the newest line the view follows new lines; scrolled up it stays.
    const bool follow = bar->value() >= bar->maximum();
    // Where the user looks, to return there after lines at the top went.
    int topBlock = 0;
    int topLineOffset = 0;
    if (!follow) {
        const QTextBlock top = firstVisibleBlock();
        topBlock = top.blockNumber();
        topLineOffset = qMax(0, bar->value() - top.firstLineNumber());
    }
    const int blocksBefore = document()->blockCount();
    int newBlocks = 0;

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (qsizetype n = 0; n < most && !m_pending.empty(); ++n) {
        if (m_hasLines) {
            cursor.insertBlock();
            ++newBlocks;
        }
        InsertLine(cursor, m_pending.front());
        m_pending.pop_front();
        m_hasLines = true;
    }
    cursor.endEditBlock();

    if (follow) {
        ScrollToBottom();
    } else {
        const int removed = blocksBefore + newBlocks - document()->blockCount();
        const int newTop = topBlock - removed;
        if (newTop < 0)
            bar->setValue(0);
        else
            bar->setValue(document()->findBlockByNumber(newTop).firstLineNumber() + topLineOffset);
    }
    if (!m_pending.empty()) m_drawTimer.start();
}

void MessageView::InsertLine(QTextCursor& cursor, const PendingLine& line)
{
    QString text = line.text;
    bool cut = text.size() > kMaxRawChars;
    if (cut) text.truncate(kMaxRawChars);
    BreaksToSpaces(text);
    QList<IrcStyleRun> runs = ParseIrcStyleRuns(text);
    cut = CutRuns(runs, kMaxLineChars) || cut;

    const QTextCharFormat plain;
    if (!line.stamp.isEmpty()) cursor.insertText(line.stamp + QLatin1Char(' '), plain);
    for (const IrcStyleRun& run : runs)
        cursor.insertText(run.text, FormatFor(run.style));
    if (cut) cursor.insertText(QString(kEllipsis), plain);
}

QTextCharFormat MessageView::FormatFor(const IrcStyle& style) const
{
    QTextCharFormat format;
    QColor foreground = IrcPaletteColour(style.foreground);
    QColor background = IrcPaletteColour(style.background);
    if (style.reverse) {
        // Reverse swaps the colours, the view's own where the line set none.
        if (!foreground.isValid()) foreground = palette().color(QPalette::Text);
        if (!background.isValid()) background = palette().color(QPalette::Base);
        std::swap(foreground, background);
    }
    if (foreground.isValid()) format.setForeground(foreground);
    if (background.isValid()) format.setBackground(background);
    if (style.bold) format.setFontWeight(QFont::Bold);
    if (style.italic) format.setFontItalic(true);
    if (style.underline) format.setFontUnderline(true);
    return format;
}

void MessageView::SetUnread(bool unread)
{
    if (m_unread == unread) return;
    m_unread = unread;
    emit unreadChanged(unread);
}

void MessageView::ScrollToBottom()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace quillon
