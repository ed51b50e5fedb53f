/*
 * Shows a small form for one channel's name, key and autojoin flag, blank for a new channel or
 * filled from the row being edited. The constructor builds the form and fills it, accept checks
 * the name before letting the dialog close, and Row reads the fields back in the form the channel
 * list stores. Row itself checks nothing, so the name rules hold only for a dialog closed through
 * accept.
 */
#include "ui/channeldialog.h"

#include "ui/editorprompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>

namespace quillon::veldtan {

ChannelDialog::ChannelDialog(EditorPrompt& prompt, bool bottlerMode, const ChannelRow* editing, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_bottlerMode(bottlerMode)
    , m_name(new QLineEdit(this))
    , m_key(new QLineEdit(this))
    , m_autoJoin(new QCheckBox(QStringLiteral("autojoin"), this))
{
    setWindowTitle(editing ? QStringLiteral("Edit channel") : QStringLiteral("Add channel"));
    m_name->setObjectName(QStringLiteral("channelName"));
    m_key->setObjectName(QStringLiteral("channelKey"));
    m_autoJoin->setObjectName(QStringLiteral("channelAutoJoin"));
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("channel:"), m_name);
    layout->addRow(QStringLiteral("key:"), m_key);
    layout->addRow(QString(), m_autoJoin);
    // Bottler joins every channel of its list.
    m_autoJoin->setVisible(!bottlerMode);
    // A new channel starts from ChannelRow's defaults: empty name and key, autojoin checked.
    const ChannelRow row = editing ? *editing : ChannelRow{};
    m_name->setText(row.Name);
    m_key->setText(row.Key);
    m_autoJoin->setChecked(row.AutoJoin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

ChannelRow ChannelDialog::Row() const
{
    // In Bottler mode autojoin is reported as true whatever the hidden box holds; the key is
    // trimmed and the name is trimmed and given a leading "#", so " chan " becomes "#chan".
    return {ChannelNameWithHash(m_name->text()), m_key->text().trimmed(), m_bottlerMode || m_autoJoin->isChecked()};
}

void ChannelDialog::accept()
{
    // Returning without calling QDialog::accept keeps the dialog open with the user's text, so it
    // can be corrected.
    if (m_name->text().trimmed().isEmpty()) {
        m_prompt.Tell(EditorPrompt::Icon::Information, QStringLiteral("Information"),
                      QStringLiteral("Enter a channel name!"));
        return;
    }
    // A blank would split the name from the key in every list format.
    if (m_name->text().trimmed().contains(QRegularExpression(QStringLiteral("\\s")))) {
        m_prompt.Tell(EditorPrompt::Icon::Information, QStringLiteral("Information"),
                      QStringLiteral("A channel name holds no blanks!"));
        return;
    }
    QDialog::accept();
}

} // namespace quillon::veldtan
