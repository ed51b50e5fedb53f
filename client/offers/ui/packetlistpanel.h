#pragma once

#include "offers/packetlistcolour.h"
#include "offers/packetlisttext.h"
#include "offers/packsearch.h"

#include <QColor>
#include <QTreeView>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

class QBoxLayout;
class QLayout;
class QResizeEvent;

namespace quillon {

class PacketListDelegate;
class PacketListModel;
struct TXiRCPack;

// What the packet list and search results windows do with their packs; the
// main window fills it in from the download queue and the offers database.
// An empty function leaves its command disabled.
struct PacketListCommands
{
    using Packs = std::vector<std::shared_ptr<TXiRCPack>>;
    // A request of any state refers to the pack.
    std::function<bool(const TXiRCPack&)> hasRequest;
    std::function<void(const Packs&)> addToQueue;
    std::function<void(const std::shared_ptr<TXiRCPack>&)> goToRequest;
    // The selected packs no request refers to.
    std::function<void(const Packs&)> remove;
    std::function<void(const std::shared_ptr<TXiRCPack>&, SearchField)> searchOn;
    // Asks the pack's bot for its pack list.
    std::function<void(const std::shared_ptr<TXiRCPack>&)> requestXdccList;
    // The packet list only: the removal passes, import and the search's own refresh.
    std::function<void()> clearOffline;
    std::function<void()> clearDisconnected;
    std::function<void()> clearBoth;
    std::function<void()> import;
    std::function<void()> exportList;
    std::function<void()> refresh;
    // The colour dialog (tests answer it); invalid: cancelled.
    std::function<QColor(const QColor&)> pickColour;
};

// The list with its header, the detail panel of the focused row's bot, the
// four colour legends: what the packet list and the search results windows
// share. The list sorts through its model (never a proxy: a million rows),
// shades the sort column, and its pop-up menu follows the focused row.
class PacketListPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Packets, Results };
    static constexpr int ColumnCount = PacketListText::ColumnCount;
    using Layout = std::array<int, ColumnCount>;
    // Indexed by PacketListColour::Colour.
    using Colours = std::array<QColor, 5>;

    PacketListPanel(Kind kind, PacketListModel& model, PacketListCommands& commands,
                    QWidget* parent = nullptr);
    ~PacketListPanel() override;

    Kind ListKind() const { return m_kind; }
    QTreeView& List() { return *m_list; }
    PacketListModel& Model() { return m_model; }

    std::shared_ptr<TXiRCPack> FocusedPack() const;
    PacketListCommands::Packs SelectedPacks() const;

    void SetColours(const Colours& colours);
    const Colours& CurrentColours() const { return m_colours; }
    void SetColumnsVisible(const PacketListText::Columns& visible);
    PacketListText::Columns ColumnsVisible() const;
    // Widths and display positions per column; values out of range keep the
    // column usable.
    void ApplyLayout(const Layout& widths, const Layout& positions);
    void ReadLayout(Layout& widths, Layout& positions) const;

    // Header click: the sort column again reverses, another sorts ascending.
    void HeaderClicked(int column);
    // The sort column (-1: none) and direction, applied and shown.
    void SortBy(int column, Qt::SortOrder order);

    // The pop-up menus as they would open now (tests read their items); the
    // caller owns them.
    QMenu* BuildContextMenu(int column);
    QMenu* BuildHeaderMenu();

    // "Select columns": the dialog, modal.
    void ChooseColumns();
    // The detail panel's value labels, by caption ("Type:" …).
    QString DetailText(const QString& caption) const;
    // Clicks a legend, as the user would.
    void ClickLegend(PacketListColour::Colour colour);
    // "Copy column text".
    void CopyColumn(int column);
    void AddSelectedToQueue();
    void RemoveSelected();
    void RefreshDetails();

signals:
    // The user chose a colour for a legend.
    void colourChosen(PacketListColour::Colour colour, const QColor& value);
    // "Select columns" was confirmed; save: also to the settings file.
    void columnsChosen(const PacketListText::Columns& visible, bool save);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildDetails();
    // Details and legends side by side where they fit, else the legends below.
    void ArrangeDetails();
    void ShowContextMenu(const QPoint& pos, bool fromKeyboard);
    void ShowHeaderMenu(const QPoint& pos);

    Kind m_kind;
    PacketListModel& m_model;
    PacketListCommands& m_commands;
    QTreeView* m_list = nullptr;
    PacketListDelegate* m_delegate = nullptr;
    std::array<QLabel*, 8> m_details{};
    std::array<QPushButton*, 4> m_legends{};
    QBoxLayout* m_detailsRow = nullptr;
    QLayout* m_detailsGrid = nullptr;
    QLayout* m_legendsGrid = nullptr;
    Colours m_colours;
};

} // namespace quillon
