#pragma once

#include "common/ircstyleruns.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>
#include <deque>

class QMenu;

namespace quillon {

// A message display: IRC lines drawn with their colours and styles (never
// read as markup), each behind a time stamp, in a read-only view that keeps
// the newest lines up to a cap. It stays at the newest line unless the user
// scrolled up, and then keeps what the user looks at.
//
// Lines are queued and drawn together once per turn of the event loop, so a
// flood costs one edit of the document per turn instead of one per line and
// the window keeps answering. A line added while the view is hidden (its tab
// not current) marks it unread until it is shown.
class MessageView : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxLines = 10000;
    // Longer lines are cut and end in an ellipsis: a few such lines would
    // otherwise make every layout of the view slow.
    static constexpr qsizetype kMaxLineChars = 4000;
    // Lines drawn per turn of the event loop; more wait for the next turn.
    static constexpr qsizetype kLinesPerTurn = 500;

    explicit MessageView(QWidget* parent = nullptr);

    // Queues the line (with mIRC codes) behind the time stamp of now.
    void AddLine(const QString& ircText);
    // Draws every queued line now.
    void Flush();
    // Empties the view and the queue ("Clear message buffer").
    void Clear();
    void PageUp();
    void PageDown();

    // The time stamp in the syntax the "timestampsformat" setting keeps
    // (common/timestampformat.h), e.g. "[hh:mm]"; empty for none.
    void SetTimestampFormat(const QString& stored);
    QString TimestampFormat() const { return m_storedFormat; }

    // The newest lines kept; 0 keeps all.
    void SetMaxLines(int lines);
    int MaxLines() const { return maximumBlockCount(); }

    bool Unread() const { return m_unread; }

    // The pop-up menu at a point of the view: Copy, Select All, Clear
    // message buffer. The caller owns it.
    QMenu* CreateMenu(const QPoint& position);

    // The 16 standard mIRC colours; an invalid colour for any other number.
    static QColor IrcPaletteColour(int number);

signals:
    void unreadChanged(bool unread);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PendingLine
    {
        QString stamp;
        QString text;
    };

    QString Stamp();
    void DrawPending(qsizetype most);
    void InsertLine(QTextCursor& cursor, const PendingLine& line);
    QTextCharFormat FormatFor(const IrcStyle& style) const;
    void SetUnread(bool unread);
    void ScrollToBottom();

    QString m_storedFormat;
    QString m_qtFormat;
    QLocale m_locale;
    bool m_stampPerSecond = true;
    qint64 m_stampSecond = -1;
    QString m_stamp;
    std::deque<PendingLine> m_pending;
    QTimer m_drawTimer;
    bool m_hasLines = false;
    bool m_unread = false;
};

} // namespace quillon
