/*
 * Builds the panel that shows either the packet list or the search results: a tree view over a
 * PacketListModel, a delegate that colours and emboldens cells, and a bottom row with the focused
 * pack's bot details beside four colour legend buttons. Header clicks, the header and context
 * menus, double-clicks and the Delete and Enter keys all end in the PacketListCommands callbacks.
 * A callback that is not set disables or skips its action. Model signals keep the details row
 * current. A legend click only emits colourChosen, so the listener must call SetColours; a column
 * choice is applied here and then emitted with columnsChosen.
 */
#include "offers/ui/packetlistpanel.h"

#include "common/ui/listlook.h"
#include "offers/packetlistmodel.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon {

namespace {

// Index i here matches values[i] in RefreshDetails and m_details[i]. DetailText finds a value by
// this exact text, colon included.
const char* const kDetailCaptions[] = {"Type:",       "State:",         "Last seen:",    "Free slots:",
                                       "Free queue:", "Current speed:", "Record speed:", "Bot score:"};
// The header menu's and the column chooser's names of the columns.
const char* const kColumnNames[] = {"Bot",           "No",           "Description", "Size",
                                    "Channel",       "Network",      "Free slots",  "Free queue",
                                    "Current speed", "Record speed", "Bot score"};

// Ties one colour slot to the caption of its legend button.
struct Legend
{
    PacketListColour::Colour colour;
    const char* caption;
};
// BuildDetails loops over m_legends.size() and reads kLegends[i] with the same i, so both must
// hold the same number of entries. The order sets each button's place in the 2x2 grid. Plain has
// no legend.
const Legend kLegends[] = {{PacketListColour::Colour::FreeSlots, "Free slots"},
                           {PacketListColour::Colour::FreeQueues, "Free queues"},
                           {PacketListColour::Colour::OfflineBot, "Offline bot"},
                           {PacketListColour::Colour::Disconnected, "Disconnected"}};

// QColor::name() gives #rrggbb, so any alpha in the chosen colour is not shown on the button.
QString LegendStyle(const QColor& colour)
{
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid gray; padding: 2px 6px; }")
        .arg(colour.name());
}

} // namespace

// The first cell in its colour, bold rows, the sort column shaded.
class PacketListDelegate : public QStyledItemDelegate
{
public:
    // The delegate holds a reference to the panel's colour array, not a copy. SetColours therefore
    // only needs a repaint, and the delegate must not outlive the panel; being parented to m_list
    // ensures that.
    PacketListDelegate(const PacketListPanel::Colours& colours, QObject* parent)
        : QStyledItemDelegate(parent), m_colours(colours)
    {}
    // -1 shades no column.
    void SetSortColumn(int column) { m_sortColumn = column; }

protected:
    // Precedence, traced: a cell reporting OfflineBot gets m_colours[OfflineBot] even in the sort
    // column. A cell reporting Plain in the sort column gets kSortColumnShade, and elsewhere gets
    // m_colours[Plain]. A cell with no colour is shaded in the sort column and otherwise keeps the
    // style's brush. The colour's int value indexes m_colours, so it must lie within the array.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(PacketListModel::BoldRole).toBool()) option->font.setBold(true);
        const QVariant colour = index.data(PacketListModel::FirstCellColourRole);
        if (colour.isValid() && colour.toInt() != int(PacketListColour::Colour::Plain))
            option->backgroundBrush = m_colours[size_t(colour.toInt())];
        else if (index.column() == m_sortColumn)
            option->backgroundBrush = kSortColumnShade;
        else if (colour.isValid())
            option->backgroundBrush = m_colours[size_t(colour.toInt())];
    }

private:
    const PacketListPanel::Colours& m_colours;
    int m_sortColumn = -1;
};

PacketListPanel::PacketListPanel(Kind kind, PacketListModel& model, PacketListCommands& commands,
                                 QWidget* parent)
    : QWidget(parent), m_kind(kind), m_model(model), m_commands(commands)
{
    // Delegate and legends index this array by int(PacketListColour::Colour), so these five
    // colours must stay in that enumeration's order.
    m_colours = {QColor(0xff, 0xa0, 0x8c), QColor(0xff, 0x80, 0x40), Qt::red, QColor(0xff, 0xb0, 0x8c),
                 Qt::white};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_list = new QTreeView(this);
    m_list->setObjectName(kind == Kind::Packets ? QStringLiteral("packetList")
                                                : QStringLiteral("resultsList"));
    m_list->setAccessibleName(kind == Kind::Packets ? QStringLiteral("Packet list")
                                                    : QStringLiteral("Search results"));
    m_list->setModel(&m_model);
    // Created only after m_colours holds its defaults, because the delegate binds to that array.
    m_delegate = new PacketListDelegate(m_colours, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Context menus and the Delete and Enter keys on the view go through eventFilter instead of
    // the view's own handling.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    QHeaderView* head = m_list->header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    // Column -1 shows no indicator until SortBy sets one.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    head->setStretchLastSection(false);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(head, &QHeaderView::customContextMenuRequested, this, &PacketListPanel::ShowHeaderMenu);
    // The view's own sorting is never enabled. Every header click goes through HeaderClicked, so
    // the model's sort state stays the only one.
    connect(head, &QHeaderView::sectionClicked, this, &PacketListPanel::HeaderClicked);
    // Default widths and the identity order for the eleven columns. ApplyLayout clamps each width.
    ApplyLayout(Layout{94, 40, 273, 50, 70, 90, 48, 57, 70, 70, 39},
                Layout{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    // Must come after setModel, which replaces the view's selection model; a connection made
    // earlier would stay on the discarded one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PacketListPanel::RefreshDetails);
    // Only a change that covers the current row refreshes the details. From 3 to 7 with current
    // row 5 refreshes; with no current index the row is -1 and never falls inside the range.
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const int row = m_list->currentIndex().row();
                if (row >= from.row() && row <= to.row()) RefreshDetails();
            });
    // A reset or a row removal can change or clear the focused pack, so the details are redrawn.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &PacketListPanel::RefreshDetails);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &PacketListPanel::RefreshDetails);
    // Queues just the pack under the double-click, whatever else is selected. A row without a pack
    // does nothing.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto pack = m_model.PackAt(index.row());
        if (pack && m_commands.addToQueue) m_commands.addToQueue({pack});
    });

    // RefreshDetails writes into the labels that BuildDetails creates, so BuildDetails must run
    // first.
    BuildDetails();
    RefreshDetails();
    // Tiled or cascaded small, the panel clips rather than pushing the window
    // out of the area.
    setMinimumSize(240, 160);
}

PacketListPanel::~PacketListPanel() = default;

void PacketListPanel::BuildDetails()
{
    // A plain QBoxLayout rather than an HBox lets ArrangeDetails flip the row to vertical.
    auto* bottom = new QBoxLayout(QBoxLayout::LeftToRight);
    bottom->setContentsMargins(4, 0, 4, 2);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < 8; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(kDetailCaptions[i]), this);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        // A caption is never cut; the value beside it gives way instead.
        caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_details[size_t(i)] = new QLabel(this);
        m_details[size_t(i)]->setObjectName(QStringLiteral("detail%1").arg(i));
        // Bot-supplied texts are shown literally, never as rich text.
        m_details[size_t(i)]->setTextFormat(Qt::PlainText);
        m_details[size_t(i)]->setMinimumWidth(40);
        // Two columns of four.
        const int row = i % 4;
        const int column = (i / 4) * 2;
        grid->addWidget(caption, row, column);
        grid->addWidget(m_details[size_t(i)], row, column + 1);
    }
    bottom->addLayout(grid);
    bottom->addStretch(1);
    auto* legends = new QGridLayout;
    legends->setSpacing(2);
    // Each legend button emits its own colour slot through ClickLegend.
    for (size_t i = 0; i < m_legends.size(); ++i) {
        auto* button = new QPushButton(QString::fromLatin1(kLegends[i].caption), this);
        button->setObjectName(QStringLiteral("legend%1").arg(int(i)));
        button->setToolTip(QStringLiteral("Click here to change the color"));
        button->setFlat(true);
        button->setAutoFillBackground(true);
        button->setFocusPolicy(Qt::NoFocus);
        const PacketListColour::Colour colour = kLegends[i].colour;
        connect(button, &QPushButton::clicked, this, [this, colour] { ClickLegend(colour); });
        // Two per row: i = 3 goes to row 1, column 1.
        legends->addWidget(button, int(i / 2), int(i % 2));
        m_legends[i] = button;
    }
    bottom->addLayout(legends);
    // Relies on the panel's layout being the QVBoxLayout the constructor installed, so the row
    // sits below the list.
    static_cast<QVBoxLayout*>(layout())->addLayout(bottom);
    m_detailsRow = bottom;
    m_detailsGrid = grid;
    m_legendsGrid = legends;
    // Now that the legend buttons exist, this paints them in the current colours.
    SetColours(m_colours);
}

// The bottom row is the details grid's minimum width, plus the legends' preferred width, plus two
// spacings and the side margins. If the panel is narrower, the legends move below the details. For
// example, 300 + 160 + 2*6 + 4 + 4 = 480, so at a width of 470 the row stacks. The early return
// covers resizes that arrive before BuildDetails has run.
void PacketListPanel::ArrangeDetails()
{
    if (!m_detailsRow) return;
    const QMargins margins = m_detailsRow->contentsMargins();
    const int sideBySide = m_detailsGrid->minimumSize().width() + m_legendsGrid->sizeHint().width() +
                           m_detailsRow->spacing() * 2 + margins.left() + margins.right();
    const auto direction = width() >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Direction is only set when it changes, which avoids a relayout on every resize.
    if (m_detailsRow->direction() != direction) m_detailsRow->setDirection(direction);
}

void PacketListPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeDetails();
}

// Null when there is no current row or when the model has no pack at it.
std::shared_ptr<TXiRCPack> PacketListPanel::FocusedPack() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? m_model.PackAt(current.row()) : nullptr;
}

PacketListCommands::Packs PacketListPanel::SelectedPacks() const
{
    // selectedRows comes back in selection order. Sorting by row hands the commands their packs in
    // list order, and rows without a pack are skipped.
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    PacketListCommands::Packs packs;
    for (const QModelIndex& index : rows) {
        if (auto pack = m_model.PackAt(index.row())) packs.push_back(std::move(pack));
    }
    return packs;
}

// Only the legend buttons need restyling; the delegate already reads the new array, so a repaint
// is enough.
void PacketListPanel::SetColours(const Colours& colours)
{
    m_colours = colours;
    for (size_t i = 0; i < m_legends.size(); ++i)
        m_legends[i]->setStyleSheet(LegendStyle(m_colours[size_t(kLegends[i].colour)]));
    m_list->viewport()->update();
}

void PacketListPanel::SetColumnsVisible(const PacketListText::Columns& visible)
{
    // The array is indexed by the model's column number, not by visual position.
    for (int column = 0; column < ColumnCount; ++column)
        m_list->setColumnHidden(column, !visible[size_t(column)]);
}

PacketListText::Columns PacketListPanel::ColumnsVisible() const
{
    PacketListText::Columns visible{};
    for (int column = 0; column < ColumnCount; ++column)
        visible[size_t(column)] = !m_list->isColumnHidden(column);
    return visible;
}

// Each width is clamped first, so bad stored values such as 0 or 5000 cannot hide or swamp a
// column. The order is applied only if positions is a permutation of 0 to ColumnCount-1.
void PacketListPanel::ApplyLayout(const Layout& widths, const Layout& positions)
{
    QHeaderView* head = m_list->header();
    for (int column = 0; column < ColumnCount; ++column)
        head->resizeSection(column, std::clamp(widths[size_t(column)], kMinColumnWidth, kMaxColumnWidth));
    // Only a permutation of the columns is a layout; anything else keeps the order.
    Layout sorted = positions;
    // Traced: {1,0,2,...,10} sorts to 0..10 and is used. {0,0,2,...} sorts to 0,0,2, where
    // sorted[1] is not 1, so the order is left as it was while the widths still apply.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < ColumnCount; ++i) {
        if (sorted[size_t(i)] != i) return;
    }
    // The visual slots are filled from left to right. For each slot, the logical column assigned
    // to it is found and moved there, and slots already filled are not disturbed. For example,
    // positions[4] == 0 brings column 4 to the front.
    for (int visual = 0; visual < ColumnCount; ++visual) {
        const int column = int(std::find(positions.begin(), positions.end(), visual) - positions.begin());
        head->moveSection(head->visualIndex(column), visual);
    }
}

// The caller's widths array must already hold the previous widths, because hidden columns leave
// their entry untouched. positions receives each column's current visual index.
void PacketListPanel::ReadLayout(Layout& widths, Layout& positions) const
{
    const QHeaderView* head = m_list->header();
    for (int column = 0; column < ColumnCount; ++column) {
        // A hidden column reports no width; the width it had stays.
        const int width = head->sectionSize(column);
        if (width > 0) widths[size_t(column)] = width;
        positions[size_t(column)] = head->visualIndex(column);
    }
}

// Clicking the column already sorted ascending makes it descending; every other click sorts
// ascending. Sorted by 3 ascending: click 3 gives descending, click 3 again gives ascending, click
// 5 gives 5 ascending.
void PacketListPanel::HeaderClicked(int column)
{
    const Qt::SortOrder order = m_model.SortColumn() == column && m_model.SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    SortBy(column, order);
}

// The indicator and the shade follow the model's SortColumn after sorting rather than the
// requested column, so they match whatever the model settled on, including NoSortColumn. The
// current row is scrolled back into view because sorting moves it.
void PacketListPanel::SortBy(int column, Qt::SortOrder order)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model.sort(column, order);
    QApplication::restoreOverrideCursor();
    m_list->header()->setSortIndicator(m_model.SortColumn(), order);
    m_delegate->SetSortColumn(m_model.SortColumn());
    m_list->viewport()->update();
    if (m_list->currentIndex().isValid()) m_list->scrollTo(m_list->currentIndex());
}

// Rebuilt on each request, so the check marks reflect the model at that moment. Choosing a column
// keeps the current order; choosing an order keeps the current column.
QMenu* PacketListPanel::BuildHeaderMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("headerMenu"));
    const int current = m_model.SortColumn();
    QAction* none = menu->addAction(QStringLiteral("None"));
    none->setCheckable(true);
    none->setChecked(current < 0);
    connect(none, &QAction::triggered, this,
            [this] { SortBy(PacketListModel::NoSortColumn, m_model.SortOrder()); });
    for (int column = 0; column < ColumnCount; ++column) {
        QAction* item = menu->addAction(QString::fromLatin1(kColumnNames[column]));
        item->setCheckable(true);
        item->setChecked(current == column);
        connect(item, &QAction::triggered, this, [this, column] { SortBy(column, m_model.SortOrder()); });
    }
    menu->addSeparator();
    QAction* ascending = menu->addAction(QStringLiteral("Ascending"));
    QAction* descending = menu->addAction(QStringLiteral("Descending"));
    ascending->setCheckable(true);
    descending->setCheckable(true);
    ascending->setChecked(m_model.SortOrder() == Qt::AscendingOrder);
    descending->setChecked(m_model.SortOrder() == Qt::DescendingOrder);
    connect(ascending, &QAction::triggered, this,
            [this] { SortBy(m_model.SortColumn(), Qt::AscendingOrder); });
    connect(descending, &QAction::triggered, this,
            [this] { SortBy(m_model.SortColumn(), Qt::DescendingOrder); });
    return menu;
}

// The menu is parented to the panel and rebuilt on every request, so it deletes itself on close to
// avoid piling up. popup does not block.
void PacketListPanel::ShowHeaderMenu(const QPoint& pos)
{
    QMenu* menu = BuildHeaderMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->header()->mapToGlobal(pos));
}

// The focused pack is captured at build time, so actions run on that pack even if focus moves
// while the menu is open. Most items need a focused pack.
QMenu* PacketListPanel::BuildContextMenu(int column)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("packsMenu"));
    const auto focused = FocusedPack();
    const bool hasFocus = focused != nullptr;
    const auto selected = SelectedPacks();
    // An item without something to run stays disabled.
    const auto add = [this](QMenu* to, const char* name, const char* caption, bool enabled,
                            std::function<void()> run) {
        QAction* item = to->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setEnabled(enabled && run);
        if (run) connect(item, &QAction::triggered, this, std::move(run));
        return item;
    };

    if (m_kind == Kind::Results) {
        // Only the search results offer Refresh.
        add(menu, "refresh", "Refresh", bool(m_commands.refresh), m_commands.refresh);
        menu->addSeparator();
    }
    QMenu* bot = menu->addMenu(QStringLiteral("Bot"));
    bot->setObjectName(QStringLiteral("botMenu"));
    bot->setEnabled(hasFocus);
    // Private chats have no window to open yet.
    add(bot, "requestXdccList", "Request XDCC List", hasFocus,
        m_commands.requestXdccList ? std::function<void()>([this, focused] { m_commands.requestXdccList(focused); })
                                   : std::function<void()>())
        ->setStatusTip(QStringLiteral("Adds XDCC List request to bot to XDCC List requests list"));
    add(bot, "sendPrivateMessage", "Send private message", false, {})
        ->setStatusTip(QStringLiteral("Sends private message to bot"));
    // Enabled by the focused pack but acts on the whole selection.
    add(menu, "addToQueue", "Add to local queue", hasFocus,
        m_commands.addToQueue ? std::function<void()>([this] { AddSelectedToQueue(); })
                              : std::function<void()>());
    // columnAt gives -1 outside every column, which disables Copy.
    add(menu, "copyColumnText", "Copy column text", hasFocus && column >= 0,
        [this, column] { CopyColumn(column); });
    // Enabled when at least one selected pack has no request, or when hasRequest is unset. With
    // three selected and two requested, Remove is enabled and RemoveSelected passes on only the
    // third.
    bool removable = false;
    for (const auto& pack : selected)
        removable = removable || !(m_commands.hasRequest && m_commands.hasRequest(*pack));
    add(menu, "remove", "Remove", removable,
        m_commands.remove ? std::function<void()>([this] { RemoveSelected(); }) : std::function<void()>());
    if (m_kind == Kind::Packets) {
        QMenu* searchOn = menu->addMenu(QStringLiteral("Search on"));
        searchOn->setObjectName(QStringLiteral("searchOnMenu"));
        searchOn->setEnabled(hasFocus && m_commands.searchOn);
        // Each field gets its own callable, which checks the pack and the callback again when it
        // runs.
        const auto on = [this, focused](SearchField field) {
            return [this, focused, field] {
                if (focused && m_commands.searchOn) m_commands.searchOn(focused, field);
            };
        };
        add(searchOn, "searchOnNetwork", "Network", hasFocus, on(SearchField::Network));
        add(searchOn, "searchOnChannel", "Channel", hasFocus, on(SearchField::Channel));
        add(searchOn, "searchOnBot", "Bot", hasFocus, on(SearchField::Bot));
    }
    // Go to request needs the focused pack itself to have a request.
    const bool requested = focused && m_commands.hasRequest && m_commands.hasRequest(*focused);
    add(menu, "goToRequest", "Go to request", requested,
        m_commands.goToRequest ? std::function<void()>([this, focused] { m_commands.goToRequest(focused); })
                               : std::function<void()>());
    // Clear and Export are disabled on an empty list; Import is not.
    const bool hasRows = m_model.rowCount() > 0;
    if (m_kind == Kind::Packets) {
        menu->addSeparator();
        QMenu* clear = menu->addMenu(QStringLiteral("Clear"));
        clear->setObjectName(QStringLiteral("clearMenu"));
        clear->setEnabled(hasRows);
        add(clear, "clearOffline", "All offline bots", hasRows, m_commands.clearOffline);
        add(clear, "clearDisconnected", "All disconnected bots", hasRows, m_commands.clearDisconnected);
        add(clear, "clearBoth", "All offline and disconnected bots", hasRows, m_commands.clearBoth);
        add(menu, "import", "Import", true, m_commands.import);
    }
    add(menu, "export", "Export", hasRows, m_commands.exportList);
    menu->addSeparator();
    // The networks' Messages windows have no window to open yet.
    add(menu, "serverMessages", "Server Messages", false, {})->setCheckable(true);
    add(menu, "selectColumns", "Select columns", true, [this] { ChooseColumns(); });
    return menu;
}

// From the keyboard, the column is the current cell's and the menu opens at that cell's
// bottom-left corner. From the mouse, the column is the one under the pointer and the menu opens
// there. With no current index, the keyboard path gives column -1.
void PacketListPanel::ShowContextMenu(const QPoint& pos, bool fromKeyboard)
{
    const QModelIndex current = m_list->currentIndex();
    const int column = fromKeyboard ? current.column() : m_list->columnAt(pos.x());
    const QPoint where = fromKeyboard
                             ? m_list->viewport()->mapToGlobal(m_list->visualRect(current).bottomLeft())
                             : m_list->viewport()->mapToGlobal(pos);
    QMenu* menu = BuildContextMenu(column);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(where);
}

// Only events for m_list are handled here.
bool PacketListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const bool fromKeyboard = menuEvent->reason() == QContextMenuEvent::Keyboard;
        // The global position is mapped to viewport coordinates, which is what ShowContextMenu
        // expects on the mouse path.
        ShowContextMenu(m_list->viewport()->mapFromGlobal(menuEvent->globalPos()), fromKeyboard);
        // Returning true consumes the event, so the view's own context menu and key handling never
        // run for these events.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            RemoveSelected();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            AddSelectedToQueue();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PacketListPanel::AddSelectedToQueue()
{
    const auto packs = SelectedPacks();
    if (!packs.empty() && m_commands.addToQueue) m_commands.addToQueue(packs);
}

// Requested packs are dropped from the selection, and remove is not called when nothing is left.
void PacketListPanel::RemoveSelected()
{
    if (!m_commands.remove) return;
    PacketListCommands::Packs packs;
    for (auto& pack : SelectedPacks()) {
        if (!(m_commands.hasRequest && m_commands.hasRequest(*pack))) packs.push_back(std::move(pack));
    }
    if (!packs.empty()) m_commands.remove(packs);
}

// Copies the display text of the given column in the current row. A missing current row or an
// out-of-range column does nothing.
void PacketListPanel::CopyColumn(int column)
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || column < 0 || column >= ColumnCount) return;
    QApplication::clipboard()->setText(m_model.index(current.row(), column).data().toString());
}

// When set, pickColour replaces the colour dialog. An invalid result, as from a cancelled dialog,
// changes nothing. m_colours is not changed here; the listener of colourChosen has to call
// SetColours.
void PacketListPanel::ClickLegend(PacketListColour::Colour colour)
{
    const QColor now = m_colours[size_t(colour)];
    const QColor chosen = m_commands.pickColour ? m_commands.pickColour(now)
                                                : QColorDialog::getColor(now, this, QStringLiteral("Color"));
    if (!chosen.isValid()) return;
    emit colourChosen(colour, chosen);
}

void PacketListPanel::ChooseColumns()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("selectColumns"));
    dialog.setWindowTitle(m_kind == Kind::Packets ? QStringLiteral("Select columns (packet list)")
                                                  : QStringLiteral("Select columns (search results)"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(QStringLiteral("Visible columns"), &dialog);
    auto* grid = new QGridLayout(group);
    std::array<QCheckBox*, ColumnCount> boxes{};
    const PacketListText::Columns visible = ColumnsVisible();
    for (int column = 0; column < ColumnCount; ++column) {
        auto* box = new QCheckBox(QString::fromLatin1(kColumnNames[column]), group);
        box->setObjectName(QStringLiteral("column%1").arg(column));
        box->setChecked(visible[size_t(column)]);
        // Six per column: column 7 goes to row 1, grid column 1.
        grid->addWidget(box, column % 6, column / 6);
        boxes[size_t(column)] = box;
    }
    layout->addWidget(group);
    auto* save =
        new QCheckBox(QStringLiteral("Save settings to inifile (so settings will be remembered)"), &dialog);
    save->setObjectName(QStringLiteral("saveColumns"));
    layout->addWidget(save);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancel leaves the visibility as it was and emits nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    PacketListText::Columns chosen{};
    for (int column = 0; column < ColumnCount; ++column)
        chosen[size_t(column)] = boxes[size_t(column)]->isChecked();
    SetColumnsVisible(chosen);
    // The save check box is only reported; storing the choice is left to the listener.
    emit columnsChosen(chosen, save->isChecked());
}

// Every value shows "n/a" without a focused pack or bot. State reads "?" for a bot that is not
// online and whose channel is not joined, and "Offline" otherwise. A LastSeen of 0 also shows
// "n/a". Only labels whose text differs are set.
void PacketListPanel::RefreshDetails()
{
    const auto pack = FocusedPack();
    const TXiRCBot* bot = pack ? pack->Bot.get() : nullptr;
    std::array<QString, 8> values;
    if (!bot) {
        values.fill(QStringLiteral("n/a"));
    } else {
        values[0] = bot->RequestByCtcp ? QStringLiteral("CTCP") : QStringLiteral("MSG");
        values[1] = bot->Online.load()
                        ? QStringLiteral("Online")
                        : (!bot->ChannelJoined() ? QStringLiteral("?") : QStringLiteral("Offline"));
        values[2] = bot->LastSeen.load() == 0 ? QStringLiteral("n/a")
                                              : QLocale().toString(bot->LastSeenTime(), QLocale::ShortFormat);
        values[3] = bot->FreeSlotsText + QLatin1Char('/') + bot->TotalSlotsText;
        values[4] = bot->FreeQueueText + QLatin1Char('/') + bot->TotalQueueText;
        values[5] = bot->CurrentSpeedText;
        values[6] = bot->RecordSpeedText;
        values[7] = QString::number(bot->Score);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (m_details[i] && m_details[i]->text() != values[i]) m_details[i]->setText(values[i]);
    }
}

// Returns the value next to the caption, matched exactly as written in kDetailCaptions, colon
// included. An unknown caption gives an empty string.
QString PacketListPanel::DetailText(const QString& caption) const
{
    for (size_t i = 0; i < m_details.size(); ++i) {
        if (caption == QLatin1String(kDetailCaptions[i])) return m_details[i]->text();
    }
    return {};
}

} // namespace quillon
