/*
 * Shows the DownloadQueue as a sortable tree view. A QueueModel over the queue feeds a
 * QSortFilterProxyModel, which the view displays through QueueItemDelegate. Every request lookup
 * maps a view index through the proxy to a source row and asks the model for the request there, so
 * lookups stay correct after re-sorting. Context-menu items, keys and double clicks fetch the
 * focused or selected requests only when they fire, then call the queue's operations. The focused
 * request's last message is re-emitted whenever focus, model data or rows change, but only when
 * its text differs.
 */
#include "queue/ui/queueview.h"

#include "common/ui/listlook.h"
#include "queue/downloadqueue.h"
#include "queue/queuemenustate.h"
#include "queue/queuemodel.h"
#include "queue/txircrequest.h"
#include "queue/ui/queueitemdelegate.h"
#include "queue/ui/requestlistsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QUrl>

#include <algorithm>

namespace quillon {

// m_open starts as the desktop opener; both the Open File and Open Folder commands go through it,
// so SetOpener replaces both.
QueueView::QueueView(DownloadQueue& queue, QWidget* parent)
    : QTreeView(parent), m_queue(queue), m_model(new QueueModel(queue, this)),
      m_sort(new QSortFilterProxyModel(this)), m_delegate(new QueueItemDelegate(this)),
      m_open([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    setObjectName(QStringLiteral("queueList"));
    setAccessibleName(QStringLiteral("Queue"));
    m_sort->setSourceModel(m_model);
    // Sorting uses the model's SortRole values rather than the displayed text.
    m_sort->setSortRole(QueueModel::SortRole);
    m_sort->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Every state change and progress update re-sorts the list.
    m_sort->setDynamicSortFilter(true);
    setModel(m_sort);
    setItemDelegate(m_delegate);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    QHeaderView* head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    // Unsorted until the user picks a column: the rows keep the queue's order.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    head->setStretchLastSection(false);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking the header opens the column show/hide menu instead of the list's context
    // menu.
    connect(head, &QHeaderView::customContextMenuRequested, this, &QueueView::ShowHeaderMenu);
    // Clicking the sort column reverses it; another column sorts ascending.
    connect(head, &QHeaderView::sectionClicked, this, [this](int column) {
        SortOnHeaderClick(*this, *m_sort, column);
        // The delegate's shade follows the clicked column. That is delegate state, not model data,
        // so the viewport is repainted explicitly.
        m_delegate->SetSortColumn(column);
        viewport()->update();
    });

    // Focus moves, data updates and removed rows can each change which message belongs to the
    // focused row.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &QueueView::ReportLastMessage);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &QueueView::ReportLastMessage);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &QueueView::ReportLastMessage);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a request in the Done state opens on double click; any other row does nothing here.
        const auto request = m_model->RequestAt(m_sort->mapToSource(index).row());
        if (request && request->CurrentState() == RequestState::Done)
            OpenFocused();
    });
}

QueueView::~QueueView() = default;

std::shared_ptr<TXiRCRequest> QueueView::FocusedRequest() const
{
    const QModelIndex current = currentIndex();
    // No current row gives a null request, which every caller checks before use.
    if (!current.isValid())
        return nullptr;
    return m_model->RequestAt(m_sort->mapToSource(current).row());
}

std::vector<std::shared_ptr<TXiRCRequest>> QueueView::SelectedRequests() const
{
    std::vector<std::shared_ptr<TXiRCRequest>> requests;
    // selectedRows yields one index per fully selected row. Rows the model has no request for are
    // skipped, so the result can hold fewer entries than the selection.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (auto request = m_model->RequestAt(m_sort->mapToSource(index).row()))
            requests.push_back(std::move(request));
    }
    return requests;
}

void QueueView::SetHighPriorityColor(const QColor& color)
{
    m_delegate->SetHighPriorityColor(color);
    viewport()->update();
}

void QueueView::SetColumnVisible(int column, bool visible)
{
    setColumnHidden(column, !visible);
}

void QueueView::ApplyLayout(const Layout& widths, const Layout& positions)
{
    // Widths are clamped into [kMinColumnWidth, kMaxColumnWidth] and are applied even when the
    // positions are rejected below.
    for (int column = 0; column < kColumns; ++column)
        setColumnWidth(column, std::clamp(widths[size_t(column)], kMinColumnWidth, kMaxColumnWidth));
    // Positions must name every column once; anything else keeps the order.
    Layout sorted = positions;
    // Sorting a copy checks that positions is a permutation of 0..kColumns-1. Example:
    // {1,0,2,...,13} sorts to 0..13 and is applied. {0,0,2,...} sorts to start 0,0, fails at index
    // 1, and leaves the order unchanged.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kColumns; ++i) {
        if (sorted[size_t(i)] != i)
            return;
    }
    QHeaderView* head = header();
    // Fills visual slots left to right. Each step moves the logical column whose stored position
    // equals the slot. moveSection only shifts sections at or after the target slot, so slots
    // already placed are not disturbed.
    for (int visual = 0; visual < kColumns; ++visual) {
        const auto it = std::find(positions.begin(), positions.end(), visual);
        const int logical = int(it - positions.begin());
        head->moveSection(head->visualIndex(logical), visual);
    }
}

void QueueView::ReadLayout(Layout& widths, Layout& positions) const
{
    for (int column = 0; column < kColumns; ++column) {
        widths[size_t(column)] = header()->sectionSize(column);
        // Positions are stored as each logical column's visual index, the same form ApplyLayout
        // reads back.
        positions[size_t(column)] = header()->visualIndex(column);
    }
}

QMenu* QueueView::BuildContextMenu(int column)
{
    const auto focused = FocusedRequest();
    // The focused state is left empty when nothing is focused. The file only counts as present
    // when FileOf gives a non-empty path that exists on disk.
    std::optional<QueueMenuState::Focused> state;
    if (focused) {
        const QString file = m_queue.FileOf(*focused);
        state = QueueMenuState::Focused{focused->CurrentState(), focused->Priority,
                                        !file.isEmpty() && QFileInfo::exists(file)};
    }
    // The count is the source model's rows, i.e. every request in the queue.
    const QueueMenuState enabled = QueueMenuState::For(state, m_model->rowCount());

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("queueMenu"));
    QMenu* priority = menu->addMenu(QStringLiteral("Set Priority"));
    priority->setEnabled(enabled.priority);
    // Each command lambda looks up the focused request again when triggered. A request removed in
    // the meantime makes it do nothing, and a changed focus makes it act on the new row.
    QAction* high = priority->addAction(QStringLiteral("High"), this, [this] {
        if (const auto request = FocusedRequest()) m_queue.SetPriority(request, TXiRCRequest::kHighPriority);
    });
    high->setEnabled(enabled.highEnabled);
    QAction* normal = priority->addAction(QStringLiteral("Normal"), this, [this] {
        if (const auto request = FocusedRequest()) m_queue.SetPriority(request, TXiRCRequest::kNormalPriority);
    });
    normal->setEnabled(enabled.normalEnabled);

    QAction* pause = menu->addAction(QStringLiteral("Pause"));
    pause->setCheckable(true);
    pause->setChecked(enabled.pauseChecked);
    pause->setEnabled(enabled.pause);
    // toggled carries the new checked state, which becomes the paused flag directly.
    connect(pause, &QAction::toggled, this, [this](bool on) {
        if (const auto request = FocusedRequest()) m_queue.SetPaused(request, on);
    });
    menu->addAction(QStringLiteral("Reset request"), this, [this] {
        if (const auto request = FocusedRequest()) m_queue.ResetRequest(request);
    })->setEnabled(enabled.reset);

    QMenu* open = menu->addMenu(QStringLiteral("Open"));
    open->setEnabled(enabled.open);
    open->addAction(QStringLiteral("File"), this, &QueueView::OpenFocused)->setEnabled(enabled.openFile);
    open->addAction(QStringLiteral("Folder"), this, [this] {
        if (const auto request = FocusedRequest()) m_open(m_queue.FolderOf(*request));
    })->setEnabled(enabled.openFolder);
    menu->addAction(QStringLiteral("Delete file"), this, [this] {
        if (const auto request = FocusedRequest()) m_queue.DeleteFile(*request);
    })->setEnabled(enabled.deleteFile);
    menu->addSeparator();
    // Caption, hint and enabled state come from QueueMenuState. The Delete shortcut shown here is
    // also handled in keyPressEvent.
    QAction* remove = menu->addAction(enabled.removeCaption, this, &QueueView::RemoveSelected);
    remove->setObjectName(QStringLiteral("removeRequest"));
    remove->setStatusTip(enabled.removeHint);
    remove->setToolTip(enabled.removeHint);
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(enabled.remove);
    menu->addAction(QStringLiteral("Clear"), this, [this] { m_queue.Clear(); })->setEnabled(enabled.clear);
    menu->addSeparator();
    // The column is captured when the menu is built, so the copy uses the column that was clicked
    // or focused at that moment.
    menu->addAction(QStringLiteral("Copy column text"), this, [this, column] { CopyColumn(column); })
        ->setEnabled(enabled.copyColumn);
    // The pack's own commands come with the packet list and the search.
    for (const char* caption : {"Edit description", "Go to pack", "Search on"})
        menu->addAction(QString::fromLatin1(caption))->setEnabled(false);
    // The extra actions belong to their caller; the menu only lists them after a separator.
    if (!m_extraActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_extraActions);
    }
    return menu;
}

void QueueView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    // From the menu key the focused cell counts as clicked.
    const int column = fromKeyboard ? currentIndex().column() : columnAt(event->pos().x());
    QMenu* menu = BuildContextMenu(column);
    // popup does not block, so the heap menu deletes itself when it closes instead of being
    // deleted here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(ContextMenuPoint(*this, *event));
}

void QueueView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
        // Delete and Space are consumed here and never reach QTreeView's own handling.
        RemoveSelected();
        return;
    case Qt::Key_Space:
        TogglePriority();
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

void QueueView::RemoveSelected()
{
    auto requests = SelectedRequests();
    // With no rows selected, the focused request alone is removed. If neither exists, the queue is
    // given an empty list.
    if (requests.empty()) {
        if (auto focused = FocusedRequest()) requests.push_back(std::move(focused));
    }
    m_queue.RemoveRequests(requests);
}

void QueueView::TogglePriority()
{
    const auto request = FocusedRequest();
    if (!request)
        return;
    // Flips between exactly the two levels: high becomes normal, and any other priority becomes
    // high.
    m_queue.SetPriority(request, request->Priority == TXiRCRequest::kHighPriority ? TXiRCRequest::kNormalPriority
                                                                                  : TXiRCRequest::kHighPriority);
}

void QueueView::OpenFocused()
{
    const auto request = FocusedRequest();
    if (!request)
        return;
    // Prefers the completed path and falls back to the download path; when both are empty nothing
    // opens.
    const QString file = request->CompletedPath.isEmpty() ? request->DownloadPath : request->CompletedPath;
    if (!file.isEmpty())
        m_open(file);
}

void QueueView::ReportLastMessage()
{
    const auto request = FocusedRequest();
    const QString html = request ? LastMessageHtml(request->Message) : QString();
    // Skips the emit when the HTML is unchanged. Data updates on other rows therefore do not
    // re-send the same message.
    if (html == m_lastMessage)
        return;
    m_lastMessage = html;
    emit lastMessageChanged(html);
}

void QueueView::ShowHeaderMenu(const QPoint& pos)
{
    // The menu lives on the stack because exec blocks until it closes.
    QMenu menu(this);
    for (int column = 0; column < kColumns; ++column) {
        QAction* action = menu.addAction(m_model->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        // Hides or shows the column, then emits so the owner can store the choice.
        connect(action, &QAction::toggled, this, [this, column](bool visible) {
            SetColumnVisible(column, visible);
            emit columnVisibilityToggled(column, visible);
        });
    }
    menu.exec(header()->mapToGlobal(pos));
}

void QueueView::CopyColumn(int column)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || column < 0)
        return;
    // The row is the focused proxy row, and column is a logical column. The copy is the text in
    // that cell as currently sorted.
    QApplication::clipboard()->setText(m_sort->index(current.row(), column).data().toString());
}

} // namespace quillon
