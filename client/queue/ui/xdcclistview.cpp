/*
 * Shows XdccListModel through a QSortFilterProxyModel that sorts on the model's SortRole, so every
 * lookup maps the proxy index back to a source row. The pop-up menu is rebuilt on each opening
 * from XdccListMenuState, which derives what is enabled from the focused request's state and the
 * row count. The menu actions call XdccListRequests with whatever request is focused when they
 * fire. Delete and Return/Enter take the same routes as the menu items. The last-message HTML is
 * recomputed when the focus moves, any row's data changes or rows go, and is only emitted when it
 * differs from the cached copy.
 */
#include "queue/ui/xdcclistview.h"

#include "queue/xdcclistmenustate.h"
#include "queue/xdcclistmodel.h"
#include "queue/xdcclistrequests.h"
#include "queue/ui/requestlistsupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>

namespace quillon {

XdccListView::XdccListView(XdccListRequests& requests, QWidget* parent)
    : QTreeView(parent), m_requests(requests), m_model(new XdccListModel(requests, this)),
      m_sort(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("xdccList"));
    setAccessibleName(QStringLiteral("XDCC List requests"));
    m_sort->setSourceModel(m_model);
    // SortRole yields numbers for the attempts and time columns, so "10" sorts after "9" rather
    // than before it.
    m_sort->setSortRole(XdccListModel::SortRole);
    // Sorting stays live, so a row whose status or time changes moves to its new place at once.
    m_sort->setDynamicSortFilter(true);
    setModel(m_sort);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    QHeaderView* head = header();
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    // Unsorted until the user picks a column: the rows keep the list's order.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    // As in the queue list: the sort column again reverses, another sorts ascending.
    connect(head, &QHeaderView::sectionClicked, this,
            [this](int column) { SortOnHeaderClick(*this, *m_sort, column); });

    // Three triggers: the focus moves, the focused row's data may have changed, or a removal may
    // have moved the focus to another row or to none.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &XdccListView::ReportLastMessage);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &XdccListView::ReportLastMessage);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &XdccListView::ReportLastMessage);
}

XdccListView::~XdccListView() = default;

std::shared_ptr<XdccListRequest> XdccListView::FocusedRequest() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return nullptr;
    // The view's indices belong to the proxy; once sorted, proxy row 0 may be source row 5, so the
    // index is mapped before asking the model.
    return m_model->RequestAt(m_sort->mapToSource(current).row());
}

QMenu* XdccListView::BuildContextMenu()
{
    const auto focused = FocusedRequest();
    // Without a focused row the state is nullopt, which leaves only Clear possibly enabled.
    const XdccListMenuState enabled = XdccListMenuState::For(
        focused ? std::optional<XdccListState>(focused->State) : std::nullopt, m_model->rowCount());

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("xdccListMenu"));
    // The window's actions are only added when set; adding an existing QAction to the menu does
    // not make the menu its owner.
    if (m_manualAdd) {
        menu->addAction(m_manualAdd);
        menu->addSeparator();
    }
    QAction* remove = menu->addAction(enabled.removeCaption, this, &XdccListView::RemoveFocused);
    remove->setObjectName(QStringLiteral("removeListRequest"));
    remove->setStatusTip(enabled.removeHint);
    remove->setToolTip(enabled.removeHint);
    // The shortcuts label the items; in the view itself Delete and Return reach keyPressEvent,
    // which calls the same methods.
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(enabled.remove);
    QAction* reset = menu->addAction(QStringLiteral("Reset request"), this, [this] {
        // FocusedRequest is read when the item is triggered, not when the menu is built.
        m_requests.ResetRequest(FocusedRequest());
    });
    reset->setObjectName(QStringLiteral("resetListRequest"));
    reset->setEnabled(enabled.reset);
    QAction* pause = menu->addAction(QStringLiteral("Pause"));
    pause->setObjectName(QStringLiteral("pauseListRequest"));
    pause->setCheckable(true);
    pause->setChecked(enabled.pauseChecked);
    pause->setEnabled(enabled.pause);
    // toggled is connected after setChecked, so showing a paused request as checked does not
    // itself call SetPaused.
    connect(pause, &QAction::toggled, this, [this](bool on) { m_requests.SetPaused(FocusedRequest(), on); });
    QAction* search = menu->addAction(QStringLiteral("Search on bot"), this, &XdccListView::SearchOnFocusedBot);
    search->setObjectName(QStringLiteral("searchOnListBot"));
    search->setShortcut(QKeySequence(Qt::Key_Return));
    // The item also stays disabled while no search callback has been set.
    search->setEnabled(enabled.searchOnBot && bool(m_searchOnBot));
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear"), this, [this] { m_requests.Clear(); });
    clear->setObjectName(QStringLiteral("clearListRequests"));
    clear->setEnabled(enabled.clear);
    if (m_autoClear) menu->addAction(m_autoClear);
    return menu;
}

void XdccListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    // popup returns at once, so the menu deletes itself once it closes rather than living on as a
    // child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(ContextMenuPoint(*this, *event));
}

void XdccListView::keyPressEvent(QKeyEvent* event)
{
    // Delete, Return and Enter are consumed here and never reach QTreeView; every other key keeps
    // its default handling.
    switch (event->key()) {
    case Qt::Key_Delete:
        RemoveFocused();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SearchOnFocusedBot();
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

void XdccListView::RemoveFocused()
{
    m_requests.RemoveRequest(FocusedRequest());
}

void XdccListView::SearchOnFocusedBot()
{
    const auto request = FocusedRequest();
    // Nothing happens without a focused row or without a callback.
    if (request && m_searchOnBot) m_searchOnBot(request->Nick);
}

QString XdccListView::LastMessageHtml() const
{
    const auto request = FocusedRequest();
    return request ? quillon::LastMessageHtml(request->Message) : QString();
}

void XdccListView::ReportLastMessage()
{
    const QString html = LastMessageHtml();
    // dataChanged fires for any row, so the comparison keeps a change to another row from
    // re-emitting the same text.
    if (html == m_lastMessage) return;
    m_lastMessage = html;
    emit lastMessageChanged(html);
}

} // namespace quillon
