#pragma once

#include <QWidget>

#include <memory>

class QSplitter;

namespace quillon {

class ChatCommands;
class ChatInputEdit;
class MessageView;
class PacedLineQueue;

// The part that channel and private chats share: the display (with an
// optional panel beside it) above the input line. What is entered runs
// through the window's commands at a pace the server accepts, and what they
// show goes into the display.
class ChatPanel : public QWidget
{
    Q_OBJECT

public:
    ChatPanel(std::unique_ptr<ChatCommands> commands, QWidget* parent = nullptr);
    ~ChatPanel() override;

    MessageView& Display() { return *m_display; }
    ChatInputEdit& Input() { return *m_input; }
    ChatCommands& Commands() { return *m_commands; }
    PacedLineQueue& Outgoing() { return *m_outgoing; }
    // A panel right of the display (the user list).
    void SetSidePanel(QWidget* panel);

private:
    void Run(const QString& line);

    std::unique_ptr<ChatCommands> m_commands;
    MessageView* m_display = nullptr;
    ChatInputEdit* m_input = nullptr;
    QSplitter* m_splitter = nullptr;
    PacedLineQueue* m_outgoing = nullptr;
};

} // namespace quillon
