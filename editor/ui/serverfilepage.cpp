/*
 * Builds the server-file page as a two-page stack: a note while no file is open, and an editor
 * with the network list, the network form and a three-column channel table. The page only holds
 * and shows values. Each button just emits a page signal, and form edits come out as the page's
 * edited signal, so the owning window decides what happens. Channel rows exist only as text in the
 * tree items: ShowNetwork rebuilds the table from a NetworkFields value, and ChannelRows parses it
 * back, turning the AutoJoin text into a bool.
 */
#include "ui/serverfilepage.h"

#include "ui/networkform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::veldtan {

namespace {

// Column indexes of the channel tree. They must follow the header label order set in the
// constructor, because rows are written and read back by these numbers.
enum Column { ChannelColumn, KeyColumn, AutoJoinColumn };

// Text for the AutoJoin column. ChannelRows turns it back into a bool by comparing it with "yes",
// so the two must stay in step.
QString YesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

ServerFilePage::ServerFilePage(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_networks(new QListWidget)
    , m_form(new NetworkForm)
    , m_channels(new QTreeWidget)
    , m_editor(new QWidget)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // This note is added first and becomes stack index 0, which makes the editor index 1;
    // SetFileOpen relies on that order.
    auto* noFile = new QLabel(QStringLiteral("create a new file or open an existing one first!"));
    noFile->setObjectName(QStringLiteral("noFileNote"));
    noFile->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(noFile);
    m_stack->addWidget(m_editor);

    // Makes a push button whose click emits the given argument-free page signal, so the window
    // connects to page signals rather than to buttons. Every button made here is also kept in
    // m_editButtons.
    const auto button = [this](const char* name, const QString& text, void (ServerFilePage::*signal)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, signal);
        m_editButtons.append(b);
        return b;
    };

    auto* layout = new QHBoxLayout(m_editor);
    auto* left = new QVBoxLayout;
    m_networks->setObjectName(QStringLiteral("networkList"));
    // Several networks can be selected at once; the window reads all selected rows to delete them
    // in one step.
    m_networks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_networks->setMinimumWidth(200);
    left->addWidget(m_networks, 1);
    auto* networkButtons = new QHBoxLayout;
    networkButtons->addWidget(button("addNetwork", QStringLiteral("add network"), &ServerFilePage::addNetworkClicked));
    networkButtons->addWidget(
        button("deleteNetwork", QStringLiteral("delete network"), &ServerFilePage::deleteNetworkClicked));
    networkButtons->addWidget(button("saveNetwork", QStringLiteral("save network"), &ServerFilePage::saveNetworkClicked));
    left->addLayout(networkButtons);
    // The stretch factors 2, 2 and 3 share the width between the list, the form and the channel
    // box in a 2:2:3 ratio.
    layout->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    m_form->setObjectName(QStringLiteral("networkForm"));
    right->addWidget(m_form);
    layout->addLayout(right, 2);

    auto* channels = new QGroupBox(QStringLiteral("channels"));
    auto* channelLayout = new QVBoxLayout(channels);
    m_channels->setObjectName(QStringLiteral("channelList"));
    m_channels->setRootIsDecorated(false);
    m_channels->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_channels->setHeaderLabels({QStringLiteral("channel"), QStringLiteral("key"), QStringLiteral("AutoJoin")});
    // Only the channel name column stretches with the table; the key and AutoJoin columns do not.
    m_channels->header()->setSectionResizeMode(ChannelColumn, QHeaderView::Stretch);
    channelLayout->addWidget(m_channels, 1);
    auto* channelButtons = new QHBoxLayout;
    channelButtons->addWidget(button("addChannel", QStringLiteral("add channel"), &ServerFilePage::addChannelClicked));
    channelButtons->addWidget(
        button("editChannel", QStringLiteral("edit channel"), &ServerFilePage::editChannelClicked));
    channelButtons->addWidget(
        button("deleteChannels", QStringLiteral("delete channel(s)"), &ServerFilePage::deleteChannelsClicked));
    channelLayout->addLayout(channelButtons);
    layout->addWidget(channels, 3);

    // Form edits are forwarded unchanged as the page's own edited signal.
    connect(m_form, &NetworkForm::edited, this, &ServerFilePage::edited);
    // A double click acts like the edit button; the window then edits whichever row is current.
    connect(m_channels, &QTreeWidget::itemDoubleClicked, this, &ServerFilePage::editChannelClicked);
    // The page starts on the note until the window reports an open file.
    SetFileOpen(false);
}

void ServerFilePage::SetFileOpen(bool open)
{
    m_stack->setCurrentIndex(open ? 1 : 0);
}

void ServerFilePage::SetBottlerMode(bool bottler)
{
    m_form->SetBottlerMode(bottler);
    // Bottler joins every channel it lists: there is nothing to choose.
    m_channels->setColumnHidden(AutoJoinColumn, bottler);
}

void ServerFilePage::SetEditingEnabled(bool enabled)
{
    m_editor->setEnabled(enabled);
}

void ServerFilePage::ShowNetwork(const NetworkFields& fields)
{
    m_form->SetFields(fields);
    SetChannelRows(fields.Channels);
}

void ServerFilePage::ClearNetwork()
{
    // The port is emptied and both flags are cleared, so the page shows blank fields rather than
    // default values.
    NetworkFields empty;
    empty.Port.clear();
    empty.Reconnect = false;
    empty.Passive = false;
    ShowNetwork(empty);
}

NetworkFields ServerFilePage::PageFields() const
{
    // The form supplies every field except the channels. Those come from the table, so unsaved
    // channel edits are included.
    NetworkFields fields = m_form->Fields();
    fields.Channels = ChannelRows();
    return fields;
}

void ServerFilePage::SetChannelRows(const std::vector<ChannelRow>& rows)
{
    // clear deletes the old items, so row indexes taken before this call are no longer valid.
    m_channels->clear();
    for (const ChannelRow& row : rows)
        AddChannelRow(row);
}

std::vector<ChannelRow> ServerFilePage::ChannelRows() const
{
    std::vector<ChannelRow> rows;
    for (int i = 0; i < m_channels->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_channels->topLevelItem(i);
        // AutoJoin is true only for the exact text "yes". In bottler mode the column is hidden but
        // its text is still written and read.
        rows.push_back({item->text(ChannelColumn), item->text(KeyColumn),
                        item->text(AutoJoinColumn) == QLatin1String("yes")});
    }
    return rows;
}

void ServerFilePage::AddChannelRow(const ChannelRow& row)
{
    // Constructing the item with the tree as parent appends it as the last top-level row.
    auto* item = new QTreeWidgetItem(m_channels);
    item->setText(ChannelColumn, row.Name);
    item->setText(KeyColumn, row.Key);
    item->setText(AutoJoinColumn, YesNo(row.AutoJoin));
}

void ServerFilePage::ReplaceChannelRow(int index, const ChannelRow& row)
{
    QTreeWidgetItem* item = m_channels->topLevelItem(index);
    // An out-of-range index gives no item, and the call then does nothing.
    if (!item) return;
    item->setText(ChannelColumn, row.Name);
    item->setText(KeyColumn, row.Key);
    item->setText(AutoJoinColumn, YesNo(row.AutoJoin));
}

int ServerFilePage::CurrentChannelRow() const
{
    QTreeWidgetItem* item = m_channels->currentItem();
    // Rows are only added at top level, so the top-level index of the current item is its row
    // number.
    return item ? m_channels->indexOfTopLevelItem(item) : -1;
}

void ServerFilePage::SelectChannelRow(int index)
{
    QTreeWidgetItem* item = m_channels->topLevelItem(index);
    if (!item) return;
    // Clearing first leaves no earlier selection beside the new current row; scrolling brings that
    // row into view.
    m_channels->clearSelection();
    m_channels->setCurrentItem(item);
    m_channels->scrollToItem(item);
}

int ServerFilePage::RemoveSelectedChannelRows()
{
    // The selection is taken as a list before anything is deleted. Deleting an item removes it
    // from the tree, and the count returned is 0 when nothing was selected.
    const QList<QTreeWidgetItem*> selected = m_channels->selectedItems();
    for (QTreeWidgetItem* item : selected)
        delete item;
    return int(selected.size());
}

} // namespace quillon::veldtan
