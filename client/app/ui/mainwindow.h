#pragma once

#include "core/settings.h"
#include "offers/packsearch.h"
#include "offers/tdxqueue.h"
#include "offers/ui/packetlistpanel.h"
#include "offers/ui/resultsform.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTimer;
class QUrl;
class QToolBar;

namespace quillon {

class ChatWindows;
class Engine;
class FreeSpaceProbe;
class ManualAddDialog;
class MessageView;
class NetworkListEditor;
class NetworkTreeView;
class PacketListModel;
class PacketListViews;
class QueueFinishWatch;
class QueueView;
class SystemPower;
class TrayIcon;
class Trestoreform;
class TxIrcOffers;
class Tpacketsform;
class Tresultsform;
class UserPrompt;
struct XdccLink;
class XdccListView;

// The main window: the network list on the left, the child windows in the
// middle, the message log, queue and list request tabs below, three status
// panels, the menus, tool bars and the tray icon. It presents the engine and
// calls its operations; the close query asks before the program ends.
class Tmainform : public QMainWindow
{
    Q_OBJECT

public:
    Tmainform(Engine& engine, UserPrompt& prompt, QWidget* parent = nullptr);
    ~Tmainform() override;

    // How long one second of the close query's and the shutdown's countdown
    // lasts (tests shorten it).
    void SetCountdownTick(int ms) { m_countdownTickMs = ms; }
    // Powers the computer off for "Shutdown when finished" (null: never).
    void SetSystemPower(SystemPower* power) { m_power = power; }
    // Where "Veldtan" and "Veldtan Lite" are looked for and how they start.
    void SetToolFolder(const QString& folder);
    void SetProgramStarter(std::function<bool(const QString&)> start) { m_startProgram = std::move(start); }
    // What opens a web search of the search tool bar; the desktop's browser
    // unless a test replaces it.
    void SetUrlOpener(std::function<bool(const QUrl&)> open) { m_openUrl = std::move(open); }

    // A queue file named on the command line, loaded at the first showing.
    void SetStartQueueFile(const QString& path) { m_startQueueFile = path; }
    // Queue → Restore: the "Restore Queue" form (one at a time), with the
    // back-up of that file selected when given.
    Trestoreform* OpenRestoreForm(const QString& select);
    // The open "Restore Queue" form, or null.
    Trestoreform* RestoreForm() const;

    // Runs the first-start wizard; tests replace it.
    void SetWizardRunner(std::function<void()> run) { m_runWizard = std::move(run); }

    // The steps of the first showing: positions of the panels and columns,
    // the first network selected and expanded, the first-start wizard, the
    // periodic timers, the questions about an empty network list and the
    // switches. Runs once, when the window first shows.
    void FormShow();

    // "Exit" of the menus, tool bar and tray: closes, asking first.
    void ExitCommand();

    QueueView& Queue() { return *m_queue; }
    XdccListView& XdccList() { return *m_xdccList; }
    // "Manually add" of the XDCC list requests: the dialog, modal; tests
    // replace how it runs (it gets the dialog and runs it).
    void OpenXdccListAddDialog();
    void SetDialogRunner(std::function<int(QDialog&)> run) { m_runDialog = std::move(run); }
    NetworkTreeView& Tree() { return *m_tree; }
    QTabWidget& BottomTabs() { return *m_bottomTabs; }
    QMdiArea& ChildArea() { return *m_mdi; }
    // The chat and message windows.
    ChatWindows& Chats() { return *m_chat; }
    // The child tab bar's pop-up menu, opened on that tab (-1: beside the
    // tabs); the caller owns it.
    QMenu* CreateChildTabMenu(int tab);
    TrayIcon& Tray() { return *m_tray; }
    QueueFinishWatch& FinishWatch() { return *m_finishWatch; }
    QLabel& MessagePanel() { return *m_messagePanel; }
    QLabel& FreeSpacePanel() { return *m_freeSpacePanel; }
    QLabel& RequestsPanel() { return *m_requestsPanel; }
    // The counters of the network list panel, as they are now (a timer
    // calls it a few times a second).
    void RefreshCounters();
    // The menu item or tool bar button with that object name.
    QAction* Action(const QString& name) const;
    // Runs the last search over the packet list's rows in their order and
    // shows the matches in the search results window, which opens (in front
    // with showWindow) when something matched; with showNoMatchMessage a
    // search without matches says "No packs found.".
    void RunSearch(bool showNoMatchMessage, bool showWindow);
    // The packet list window (null before the first showing) and the search
    // results window (null while closed), and their rows.
    Tpacketsform* PacketsWindow() const { return m_packets; }
    Tresultsform* ResultsWindow() const { return m_results; }
    PacketListModel& PacketModel() { return *m_packetModel; }
    PacketListModel& ResultsModel() { return *m_resultsModel; }
    // Picks a file to import or export (tests answer it): the title, the
    // filter list and whether it is saved; gives the path and the chosen
    // filter, an empty path when cancelled.
    using FileChooser = std::function<QString(const QString& title, const QString& filters, bool save,
                                              QString* chosenFilter)>;
    void SetFileChooser(FileChooser choose) { m_chooseFile = std::move(choose); }
    // "Manually add": the "Manually add to queue" dialog (window-modal, not
    // waited for); only while a network list file is open.
    void ManuallyAdd();
    ManualAddDialog* ManualAddWindow() const;
    // The clipboard changed: a copied irc:// or xdcc:// link is opened (once
    // the window has been shown).
    void ClipboardChanged();
    // The "URL link" dialog for a link whose network is not known: the
    // network chosen, nothing when cancelled. Tests answer it.
    using LinkNetworkChooser = std::function<std::optional<QString>(const XdccLink&)>;
    void SetLinkNetworkChooser(LinkNetworkChooser choose) { m_chooseLinkNetwork = std::move(choose); }
    std::optional<QString> ChooseLinkNetwork(const XdccLink& link);
    // Whether the last close query ended the program.
    bool Quitting() const { return m_quitting; }
    // The shutdown that "Shutdown when finished" asked for, once the window closed.
    bool ShutdownRequested() const { return m_shutdownRequested; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBars();
    void BuildNetworkPanel();
    void BuildBottomPanel();
    void BuildStatusBar();
    // The engine's link face, the clipboard watcher and "Manually add".
    void BuildLinkHandling();
    // The chat and message windows, "Chat" and "Server Messages" of the
    // network list, the child tab bar's menu (mainwindowchat.cpp).
    void BuildChatWindows();
    // The network list's editing commands (mainwindownetworks.cpp).
    void BuildNetworkEditing(QMenu& addMenu, QMenu& listMenu);
    // File > Network list, once the menus are there.
    void BuildNetworkListFileMenu();
    // "Channel/network cleanup".
    void OpenCleanupDialog();
    // File > "Settings" and its tool bar button (mainwindowsettings.cpp).
    void BuildSettingsCommand();
    void OpenSettings();
    // The engine took new settings into use: colours and time stamps follow.
    void TakeNewSettings();
    void WatchClipboard();
    // The two "Manually add" actions are offered while a network list file
    // is open and no timed clean-up runs.
    void UpdateManualAddActions();
    QAction* MakeAction(const QString& name, const QString& text, const QKeySequence& shortcut = {},
                        bool enabled = true);
    void FillRecentFiles(QMenu* menu);
    void FillWindowMenu(QMenu* menu);
    void UpdateChildTabs();
    void AppendMessage(const QString& text);
    void ShowAttention(const QString& text);
    void RefreshRequests(int active);
    void ShowPanelText(const QString& html);
    void ApplyStartPositions();
    void ApplyPanelPositions();
    void WritePositions();
    bool AskToQuit();
    void ShutdownWhenFinished();
    void StartTool(const QString& program);
    void UpdateToolItems();
    // Tools → "Dump Database": the packet list file in the data home.
    void DumpDatabaseCommand();
    // "S&earch" and the "Search dialog" button.
    void OpenSearchDialog();
    // The search tool bar's "Search" (or Enter in its box).
    void ToolBarSearch();
    void FillSearchHistory();

    // Queue → Import, Export and Restore; the queue file of the command line
    // and the restore offer at the first showing.
    void BuildQueueFileCommands();
    void ImportQueue();
    void ExportQueue();
    void StartQueueFiles();

    // The packet list and search results windows.
    void BuildPacketWindows();
    void FillPacketCommands(PacketListCommands& commands, bool results);
    void ApplyPacketListPlacement();
    void ReadPacketListPlacement();
    void OnJobBatch(const TDXQueue::Batch& batch);
    void OpenResults(bool showWindow);
    void ClearResults();
    void DisplayResults();
    void DropResultsWindow();
    void ResultsClosed();
    void AutoRefresh();
    void SearchOnPack(const std::shared_ptr<TXiRCPack>& pack, SearchField field);
    void RemovePacks(const PacketListCommands::Packs& packs);
    void RunClearPass(void (TxIrcOffers::*pass)());
    void GoToRequest(const std::shared_ptr<TXiRCPack>& pack);
    // "Request XDCC List": the pack's bot on its own network and channel.
    void RequestXdccList(const std::shared_ptr<TXiRCPack>& pack);
    void BuildXdccListTab();
    void ImportPacks();
    void ExportPacks(bool results);
    void SetListColour(PacketListColour::Colour colour, const QColor& value);
    PacketListPanel::Colours ListColours() const;
    void ChooseListColumns(bool results, const PacketListText::Columns& visible, bool save);

    Engine& m_engine;
    UserPrompt& m_prompt;
    Positions m_positions;
    NetworkTreeView* m_tree = nullptr;
    NetworkListEditor* m_networkEditor = nullptr;
    QueueView* m_queue = nullptr;
    XdccListView* m_xdccList = nullptr;
    std::function<int(QDialog&)> m_runDialog;
    MessageView* m_messages = nullptr;
    QPlainTextEdit* m_attention = nullptr;
    QWidget* m_attentionPage = nullptr;
    QTabWidget* m_bottomTabs = nullptr;
    QMdiArea* m_mdi = nullptr;
    QTabBar* m_childTabs = nullptr;
    ChatWindows* m_chat = nullptr;
    QSplitter* m_splitter = nullptr;
    QDockWidget* m_networkDock = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_networksCounter = nullptr;
    QLabel* m_channelsCounter = nullptr;
    QLabel* m_botsCounter = nullptr;
    QLabel* m_packsCounter = nullptr;
    QLabel* m_messagePanel = nullptr;
    QLabel* m_freeSpacePanel = nullptr;
    QLabel* m_requestsPanel = nullptr;
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_searchToolBar = nullptr;
    TrayIcon* m_tray = nullptr;
    QueueFinishWatch* m_finishWatch = nullptr;
    FreeSpaceProbe* m_freeSpace = nullptr;
    QTimer* m_countersTimer = nullptr;
    QTimer* m_freeSpaceTimer = nullptr;
    QTimer* m_trimTimer = nullptr;
    SystemPower* m_power = nullptr;
    QString m_toolFolder;
    std::function<bool(const QString&)> m_startProgram;
    std::function<bool(const QUrl&)> m_openUrl;
    std::function<void()> m_runWizard;
    int m_countdownTickMs = 1000;
    bool m_shown = false;
    bool m_exitCommand = false;
    bool m_asking = false;
    bool m_quitting = false;
    bool m_skipQuestion = false;
    bool m_sessionEnding = false;
    bool m_shutdownRequested = false;

    std::unique_ptr<PacketListModel> m_packetModel;
    std::unique_ptr<PacketListModel> m_resultsModel;
    std::unique_ptr<PacketListViews> m_listViews;
    PacketListCommands m_packetCommands;
    PacketListCommands m_resultsCommands;
    Tpacketsform* m_packets = nullptr;
    QPointer<Tresultsform> m_results;
    QPointer<ManualAddDialog> m_manualAdd;
    LinkNetworkChooser m_chooseLinkNetwork;
    bool m_watchingClipboard = false;
    bool m_maintenanceRunning = false;
    // "color1" … "color6" as this session knows them.
    std::array<QString, 6> m_listColours;
    FileChooser m_chooseFile;
    QString m_startQueueFile;
    QPointer<Trestoreform> m_restore;
};

} // namespace quillon
