/*
 * Builds the manual XDCC list request dialog on top of a NetworkChannelPicker, appending the bot
 * and pool rows to the picker's own grid so every field shares one two-column layout. AddCommand
 * checks network, channel and bot name in that order; the first failure is reported through the
 * prompt and the focus moves to that field. On success the bot and pool go to XdccListRequests,
 * the returned request is kept in m_added and the dialog is accepted. The box accessors hand out
 * the picker's widgets.
 */
#include "queue/ui/xdcclistadddialog.h"

#include "core/userprompt.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/listnamechecks.h"
#include "queue/ui/networkchannelpicker.h"
#include "queue/xdcclistrequests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

XdccListAddDialog::XdccListAddDialog(NetworkRegistry& networks, XdccListRequests& requests, UserPrompt& prompt,
                                     bool onlyConnected, QWidget* parent)
    : QDialog(parent), m_networks(networks), m_requests(requests), m_prompt(prompt)
{
    setObjectName(QStringLiteral("xdccListAddDialog"));
    setWindowTitle(QStringLiteral("Manually add XDCC List request"));

    m_picker = new NetworkChannelPicker(networks, prompt, onlyConnected, this);
    m_picker->ListedOnly();
    m_bot = new QLineEdit(this);
    m_bot->setObjectName(QStringLiteral("bot"));
    m_pool = new QLineEdit(this);
    m_pool->setObjectName(QStringLiteral("pool"));

    QGridLayout* grid = m_picker->Grid();
    for (const auto& [caption, field] : {std::pair<QString, QLineEdit*>{QStringLiteral("Bot:"), m_bot},
                                         {QStringLiteral("Pool (optional):"), m_pool}}) {
        // Each label is the buddy of its field, so the label's mnemonic moves the focus to the
        // line edit.
        auto* label = new QLabel(caption, m_picker);
        label->setBuddy(field);
        // rowCount is read on every pass, so the bot row lands below the picker's rows and the
        // pool row below the bot row.
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    }

    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("add"));
    // As the default button, Add runs AddCommand when Enter is pressed in a line edit; Cancel is
    // kept from becoming default when it has the focus.
    m_add->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    // Only the button's clicked signal is wired, not the box's accepted signal, so the dialog
    // closes only through the accept call at the end of AddCommand.
    connect(m_add, &QPushButton::clicked, this, &XdccListAddDialog::AddCommand);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picker);
    layout->addWidget(buttons);
}

XdccListAddDialog::~XdccListAddDialog() = default;

QComboBox& XdccListAddDialog::NetworkBox()
{
    return *m_picker->NetworkBox();
}

QComboBox& XdccListAddDialog::ChannelBox()
{
    return *m_picker->ChannelBox();
}

QCheckBox& XdccListAddDialog::OnlyConnectedBox()
{
    return *m_picker->OnlyConnectedBox();
}

void XdccListAddDialog::AddCommand()
{
    const QString bot = m_bot->text().trimmed();
    // refuse returns void, so each "return refuse(...)" ends AddCommand right after the message.
    const auto refuse = [this](QWidget* field, const QString& text) {
        m_prompt.tell(UserPrompt::Kind::Error, text);
        field->setFocus();
    };
    const auto network = m_networks.Find(m_picker->Network());
    if (!network) return refuse(&NetworkBox(), QStringLiteral("Please choose a valid network."));
    // With no row selected in the channel box the channel counts as missing, whatever text the box
    // shows.
    const auto channel = ChannelBox().currentIndex() >= 0 ? network->FindChannel(m_picker->Channel()) : nullptr;
    if (!channel) return refuse(&ChannelBox(), QStringLiteral("Please choose a valid channel."));
    if (bot.isEmpty()) return refuse(m_bot, QStringLiteral("Please fill in a bot name."));
    // The nick becomes the target of the request line.
    if (!IsIrcWord(bot))
        return refuse(m_bot, QStringLiteral("The bot name cannot hold blanks, commas or control characters."));
    // The pool goes in untrimmed; AddXdccListRequest trims both texts and may hand back an already
    // open request for the same bot, network and pool instead of a new one.
    m_added = m_requests.AddXdccListRequest(network, channel, bot, m_pool->text());
    accept();
}

} // namespace quillon
