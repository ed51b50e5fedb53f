/*
 * Builds the server dialog and checks its fields before accepting. The port field takes an
 * optional leading "+" and digits; the "+" is stripped as soon as it appears and ticks "Use TLS"
 * instead, so Port() yields digits only. The fingerprint field is enabled only while TLS is
 * ticked, and Tls() drops the fingerprint for a clear connection. OkCommand checks host, then
 * port, then fingerprint, stops at the first failure through RefuseField, and accepts only when
 * all three pass.
 */
#include "netlist/ui/serverform.h"

#include "common/certfingerprint.h"
#include "core/userprompt.h"
#include "netlist/ui/formchecks.h"
#include "offers/listnamechecks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quillon {

ServerForm::ServerForm(const QString& title, const QString& host, const QString& port, UserPrompt& prompt,
                       QWidget* parent, const ServerTls& tls)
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
    // Six characters fit a "+" and five digits, as in "+65535".
    m_port->setMaxLength(6);
    // "+6697" is how users write a TLS port.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\+?[0-9]*")), m_port));
    m_tls = new QCheckBox(QStringLiteral("Use TLS"), this);
    m_tls->setObjectName(QStringLiteral("tls"));
    m_tls->setChecked(tls.Enabled);
    m_fingerprint = new QLineEdit(tls.Fingerprint, this);
    m_fingerprint->setObjectName(QStringLiteral("tlsfingerprint"));
    m_fingerprint->setPlaceholderText(QStringLiteral("SHA-256, trusted even when the certificate does not verify"));
    m_fingerprint->setEnabled(tls.Enabled);
    connect(m_tls, &QCheckBox::toggled, m_fingerprint, &QWidget::setEnabled);
    // The "+" becomes the ticked box, so the two can never disagree.
    const auto takePlus = [this](const QString& text) {
        // setText below fires textChanged again with the stripped text; that text no longer starts
        // with "+", so the second call returns here and the loop stops.
        if (!text.startsWith(QLatin1Char('+'))) return;
        m_tls->setChecked(true);
        m_port->setText(text.mid(1));
    };
    connect(m_port, &QLineEdit::textChanged, this, takePlus);
    // The port passed in goes through the same rule: "+6697" opens as "6697" with "Use TLS"
    // ticked.
    takePlus(m_port->text());
    form->addRow(QStringLiteral("Host"), m_host);
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QString(), m_tls);
    form->addRow(QStringLiteral("Certificate fingerprint"), m_fingerprint);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only OK's clicked signal is connected, to OkCommand, and the box's accepted signal is not,
    // so the dialog never closes unchecked.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &ServerForm::OkCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString ServerForm::Host() const
{
    // Trimmed and lower-cased here too, whatever the field holds.
    return m_host->text().trimmed().toLower();
}

QString ServerForm::Port() const
{
    return m_port->text().trimmed();
}

ServerTls ServerForm::Tls() const
{
    const bool enabled = m_tls->isChecked();
    // A server in clear keeps no pin.
    return {enabled, enabled ? m_fingerprint->text().trimmed() : QString()};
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
    // Empty or non-numeric text fails toInt; "0" converts but is refused as no port, and "70000"
    // converts and is caught by the upper bound.
    const int port = Port().toInt(&ok);
    if (!ok || port <= 0) return RefuseField(m_prompt, *m_port, QStringLiteral("Please fill in a port."));
    if (port > 65535)
        return RefuseField(m_prompt, *m_port, QStringLiteral("Please fill in a port from 1 to 65535."));
    // The fingerprint is checked only while TLS is ticked, on the raw text, so colons and letter
    // case are left to NormalizeCertFingerprint.
    if (Tls().Enabled && !NormalizeCertFingerprint(m_fingerprint->text()))
        return RefuseField(m_prompt, *m_fingerprint,
                           QStringLiteral("The certificate fingerprint must be a SHA-256 fingerprint: "
                                          "64 hex digits, with or without colons."));
    accept();
}

} // namespace quillon
