/*
 * Shows "Modify all networks" as a form of combo boxes and turns their selections into a
 * ModifyAllOptions. Six of the combos share the list unchanged / all on / all off, and SwitchOf
 * reads each one by position. The names combo has its own three choices. The mode is fixed at
 * construction: it decides which combos the user can change and is copied into the result.
 */
#include "ui/modifyalldialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace quillon::veldtan {

namespace {

QComboBox* Choice(const char* name, const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// Maps by position, so it must match the order of the list passed to the six switch combos: 0
// gives Keep, 1 gives AllOn, 2 gives AllOff. Any other index, including -1 for an empty box, also
// gives Keep.
ModifyAllOptions::Switch SwitchOf(const QComboBox* box)
{
    switch (box->currentIndex()) {
    case 1: return ModifyAllOptions::Switch::AllOn;
    case 2: return ModifyAllOptions::Switch::AllOff;
    default: return ModifyAllOptions::Switch::Keep;
    }
}

} // namespace

ModifyAllDialog::ModifyAllDialog(bool bottlerMode, QWidget* parent)
    : QDialog(parent)
    , m_bottlerMode(bottlerMode)
{
    setWindowTitle(QStringLiteral("Modify all networks"));
    const QStringList switches = {QStringLiteral("unchanged"), QStringLiteral("all on"), QStringLiteral("all off")};
    m_autoConnect = Choice("modifyAutoConnect", switches, this);
    m_reconnect = Choice("modifyReconnect", switches, this);
    m_dccAllow = Choice("modifyDccAllow", switches, this);
    m_passive = Choice("modifyPassive", switches, this);
    m_nickServ = Choice("modifyNickServ", switches, this);
    m_autoJoin = Choice("modifyAutoJoin", switches, this);
    m_names = Choice("modifyNames",
                     {QStringLiteral("unchanged"), QStringLiteral("one word"), QStringLiteral("server address")},
                     this);
    // A disabled combo stays at its first item, "unchanged", so Options reports Keep for the other
    // mode's settings.
    m_dccAllow->setEnabled(bottlerMode);
    m_passive->setEnabled(bottlerMode);
    m_nickServ->setEnabled(!bottlerMode);
    m_autoJoin->setEnabled(!bottlerMode);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("autoconnect"), m_autoConnect);
    layout->addRow(QStringLiteral("reconnect"), m_reconnect);
    layout->addRow(QStringLiteral("dcc allow"), m_dccAllow);
    layout->addRow(QStringLiteral("passive mode"), m_passive);
    layout->addRow(QStringLiteral("nickserv"), m_nickServ);
    layout->addRow(QStringLiteral("autojoin channels"), m_autoJoin);
    layout->addRow(QStringLiteral("network names"), m_names);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

ModifyAllOptions ModifyAllDialog::Options() const
{
    ModifyAllOptions options;
    options.BottlerMode = m_bottlerMode;
    options.AutoConnect = SwitchOf(m_autoConnect);
    options.Reconnect = SwitchOf(m_reconnect);
    options.DccAllow = SwitchOf(m_dccAllow);
    options.Passive = SwitchOf(m_passive);
    options.NickServ = SwitchOf(m_nickServ);
    options.AutoJoin = SwitchOf(m_autoJoin);
    // Index 0 ("unchanged") leaves NetworkNames at the value a default-constructed
    // ModifyAllOptions holds.
    switch (m_names->currentIndex()) {
    case 1: options.NetworkNames = ModifyAllOptions::Names::OneWord; break;
    case 2: options.NetworkNames = ModifyAllOptions::Names::ServerAddress; break;
    default: break;
    }
    return options;
}

} // namespace quillon::veldtan
