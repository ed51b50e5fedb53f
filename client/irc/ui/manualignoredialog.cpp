/*
 * A dialog of three line edits, prefilled with the nick, user and host it is given, whose Ignore
 * button accepts and Cancel rejects. Mask turns what the fields hold into an ignore mask through
 * Tprivatemessage::ManualMask.
 */
#include "irc/ui/manualignoredialog.h"

#include "irc/ui/tprivatemessage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quillon {

ManualIgnoreDialog::ManualIgnoreDialog(const QString& nick, const QString& user, const QString& host,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("manualIgnore"));
    setWindowTitle(QStringLiteral("Manual add to ignore list"));
    auto* form = new QFormLayout(this);
    m_nick = new QLineEdit(nick, this);
    m_user = new QLineEdit(user, this);
    m_host = new QLineEdit(host, this);
    form->addRow(QStringLiteral("Nick:"), m_nick);
    form->addRow(QStringLiteral("User:"), m_user);
    form->addRow(QStringLiteral("Host:"), m_host);
    auto* buttons = new QDialogButtonBox(this);
    // The Ignore button takes the accept role, so pressing it emits accepted, which the connect
    // below routes to accept().
    buttons->addButton(QStringLiteral("Ignore"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QString ManualIgnoreDialog::Mask() const
{
    // Reads each field when called, so edits made after construction are in the mask.
    return Tprivatemessage::ManualMask(m_nick->text(), m_user->text(), m_host->text());
}

} // namespace quillon
