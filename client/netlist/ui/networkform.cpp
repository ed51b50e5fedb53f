/*
 * Builds the network dialog and, in edit mode, its Servers and Channels pages. Page buttons change
 * no data themselves. Each calls the matching Pages callback with the selected row, skipping when
 * the callback is empty or nothing is selected; the caller then refills the lists with SetServers
 * and SetChannels. Up and Down are the exception: MoveChannel moves the row locally once
 * moveChannel agrees. OK runs OkCommand, which refuses bad fields and only then accepts, and
 * Values reads the fields back cleaned.
 */
#include "netlist/ui/networkform.h"

#include "core/userprompt.h"
#include "netlist/ui/formchecks.h"
#include "offers/listnamechecks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon {

namespace {

int SelectedRow(const QListWidget& list)
{
    // Gives -1 whenever there is no current item, the value every page action treats as no
    // selection.
    return list.currentItem() ? list.currentRow() : -1;
}

void FillList(QListWidget& list, const QStringList& entries, int select)
{
    list.clear();
    list.addItems(entries);
    if (entries.isEmpty()) return;
    // The selection is clamped into the rows: asking for row 5 of 3 entries selects row 2, and -1
    // selects row 0. An empty list is left with no selection.
    list.setCurrentRow(std::clamp(select, 0, int(entries.size()) - 1));
}

QPushButton* AddButton(QVBoxLayout& column, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    column.addWidget(button);
    return button;
}

} // namespace

NetworkForm::NetworkForm(const QString& title, const Fields& fields, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_prompt(prompt)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("Tnetworkform"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(fields.name, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setMinimumWidth(260);
    // Upper case turns lower case as the user types it.
    ForceLowerCase(*m_name);
    form->addRow(QStringLiteral("Network"), m_name);
    layout->addLayout(form);
    m_autoConnect = new QCheckBox(QStringLiteral("Autoconnect"), this);
    m_autoConnect->setChecked(fields.autoConnect);
    m_reconnect = new QCheckBox(QStringLiteral("Reconnect on disconnect"), this);
    m_reconnect->setChecked(fields.reconnect);
    layout->addWidget(m_autoConnect);
    layout->addWidget(m_reconnect);

    auto* services = new QGroupBox(QStringLiteral("Nick services"), this);
    auto* servicesLayout = new QFormLayout(services);
    m_perform = new QCheckBox(QStringLiteral("Perform"), services);
    m_perform->setChecked(fields.nickServEnabled);
    m_nickServName = new QLineEdit(fields.nickServName, services);
    m_nickServName->setObjectName(QStringLiteral("nickServName"));
    m_pass = new QLineEdit(fields.nickServPass, services);
    m_pass->setObjectName(QStringLiteral("pass"));
    m_pass->setEchoMode(QLineEdit::Password);
    servicesLayout->addRow(m_perform);
    servicesLayout->addRow(QStringLiteral("NickServ bot"), m_nickServName);
    servicesLayout->addRow(QStringLiteral("Pass"), m_pass);
    layout->addWidget(services);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->addTab(BuildServerPage(), QStringLiteral("Servers"));
    m_pages->addTab(BuildChannelPage(), QStringLiteral("Channels"));
    // Hidden until ShowPages, so the add dialog shows only the network's own fields.
    m_pages->hide();
    layout->addWidget(m_pages, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    // OK goes through OkCommand so a refused field keeps the dialog open.
    connect(m_ok, &QPushButton::clicked, this, &NetworkForm::OkCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QWidget* NetworkForm::BuildServerPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    m_serverList = new QListWidget(page);
    m_serverList->setObjectName(QStringLiteral("servers"));
    row->addWidget(m_serverList, 1);
    auto* column = new QVBoxLayout;
    connect(AddButton(*column, QStringLiteral("Add"), page), &QPushButton::clicked, this, [this] {
        if (m_actions.addServer) m_actions.addServer();
    });
    // Shared by the Edit button and a double click, so both act on the same selected row.
    const auto edit = [this] {
        if (m_actions.editServer && SelectedRow(*m_serverList) >= 0)
            m_actions.editServer(SelectedRow(*m_serverList));
    };
    connect(AddButton(*column, QStringLiteral("Edit"), page), &QPushButton::clicked, this, edit);
    connect(m_serverList, &QListWidget::itemDoubleClicked, this, edit);
    connect(AddButton(*column, QStringLiteral("Delete"), page), &QPushButton::clicked, this, [this] {
        if (m_actions.deleteServer && SelectedRow(*m_serverList) >= 0)
            m_actions.deleteServer(SelectedRow(*m_serverList));
    });
    column->addStretch();
    row->addLayout(column);
    return page;
}

QWidget* NetworkForm::BuildChannelPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    m_channelList = new QListWidget(page);
    m_channelList->setObjectName(QStringLiteral("channels"));
    row->addWidget(m_channelList, 1);
    auto* column = new QVBoxLayout;
    connect(AddButton(*column, QStringLiteral("Add"), page), &QPushButton::clicked, this, [this] {
        if (m_actions.addChannel) m_actions.addChannel();
    });
    const auto edit = [this] {
        if (m_actions.editChannel && SelectedRow(*m_channelList) >= 0)
            m_actions.editChannel(SelectedRow(*m_channelList));
    };
    connect(AddButton(*column, QStringLiteral("Edit"), page), &QPushButton::clicked, this, edit);
    connect(m_channelList, &QListWidget::itemDoubleClicked, this, edit);
    connect(AddButton(*column, QStringLiteral("Delete"), page), &QPushButton::clicked, this, [this] {
        if (m_actions.deleteChannel && SelectedRow(*m_channelList) >= 0)
            m_actions.deleteChannel(SelectedRow(*m_channelList));
    });
    m_up = AddButton(*column, QStringLiteral("Up"), page);
    m_down = AddButton(*column, QStringLiteral("Down"), page);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveChannel(true); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveChannel(false); });
    connect(m_channelList, &QListWidget::currentRowChanged, this, &NetworkForm::UpdateOrderButtons);
    column->addStretch();
    row->addLayout(column);
    // With the list still empty, both Up and Down start off.
    UpdateOrderButtons();
    return page;
}

void NetworkForm::ShowPages(Pages pages, const QStringList& servers, const QStringList& channels)
{
    // Replaces any earlier callbacks; until this call every page button does nothing.
    m_actions = std::move(pages);
    SetServers(servers, 0);
    SetChannels(channels, 0);
    m_pages->show();
}

void NetworkForm::SetServers(const QStringList& servers, int select)
{
    FillList(*m_serverList, servers, select);
}

void NetworkForm::SetChannels(const QStringList& channels, int select)
{
    FillList(*m_channelList, channels, select);
    // Refilling changes the rows, so Up and Down are set again for the new selection.
    UpdateOrderButtons();
}

void NetworkForm::SetBusy(bool busy)
{
    // Turning off the whole tab widget covers every page button at once.
    m_pages->setEnabled(!busy);
    m_ok->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

void NetworkForm::UpdateOrderButtons()
{
    const int row = SelectedRow(*m_channelList);
    // With 3 channels, row 0 allows only Down, row 2 only Up, row 1 both, and no selection
    // neither.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_channelList->count() - 1);
}

void NetworkForm::MoveChannel(bool up)
{
    const int row = SelectedRow(*m_channelList);
    const int to = up ? row - 1 : row + 1;
    // Nothing happens with no selection or at the list's ends: Up on row 0 computes row -1 and
    // stops.
    if (row < 0 || to < 0 || to >= m_channelList->count()) return;
    // The list changes only after the callback reports that the stored order moved, so both stay
    // in step; with no callback the move is local only.
    if (m_actions.moveChannel && !m_actions.moveChannel(row, up)) return;
    // takeItem hands the item back instead of deleting it, so the same item is reinserted one row
    // on.
    QListWidgetItem* item = m_channelList->takeItem(row);
    m_channelList->insertItem(to, item);
    m_channelList->setCurrentRow(to);
    UpdateOrderButtons();
}

NetworkForm::Fields NetworkForm::Values() const
{
    Fields fields;
    // Lowered here as well, since text given in the fields at construction never went through the
    // lower-case filter.
    fields.name = m_name->text().trimmed().toLower();
    fields.autoConnect = m_autoConnect->isChecked();
    fields.reconnect = m_reconnect->isChecked();
    fields.nickServEnabled = m_perform->isChecked();
    fields.nickServName = m_nickServName->text().trimmed();
    // The password is kept exactly as typed, blanks included.
    fields.nickServPass = m_pass->text();
    return fields;
}

void NetworkForm::OkCommand()
{
    const QString name = m_name->text();
    // Blank names are refused before any other check; the raw text is tested, while Values trims
    // it later.
    if (name.isEmpty() || name == QLatin1String(" ") || name.trimmed().isEmpty())
        return RefuseField(m_prompt, *m_name, QStringLiteral("Please enter a network name."));
    if (!IsSafeText(name))
        return RefuseField(m_prompt, *m_name,
                           QStringLiteral("The network name cannot hold control characters."));
    // The NickServ bot and password go into the identify line.
    const QString bot = m_nickServName->text().trimmed();
    // An empty bot name passes; a name that is given must be a single safe word.
    if (!bot.isEmpty() && (!IsIrcWord(bot) || !IsSafeWord(bot)))
        return RefuseField(
            m_prompt, *m_nickServName,
            QStringLiteral("The NickServ bot cannot hold blanks, commas or control characters."));
    // The password is checked untrimmed, the same text Values returns.
    if (!IsSafeText(m_pass->text()))
        return RefuseField(m_prompt, *m_pass, QStringLiteral("The password cannot hold control characters."));
    accept();
}

} // namespace quillon
