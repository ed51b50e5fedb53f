#include "queue/ui/xdcclistadddialog.h"

#include "core/userprompt.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "queue/xdcclistrequests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

namespace {

bool IsConnected(const TxIrcNetwork& network)
{
    return network.Status() == NetworkStatus::Loggedin || network.Status() == NetworkStatus::Connected;
}

} // namespace

XdccListAddDialog::XdccListAddDialog(NetworkRegistry& networks, XdccListRequests& requests, UserPrompt& prompt,
                                     bool onlyConnected, QWidget* parent)
    : QDialog(parent), m_networks(networks), m_requests(requests), m_prompt(prompt)
{
    setObjectName(QStringLiteral("xdccListAddDialog"));
    setWindowTitle(QStringLiteral("Manually add XDCC List request"));

    m_network = new QComboBox(this);
    m_network->setObjectName(QStringLiteral("network"));
    auto* addNetwork = new QPushButton(QStringLiteral("Add"), this);
    addNetwork->setObjectName(QStringLiteral("addNetwork"));
    auto* editNetwork = new QPushButton(QStringLiteral("Edit"), this);
    editNetwork->setObjectName(QStringLiteral("editNetwork"));
    // The network dialogs are not there yet.
    addNetwork->setEnabled(false);
    editNetwork->setEnabled(false);
    addNetwork->setAutoDefault(false);
    editNetwork->setAutoDefault(false);
    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(m_network, 1);
    networkRow->addWidget(addNetwork);
    networkRow->addWidget(editNetwork);
    m_onlyConnected = new QCheckBox(QStringLiteral("Only show connected networks"), this);
    m_onlyConnected->setObjectName(QStringLiteral("onlyConnected"));
    m_onlyConnected->setChecked(onlyConnected);
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("channel"));
    m_bot = new QLineEdit(this);
    m_bot->setObjectName(QStringLiteral("bot"));
    m_pool = new QLineEdit(this);
    m_pool->setObjectName(QStringLiteral("pool"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Network:"), networkRow);
    form->addRow(QString(), m_onlyConnected);
    form->addRow(QStringLiteral("Channel:"), m_channel);
    form->addRow(QStringLiteral("Bot:"), m_bot);
    form->addRow(QStringLiteral("Pool (optional):"), m_pool);

    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("add"));
    m_add->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &XdccListAddDialog::AddCommand);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_onlyConnected, &QCheckBox::toggled, this, &XdccListAddDialog::FillNetworks);
    connect(m_network, &QComboBox::currentIndexChanged, this, &XdccListAddDialog::FillChannels);
    FillNetworks();
}

XdccListAddDialog::~XdccListAddDialog() = default;

void XdccListAddDialog::FillNetworks()
{
    QStringList names;
    for (const auto& network : m_networks.All()) {
        if (network && (!m_onlyConnected->isChecked() || IsConnected(*network))) names.append(network->Name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString chosen = m_network->currentText();
    {
        const QSignalBlocker block(m_network);
        m_network->clear();
        m_network->addItems(names);
        m_network->setCurrentIndex(std::max<int>(int(names.indexOf(chosen)), names.isEmpty() ? -1 : 0));
    }
    FillChannels();
}

void XdccListAddDialog::FillChannels()
{
    m_channel->clear();
    const auto network = m_networks.Find(m_network->currentText());
    if (!network) return;
    for (const auto& item : network->Channels.Items())
        m_channel->addItem(item.Object->Name);
    m_channel->setCurrentIndex(m_channel->count() > 0 ? 0 : -1);
}

void XdccListAddDialog::AddCommand()
{
    const QString bot = m_bot->text().trimmed();
    const auto refuse = [this](QWidget* field, const QString& text) {
        m_prompt.tell(UserPrompt::Kind::Error, text);
        field->setFocus();
    };
    const auto network = m_network->currentIndex() >= 0 ? m_networks.Find(m_network->currentText()) : nullptr;
    if (!network) return refuse(m_network, QStringLiteral("Please choose a valid network."));
    const auto channel = m_channel->currentIndex() >= 0 ? network->FindChannel(m_channel->currentText()) : nullptr;
    if (!channel) return refuse(m_channel, QStringLiteral("Please choose a valid channel."));
    if (bot.isEmpty()) return refuse(m_bot, QStringLiteral("Please fill in a bot name."));
    m_added = m_requests.AddXdccListRequest(network, channel, bot, m_pool->text());
    accept();
}

} // namespace quillon
