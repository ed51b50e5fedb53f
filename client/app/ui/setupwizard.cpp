/*
 * Runs a two-page first-run wizard: one page asks for nick, full name and email, the other shows
 * the engine's first DNS server with a button to enter another. validateCurrentPage sends each
 * page's Next or Finish to that page's own check, and the DNS page's check also passes the three
 * trimmed answers to Engine::CompleteSetup. Errors and the address prompt go through the m_report
 * and m_ask callables set in the constructor.
 */
#include "app/ui/setupwizard.h"

#include "app/engine.h"
#include "irc/ircnick.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWizardPage>

namespace quillon {

namespace {

// Shown when the engine lists no DNS server; CheckDns compares the label against this text to tell
// that no server is set.
const QString kUnableToDetect = QStringLiteral("unable to detect");

QLineEdit* AddField(QFormLayout* form, const QString& caption, const QString& preset, const QString& name)
{
    // The preset text stays in the field as a placeholder answer that CheckIdentity refuses.
    auto* field = new QLineEdit(preset);
    field->setObjectName(name);
    field->setAccessibleName(caption);
    form->addRow(caption, field);
    return field;
}

} // namespace

Tsetupwizard::Tsetupwizard(Engine& engine, QWidget* parent) : QWizard(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("setupwizard"));
    setWindowTitle(QStringLiteral("Quillon setup"));
    setOption(QWizard::NoBackButtonOnStartPage);
    // The checks below report errors and ask for addresses only through these two callables, never
    // by opening dialogs themselves.
    m_report = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    m_ask = [this]() -> QString {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("DNS server"),
                                                   QStringLiteral("IP address of the DNS server:"), QLineEdit::Normal,
                                                   {}, &ok);
        // On cancel this returns an empty string, which ChangeDnsServer treats as no change.
        return ok ? text : QString();
    };

    auto* identity = new QWizardPage;
    identity->setTitle(QStringLiteral("Who you are on IRC"));
    auto* form = new QFormLayout(identity);
    m_nick = AddField(form, QStringLiteral("Nick:"), QStringLiteral("your_nick"), QStringLiteral("nick"));
    m_fullName = AddField(form, QStringLiteral("Fullname:"), QStringLiteral("your_fullname"), QStringLiteral("fullname"));
    m_email = AddField(form, QStringLiteral("Email:"), QStringLiteral("your_email"), QStringLiteral("email"));
    m_identityPage = addPage(identity);

    auto* dnsPage = new QWizardPage;
    dnsPage->setTitle(QStringLiteral("Name look-ups"));
    auto* row = new QHBoxLayout(dnsPage);
    row->addWidget(new QLabel(QStringLiteral("Primary DNS server:")));
    m_dns = new QLabel;
    m_dns->setObjectName(QStringLiteral("dnsserver"));
    m_dns->setAccessibleName(QStringLiteral("Primary DNS server"));
    row->addWidget(m_dns, 1);
    auto* change = new QPushButton(QStringLiteral("..."));
    change->setObjectName(QStringLiteral("changedns"));
    change->setAccessibleName(QStringLiteral("Change DNS server"));
    connect(change, &QPushButton::clicked, this, &Tsetupwizard::ChangeDnsServer);
    row->addWidget(change);
    m_dnsPage = addPage(dnsPage);
    // Fills the label before the DNS page is first shown.
    ShowDnsServer();
}

QString Tsetupwizard::DnsServerText() const
{
    return m_dns->text();
}

void Tsetupwizard::ShowDnsServer()
{
    const QStringList& servers = m_engine.DNSServers();
    m_dns->setText(servers.isEmpty() ? kUnableToDetect : servers.first());
}

void Tsetupwizard::ChangeDnsServer()
{
    const QString address = m_ask().trimmed();
    if (address.isEmpty())
        return;
    // QHostAddress parses only literal addresses, so a host name such as "resolver" gives a null
    // address and is refused.
    if (QHostAddress(address).isNull()) {
        m_report(QStringLiteral("\"%1\" is not an IP address.").arg(address));
        return;
    }
    m_engine.SetPrimaryDnsServer(address);
    // The label is re-read from the engine's list rather than set from the typed text.
    ShowDnsServer();
}

bool Tsetupwizard::validateCurrentPage()
{
    // Both ids were kept from addPage; any other page falls through to the default check.
    if (currentId() == m_identityPage)
        return CheckIdentity();
    if (currentId() == m_dnsPage)
        return CheckDns();
    return QWizard::validateCurrentPage();
}

bool Tsetupwizard::CheckIdentity()
{
    struct Field
    {
        QLineEdit* edit;
        const char* preset;
        const char* error;
    };
    const Field fields[] = {
        {m_nick, "your_nick", "You forgot to fill in or change your nickname."},
        {m_fullName, "your_fullname", "You forgot to fill in or change your fullname."},
        {m_email, "your_email", "You forgot to fill in or change your email."},
    };
    for (const Field& field : fields) {
        const QString text = field.edit->text().trimmed();
        // Fields are checked in order and only the first failure is reported. For example, "
        // Your_Nick " trims and lowercases to "your_nick", so it is refused like an empty field.
        if (text.isEmpty() || text.toLower() == QLatin1String(field.preset)) {
            m_report(QString::fromLatin1(field.error));
            field.edit->setFocus();
            return false;
        }
    }
    // Nick syntax is checked only after all three fields have passed the placeholder check.
    if (!IsValidIrcNick(m_nick->text().trimmed())) {
        m_report(QStringLiteral("\"%1\" cannot be used as a nick: use letters, digits, - and []\\`_^{|}, and begin "
                                "with a letter or one of []\\`_^{|}.")
                     .arg(m_nick->text().trimmed()));
        m_nick->setFocus();
        return false;
    }
    return true;
}

bool Tsetupwizard::CheckDns()
{
    if (m_dns->text() == kUnableToDetect) {
        m_report(QStringLiteral("You forgot to fill in your DNS server."));
        return false;
    }
    // A failed write is reported, but the method still returns true, so the wizard finishes with
    // the answers held in memory.
    if (!m_engine.CompleteSetup(m_nick->text().trimmed(), m_fullName->text().trimmed(), m_email->text().trimmed()))
        m_report(QStringLiteral("The settings file could not be written; your answers are used until Quillon closes."));
    return true;
}

} // namespace quillon
