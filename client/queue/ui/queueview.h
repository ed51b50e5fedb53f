#pragma once

#include <QTreeView>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSortFilterProxyModel;

namespace quillon {

class DownloadQueue;
class QueueItemDelegate;
class QueueModel;
class TXiRCRequest;

// The queue list: one row per request, sortable by every column's value,
// several rows selectable. Its context menu and keys (Delete removes the
// selected rows, Space toggles the focused request's priority, a double
// click opens a finished file) call the queue's operations; what is enabled
// follows the focused request's state.
class QueueView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int kColumns = 14;
    using Layout = std::array<int, kColumns>;

    explicit QueueView(DownloadQueue& queue, QWidget* parent = nullptr);
    ~QueueView() override;

    QueueModel& Model() { return *m_model; }
    QSortFilterProxyModel& SortModel() { return *m_sort; }
    std::shared_ptr<TXiRCRequest> FocusedRequest() const;
    std::vector<std::shared_ptr<TXiRCRequest>> SelectedRequests() const;

    void SetHighPriorityColor(const QColor& color);
    void SetColumnVisible(int column, bool visible);
    // Widths and display positions per column; out-of-range values keep the
    // column usable (a width of at least a few pixels, positions a permutation).
    void ApplyLayout(const Layout& widths, const Layout& positions);
    void ReadLayout(Layout& widths, Layout& positions) const;

    // Opens a file or folder with the desktop's default program; tests
    // replace it.
    void SetOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }
    // Extra items shown at the end of the context menu (the queue's check items).
    void SetExtraActions(const QList<QAction*>& actions) { m_extraActions = actions; }
    const QList<QAction*>& ExtraActions() const { return m_extraActions; }

    // The context menu as it would open now (tests read its items).
    QMenu* BuildContextMenu(int column);

    // The queue operations on the focused or selected rows.
    void RemoveSelected();
    void TogglePriority();
    void OpenFocused();

signals:
    // "<b>Last Message: </b>" + the focused request's message (escaped), or
    // empty with no focused row.
    void lastMessageChanged(const QString& html);
    void columnVisibilityToggled(int column, bool visible);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReportLastMessage();
    void ShowHeaderMenu(const QPoint& pos);
    void CopyColumn(int column);

    DownloadQueue& m_queue;
    QueueModel* m_model = nullptr;
    QSortFilterProxyModel* m_sort = nullptr;
    QueueItemDelegate* m_delegate = nullptr;
    std::function<void(const QString&)> m_open;
    QList<QAction*> m_extraActions;
    QString m_lastMessage;
};

} // namespace quillon
