/*
 * Builds a shared grid: row 0 holds the network drop-down with Add and Edit, row 1 the
 * only-connected box and row 2 an editable channel drop-down. Dialogs append their own rows after
 * these. FillNetworks rebuilds the network list from the registry plus the names added through
 * Add, keeps the selection when it can, and then refills the channels once. AddNetwork asks
 * through m_askName, which SetAskNetworkName can replace. It checks the name and keeps it only in
 * m_added, never in the registry.
 */
#include "queue/ui/networkchannelpicker.h"

#include "core/userprompt.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/listnamechecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace quillon {

NetworkChannelPicker::NetworkChannelPicker(NetworkRegistry& networks, UserPrompt& prompt, bool onlyConnected,
                                           QWidget* parent)
    : QWidget(parent), m_networks(networks), m_prompt(prompt)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);

    m_network = new QComboBox(this);
    m_network->setObjectName(QStringLiteral("network"));
    // Keeps the drop-down about 20 characters wide even when the list is empty or names are short.
    m_network->setMinimumContentsLength(20);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("addNetwork"));
    m_add->setToolTip(QStringLiteral("Adds a network"));
    // Without auto-default, Enter in the dialog still reaches the dialog's own default button
    // instead of Add or Edit.
    m_add->setAutoDefault(false);
    m_edit = new QPushButton(QStringLiteral("Edit"), this);
    m_edit->setObjectName(QStringLiteral("editNetwork"));
    // Networks are edited in the network list until the network dialog exists.
    m_edit->setEnabled(false);
    m_edit->setAutoDefault(false);
    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(m_network, 1);
    networkRow->addWidget(m_add);
    networkRow->addWidget(m_edit);
    auto* networkLabel = new QLabel(QStringLiteral("Network:"), this);
    networkLabel->setBuddy(m_network);
    m_grid->addWidget(networkLabel, 0, 0);
    m_grid->addLayout(networkRow, 0, 1);

    m_onlyConnected = new QCheckBox(QStringLiteral("Only show connected networks"), this);
    m_onlyConnected->setObjectName(QStringLiteral("onlyConnected"));
    m_onlyConnected->setChecked(onlyConnected);
    m_grid->addWidget(m_onlyConnected, 1, 1);

    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("channel"));
    m_channel->setEditable(true);
    // With NoInsert, a typed channel is not added to the list; Channel() reads it from the edit
    // text.
    m_channel->setInsertPolicy(QComboBox::NoInsert);
    auto* channelLabel = new QLabel(QStringLiteral("Channel:"), this);
    channelLabel->setBuddy(m_channel);
    m_channelLabel = channelLabel;
    m_grid->addWidget(channelLabel, 2, 0);
    m_grid->addWidget(m_channel, 2, 1);

    connect(m_onlyConnected, &QCheckBox::toggled, this, &NetworkChannelPicker::FillNetworks);
    connect(m_network, &QComboBox::currentIndexChanged, this, &NetworkChannelPicker::FillChannels);
    connect(m_add, &QPushButton::clicked, this, &NetworkChannelPicker::AddNetwork);
    // A cancelled input dialog returns an empty string, and AddNetwork ignores it.
    m_askName = [this] {
        return QInputDialog::getText(this, QStringLiteral("Add network"), QStringLiteral("Network name:"));
    };
    FillNetworks();
}

QString NetworkChannelPicker::Network() const
{
    // An empty list (index -1) gives an empty name.
    return m_network->currentIndex() < 0 ? QString() : m_network->currentText();
}

QString NetworkChannelPicker::Channel() const
{
    // Trimming means that blanks typed around a channel name do not count.
    return m_channel->currentText().trimmed();
}

void NetworkChannelPicker::NetworkOnly()
{
    // Unchecking first fires toggled, which refills the list with every network before the box is
    // hidden.
    m_onlyConnected->setChecked(false);
    m_onlyConnected->hide();
    m_channelLabel->hide();
    m_channel->hide();
    m_edit->hide();
}

void NetworkChannelPicker::ListedOnly()
{
    m_add->setEnabled(false);
    // A non-editable channel box allows only the listed channels.
    m_channel->setEditable(false);
}

void NetworkChannelPicker::SelectNetwork(const QString& name)
{
    // MatchFixedString compares without case, so "libera" selects "Libera". An unknown name leaves
    // the selection unchanged.
    const int index = m_network->findText(name, Qt::MatchFixedString);
    if (index >= 0) m_network->setCurrentIndex(index);
}

void NetworkChannelPicker::FillNetworks()
{
    // The selection is remembered so it survives the refill. If it is no longer listed (for
    // example filtered out as disconnected), the combo falls back to its first entry.
    const QString current = Network();
    QStringList names;
    for (const auto& network : m_networks.All()) {
        const NetworkStatus status = network->Status();
        const bool connected = status == NetworkStatus::Loggedin || status == NetworkStatus::Connected;
        if (!m_onlyConnected->isChecked() || connected) names << network->Name;
    }
    // Names added through Add show whatever the filter says. They are skipped when the registry
    // already lists them under any case.
    for (const QString& name : m_added)
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    // Sorting ignores case, so "alpha", "Beta", "gamma" stay in that order.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    {
        // One refill of the channels, after the networks are in place.
        const QSignalBlocker block(m_network);
        m_network->clear();
        m_network->addItems(names);
        if (!current.isEmpty()) SelectNetwork(current);
    }
    FillChannels();
}

void NetworkChannelPicker::FillChannels()
{
    m_channel->clear();
    const auto network = m_networks.Find(Network());
    // A network the registry lacks, such as one only named through Add, leaves the channel list
    // empty, so the channel must be typed.
    if (!network) return;
    QStringList names;
    for (const auto& channel : network->Channels.Items())
        names << channel.Object->Name;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_channel->addItems(names);
    if (!names.isEmpty()) m_channel->setCurrentIndex(0);
}

void NetworkChannelPicker::AddNetwork()
{
    // Without an ask function, Add does nothing.
    const QString name = m_askName ? m_askName().trimmed() : QString();
    if (name.isEmpty()) return;
    if (!IsIrcWord(name)) {
        m_prompt.tell(UserPrompt::Kind::Error,
                      QStringLiteral("A network name cannot hold blanks, commas or control characters."));
        return;
    }
    // It is added with the request, so a cancelled dialog adds nothing.
    if (!m_networks.Find(name) && !m_added.contains(name, Qt::CaseInsensitive)) m_added << name;
    // A name the registry already has is only selected. If "Only show connected networks" hides
    // that network, the selection does not change.
    FillNetworks();
    SelectNetwork(name);
}

} // namespace quillon
