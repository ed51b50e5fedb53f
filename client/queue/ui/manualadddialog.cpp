/*
 * Builds the manual queue dialog on the grid of a NetworkChannelPicker, appending rows for bot,
 * pack, range end and request string. "Queue" gathers every field into a ManualQueueForm and
 * validates it with CheckManualQueueForm. It then asks before a large range and hands the checked
 * request to the queue operation. The dialog closes only when that operation returns a count of
 * zero or more; otherwise it stays open with the user's input intact.
 */
#include "queue/ui/manualadddialog.h"

#include "core/userprompt.h"
#include "queue/manualqueueform.h"
#include "queue/ui/networkchannelpicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

ManualAddDialog::ManualAddDialog(NetworkRegistry& networks, bool onlyConnected, QueueOperation queue,
                                 UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_queue(std::move(queue)), m_prompt(prompt)
{
    setWindowTitle(QStringLiteral("Manually add to queue"));
    setObjectName(QStringLiteral("manualAddDialog"));
    // The picker owns the grid, so the rows added below line up with its Network and Channel
    // columns.
    m_picker = new NetworkChannelPicker(networks, prompt, onlyConnected, this);
    QGridLayout* grid = m_picker->Grid();

    // Each row goes at grid->rowCount(), right after the last existing row. Its widgets are
    // parented to the picker, whose layout holds the grid.
    auto addRow = [this, grid](const QString& label, const QString& name) {
        auto* edit = new QLineEdit(m_picker);
        edit->setObjectName(name);
        auto* caption = new QLabel(label, m_picker);
        caption->setBuddy(edit);
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_bot = addRow(QStringLiteral("Bot:"), QStringLiteral("bot"));
    m_pack = addRow(QStringLiteral("Pack:"), QStringLiteral("pack"));
    m_to = addRow(QStringLiteral("To:"), QStringLiteral("to"));
    m_to->setPlaceholderText(QStringLiteral("optional: last pack of a range"));

    m_custom = new QCheckBox(QStringLiteral("Different request string (optional):"), m_picker);
    m_custom->setObjectName(QStringLiteral("customCommand"));
    // The request string starts as the default command and stays disabled until the box is
    // checked. Its text is read into the form either way; CustomCommand tells the check whether to
    // use it.
    m_command = new QLineEdit(QLatin1String(kManualQueueDefaultCommand), m_picker);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setEnabled(false);
    const int row = grid->rowCount();
    grid->addWidget(m_custom, row, 0, 1, 2);
    grid->addWidget(m_command, row + 1, 0, 1, 2);
    connect(m_custom, &QCheckBox::toggled, m_command, &QWidget::setEnabled);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* queueButton = buttons->addButton(QStringLiteral("Queue"), QDialogButtonBox::AcceptRole);
    queueButton->setObjectName(QStringLiteral("queue"));
    // Being the default button, "Queue" is pressed by Enter in any line edit.
    queueButton->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(queueButton, &QPushButton::clicked, this, &ManualAddDialog::QueuePressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picker);
    layout->addWidget(buttons);
    m_bot->setFocus();
}

void ManualAddDialog::QueuePressed()
{
    ManualQueueForm form;
    form.Network = m_picker->Network();
    form.Channel = m_picker->Channel();
    form.Bot = m_bot->text();
    form.Pack = m_pack->text();
    form.To = m_to->text();
    form.CustomCommand = m_custom->isChecked();
    form.Command = m_command->text();
    const ManualQueueCheck check = CheckManualQueueForm(form);
    // On failure the check's error is shown and the focus moves to the field it blames.
    // ManualQueueField::None leaves the focus where it was.
    if (!check.Ok()) {
        m_prompt.tell(UserPrompt::Kind::Error, check.Error);
        QWidget* field = nullptr;
        switch (check.Field) {
        case ManualQueueField::Network: field = m_picker->NetworkBox(); break;
        case ManualQueueField::Channel: field = m_picker->ChannelBox(); break;
        case ManualQueueField::Bot: field = m_bot; break;
        case ManualQueueField::Pack: field = m_pack; break;
        case ManualQueueField::Command: field = m_command; break;
        case ManualQueueField::To: field = m_to; break;
        case ManualQueueField::None: break;
        }
        if (field) field->setFocus();
        return;
    }
    const ManualQueueRequest& request = check.Request;
    // Only ranges counting more than kManualQueueAskAbove packs ask first. A "no" returns the
    // focus to "To:" so the range can be narrowed.
    if (request.Count() > kManualQueueAskAbove &&
        !m_prompt.askYesNo(UserPrompt::Kind::Confirmation,
                           QStringLiteral("Queue %1 packs (%2 to %3) of %4?")
                               .arg(request.Count())
                               .arg(request.First)
                               .arg(request.Last)
                               .arg(request.Bot),
                           false)) {
        m_to->setFocus();
        return;
    }
    // With no operation set, m_queued becomes -1 and the dialog stays open, as it does when the
    // operation returns -1. A result of 0 still closes it.
    m_queued = m_queue ? m_queue(request) : -1;
    if (m_queued >= 0) accept();
}

} // namespace quillon
