/*
 * Provides a one-line chat input box that handles its own keys. Enter splits the text at line
 * breaks, keeps the non-empty lines in the history and signals them in one list; Up and Down
 * replace the text with history entries; Escape clears the box; Ctrl+Backspace removes the word
 * before the caret within the current line. Page keys are passed on as signals, and every other
 * key goes to QPlainTextEdit.
 */
#include "irc/ui/chatinputedit.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace quillon {

namespace {

// Only ASCII counts, so accented letters act as word separators for Ctrl+Backspace.
bool AsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

ChatInputEdit::ChatInputEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatInput"));
    setAccessibleName(QStringLiteral("Input line"));
    // No wrapping, no scroll bars and a Fixed vertical policy keep the box one line high, whatever
    // it holds.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab moves the focus instead of being typed.
    setTabChangesFocus(true);
}

QSize ChatInputEdit::sizeHint() const
{
    const int margins = int(document()->documentMargin() * 2) + frameWidth() * 2;
    // The height is one line plus the document margin and the frame on both sides, plus 2 pixels.
    return {QPlainTextEdit::sizeHint().width(), fontMetrics().lineSpacing() + margins + 2};
}

QSize ChatInputEdit::minimumSizeHint() const
{
    return {50, sizeHint().height()};
}

int ChatInputEdit::WordStartBefore(const QString& text, int caret)
{
    // Out-of-range carets are clamped first; -3 becomes 0. For "hello, world  " with the caret at
    // 14, the two spaces are skipped to 12, then "world" to 7, and 7 is returned.
    int at = std::clamp(caret, 0, int(text.size()));
    while (at > 0 && !AsciiLetterOrDigit(text.at(at - 1)))
        --at;
    while (at > 0 && AsciiLetterOrDigit(text.at(at - 1)))
        --at;
    return at;
}

void ChatInputEdit::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is ignored, so keypad Enter and arrows act like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Ctrl+Enter is passed on to QPlainTextEdit.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & Qt::ControlModifier)) {
        Enter();
        return;
    }
    // With Ctrl or Shift, Up and Down go to QPlainTextEdit to move within a multi-line paste.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        ShowHistory(key == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (key == Qt::Key_Escape && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        clear();
        return;
    }
    if (key == Qt::Key_Backspace && (mods & Qt::ControlModifier)) {
        DeleteWordBefore();
        return;
    }
    if (key == Qt::Key_PageUp) {
        emit pageUpPressed();
        return;
    }
    if (key == Qt::Key_PageDown) {
        emit pageDownPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInputEdit::Enter()
{
    const QStringList work = toPlainText().split(QLatin1Char('\n'));
    // The box is cleared before the signal, so handlers see it empty.
    clear();
    QStringList lines;
    for (QString line : work) {
        line.remove(QLatin1Char('\r'));
        // An empty line or a lone CR is neither kept in the history nor sent.
        if (line.isEmpty()) continue;
        m_history.Add(line);
        lines.append(line);
    }
    if (!lines.isEmpty()) emit linesEntered(lines);
}

void ChatInputEdit::ShowHistory(int step)
{
    const auto text = m_history.Move(step);
    // When the history has nothing in that direction, the text stays as it is.
    if (!text) return;
    setPlainText(*text);
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void ChatInputEdit::DeleteWordBefore()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int caret = cursor.positionInBlock();
    const int from = WordStartBefore(block.text(), caret);
    // Nothing is deleted when the caret is already at a word start, such as the start of the line.
    if (from == caret) return;
    // KeepAnchor selects from the caret back to the word start, and the selection is then removed.
    cursor.setPosition(block.position() + from, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

} // namespace quillon
