#include "netlist/ui/serverform.h"

#include "core/userprompt.h"
#include "netlist/ui/formchecks.h"
#include "offers/listnamechecks.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quillon {

ServerForm::ServerForm(const QString& title, const QString& host, const QString& port, UserPrompt& prompt,
                       QWidget* parent)
    : QDialog(parent), m_prompt(prompt)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("Tserverform"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_host = new QLineEdit(host, this);
    m_host->setObjectName(QStringLiteral("host"));
    m_host->setMinimumWidth(260);
    ForceLowerCase(*m_host);
    m_port = new QLineEdit(port, this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setMaxLength(5);
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    form->addRow(QStringLiteral("Host"), m_host);
    form->addRow(QStringLiteral("Port"), m_port);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &ServerForm::OkCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString ServerForm::Host() const
{
    return m_host->text().trimmed().toLower();
}

QString ServerForm::Port() const
{
    return m_port->text().trimmed();
}

void ServerForm::OkCommand()
{
    const QString host = Host();
    if (host.isEmpty())
        return RefuseField(m_prompt, *m_host, QStringLiteral("Please fill in a server name."));
    // The host goes into the connection and into IRC lines.
    if (!IsHostName(host) || !IsSafeWord(host))
        return RefuseField(
            m_prompt, *m_host,
            QStringLiteral("The server name cannot hold blanks, commas or control characters."));
    bool ok = false;
    const int port = Port().toInt(&ok);
    if (!ok || port <= 0) return RefuseField(m_prompt, *m_port, QStringLiteral("Please fill in a port."));
    if (port > 65535)
        return RefuseField(m_prompt, *m_port, QStringLiteral("Please fill in a port from 1 to 65535."));
    accept();
}

} // namespace quillon
