#pragma once

#include <QTreeView>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSortFilterProxyModel;

namespace quillon {

class XdccListModel;
class XdccListRequests;
struct XdccListRequest;

// The "XDCC List requests" tab: one row per list request, sortable by every
// column's value. Its pop-up menu and keys (Delete removes or cancels the
// focused request, Enter searches the offers for its bot) call the list's
// operations; what is enabled follows the focused request's state. The
// window adds "Manually add" and "Auto-clear", whose work is its own.
class XdccListView : public QTreeView
{
    Q_OBJECT

public:
    explicit XdccListView(XdccListRequests& requests, QWidget* parent = nullptr);
    ~XdccListView() override;

    XdccListModel& Model() { return *m_model; }
    QSortFilterProxyModel& SortModel() { return *m_sort; }
    std::shared_ptr<XdccListRequest> FocusedRequest() const;

    // "Search on bot" with the bot's nick (empty: the item stays disabled).
    void SetSearchOnBot(std::function<void(const QString&)> search) { m_searchOnBot = std::move(search); }
    // "Manually add" shows first, "Auto-clear" last.
    void SetManualAddAction(QAction* action) { m_manualAdd = action; }
    void SetAutoClearAction(QAction* action) { m_autoClear = action; }

    // The pop-up menu as it would open now (tests read its items); the caller owns it.
    QMenu* BuildContextMenu();

    void RemoveFocused();
    void SearchOnFocusedBot();
    // What the "Last Message" panel shows for the focused row now.
    QString LastMessageHtml() const;

signals:
    // "<b>Last Message: </b>" + the focused request's message (escaped), or
    // empty without a focused row.
    void lastMessageChanged(const QString& html);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReportLastMessage();

    XdccListRequests& m_requests;
    XdccListModel* m_model = nullptr;
    QSortFilterProxyModel* m_sort = nullptr;
    std::function<void(const QString&)> m_searchOnBot;
    QAction* m_manualAdd = nullptr;
    QAction* m_autoClear = nullptr;
    QString m_lastMessage;
};

} // namespace quillon
