/*
 * Builds the shared chat layout: a splitter holding the message view, with room for a side panel,
 * above a ChatInputEdit. Lines entered are queued in a PacedLineQueue, which calls Run for each
 * line in turn; Run passes the line to the ChatCommands and adds each returned line to the
 * display. Page keys in the input scroll the display.
 */
#include "irc/ui/chatpanel.h"

#include "irc/chatcommands.h"
#include "irc/pacedlinequeue.h"
#include "irc/ui/chatinputedit.h"
#include "irc/ui/messageview.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace quillon {

ChatPanel::ChatPanel(std::unique_ptr<ChatCommands> commands, QWidget* parent)
    : QWidget(parent), m_commands(std::move(commands))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_display = new MessageView(m_splitter);
    m_display->setObjectName(QStringLiteral("chatDisplay"));
    m_splitter->addWidget(m_display);
    // The display takes all the extra width; a side panel added later keeps its size.
    m_splitter->setStretchFactor(0, 1);
    layout->addWidget(m_splitter, 1);
    m_input = new ChatInputEdit(this);
    layout->addWidget(m_input);
    // Focusing the panel focuses the input line.
    setFocusProxy(m_input);

    m_outgoing = new PacedLineQueue([this](const QString& line) { Run(line); }, this);
    connect(m_input, &ChatInputEdit::linesEntered, m_outgoing, &PacedLineQueue::Enqueue);
    connect(m_input, &ChatInputEdit::pageUpPressed, m_display, &MessageView::PageUp);
    connect(m_input, &ChatInputEdit::pageDownPressed, m_display, &MessageView::PageDown);
}

ChatPanel::~ChatPanel() = default;

void ChatPanel::SetSidePanel(QWidget* panel)
{
    m_splitter->addWidget(panel);
    m_splitter->setStretchFactor(1, 0);
    // The splitter starts at 400 pixels for the display and 140 for the side panel.
    m_splitter->setSizes({400, 140});
}

void ChatPanel::Run(const QString& line)
{
    for (const QString& shown : m_commands->Run(line))
        m_display->AddLine(shown);
}

} // namespace quillon
