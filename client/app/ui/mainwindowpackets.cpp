// The main window's side of the packet list and search results windows:
// their rows fed from the GUI job queue, the search, and the commands that
// reach the download queue and the offers database.
#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "app/ui/packetlistviews.h"
#include "common/ui/windowscolor.h"
#include "core/userprompt.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networklistpacknetworks.h"
#include "offers/offerscontroller.h"
#include "offers/packetlistmodel.h"
#include "offers/packlistexport.h"
#include "offers/packlistfile.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "offers/ui/packetsform.h"
#include "offers/ui/resultsform.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuemodel.h"
#include "queue/ui/queueview.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelection>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTreeView>

namespace quillon {

namespace {

// The same filter is given to a test chooser and to the open dialog in ImportPacks.
const QString kPackListFilter = QStringLiteral("Quillon Packet List (*.qvp)");

// The settings that show the columns of the packet list and of the results.
using ColumnSwitch = bool Settings::*;
// Position i in each array refers to the same column as position i in kColumnKeys. The results
// array uses the settings with the "2" suffix.
const std::array<ColumnSwitch, PacketListText::ColumnCount> kPacketColumns{
    &Settings::colbot,     &Settings::colno,      &Settings::coldesc,  &Settings::colsize,
    &Settings::colchannel, &Settings::colnetwork, &Settings::colslots, &Settings::colqueue,
    &Settings::colspeed,   &Settings::colrecord,  &Settings::colscore};
const std::array<ColumnSwitch, PacketListText::ColumnCount> kResultColumns{
    &Settings::colbot2,     &Settings::colno2,      &Settings::coldesc2,  &Settings::colsize2,
    &Settings::colchannel2, &Settings::colnetwork2, &Settings::colslots2, &Settings::colqueue2,
    &Settings::colspeed2,   &Settings::colrecord2,  &Settings::colscore2};
// The keys follow kPacketColumns' order; ChooseListColumns adds '2' to each one for the results
// list.
const char* const kColumnKeys[] = {"colbot",     "colno",      "coldesc",  "colsize",
                                   "colchannel", "colnetwork", "colslots", "colqueue",
                                   "colspeed",   "colrecord",  "colscore"};

// Reads one switch per column from the settings. For example, colsize being true makes visible[3]
// true.
PacketListText::Columns VisibleBy(const Settings& settings,
                                  const std::array<ColumnSwitch, PacketListText::ColumnCount>& switches)
{
    PacketListText::Columns visible{};
    for (size_t i = 0; i < switches.size(); ++i)
        visible[i] = settings.*switches[i];
    return visible;
}

// Index into Settings::color of a colour's key ("color2" is index 1).
size_t ColourSlot(PacketListColour::Colour colour)
{
    // mid(5) drops the five letters of "color" before the number is read. For example, "color6"
    // gives 6 - 1 = 5.
    return size_t(QByteArray(PacketListColour::SettingKey(colour)).mid(5).toInt() - 1);
}

} // namespace

// This runs only once, because m_packets is set below. Models, commands, panel and form are made
// first, then the rows for packs already held are added. Only after that are the views attached to
// the offers and the job sink set, so packs arriving later come through OnJobBatch.
void Tmainform::BuildPacketWindows()
{
    if (m_packets) return;
    OffersController& offers = m_engine.Offers();
    const Settings& settings = m_engine.CurrentSettings();
    // This is the session's copy of the colours. ListColours reads it, and SetListColour updates
    // it.
    m_listColours = settings.color;
    m_packetModel = std::make_unique<PacketListModel>(PacketListModel::Node::Packets);
    m_resultsModel = std::make_unique<PacketListModel>(PacketListModel::Node::Results);
    // A row counts as requested when its bot has a download request for that pack number. A pack
    // without a bot never counts.
    const auto requested = [this](const TXiRCPack& pack) {
        return pack.Bot &&
               m_engine.Downloads().Queue().Requests().FindRequest(*pack.Bot, pack.PackNo) != nullptr;
    };
    m_packetModel->SetRequestTest(requested);
    m_resultsModel->SetRequestTest(requested);
    FillPacketCommands(m_packetCommands, false);
    FillPacketCommands(m_resultsCommands, true);

    auto* panel = new PacketListPanel(PacketListPanel::Kind::Packets, *m_packetModel, m_packetCommands);
    panel->SetColours(ListColours());
    panel->SetColumnsVisible(VisibleBy(settings, kPacketColumns));
    connect(panel, &PacketListPanel::colourChosen, this, &Tmainform::SetListColour);
    connect(panel, &PacketListPanel::columnsChosen, this,
            [this](const PacketListText::Columns& visible, bool save) {
                ChooseListColumns(false, visible, save);
            });
    // The form is made around the panel and then added to the child area, so its placement can be
    // applied.
    m_packets = new Tpacketsform(panel);
    m_mdi->addSubWindow(m_packets);
    ApplyPacketListPlacement();

    // Packs the database held before the window existed.
    m_packetModel->AppendRows(offers.Offers().Packs());
    // The views call DisplayResults through this callback so that the count and the child tabs
    // stay current.
    m_listViews = std::make_unique<PacketListViews>([this] { DisplayResults(); });
    m_listViews->SetModels(m_packetModel.get(), m_resultsModel.get());
    offers.Offers().SetPacketListView(m_listViews.get());
    offers.Jobs().SetBatchSink([this](const TDXQueue::Batch& batch) { OnJobBatch(batch); });

    // Bold rows follow the requests that come and go.
    DownloadQueue& queue = m_engine.Downloads().Queue();
    // A request coming or going may change the bold state of any row in either list, so every row
    // is repainted.
    connect(&queue, &DownloadQueue::requestsAdded, this, [this] {
        m_packetModel->RepaintAll();
        m_resultsModel->RepaintAll();
    });
    connect(&queue, &DownloadQueue::requestsRemoved, this, [this] {
        m_packetModel->RepaintAll();
        m_resultsModel->RepaintAll();
    });

    UpdateChildTabs();
}

// Both lists get the queue, go-to, remove, export and XDCC list commands. The results list also
// gets refresh. Only the packet list gets search on a pack, the clear passes and import.
void Tmainform::FillPacketCommands(PacketListCommands& commands, bool results)
{
    commands.hasRequest = [this](const TXiRCPack& pack) {
        return pack.Bot &&
               m_engine.Downloads().Queue().Requests().FindRequest(*pack.Bot, pack.PackNo) != nullptr;
    };
    // Packs that are no longer alive are dropped before the rest go to the queue together.
    commands.addToQueue = [this](const PacketListCommands::Packs& packs) {
        PacketListCommands::Packs alive;
        for (const auto& pack : packs) {
            if (pack->Alive()) alive.push_back(pack);
        }
        // One command, one back-up.
        m_engine.Downloads().Queue().AddPacksToLocalQueue(alive);
    };
    commands.goToRequest = [this](const std::shared_ptr<TXiRCPack>& pack) { GoToRequest(pack); };
    commands.remove = [this](const PacketListCommands::Packs& packs) { RemovePacks(packs); };
    commands.exportList = [this, results] { ExportPacks(results); };
    commands.requestXdccList = [this](const std::shared_ptr<TXiRCPack>& pack) { RequestXdccList(pack); };
    if (results) {
        // Refresh runs the last search again and brings the results window to the front, without
        // the no-match message.
        commands.refresh = [this] { RunSearch(false, true); };
        return;
    }
    commands.searchOn = [this](const std::shared_ptr<TXiRCPack>& pack, SearchField field) {
        SearchOnPack(pack, field);
    };
    commands.clearOffline = [this] { RunClearPass(&TxIrcOffers::ClearOfflineBots); };
    commands.clearDisconnected = [this] { RunClearPass(&TxIrcOffers::ClearDisconnectedBots); };
    // The offline pass runs first, then the disconnected pass, and each updates the results count.
    commands.clearBoth = [this] {
        RunClearPass(&TxIrcOffers::ClearOfflineBots);
        RunClearPass(&TxIrcOffers::ClearDisconnectedBots);
    };
    commands.import = [this] { ImportPacks(); };
}

void Tmainform::RequestXdccList(const std::shared_ptr<TXiRCPack>& pack)
{
    // A null pack, a dead pack or a pack without a bot is ignored.
    if (!pack || !pack->Alive() || !pack->Bot) return;
    const TXiRCBot& bot = *pack->Bot;
    // The bot's own network and channel, the whole list.
    m_engine.Downloads().Lists().AddXdccListRequest(bot.Network.lock(), bot.Channel.lock(), bot.Nick, QString());
}

// Each of the five colours comes from the session copy. If that text does not convert, the default
// Settings colour is used, and failing that, white.
PacketListPanel::Colours Tmainform::ListColours() const
{
    PacketListPanel::Colours colours;
    const Settings defaults;
    for (const auto colour : {PacketListColour::Colour::Disconnected, PacketListColour::Colour::OfflineBot,
                              PacketListColour::Colour::FreeSlots, PacketListColour::Colour::FreeQueues,
                              PacketListColour::Colour::Plain}) {
        const size_t slot = ColourSlot(colour);
        colours[size_t(colour)] =
            FromWindowsColor(m_listColours[slot], FromWindowsColor(defaults.color[slot], Qt::white));
    }
    return colours;
}

// The colour is written both to the session copy and to the store, and the full set is pushed to
// each open panel so both lists match.
void Tmainform::SetListColour(PacketListColour::Colour colour, const QColor& value)
{
    const QString text = ToWindowsColor(value);
    m_listColours[ColourSlot(colour)] = text;
    m_engine.Store().WriteString(QString::fromLatin1(PacketListColour::SettingKey(colour)), text);
    const PacketListPanel::Colours colours = ListColours();
    if (m_packets) m_packets->Panel().SetColours(colours);
    if (m_results) m_results->Panel().SetColours(colours);
}

// A choice that is not saved only changes the panel that made it. A saved one stores every column.
// For example, the results list's size column goes to "colsize2".
void Tmainform::ChooseListColumns(bool results, const PacketListText::Columns& visible, bool save)
{
    if (!save) return;
    const auto& switches = results ? kResultColumns : kPacketColumns;
    for (size_t i = 0; i < switches.size(); ++i) {
        QString key = QString::fromLatin1(kColumnKeys[i]);
        if (results) key += QLatin1Char('2');
        m_engine.StoreSwitch(key, switches[i], visible[i]);
    }
}

// When rememberpos is off, default Positions are used instead of saved ones. pfws 0 maximises and
// skips the geometry, 1 minimises, and any other value shows the form normally. Width and height
// are kept to at least 120 and 80, so a stored width of 50 becomes 120.
void Tmainform::ApplyPacketListPlacement()
{
    const Positions defaults;
    const bool remember = m_engine.CurrentSettings().rememberpos;
    const Positions& place = remember ? m_positions : defaults;
    m_packets->Panel().ApplyLayout(place.plcolumn, place.plcolumnp);
    if (place.pfws == 0) {
        m_packets->showMaximized();
        return;
    }
    m_packets->setGeometry(place.pfleft, place.pftop, std::max(place.pfwidth, 120),
                           std::max(place.pfheight, 80));
    if (place.pfws == 1)
        m_packets->showMinimized();
    else
        m_packets->showNormal();
}

// This is the reverse of ApplyPacketListPlacement. Maximised is judged from the active sub-window,
// and minimised takes precedence, giving pfws 1. Geometry is recorded only when not maximised, so
// the restored size survives a session that ended maximised.
void Tmainform::ReadPacketListPlacement()
{
    if (!m_packets) return;
    m_packets->Panel().ReadLayout(m_positions.plcolumn, m_positions.plcolumnp);
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    const bool maximised = active && active->isMaximized();
    m_positions.pfws = m_packets->isMinimized() ? 1 : (maximised ? 0 : 2);
    if (!maximised) {
        const QRect bounds = m_packets->geometry();
        m_positions.pfleft = bounds.left();
        m_positions.pftop = bounds.top();
        m_positions.pfheight = bounds.height();
        m_positions.pfwidth = bounds.width();
    }
    if (m_results) m_results->Panel().ReadLayout(m_positions.rlcolumn, m_positions.rlcolumnp);
}

// Before BuildPacketWindows there is no model and each batch is dropped. Otherwise new rows are
// appended first, then changed rows are repainted, unless RefreshAll repaints everything later.
void Tmainform::OnJobBatch(const TDXQueue::Batch& batch)
{
    if (!m_packetModel) return;
    m_packetModel->AppendRows(batch.Added);
    if (!batch.RefreshAll) {
        m_packetModel->RepaintBatch(batch);
        if (m_results) m_resultsModel->RepaintBatch(batch);
    }
    // Auto-refresh runs after the new rows are appended, so the search sees them.
    if (m_engine.Offers().Search().AutoRefresh()) AutoRefresh();
    if (batch.RefreshAll) {
        m_packetModel->RepaintAll();
        if (m_results) m_resultsModel->RepaintAll();
    }
    // A resort is done only when the batch asks for one, and only in the packet list.
    if (batch.Resort) m_packetModel->Resort();
}

// An open window is only brought to the front, and only when showWindow is set. A new window gets
// the current colours, columns and column layout. When showWindow is false, the previously active
// child is activated again, so the new window opens behind it.
void Tmainform::OpenResults(bool showWindow)
{
    if (m_results) {
        if (showWindow) m_mdi->setActiveSubWindow(m_results);
        return;
    }
    QMdiSubWindow* wasActive = m_mdi->activeSubWindow();
    auto* panel = new PacketListPanel(PacketListPanel::Kind::Results, *m_resultsModel, m_resultsCommands);
    panel->SetColours(ListColours());
    panel->SetColumnsVisible(VisibleBy(m_engine.CurrentSettings(), kResultColumns));
    const Positions defaults;
    const Positions& place = m_engine.CurrentSettings().rememberpos ? m_positions : defaults;
    panel->ApplyLayout(place.rlcolumn, place.rlcolumnp);
    connect(panel, &PacketListPanel::colourChosen, this, &Tmainform::SetListColour);
    connect(panel, &PacketListPanel::columnsChosen, this,
            [this](const PacketListText::Columns& visible, bool save) {
                ChooseListColumns(true, visible, save);
            });
    m_results = new Tresultsform(panel);
    m_results->SetClosedHook([this] { ResultsClosed(); });
    // The child tabs are updated through a queued call, so the update happens after the destroyed
    // window has left the child area.
    connect(m_results, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { UpdateChildTabs(); }, Qt::QueuedConnection);
    });
    m_mdi->addSubWindow(m_results);
    m_results->show();
    if (!showWindow && wasActive) m_mdi->setActiveSubWindow(wasActive);
    Action(QStringLiteral("viewSearchResults"))->setChecked(true);
    UpdateChildTabs();
}

void Tmainform::ClearResults()
{
    if (m_resultsModel) m_resultsModel->Clear();
}

void Tmainform::DisplayResults()
{
    if (m_results) m_results->ShowCount(m_resultsModel->rowCount());
    UpdateChildTabs();
}

// Closing the window turns auto-refresh off. When rememberpos is set, the column layout is saved.
// The rows are cleared, so a later search starts from an empty model.
void Tmainform::ResultsClosed()
{
    m_engine.Offers().Search().SetAutoRefresh(false);
    if (m_results) {
        m_results->Panel().ReadLayout(m_positions.rlcolumn, m_positions.rlcolumnp);
        if (m_engine.CurrentSettings().rememberpos) m_engine.Store().WritePositions(m_positions);
    }
    ClearResults();
    m_results = nullptr;
    Action(QStringLiteral("viewSearchResults"))->setChecked(false);
}

// The pointer is nulled and the close hook removed before the window is taken out, so
// ResultsClosed does not run and the auto-refresh setting stays as it was.
void Tmainform::DropResultsWindow()
{
    if (!m_results) return;
    Tresultsform* form = m_results;
    m_results = nullptr;
    form->SetClosedHook({});
    ClearResults();
    m_mdi->removeSubWindow(form);
    form->deleteLater();
    Action(QStringLiteral("viewSearchResults"))->setChecked(false);
    UpdateChildTabs();
}

// The search runs over the packet list's rows. The results window opens only when something
// matched. A "*** " line goes to the log when the search stopped short and has a message.
void Tmainform::RunSearch(bool showNoMatchMessage, bool showWindow)
{
    if (!m_packetModel) return;
    PackSearch& search = m_engine.Offers().Search();
    // When the window is closed its rows were already cleared by ResultsClosed, so clearing is
    // needed only while it is open.
    if (m_results) ClearResults();
    const SearchResult result = search.Run(m_packetModel->Rows());
    if (!result.packs.empty()) {
        OpenResults(showWindow);
        m_resultsModel->AppendRows(result.packs);
        m_resultsModel->Resort();
    }
    if (!result.complete && !result.message.isEmpty()) AppendMessage(QStringLiteral("*** ") + result.message);
    DisplayResults();
    if (result.packs.empty() && showNoMatchMessage)
        m_prompt.tell(UserPrompt::Kind::Information, PackSearch::NoMatchMessage());
}

// With no window, the search runs as a normal search, which opens a window in front only if there
// are matches. With a window open, the scroll positions, the selected packs and the focused pack
// are kept across the new run.
void Tmainform::AutoRefresh()
{
    if (!m_results) {
        RunSearch(false, true);
        return;
    }
    QTreeView& list = m_results->Panel().List();
    const int horizontal = list.horizontalScrollBar()->value();
    const int vertical = list.verticalScrollBar()->value();
    const PacketListCommands::Packs selected = m_results->Panel().SelectedPacks();
    const auto focused = selected.empty() ? nullptr : m_results->Panel().FocusedPack();
    // The rerun does not bring the window forward, so an automatic refresh does not take focus
    // from the child the user is in.
    RunSearch(false, false);
    if (!m_results) return;
    QItemSelection selection;
    // Rows are found again by pack, because row numbers change after the new run. Packs that no
    // longer match are left out.
    for (const auto& pack : selected) {
        const int row = m_resultsModel->RowOf(*pack);
        if (row >= 0)
            selection.select(m_resultsModel->index(row, 0),
                             m_resultsModel->index(row, PacketListText::ColumnCount - 1));
    }
    QItemSelectionModel* selectionModel = list.selectionModel();
    if (focused) {
        const int row = m_resultsModel->RowOf(*focused);
        if (row >= 0)
            selectionModel->setCurrentIndex(m_resultsModel->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // ClearAndSelect replaces the old selection, so when none of the selected packs survive,
    // nothing is selected.
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.horizontalScrollBar()->setValue(horizontal);
    list.verticalScrollBar()->setValue(vertical);
}

void Tmainform::SearchOnPack(const std::shared_ptr<TXiRCPack>& pack, SearchField field)
{
    // The search text is taken from the chosen field of the pack, and the next search remembers
    // that field.
    if (!pack || !pack->Alive()) return;
    const QString name = SearchFieldText(*pack, field);
    PackSearch& search = m_engine.Offers().Search();
    search.SearchOn(name, field);
    if (field != SearchField::Network) {
        RunSearch(true, true);
        return;
    }
    // A network and every network whose name begins with it.
    const bool existed = bool(m_results);
    // The window is opened before the result is known. If nothing matches and the window was not
    // open before, it is dropped again. An existing window stays open, but empty.
    OpenResults(true);
    ClearResults();
    const SearchResult result = search.RunNetworkPrefix(m_packetModel->Rows(), name);
    m_resultsModel->AppendRows(result.packs);
    m_resultsModel->Resort();
    if (result.packs.empty()) {
        m_prompt.tell(UserPrompt::Kind::Information, PackSearch::NoMatchMessage());
        if (!existed) DropResultsWindow();
    }
    DisplayResults();
}

void Tmainform::RemovePacks(const PacketListCommands::Packs& packs)
{
    TxIrcOffers& offers = m_engine.Offers().Offers();
    // One sweep of the lists afterwards instead of one per pack.
    offers.SetPacketListView(nullptr);
    for (const auto& pack : packs)
        offers.RemovePack(pack);
    offers.SetPacketListView(m_listViews.get());
    // After the view is attached again, the rows of all removed packs are taken out in one sweep.
    m_listViews->RemoveFreedRows();
}

// pass is a member function of TxIrcOffers, called on the engine's offers. The count is shown
// again afterwards because the pass may remove rows.
void Tmainform::RunClearPass(void (TxIrcOffers::*pass)())
{
    (m_engine.Offers().Offers().*pass)();
    DisplayResults();
}

// The request for the pack's bot and number is found, and its model row is mapped through the
// queue's sort model to the row shown. If the row is missing, nothing is selected, but the Queue
// tab and focus are still given.
void Tmainform::GoToRequest(const std::shared_ptr<TXiRCPack>& pack)
{
    if (!pack || !pack->Bot) return;
    const auto request = m_engine.Downloads().Queue().Requests().FindRequest(*pack->Bot, pack->PackNo);
    if (!request) return;
    const int row = m_queue->Model().RowOf(request->Id);
    if (row >= 0) {
        const QModelIndex index = m_queue->SortModel().mapFromSource(m_queue->Model().index(row, 0));
        m_queue->setCurrentIndex(index);
        m_queue->selectionModel()->select(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_queue->scrollTo(index);
    }
    m_bottomTabs->setCurrentWidget(m_queue);
    m_queue->setFocus();
}

void Tmainform::ImportPacks()
{
    // A test chooser is used when one is set. Either way, an empty path means cancel.
    const QString path =
        m_chooseFile ? m_chooseFile(QStringLiteral("Import"), kPackListFilter, false, nullptr)
                     : QFileDialog::getOpenFileName(this, QStringLiteral("Import"), {}, kPackListFilter);
    if (path.isEmpty()) return;
    NetworkListPackNetworks networks(m_engine.Networks(), m_engine.NetList());
    TxIrcOffers& offers = m_engine.Offers().Offers();
    // The imported packs get their rows in one insertion afterwards, not one by one.
    offers.SetPacketListView(nullptr);
    // The import is given the engine's networks, the network list and the passphrase from the
    // settings, and it reports notes and a message.
    const PackListResult result =
        ImportPacksFromDatabase(path, offers, networks, m_engine.CurrentSettings().cipherpassphrase);
    offers.SetPacketListView(m_listViews.get());
    // All packs are appended, then everything is repainted and resorted, because the file may have
    // changed packs that already had rows.
    m_packetModel->AppendRows(offers.Packs());
    m_packetModel->RepaintAll();
    // The file may have changed packs that had rows already.
    m_packetModel->Resort();
    // Each note goes to the engine's messages, followed by the result's own message.
    for (const QString& note : result.Notes)
        m_engine.ShowMessage(note);
    m_engine.ShowMessage(result.Message);
}

// The packet list is offered more filters than the results list. The file dialog's own overwrite
// question is turned off, because the final name may differ from the one picked.
void Tmainform::ExportPacks(bool results)
{
    const QStringList filterList = PackExportFilters(!results);
    const QString filters = filterList.join(QStringLiteral(";;"));
    QString chosen;
    // The replace question is asked below, for the name actually written.
    const QString picked =
        m_chooseFile ? m_chooseFile(QStringLiteral("Export"), filters, true, &chosen)
                     : QFileDialog::getSaveFileName(this, QStringLiteral("Export"), {}, filters, &chosen,
                                                    QFileDialog::DontConfirmOverwrite);
    if (picked.isEmpty()) return;
    // A chosen filter that is not in the list gives index -1, which becomes 0, so the first
    // filter's format is used.
    const PackExportFormat format = PackExportFormatForFilter(int(std::max<qsizetype>(0, filterList.indexOf(chosen))),
                                                              !results);
    const QString path = PackExportFileName(picked, format);
    if (QFileInfo::exists(path) &&
        !m_prompt.askYesNo(UserPrompt::Kind::Confirmation,
                           path + QStringLiteral(" already exists.\nDo you want to replace it?"), false))
        return;
    // The packet list file format writes the whole offers database, not the rows of the list the
    // command came from.
    if (format == PackExportFormat::PacketListFile) {
        const PackListResult result = ExportPacksFromDatabase(path, m_engine.Offers().Offers(),
                                                              m_engine.CurrentSettings().cipherpassphrase);
        for (const QString& note : result.Notes)
            m_engine.ShowMessage(note);
        m_engine.ShowMessage(result.Message);
        return;
    }
    // The list's rows in their order, with the shown columns in the header's order.
    PacketListPanel& panel = results ? m_results->Panel() : m_packets->Panel();
    const QHeaderView& header = *panel.List().header();
    const PacketListModel& model = panel.Model();
    std::vector<int> columns;
    PackExportTable table;
    for (int visual = 0; visual < header.count(); ++visual) {
        // The visual position is mapped to the model column. For example, if the size column was
        // dragged to the front, visual 0 gives column 3.
        const int column = header.logicalIndex(visual);
        if (column < 0 || header.isSectionHidden(column)) continue;
        columns.push_back(column);
        table.headers << model.headerData(column, Qt::Horizontal).toString();
    }
    table.rows = model.rowCount();
    // The lambda refers to local model and column data by reference, so it can be used only during
    // the ExportPackTable call below.
    table.row = [&model, &columns](int row) {
        QStringList cells;
        for (int column : columns)
            cells << model.data(model.index(row, column)).toString();
        return cells;
    };
    QString error;
    if (ExportPackTable(path, format, table, &error))
        m_engine.ShowMessage(QStringLiteral("Exported %1 packs to %2").arg(table.rows).arg(path));
    else
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Can't export to ") + path + QStringLiteral(": ") + error);
}

} // namespace quillon
