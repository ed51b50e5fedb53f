/*
 * Builds the channel dialog and checks it before closing. OK is wired to OkCommand. OkCommand
 * refuses a bad field through the prompt and keeps the dialog open, and calls accept only when
 * every check passes. Values then gives the caller the cleaned fields.
 */
#include "netlist/ui/channelform.h"

#include "core/userprompt.h"
#include "netlist/ui/formchecks.h"
#include "offers/listnamechecks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

ChannelForm::ChannelForm(const QString& title, const Fields& fields, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_prompt(prompt)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("Tchannelform"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(fields.name, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setMinimumWidth(260);
    m_key = new QLineEdit(fields.key, this);
    m_key->setObjectName(QStringLiteral("key"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Key"), m_key);
    layout->addLayout(form);
    m_autoJoin = new QCheckBox(QStringLiteral("Autojoin"), this);
    m_autoJoin->setChecked(fields.autoJoin);
    m_exclude = new QCheckBox(QStringLiteral("Exclude from cleanup"), this);
    m_exclude->setChecked(fields.exclude);
    layout->addWidget(m_autoJoin);
    layout->addWidget(m_exclude);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through OkCommand instead of the box's accepted signal, so a refused field never
    // closes the dialog; Cancel still rejects at once.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &ChannelForm::OkCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ChannelForm::Fields ChannelForm::Values() const
{
    Fields fields;
    fields.name = m_name->text().trimmed();
    // A typed "chan" comes back as "#chan"; "#chan" stays as it is.
    if (!fields.name.startsWith(QLatin1Char('#'))) fields.name.prepend(QLatin1Char('#'));
    fields.key = m_key->text().trimmed();
    fields.autoJoin = m_autoJoin->isChecked();
    fields.exclude = m_exclude->isChecked();
    return fields;
}

void ChannelForm::OkCommand()
{
    const QString name = m_name->text().trimmed();
    // Checked on the raw text before Values adds a "#", because a bare "#" would otherwise pass as
    // a name.
    if (name.isEmpty() || name == QLatin1String("#"))
        return RefuseField(m_prompt, *m_name, QStringLiteral("Please fill in a channel name."));
    // Name and key become parameters of JOIN.
    const Fields fields = Values();
    if (!IsChannelName(fields.name) || !IsSafeWord(fields.name))
        return RefuseField(
            m_prompt, *m_name,
            QStringLiteral("The channel name cannot hold blanks, commas or control characters."));
    // An empty key means no key and skips both checks.
    if (!fields.key.isEmpty() && (!IsIrcWord(fields.key) || !IsSafeWord(fields.key)))
        return RefuseField(m_prompt, *m_key,
                           QStringLiteral("The key cannot hold blanks, commas or control characters."));
    // Reached only when the name and any key given have passed.
    accept();
}

} // namespace quillon
