/*
 * Builds the connection, options and nick services groups for one network and converts between
 * NetworkFields and these widgets. SetFields fills the widgets; Fields reads them back, with the
 * address trimmed and an empty port replaced through PortOrDefault. Only user actions emit edited,
 * so filling the form by code does not report a change. SetBottlerMode enables one mode's options
 * and disables the other's.
 */
#include "ui/networkform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quillon::veldtan {

namespace {

QLineEdit* Field(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox* Check(const char* name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

NetworkForm::NetworkForm(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* connection = new QGroupBox(QStringLiteral("connection"), this);
    auto* connectionLayout = new QFormLayout(connection);
    m_name = Field("networkName", connection);
    m_server = Field("networkAddress", connection);
    m_port = Field("networkPort", connection);
    // Digits only; a leading "+" marks a TLS port, as the client's lists write it.
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\+?[0-9]{0,5}")), m_port));
    m_port->setMaximumWidth(80);
    m_disabled = Check("networkDisabled", QStringLiteral("disabled"), connection);
    connectionLayout->addRow(QStringLiteral("name:"), m_name);
    connectionLayout->addRow(QStringLiteral("address:"), m_server);
    connectionLayout->addRow(QStringLiteral("port:"), m_port);
    connectionLayout->addRow(QString(), m_disabled);
    layout->addWidget(connection);

    auto* options = new QGroupBox(QStringLiteral("options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    m_reconnect = Check("networkReconnect", QStringLiteral("reconnect when disconnected"), options);
    m_dccAllow = Check("networkDccAllow", QStringLiteral("use DCC ALLOW before requesting"), options);
    m_passive = Check("networkPassive", QStringLiteral("use passive mode (recommended)"), options);
    m_passiveNote = new QLabel(QStringLiteral("passive mode does not send XDCC List commands"), options);
    m_passiveNote->setObjectName(QStringLiteral("passiveNote"));
    // A copy of the label's font is made italic, so only this note changes.
    QFont small = m_passiveNote->font();
    small.setItalic(true);
    m_passiveNote->setFont(small);
    optionsLayout->addWidget(m_reconnect);
    optionsLayout->addWidget(m_dccAllow);
    optionsLayout->addWidget(m_passive);
    optionsLayout->addWidget(m_passiveNote);
    layout->addWidget(options);

    m_nickServices = new QGroupBox(QStringLiteral("nick services"), this);
    m_nickServices->setObjectName(QStringLiteral("nickServices"));
    auto* nickLayout = new QFormLayout(m_nickServices);
    m_nickServ = Check("networkNickServ", QStringLiteral("use nick services"), m_nickServices);
    m_nickServName = Field("networkNickServName", m_nickServices);
    m_nickServPass = Field("networkNickServPass", m_nickServices);
    m_nickServPass->setEchoMode(QLineEdit::Password);
    nickLayout->addRow(QString(), m_nickServ);
    nickLayout->addRow(QStringLiteral("nickserv name:"), m_nickServName);
    nickLayout->addRow(QStringLiteral("nickserv password:"), m_nickServPass);
    layout->addWidget(m_nickServices);
    layout->addStretch(1);

    // textEdited and clicked fire on user actions only, not on setText or setChecked. This is why
    // SetFields and PortLeft's setText do not emit edited by themselves.
    for (QLineEdit* edit : {m_name, m_server, m_port, m_nickServName, m_nickServPass})
        connect(edit, &QLineEdit::textEdited, this, &NetworkForm::edited);
    for (QCheckBox* box : {m_disabled, m_reconnect, m_dccAllow, m_passive, m_nickServ})
        connect(box, &QCheckBox::clicked, this, &NetworkForm::edited);
    // editingFinished fires on Enter or when focus leaves, which is when a blank port gets its
    // default.
    connect(m_port, &QLineEdit::editingFinished, this, &NetworkForm::PortLeft);
    // The form starts in the non-bottler layout: DCC and passive options disabled, nick services
    // enabled.
    SetBottlerMode(false);
}

void NetworkForm::PortLeft()
{
    // A port made only of spaces counts as blank.
    if (!m_port->text().trimmed().isEmpty()) return;
    // setText does not emit textEdited, so edited is emitted by hand to report the filled-in
    // default as a change.
    m_port->setText(PortOrDefault({}));
    emit edited();
}

void NetworkForm::SetBottlerMode(bool bottler)
{
    m_dccAllow->setEnabled(bottler);
    m_passive->setEnabled(bottler);
    m_passiveNote->setEnabled(bottler);
    // Disabling the group box disables every field inside it.
    m_nickServices->setEnabled(!bottler);
}

void NetworkForm::SetFields(const NetworkFields& fields)
{
    m_name->setText(fields.Name);
    m_server->setText(fields.Server);
    m_port->setText(fields.Port);
    m_disabled->setChecked(fields.Disabled);
    m_reconnect->setChecked(fields.Reconnect);
    m_dccAllow->setChecked(fields.DccAllow);
    m_passive->setChecked(fields.Passive);
    m_nickServ->setChecked(fields.NickServEnabled);
    m_nickServName->setText(fields.NickServName);
    m_nickServPass->setText(fields.NickServPass);
}

NetworkFields NetworkForm::Fields() const
{
    NetworkFields fields;
    fields.Name = m_name->text();
    // Only the address is trimmed; the name keeps any spaces the user typed.
    fields.Server = m_server->text().trimmed();
    // A blank port comes back as PortOrDefault's value, the same one PortLeft writes into the
    // field.
    fields.Port = PortOrDefault(m_port->text());
    fields.Disabled = m_disabled->isChecked();
    fields.Reconnect = m_reconnect->isChecked();
    fields.DccAllow = m_dccAllow->isChecked();
    fields.Passive = m_passive->isChecked();
    fields.NickServEnabled = m_nickServ->isChecked();
    fields.NickServName = m_nickServName->text();
    fields.NickServPass = m_nickServPass->text();
    return fields;
}

} // namespace quillon::veldtan
