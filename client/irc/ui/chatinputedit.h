#pragma once

#include "irc/inputhistory.h"

#include <QPlainTextEdit>

namespace quillon {

// The input line of a chat window: a text box one line high that may hold
// several lines (a paste). Enter hands over its non-empty lines and empties
// it; Up and Down walk the lines entered before; Escape empties it;
// Ctrl+Backspace deletes the word before the caret; Page Up and Page Down
// scroll the window's display.
class ChatInputEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ChatInputEdit(QWidget* parent = nullptr);

    const InputHistory& History() const { return m_history; }

    // Where Ctrl+Backspace deletes from: back over what is no ASCII letter
    // or digit, then over the letters and digits before that.
    static int WordStartBefore(const QString& text, int caret);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void linesEntered(const QStringList& lines);
    void pageUpPressed();
    void pageDownPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Enter();
    void ShowHistory(int step);
    void DeleteWordBefore();

    InputHistory m_history;
};

} // namespace quillon
