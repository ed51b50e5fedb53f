/*
 * Asks which known network an XDCC link's server belongs to. A NetworkChannelPicker restricted to
 * the network choice shows read-only Server and, when present, Channel lines from the link, above
 * Add and Cancel buttons. Add closes the dialog only when a network is chosen, storing it in
 * m_chosen for the caller. Otherwise Add reports an error and leaves the dialog open with focus on
 * the network box.
 */
#include "queue/ui/urllinkdialog.h"

#include "core/userprompt.h"
#include "queue/ui/networkchannelpicker.h"
#include "queue/xdcclink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

UrlLinkDialog::UrlLinkDialog(NetworkRegistry& networks, UserPrompt& prompt, const XdccLink& link, QWidget* parent)
    : QDialog(parent), m_prompt(prompt)
{
    setWindowTitle(QStringLiteral("URL link"));
    setObjectName(QStringLiteral("urlLinkDialog"));
    m_picker = new NetworkChannelPicker(networks, prompt, false, this);
    m_picker->NetworkOnly();
    QGridLayout* grid = m_picker->Grid();
    // Appends a caption and value pair to the picker's own grid, so the link details line up with
    // its network field.
    auto addLine = [this, grid](const QString& caption, const QString& text, const QString& name) {
        auto* value = new QLabel(text, m_picker);
        value->setObjectName(name);
        // Link text is shown as it stands, never as markup.
        value->setTextFormat(Qt::PlainText);
        // rowCount gives the first free row, placing each line after everything already in the
        // grid.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(caption, m_picker), row, 0);
        grid->addWidget(value, row, 1);
    };
    // Port 6667 shows only the host; any other port is appended, e.g. port 6697 gives "host:6697".
    const QString server = link.Port == 6667 ? link.Host : QStringLiteral("%1:%2").arg(link.Host).arg(link.Port);
    addLine(QStringLiteral("Server:"), server, QStringLiteral("server"));
    if (!link.Channel.isEmpty()) addLine(QStringLiteral("Channel:"), link.Channel, QStringLiteral("channelName"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("add"));
    add->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(add, &QPushButton::clicked, this, &UrlLinkDialog::AddPressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picker);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UrlLinkDialog::AddPressed()
{
    const QString network = m_picker->Network();
    if (network.isEmpty()) {
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Please select a network."));
        // Focus returns to the network box so the user can pick one straight away.
        m_picker->NetworkBox()->setFocus();
        return;
    }
    // m_chosen is set before accept, so it is ready when exec returns.
    m_chosen = network;
    accept();
}

} // namespace quillon
