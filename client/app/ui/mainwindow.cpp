/*
 * The main window of the client, built on one Engine whose subsystems it shows and controls: the
 * network dock, the chat MDI area with its tab strip, bottom tabs for messages, queue, XDCC list
 * requests and attention lines, menus, tool bars and a status bar. Actions are made with
 * MakeAction under object names and found again through Action, so later build steps and handlers
 * depend on earlier ones having made them. Timers refresh counters, free space and heap trimming.
 * The first show defers FormShow for layout and start-up questions. Closing goes through
 * closeEvent, which applies minimize-on-close, the engine's veto and the countdown quit question
 * before saving positions and quitting.
 */
#include "app/ui/mainwindow.h"

#include "app/engine.h"
#include "app/systempower.h"
#include "app/ui/countdowndialog.h"
#include "app/ui/packetlistviews.h"
#include "app/ui/setupwizard.h"
#include "app/ui/trayicon.h"
#include "app/ui/windowplacement.h"
#include "common/irctext.h"
#include "irc/ui/chatwindows.h"
#include "irc/ui/messageview.h"
#include "common/ui/icons.h"
#include "common/ui/windowscolor.h"
#include "core/freespaceprobe.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/connectswitches.h"
#include "irc/ircattention.h"
#include "irc/irccounters.h"
#include "irc/networklistcommands.h"
#include "irc/networkregistry.h"
#include "netlist/networklist.h"
#include "netlist/ui/networktreeview.h"
#include "offers/offerscontroller.h"
#include "offers/packetlistmodel.h"
#include "offers/packsearch.h"
#include "offers/ui/packetsform.h"
#include "offers/ui/resultsform.h"
#include "offers/ui/searchqueryform.h"
#include "offers/txircoffers.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/queuefinishwatch.h"
#include "queue/queuemodel.h"
#include "queue/recentfiles.h"
#include "queue/ui/manualadddialog.h"
#include "queue/ui/queueview.h"
#include "queue/ui/restoreform.h"
#include "queue/ui/requestlistsupport.h"
#include "queue/ui/xdcclistadddialog.h"
#include "queue/ui/xdcclistview.h"
#include "queue/xdcclistrequests.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <malloc.h>

namespace quillon {

namespace {

// Limit passed to the message view's SetMaxLines.
constexpr int kMessageLines = 10000;

// Lists the primary screen's available area first, then every other screen's, skipping the primary
// so it appears only once; ClampToScreens gets them in that order.
QList<QRect> ScreenRects()
{
    QList<QRect> rects;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        rects.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            rects.append(screen->availableGeometry());
    }
    return rects;
}

// Enter in an editable combo box's line edit. Not returnPressed: the combo
// box hands the key to its line edit a second time, which would run the
// search twice.
class EnterFilter : public QObject
{
public:
    EnterFilter(std::function<void()> onEnter, QObject* parent) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    // Enter and Return are consumed by returning true, so neither the line edit nor the combo box
    // acts on them. Every other event passes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

// Starting a tool and opening a URL go through the m_startProgram and m_openUrl members. By
// default a program starts detached with no arguments and a URL opens with the desktop's handler.
Tmainform::Tmainform(Engine& engine, UserPrompt& prompt, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_prompt(prompt),
      m_toolFolder(QCoreApplication::applicationDirPath()),
      m_startProgram([](const QString& program) { return QProcess::startDetached(program, {}); }),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("mainform"));
    setWindowIcon(Icon(IconId::Program));
    setWindowTitle(QStringLiteral("Quillon"));
    resize(800, 600);
    // The setup wizard runs modally on this window. FormShow calls it only on a first start.
    m_runWizard = [this] {
        Tsetupwizard wizard(m_engine, this);
        wizard.exec();
    };

    // The order matters. The dock must exist before BuildMenus takes its toggle action.
    // BuildBottomPanel makes m_queue, which BuildMenus gives the queue actions. BuildMenus makes
    // "manuallyAdd", which BuildToolBars and the tray reuse.
    BuildNetworkPanel();
    BuildBottomPanel();
    BuildMenus();
    BuildToolBars();
    BuildStatusBar();
    BuildLinkHandling();
    BuildNetworkListFileMenu();
    BuildSettingsCommand();
    BuildChatWindows();

    // Created after BuildMenus, but the autoClear toggle handler made there calls m_finishWatch.
    // The setChecked below fires that handler, so the watch must exist first. When autoclear is
    // stored as on, this also stores it again and calls the queue's Clear at start-up.
    m_finishWatch = new QueueFinishWatch(m_engine.Downloads().Queue(), this);
    m_finishWatch->SetAutoClear(m_engine.CurrentSettings().autoclear);
    Action(QStringLiteral("autoClear"))->setChecked(m_engine.CurrentSettings().autoclear);
    // Exit when finished closes without the quit question by setting m_skipQuestion before
    // ExitCommand.
    connect(m_finishWatch, &QueueFinishWatch::exitRequested, this, [this] {
        // The user asked for it in advance: no question that nobody answers.
        m_skipQuestion = true;
        ExitCommand();
    });
    // Shutdown when finished goes through its own countdown in ShutdownWhenFinished before
    // anything powers off.
    connect(m_finishWatch, &QueueFinishWatch::shutdownRequested, this, &Tmainform::ShutdownWhenFinished);

    // The tray reuses the "manuallyAdd" and "exitTray" actions made in BuildMenus, so its items
    // share their enabled state and handlers.
    m_tray = new TrayIcon(*this, Action(QStringLiteral("manuallyAdd")), Action(QStringLiteral("exitTray")), this);
    m_tray->Show();

    // Lines the engine logged before the window existed are taken and shown first. Later ones
    // arrive through messageLogged.
    for (const QString& line : m_engine.TakeUnheardMessages())
        AppendMessage(line);
    connect(&m_engine, &Engine::messageLogged, this, &Tmainform::AppendMessage);
    connect(&m_engine.Attention(), &IrcAttention::attentionRaised, this, &Tmainform::ShowAttention);
    // The status bar's request count follows the queue's active count as it changes.
    connect(&m_engine.Downloads().Queue(), &DownloadQueue::activeCountChanged, this, &Tmainform::RefreshRequests);
    // The queue's last message reaches the status panel only while the Queue tab is in front.
    connect(m_queue, &QueueView::lastMessageChanged, this, [this](const QString& html) {
        if (m_bottomTabs->currentWidget() == m_queue)
            ShowPanelText(html);
    });
    // The tree's selection status always goes to the status label.
    connect(m_tree, &NetworkTreeView::selectionStatusChanged, this,
            [this](const QString& status, const QString& details) {
                m_statusLabel->setText(status);
                QWidget* tab = m_bottomTabs->currentWidget();
                // Details go to the panel when the tree has focus, or when the front tab is
                // neither Queue nor the XDCC list. Otherwise a request message shown for that tab
                // would be replaced.
                if (m_tree->hasFocus() || (tab != m_queue && tab != m_xdccList))
                    ShowPanelText(details.toHtmlEscaped());
            });
    // When the session manager asks to save data, closeEvent later skips both minimize-on-close
    // and the quit question.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        // The desktop session ends: never hold it up with a question.
        m_sessionEnding = true;
    });

    // Counters refresh four times a second. RefreshCounters only touches labels whose text
    // changed.
    m_countersTimer = new QTimer(this);
    m_countersTimer->setInterval(250);
    connect(m_countersTimer, &QTimer::timeout, this, &Tmainform::RefreshCounters);
    m_countersTimer->start();
    m_freeSpace = new FreeSpaceProbe(this);
    connect(m_freeSpace, &FreeSpaceProbe::spaceMeasured, m_freeSpacePanel, &QLabel::setText);
    // The download folder is read from the current settings on every tick, so a changed folder is
    // measured from then on. The timer starts in FormShow.
    m_freeSpaceTimer = new QTimer(this);
    m_freeSpaceTimer->setInterval(5000);
    connect(m_freeSpaceTimer, &QTimer::timeout, this,
            [this] { m_freeSpace->Probe(m_engine.CurrentSettings().downloaddir); });
    // Started in FormShow and stopped in closeEvent. malloc_trim(0) runs once a second.
    m_trimTimer = new QTimer(this);
    m_trimTimer->setInterval(1000);
    // Hands freed memory back to the system, as the working-set trim did.
    connect(m_trimTimer, &QTimer::timeout, this, [] { malloc_trim(0); });

    // The geometry is set before the first show. Counters and the request count get their first
    // values now instead of waiting for a tick or signal.
    ApplyStartPositions();
    RefreshCounters();
    RefreshRequests(m_engine.Downloads().Queue().ActiveRequestCount());
}

// Clears the engine's callbacks into this window and deletes the chat windows and packet list
// windows before Qt deletes the children.
Tmainform::~Tmainform()
{
    // The engine outlives the window: it must no longer reach the lists.
    m_engine.SetLinkFace({});
    // The chat windows go with this window; lines no longer reach them.
    m_engine.SetIrcWindows(nullptr);
    // Deleted here, after the engine no longer points to it, not later with the other children.
    delete m_chat;
    m_chat = nullptr;
    // Child windows closing as the widgets go must not call back into this
    // half-destroyed window.
    disconnect(m_mdi, nullptr, this, nullptr);
    disconnect(m_childTabs, nullptr, this, nullptr);
    // The offers hold a view pointer and a batch sink only once the packet list windows were built
    // in FormShow. Both are cleared before those windows go.
    if (m_listViews) {
        m_engine.Offers().Offers().SetPacketListView(nullptr);
        m_engine.Offers().Jobs().SetBatchSink({});
    }
    // data() gives the raw pointer of the results window; when no results window exists it is null
    // and the delete does nothing.
    delete m_results.data();
    delete m_packets;
}

// Every action is parented to the window, so Action can find it by its object name. An empty
// shortcut is left unset, and enabled false gives a greyed item.
QAction* Tmainform::MakeAction(const QString& name, const QString& text, const QKeySequence& shortcut, bool enabled)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

// Searches all descendants by object name and returns null when none matches, so callers that may
// run before an action exists check the result.
QAction* Tmainform::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Manual adding needs a loaded network list (a non-empty path) and no maintenance running. Both
// the queue's item and the XDCC list's item follow this, and a missing one is skipped.
void Tmainform::UpdateManualAddActions()
{
    const bool offered = !m_engine.NetList().Path().isEmpty() && !m_maintenanceRunning;
    for (const char* name : {"manuallyAdd", "xdccListManuallyAdd"}) {
        if (QAction* action = Action(QString::fromLatin1(name))) action->setEnabled(offered);
    }
}

void Tmainform::BuildMenus()
{
    // Both are references into the engine, which outlives the window, so the lambdas below may
    // capture them by reference.
    NetworkListCommands& commands = m_engine.NetworkCommands();
    ConnectSwitches& switches = m_engine.Switches();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(MakeAction(QStringLiteral("connectAllNonIdle"), QStringLiteral("&Connect all non-idle"),
                               QKeySequence(Qt::CTRL | Qt::Key_F1)));
    connect(Action(QStringLiteral("connectAllNonIdle")), &QAction::triggered, this,
            [&commands] { commands.ConnectAllNonIdle(); });
    file->addAction(MakeAction(QStringLiteral("disconnectIdle"), QStringLiteral("&Disconnect idle"),
                               QKeySequence(Qt::CTRL | Qt::Key_F2)));
    connect(Action(QStringLiteral("disconnectIdle")), &QAction::triggered, this,
            [&commands] { commands.DisconnectIdle(); });
    QMenu* reset = file->addMenu(QStringLiteral("&Reset"));
    QAction* invalid = MakeAction(QStringLiteral("resetInvalidServers"), QStringLiteral("&Invalid servers"));
    invalid->setStatusTip(QStringLiteral("Resets all invalid servers and IPs of all networks"));
    connect(invalid, &QAction::triggered, this, [&commands] { commands.ResetAllInvalidServers(); });
    reset->addAction(invalid);
    QAction* forced = MakeAction(QStringLiteral("resetForcedFlags"), QStringLiteral("&Forced flags"));
    forced->setStatusTip(QStringLiteral("Resets all network and channel statuses (forced disconnect, etc.)"));
    connect(forced, &QAction::triggered, this, [&commands] { commands.ResetForcedFlags(); });
    reset->addAction(forced);

    // Both switches start from the engine's current state, and toggling them sets the engine's
    // switch directly.
    QAction* autoConnects = MakeAction(QStringLiteral("autoconnects"), QStringLiteral("&Autoconnects"),
                                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    autoConnects->setCheckable(true);
    autoConnects->setChecked(switches.AutoConnect());
    autoConnects->setStatusTip(
        QStringLiteral("Enables or disables autoconnect of all networks whose autoconnect option is checked"));
    connect(autoConnects, &QAction::toggled, this, [&switches](bool on) { switches.SetAutoConnect(on); });
    QAction* autoJoins = MakeAction(QStringLiteral("autojoins"), QStringLiteral("Auto&joins"),
                                    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    autoJoins->setCheckable(true);
    autoJoins->setChecked(switches.AutoJoin());
    autoJoins->setStatusTip(
        QStringLiteral("Enables or disables autojoin of all channels whose autojoin option is checked"));
    connect(autoJoins, &QAction::toggled, this, [&switches](bool on) { switches.SetAutoJoin(on); });
    // Busy commands switch both off and on again; the items follow.
    connect(&switches, &ConnectSwitches::changed, this, [autoConnects, autoJoins, &switches] {
        const QSignalBlocker blockConnects(autoConnects);
        const QSignalBlocker blockJoins(autoJoins);
        autoConnects->setChecked(switches.AutoConnect());
        autoJoins->setChecked(switches.AutoJoin());
    });
    file->addSeparator();
    file->addAction(autoConnects);
    file->addAction(autoJoins);
    file->addSeparator();
    file->addAction(MakeAction(QStringLiteral("settings"), QStringLiteral("&Settings"),
                               QKeySequence(Qt::CTRL | Qt::Key_S), false));
    file->addAction(MakeAction(QStringLiteral("search"), QStringLiteral("S&earch"),
                               QKeySequence(Qt::CTRL | Qt::Key_F)));
    // The File menu item and the search tool bar's button both open the same dialog.
    connect(Action(QStringLiteral("search")), &QAction::triggered, this, &Tmainform::OpenSearchDialog);
    QMenu* list = file->addMenu(QStringLiteral("&Network list"));
    list->addAction(MakeAction(QStringLiteral("listOpen"), QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_F7),
                               false));
    list->addAction(MakeAction(QStringLiteral("listImport"), QStringLiteral("&Import"),
                               QKeySequence(Qt::CTRL | Qt::Key_F8), false));
    list->addAction(MakeAction(QStringLiteral("listExport"), QStringLiteral("&Export"),
                               QKeySequence(Qt::CTRL | Qt::Key_F9), false));
    list->addAction(MakeAction(QStringLiteral("listCleanUp"), QStringLiteral("&Clean up"), {}, false));
    QMenu* queue = file->addMenu(QStringLiteral("&Queue"));
    queue->addAction(MakeAction(QStringLiteral("queueRestore"), QStringLiteral("&Restore"),
                                QKeySequence(Qt::CTRL | Qt::Key_F10), false));
    queue->addAction(MakeAction(QStringLiteral("queueImport"), QStringLiteral("&Import"),
                                QKeySequence(Qt::CTRL | Qt::Key_F11), false));
    queue->addAction(MakeAction(QStringLiteral("queueExport"), QStringLiteral("&Export"),
                                QKeySequence(Qt::CTRL | Qt::Key_F12), false));
    queue->addSeparator();
    QAction* autoClear = MakeAction(QStringLiteral("autoClear"), QStringLiteral("Auto-clear"));
    autoClear->setCheckable(true);
    autoClear->setStatusTip(
        QStringLiteral("Clears automatically your queue (requests with statuses Done, Cancelled and Fatal are removed)"));
    // Turning auto-clear on tells the finish watch, stores the setting, and also calls the queue's
    // Clear at once, not only for requests that finish later.
    connect(autoClear, &QAction::toggled, this, [this](bool on) {
        m_finishWatch->SetAutoClear(on);
        m_engine.StoreSwitch(QStringLiteral("autoclear"), &Settings::autoclear, on);
        if (on) m_engine.Downloads().Queue().Clear();
    });
    QAction* exitWhenFinished = MakeAction(QStringLiteral("exitWhenFinished"), QStringLiteral("Exit when finished"));
    exitWhenFinished->setCheckable(true);
    exitWhenFinished->setStatusTip(QStringLiteral("Closes Quillon when all requests in your queue have been finished"));
    // Exit and shutdown when finished only set the finish watch's flags. The watch emits
    // exitRequested or shutdownRequested, which the constructor connects.
    connect(exitWhenFinished, &QAction::toggled, this, [this](bool on) { m_finishWatch->SetExitWhenFinished(on); });
    QAction* shutdown = MakeAction(QStringLiteral("shutdownWhenFinished"), QStringLiteral("Shutdown when finished"));
    shutdown->setCheckable(true);
    shutdown->setStatusTip(
        QStringLiteral("Shutdowns computer when all requests in your queue have been finished"));
    connect(shutdown, &QAction::toggled, this, [this](bool on) { m_finishWatch->SetShutdownWhenFinished(on); });
    for (QAction* item : {autoClear, exitWhenFinished, shutdown})
        queue->addAction(item);
    // The queue view gets the same three action objects, so a toggle in either place changes one
    // shared state.
    m_queue->SetExtraActions({autoClear, exitWhenFinished, shutdown});
    BuildQueueFileCommands();

    QMenu* recent = file->addMenu(QStringLiteral("Recent &finished files"));
    recent->setObjectName(QStringLiteral("recentFiles"));
    // Refilled each time the menu is about to open, so it shows the current recent list.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { FillRecentFiles(recent); });
    file->addSeparator();
    QAction* exit = MakeAction(QStringLiteral("exit"), QStringLiteral("E&xit"), QKeySequence(Qt::Key_F10));
    exit->setIcon(Icon(IconId::Exit));
    connect(exit, &QAction::triggered, this, &Tmainform::ExitCommand);
    file->addAction(exit);
    QAction* exitTray = MakeAction(QStringLiteral("exitTray"), QStringLiteral("Exit"));
    connect(exitTray, &QAction::triggered, this, &Tmainform::ExitCommand);
    // Not added to a menu here. The main tool bar and the tray use it, and UpdateManualAddActions
    // turns it on and off.
    QAction* manuallyAdd = MakeAction(QStringLiteral("manuallyAdd"), QStringLiteral("Manually add"), {}, false);
    manuallyAdd->setIcon(Icon(IconId::Add));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The dock's own toggle action, so its check mark follows the dock when it is closed from the
    // dock's title bar.
    QAction* showList = m_networkDock->toggleViewAction();
    showList->setText(QStringLiteral("&Network list"));
    showList->setObjectName(QStringLiteral("viewNetworkList"));
    view->addAction(showList);
    view->addAction(MakeAction(QStringLiteral("viewWebBrowser"), QStringLiteral("&Web browser"), {}, false));
    QAction* results = MakeAction(QStringLiteral("viewSearchResults"), QStringLiteral("&Search results"));
    results->setCheckable(true);
    // Opens an empty results window, or closes the open one.
    connect(results, &QAction::triggered, this, [this](bool checked) {
        if (checked && !m_results && m_resultsModel)
            OpenResults(true);
        else if (!checked && m_results)
            m_results->close();
        Action(QStringLiteral("viewSearchResults"))->setChecked(bool(m_results));
    });
    view->addAction(results);

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("windowMenu"));
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowMenu(window); });
    // Filled once now, and refilled before each showing through aboutToShow.
    FillWindowMenu(window);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* veldtan = MakeAction(QStringLiteral("toolVeldtan"), QStringLiteral("Veldtan"));
    connect(veldtan, &QAction::triggered, this, [this] { StartTool(QStringLiteral("veldtan")); });
    QAction* veldlite = MakeAction(QStringLiteral("toolVeldtanLite"), QStringLiteral("Veldtan Lite"));
    connect(veldlite, &QAction::triggered, this, [this] { StartTool(QStringLiteral("veldlite")); });
    tools->addAction(veldtan);
    tools->addAction(veldlite);
    tools->addSeparator();
    QAction* dump = MakeAction(QStringLiteral("dumpDatabase"), QStringLiteral("&Dump Database"));
    dump->setStatusTip(QStringLiteral("Saves every known pack as a packet list file in the data folder"));
    connect(dump, &QAction::triggered, this, &Tmainform::DumpDatabaseCommand);
    tools->addAction(dump);
    // Rechecked on each opening of the menu, since the tool programs can appear in or vanish from
    // the tool folder while the program runs.
    connect(tools, &QMenu::aboutToShow, this, &Tmainform::UpdateToolItems);
    UpdateToolItems();

    QMenu* about = menuBar()->addMenu(QStringLiteral("&About"));
    QAction* help = MakeAction(QStringLiteral("help"), QStringLiteral("&Help"), QKeySequence(Qt::Key_F1), false);
    // The help has no pages yet: the item stays out of sight.
    help->setVisible(false);
    about->addAction(help);
    about->addAction(MakeAction(QStringLiteral("checkVersion"), QStringLiteral("Check for new &version"), {}, false));
    about->addAction(MakeAction(QStringLiteral("website"), QStringLiteral("&Go to website"), {}, false));
    about->addAction(MakeAction(QStringLiteral("donate"), QStringLiteral("&Donate"), {}, false));
    QAction* aboutBox = MakeAction(QStringLiteral("about"), QStringLiteral("&About"));
    connect(aboutBox, &QAction::triggered, this, [this] {
        // The version text is HTML-escaped because the about box shows rich text.
        QMessageBox::about(this, QStringLiteral("About Quillon"),
                           QStringLiteral("<b>Quillon</b> %1<br>Downloads the packs that XDCC bots offer on IRC.")
                               .arg(QStringLiteral(QUILLON_VERSION_TEXT).toHtmlEscaped()));
    });
    about->addAction(aboutBox);
}

void Tmainform::BuildToolBars()
{
    m_mainToolBar = addToolBar(QStringLiteral("Main"));
    m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    // The tool bar's Exit and Search dialog buttons are separate actions from the menu's but call
    // the same slots.
    QAction* searchDialog = MakeAction(QStringLiteral("searchDialog"), QStringLiteral("Search dialog"));
    searchDialog->setIcon(Icon(IconId::Search));
    connect(searchDialog, &QAction::triggered, this, &Tmainform::OpenSearchDialog);
    QAction* settings = MakeAction(QStringLiteral("settingsButton"), QStringLiteral("Settings"), {}, false);
    settings->setIcon(Icon(IconId::Settings));
    QAction* exit = MakeAction(QStringLiteral("exitButton"), QStringLiteral("Exit"));
    exit->setIcon(Icon(IconId::Exit));
    connect(exit, &QAction::triggered, this, &Tmainform::ExitCommand);
    m_mainToolBar->addAction(searchDialog);
    m_mainToolBar->addAction(settings);
    m_mainToolBar->addAction(Action(QStringLiteral("manuallyAdd")));
    m_mainToolBar->addAction(exit);

    m_searchToolBar = addToolBar(QStringLiteral("Search"));
    m_searchToolBar->setObjectName(QStringLiteral("searchToolBar"));
    auto* type = new QComboBox(m_searchToolBar);
    type->setObjectName(QStringLiteral("searchType"));
    type->setAccessibleName(QStringLiteral("Search type"));
    type->addItems({QStringLiteral("Packetnews"), QStringLiteral("IRCSpy"), QStringLiteral("Google"),
                    QStringLiteral("Bot"), QStringLiteral("Description"), QStringLiteral("Channel"),
                    QStringLiteral("Network")});
    // The stored type is clamped into 0 to 6, so an index outside the list selects its nearest
    // end.
    type->setCurrentIndex(std::clamp(m_engine.CurrentSettings().lastsearchtype, 0, type->count() - 1));
    // Its list is the search history, shared with the search dialog.
    auto* text = new QComboBox(m_searchToolBar);
    text->setObjectName(QStringLiteral("searchText"));
    text->setAccessibleName(QStringLiteral("Search text"));
    text->setEditable(true);
    // NoInsert keeps typed text out of the list. The entries come only from the search history,
    // through FillSearchHistory.
    text->setInsertPolicy(QComboBox::NoInsert);
    text->lineEdit()->setPlaceholderText(QStringLiteral("Search packs"));
    text->setMinimumWidth(160);
    text->setMaximumWidth(240);
    // The filter is parented to the combo box and so is deleted with it.
    text->lineEdit()->installEventFilter(new EnterFilter([this] { ToolBarSearch(); }, text));
    QAction* search = MakeAction(QStringLiteral("searchButton"), QStringLiteral("Search"));
    connect(search, &QAction::triggered, this, &Tmainform::ToolBarSearch);
    m_searchToolBar->addWidget(type);
    m_searchToolBar->addWidget(text);
    m_searchToolBar->addAction(search);
}

void Tmainform::BuildNetworkPanel()
{
    m_networkDock = new QDockWidget(QStringLiteral("Network list"), this);
    m_networkDock->setObjectName(QStringLiteral("networkDock"));
    m_networkDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    auto* panel = new QWidget(m_networkDock);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* bar = new QToolBar(panel);
    bar->setObjectName(QStringLiteral("networkToolBar"));
    auto* addButton = new QToolButton(bar);
    addButton->setText(QStringLiteral("Add"));
    addButton->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(addButton);
    for (const char* caption : {"Network", "Server", "Channel"})
        addMenu->addAction(QString::fromLatin1(caption))->setEnabled(false);
    addButton->setMenu(addMenu);
    bar->addWidget(addButton);
    auto* listButton = new QToolButton(bar);
    listButton->setText(QStringLiteral("List"));
    listButton->setPopupMode(QToolButton::InstantPopup);
    auto* listMenu = new QMenu(listButton);
    for (const char* caption : {"Open", "Import", "Export"})
        listMenu->addAction(QString::fromLatin1(caption))->setEnabled(false);
    listMenu->addSeparator();
    listButton->setMenu(listMenu);
    bar->addWidget(listButton);
    layout->addWidget(bar);

    // The tree works on the engine's networks, commands and network list directly. Its menu items
    // are added to the List button's menu.
    m_tree = new NetworkTreeView(m_engine.Networks(), m_engine.NetworkCommands(), m_engine.NetList(), panel);
    listMenu->addAction(QStringLiteral("Expand all"), m_tree, &QTreeView::expandAll);
    listMenu->addAction(QStringLiteral("Collapse all"), m_tree, &QTreeView::collapseAll);
    layout->addWidget(m_tree, 1);
    // Gets both button menus so it can add its own network editing items to them.
    BuildNetworkEditing(*addMenu, *listMenu);
    // A timed clean-up may wait for a removal: nothing edits the list meanwhile.
    connect(&m_engine, &Engine::maintenanceRunning, this, [this, addButton, listButton](bool running) {
        addButton->setEnabled(!running);
        listButton->setEnabled(!running);
        m_tree->setContextMenuPolicy(running ? Qt::PreventContextMenu : Qt::DefaultContextMenu);
        if (QAction* file = menuBar()->actions().value(0)) file->setEnabled(!running);
        m_maintenanceRunning = running;
        UpdateManualAddActions();
    });

    m_statusLabel = new QLabel(panel);
    m_statusLabel->setObjectName(QStringLiteral("networkStatus"));
    m_statusLabel->setAccessibleName(QStringLiteral("Network status"));
    layout->addWidget(m_statusLabel);

    auto* counters = new QGridLayout;
    counters->setHorizontalSpacing(10);
    // Each counter is a caption and a fixed-width value label in neighbouring grid columns,
    // column*2 and column*2+1, so the figures line up. For example Bots goes to row 0, columns 2
    // and 3.
    const auto addCounter = [&](int row, int column, const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, panel);
        auto* value = new QLabel(panel);
        value->setObjectName(name);
        value->setAccessibleName(caption);
        value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        counters->addWidget(label, row, column * 2);
        counters->addWidget(value, row, column * 2 + 1);
        return value;
    };
    m_networksCounter = addCounter(0, 0, QStringLiteral("Networks:"), QStringLiteral("networksCounter"));
    m_channelsCounter = addCounter(1, 0, QStringLiteral("Channels:"), QStringLiteral("channelsCounter"));
    m_botsCounter = addCounter(0, 1, QStringLiteral("Bots:"), QStringLiteral("botsCounter"));
    m_packsCounter = addCounter(1, 1, QStringLiteral("Packs:"), QStringLiteral("packsCounter"));
    layout->addLayout(counters);

    m_networkDock->setWidget(panel);
    addDockWidget(Qt::LeftDockWidgetArea, m_networkDock);
}

void Tmainform::BuildBottomPanel()
{
    // Made without a parent. The splitter and the central widget take ownership when the widgets
    // are added below.
    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("childWindows"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_bottomTabs = new QTabWidget;
    m_bottomTabs->setObjectName(QStringLiteral("bottomTabs"));
    m_messages = new MessageView(m_bottomTabs);
    m_messages->setObjectName(QStringLiteral("messages"));
    m_messages->setAccessibleName(QStringLiteral("Messages"));
    m_messages->SetMaxLines(kMessageLines);
    m_messages->SetTimestampFormat(m_engine.CurrentSettings().timestampsformat);
    // The tab title gets a trailing " *" while the view reports unread lines and loses it again
    // when they are read.
    connect(m_messages, &MessageView::unreadChanged, this, [this](bool unread) {
        // The tab says that lines came while another tab was in front.
        const int index = m_bottomTabs->indexOf(m_messages);
        m_bottomTabs->setTabText(index, unread ? QStringLiteral("Messages *") : QStringLiteral("Messages"));
    });
    m_bottomTabs->addTab(m_messages, QStringLiteral("Messages"));

    m_queue = new QueueView(m_engine.Downloads().Queue(), m_bottomTabs);
    m_queue->SetHighPriorityColor(FromWindowsColor(m_engine.CurrentSettings().color[0], Qt::red));
    // Column visibility starts from the settings, and each change the user makes is written to the
    // store at once.
    for (int column = 0; column < QueueModel::ColumnCount; ++column)
        m_queue->SetColumnVisible(column, QueueModel::Visible(m_engine.CurrentSettings(), column));
    connect(m_queue, &QueueView::columnVisibilityToggled, this, [this](int column, bool visible) {
        m_engine.Store().WriteBool(QueueModel::VisibilityKey(column), visible);
    });
    m_bottomTabs->addTab(m_queue, QStringLiteral("Queue"));

    BuildXdccListTab();

    m_attentionPage = new QWidget(m_bottomTabs);
    m_attentionPage->setObjectName(QStringLiteral("attentionPage"));
    auto* attentionLayout = new QVBoxLayout(m_attentionPage);
    m_attention = new QPlainTextEdit(m_attentionPage);
    m_attention->setObjectName(QStringLiteral("attentionMemo"));
    m_attention->setAccessibleName(QStringLiteral("Attention needed channels"));
    m_attention->setReadOnly(true);
    attentionLayout->addWidget(m_attention);
    auto* buttons = new QHBoxLayout;
    auto* clearMemo = new QPushButton(QStringLiteral("Clear memo"), m_attentionPage);
    connect(clearMemo, &QPushButton::clicked, this, [this] {
        m_engine.Attention().Clear();
        m_attention->clear();
    });
    auto* closeTab = new QPushButton(QStringLiteral("Close tab"), m_attentionPage);
    connect(closeTab, &QPushButton::clicked, this, [this] {
        const int index = m_bottomTabs->indexOf(m_attentionPage);
        if (index >= 0) m_bottomTabs->setTabVisible(index, false);
    });
    // Removing channels is part of editing the network list.
    auto* removeRed = new QPushButton(QStringLiteral("Remove all red channels"), m_attentionPage);
    removeRed->setEnabled(false);
    for (QPushButton* button : {clearMemo, closeTab, removeRed})
        buttons->addWidget(button);
    buttons->addStretch();
    attentionLayout->addLayout(buttons);
    m_bottomTabs->addTab(m_attentionPage, QStringLiteral("Attention needed channels"));
    // The attention tab starts hidden. ShowAttention shows it and "Close tab" hides it again while
    // its text stays.
    m_bottomTabs->setTabVisible(m_bottomTabs->indexOf(m_attentionPage), false);
    // Bringing Queue to the front shows the focused request's last message, or empties the panel
    // when none has focus. Bringing the XDCC list forward shows its last message and rechecks
    // manual adding.
    connect(m_bottomTabs, &QTabWidget::currentChanged, this, [this] {
        if (m_bottomTabs->currentWidget() == m_queue) {
            const auto request = m_queue->FocusedRequest();
            ShowPanelText(request ? LastMessageHtml(request->Message) : QString());
        } else if (m_bottomTabs->currentWidget() == m_xdccList) {
            ShowPanelText(m_xdccList->LastMessageHtml());
            UpdateManualAddActions();
        }
    });

    m_childTabs = new QTabBar;
    m_childTabs->setObjectName(QStringLiteral("childTabs"));
    m_childTabs->setDocumentMode(true);
    m_childTabs->setExpanding(false);
    // Tab i stands for the i-th MDI subwindow. UpdateChildTabs keeps the two lists the same length
    // and in the same order.
    connect(m_childTabs, &QTabBar::currentChanged, this, [this](int index) {
        const auto windows = m_mdi->subWindowList();
        if (index >= 0 && index < windows.size()) m_mdi->setActiveSubWindow(windows[index]);
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &Tmainform::UpdateChildTabs);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_splitter->addWidget(m_mdi);
    m_splitter->addWidget(m_bottomTabs);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setChildrenCollapsible(false);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_childTabs);
    setCentralWidget(central);
}

void Tmainform::BuildXdccListTab()
{
    XdccListRequests& lists = m_engine.Downloads().Lists();
    m_xdccList = new XdccListView(lists, m_bottomTabs);
    // Starts enabled only when a network list is loaded. UpdateManualAddActions adjusts it later.
    QAction* manuallyAdd = MakeAction(QStringLiteral("xdccListManuallyAdd"), QStringLiteral("Manually add"), {},
                                      !m_engine.NetList().Path().isEmpty());
    manuallyAdd->setStatusTip(QStringLiteral("Opens Manually add XDCC List request dialog"));
    connect(manuallyAdd, &QAction::triggered, this, &Tmainform::OpenXdccListAddDialog);
    QAction* autoClear = MakeAction(QStringLiteral("xdccListAutoClear"), QStringLiteral("Auto-clear"));
    autoClear->setCheckable(true);
    autoClear->setChecked(m_engine.CurrentSettings().autoclear2);
    autoClear->setStatusTip(
        QStringLiteral("Clears automatically your XDCC List requests (requests with statuses Done, Cancelled and "
                       "Denied are removed)"));
    // The handler captures lists by reference. It lives in the engine's downloads, which outlive
    // this window.
    connect(autoClear, &QAction::toggled, this, [this, &lists](bool on) {
        lists.SetAutoClear(on);
        m_engine.StoreSwitch(QStringLiteral("autoclear2"), &Settings::autoclear2, on);
    });
    m_xdccList->SetManualAddAction(manuallyAdd);
    m_xdccList->SetAutoClearAction(autoClear);
    // Searching on a bot sets a Bot-field search for the nick and runs it as a normal search
    // would.
    m_xdccList->SetSearchOnBot([this](const QString& nick) {
        m_engine.Offers().Search().SearchOn(nick, SearchField::Bot);
        RunSearch(true, true);
    });
    connect(m_xdccList, &XdccListView::lastMessageChanged, this, [this](const QString& html) {
        if (m_bottomTabs->currentWidget() == m_xdccList) ShowPanelText(html);
    });
    m_bottomTabs->addTab(m_xdccList, QStringLiteral("XDCC List requests"));
}

void Tmainform::OpenXdccListAddDialog()
{
    // Without a loaded network list there are no networks to offer, so the command does nothing.
    if (m_engine.NetList().Path().isEmpty()) return;
    XdccListAddDialog dialog(m_engine.Networks(), m_engine.Downloads().Lists(), m_prompt,
                             m_engine.CurrentSettings().onlyshowconnected, this);
    // When m_runDialog is set it runs the dialog. Otherwise the dialog runs modally with exec.
    if (m_runDialog)
        m_runDialog(dialog);
    else
        dialog.exec();
}

void Tmainform::BuildStatusBar()
{
    m_messagePanel = new QLabel(this);
    m_messagePanel->setObjectName(QStringLiteral("messagePanel"));
    // The message panel takes rich text, since the queue and tree send HTML. The free space panel
    // stays plain text.
    m_messagePanel->setTextFormat(Qt::RichText);
    m_messagePanel->setMinimumWidth(100);
    m_freeSpacePanel = new QLabel(QStringLiteral("unknown"), this);
    m_freeSpacePanel->setObjectName(QStringLiteral("freeSpacePanel"));
    m_freeSpacePanel->setTextFormat(Qt::PlainText);
    m_requestsPanel = new QLabel(this);
    m_requestsPanel->setObjectName(QStringLiteral("requestsPanel"));
    m_requestsPanel->setTextFormat(Qt::RichText);
    statusBar()->addWidget(m_messagePanel, 1);
    statusBar()->addPermanentWidget(m_freeSpacePanel);
    statusBar()->addPermanentWidget(m_requestsPanel);
}

void Tmainform::FillRecentFiles(QMenu* menu)
{
    menu->clear();
    RecentFiles& recent = m_engine.Downloads().Queue().Recent();
    const QStringList items = recent.Items();
    // At most the first ten recent files are listed. Each one opens with the desktop's handler.
    for (qsizetype i = 0; i < items.size() && i < 10; ++i) {
        const QString path = items[i];
        QAction* item = menu->addAction(QFileInfo(path).fileName(), this,
                                        [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        item->setStatusTip(QStringLiteral("Opens ") + path);
        item->setToolTip(path);
    }
    menu->addSeparator();
    // recent is captured by reference. It belongs to the engine's queue, which outlives the menu.
    QAction* clear = menu->addAction(QStringLiteral("Clear"), this, [&recent] { recent.Clear(); });
    clear->setStatusTip(QStringLiteral("Clears Recent finished files list"));
}

void Tmainform::FillWindowMenu(QMenu* menu)
{
    // Rebuilt on every showing. Cascade and Tile come first, then a checkable item for each
    // subwindow, with the active one checked.
    menu->clear();
    menu->addAction(QStringLiteral("&Cascade"), m_mdi, &QMdiArea::cascadeSubWindows)->setObjectName(
        QStringLiteral("cascade"));
    menu->addAction(QStringLiteral("&Tile"), m_mdi, &QMdiArea::tileSubWindows)->setObjectName(QStringLiteral("tile"));
    const auto windows = m_mdi->subWindowList();
    if (!windows.isEmpty())
        menu->addSeparator();
    for (QMdiSubWindow* window : windows) {
        QAction* item = menu->addAction(window->windowTitle(), this, [this, window] { m_mdi->setActiveSubWindow(window); });
        item->setCheckable(true);
        item->setChecked(window == m_mdi->activeSubWindow());
    }
}

void Tmainform::UpdateChildTabs()
{
    // Blocked so the tab changes below do not emit currentChanged, which would activate a
    // subwindow and come back here through subWindowActivated.
    const QSignalBlocker block(m_childTabs);
    const auto windows = m_mdi->subWindowList();
    // Extra tabs are removed from the end, existing ones get new titles, and missing ones are
    // appended. For example 3 tabs and 2 windows lose the third tab and retitle the first two.
    while (m_childTabs->count() > windows.size())
        m_childTabs->removeTab(m_childTabs->count() - 1);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (i < m_childTabs->count())
            m_childTabs->setTabText(int(i), windows[i]->windowTitle());
        else
            m_childTabs->addTab(windows[i]->windowTitle());
    }
    // indexOf gives -1 when no subwindow is active, which leaves no tab current.
    m_childTabs->setCurrentIndex(int(windows.indexOf(m_mdi->activeSubWindow())));
    // The strip is hidden while no chat window is open.
    m_childTabs->setVisible(!windows.isEmpty());
}

void Tmainform::AppendMessage(const QString& text)
{
    m_messages->AddLine(text);
}

void Tmainform::ShowAttention(const QString& text)
{
    // IRC colour and format codes are removed because the memo shows plain text. Each new line
    // makes the tab visible again, even after "Close tab".
    m_attention->appendPlainText(StripIrcCodes(text));
    const int index = m_bottomTabs->indexOf(m_attentionPage);
    m_bottomTabs->setTabVisible(index, true);
}

void Tmainform::RefreshCounters()
{
    // A label is set only when its text differs, so the four-per-second refresh does not repaint
    // unchanged labels.
    const auto set = [](QLabel* label, const QString& text) {
        if (label->text() != text) label->setText(text);
    };
    // "Networks: 001/003": the panel shows the figures after the caption.
    const auto figures = [](const QString& text) { return text.section(QLatin1Char(' '), 1); };
    set(m_networksCounter, figures(m_engine.Counters().NetworksText()));
    set(m_channelsCounter, figures(m_engine.Counters().ChannelsText()));
    TxIrcOffers& offers = m_engine.Offers().Offers();
    set(m_botsCounter, offers.BotsCounterText());
    set(m_packsCounter, offers.PacksCounterText());
}

void Tmainform::RefreshRequests(int active)
{
    // Rich text, so the caption is bold and the count plain.
    m_requestsPanel->setText(QStringLiteral("<b>#Requests: </b>") + QString::number(active));
}

void Tmainform::ShowPanelText(const QString& html)
{
    m_messagePanel->setText(html);
}

void Tmainform::ApplyStartPositions()
{
    const Settings& settings = m_engine.CurrentSettings();
    // The stored positions are always read and kept in m_positions, because closeEvent writes them
    // back even when they are not applied.
    m_positions = m_engine.Store().ReadPositions();
    const Positions defaults;
    // With remember-position off, the default Positions are used for the window, though the stored
    // ones stay in m_positions.
    const Positions& place = settings.rememberpos ? m_positions : defaults;
    // The stored right and bottom are one past the edge, so 1 is taken off for QRect's inclusive
    // corners. For example left 0 and right 800 gives width 800. The rectangle is then clamped
    // into the screens' available areas.
    const QRect wanted(QPoint(place.mfleft, place.mftop), QPoint(place.mfright - 1, place.mfbottom - 1));
    setGeometry(ClampToScreens(wanted, ScreenRects()));
}

void Tmainform::ApplyPanelPositions()
{
    const Positions defaults;
    const Positions& place = m_engine.CurrentSettings().rememberpos ? m_positions : defaults;
    m_queue->ApplyLayout(place.queuecolumn, place.queuecolumnp);
    // The dock width is clamped against the window's width, and the bottom height against the
    // splitter's height.
    resizeDocks({m_networkDock}, {ClampPanelSize(place.left, width())}, Qt::Horizontal);
    // At least 200, so a splitter that is not yet laid out still gets usable sizes. The top part
    // keeps at least 1 pixel. For example a total of 500 and a bottom of 150 give sizes 350 and
    // 150.
    const int total = std::max(m_splitter->height(), 200);
    const int bottom = ClampPanelSize(place.bottom, total);
    m_splitter->setSizes({std::max(total - bottom, 1), bottom});
}

void Tmainform::WritePositions()
{
    m_queue->ReadLayout(m_positions.queuecolumn, m_positions.queuecolumnp);
    ReadPacketListPlacement();
    m_positions.left = m_networkDock->width();
    m_positions.bottom = m_bottomTabs->height();
    // The normal geometry is stored when it is valid, so a maximized window reopens at its
    // restored size. Right and bottom get 1 added to match how ApplyStartPositions reads them.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_positions.mfleft = normal.left();
    m_positions.mftop = normal.top();
    m_positions.mfright = normal.right() + 1;
    m_positions.mfbottom = normal.bottom() + 1;
    m_engine.Store().WritePositions(m_positions);
}

void Tmainform::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show schedules FormShow. Later shows, such as coming back from the tray, stop
    // here.
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on the screen, so its questions have a parent to sit on.
    QTimer::singleShot(0, this, &Tmainform::FormShow);
}

void Tmainform::FormShow()
{
    // Panel sizes are applied here, not in the constructor, because the dock and splitter have
    // their real sizes only once the window is shown.
    ApplyPanelPositions();
    BuildPacketWindows();
    m_tree->SelectFirstNetwork();
    const Settings& settings = m_engine.CurrentSettings();
    // The wizard runs before the queue files start and before the questions below.
    if (settings.firststart && m_runWizard)
        m_runWizard();
    StartQueueFiles();
    m_freeSpace->Probe(settings.downloaddir);
    m_freeSpaceTimer->start();
    m_trimTimer->start();
    // Clipboard watching starts only after the first-start steps above.
    WatchClipboard();

    // With no networks at all, the user is offered the tool that builds a network list. Otherwise,
    // only on a second start, the autoconnect question may be asked, and the second-start flag is
    // cleared whatever the answer.
    if (m_engine.Networks().All().empty()) {
        const bool yes = m_prompt.askYesNo(
            UserPrompt::Kind::Confirmation,
            QStringLiteral("You have no networks in your network list. Would you like to start Veldtan Lite to "
                           "automatically create a network list?\r\n(Read more about Veldtan Lite and network lists "
                           "in the Quillon 2.0 quick start)"),
            false);
        if (yes)
            StartTool(QStringLiteral("veldlite"));
    } else if (m_engine.CurrentSettings().secondstart) {
        // Asked only when both autoconnect and autojoin were disabled at start-up. A yes turns
        // both switches on now and stores both as no longer disabled.
        if (settings.disableac && settings.disableaj &&
            m_prompt.askYesNo(UserPrompt::Kind::Confirmation, QStringLiteral(
                "On default, Autoconnects and Autojoins are disabled on startup. Would you like to have Autoconnects "
                "and Autojoins enabled on startup, so all networks and channels are automatically connected and "
                "joined?"), false)) {
            m_engine.Switches().SetAutoConnect(true);
            m_engine.Switches().SetAutoJoin(true);
            m_engine.StoreSwitch(QStringLiteral("disableac"), &Settings::disableac, false);
            m_engine.StoreSwitch(QStringLiteral("disableaj"), &Settings::disableaj, false);
        }
        m_engine.StoreSwitch(QStringLiteral("secondstart"), &Settings::secondstart, false);
    }
}

void Tmainform::ExitCommand()
{
    // Tells closeEvent the close came from an exit command, so minimize-on-close does not apply.
    m_exitCommand = true;
    close();
}

bool Tmainform::AskToQuit()
{
    // Exit or shutdown when finished sets m_skipQuestion, and a session end sets m_sessionEnding.
    // Either one quits without asking.
    if (m_skipQuestion || m_sessionEnding)
        return true;
    // The question answers No on its own after its 15 counts of m_countdownTickMs each.
    Tconfirmform confirm(m_countdownTickMs, this);
    return confirm.exec() == QDialog::Accepted;
}

void Tmainform::closeEvent(QCloseEvent* event)
{
    // Read and cleared in one step, so a later close from the title bar is not taken for an exit
    // command.
    const bool fromExit = std::exchange(m_exitCommand, false);
    // A close that arrives while the quit question is open, such as a second Exit, is ignored, so
    // two questions never stack.
    if (m_asking) {
        event->ignore();
        return;
    }
    // Minimize-on-close applies only to closes from the title bar and never while the session
    // ends.
    if (!fromExit && !m_sessionEnding && m_engine.CurrentSettings().minimizeonclose) {
        event->ignore();
        showMinimized();
        return;
    }
    // The window stays open while the engine refuses to close or is already closing.
    if (!m_engine.CanClose() || m_engine.Closing()) {
        event->ignore();
        return;
    }
    m_asking = true;
    const bool quit = AskToQuit();
    m_asking = false;
    if (!quit) {
        m_skipQuestion = false;
        event->ignore();
        return;
    }
    // Positions are written before the timers stop and the loop is told to end. RunGui then shuts
    // the engine down after exec returns.
    WritePositions();
    m_quitting = true;
    m_countersTimer->stop();
    m_freeSpaceTimer->stop();
    m_trimTimer->stop();
    event->accept();
    // Needed because the application does not quit when its last window closes.
    QApplication::quit();
}

void Tmainform::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Hidden in the tray only where there is a tray to bring it back from.
    if (isMinimized() && m_engine.CurrentSettings().minimizetotray && TrayIcon::Available())
        QTimer::singleShot(0, this, &QWidget::hide);
    // The tray's show or hide item follows each state change.
    m_tray->UpdateToggleText();
}

void Tmainform::ShutdownWhenFinished()
{
    // A 30-count countdown whose answer at zero is to shut down, so the computer powers off if
    // nobody is there to answer.
    CountdownDialog countdown({QStringLiteral("Quillon"),
                               QStringLiteral("Every request in the queue has finished. The computer will be shut "
                                              "down."),
                               QStringLiteral("Shut down now"), QStringLiteral("Cancel"),
                               QStringLiteral("Shutting down in")},
                              30, true, m_countdownTickMs, this);
    countdown.setObjectName(QStringLiteral("shutdownCountdown"));
    // Cancelling logs a line and unchecks the menu item, so the next finished queue does not ask
    // again.
    if (countdown.exec() != QDialog::Accepted) {
        AppendMessage(QStringLiteral("*** Shutdown cancelled."));
        Action(QStringLiteral("shutdownWhenFinished"))->setChecked(false);
        return;
    }
    QString error;
    // Without a power object the reason given is "not available". A refusal unchecks the item just
    // as a cancel does.
    if (!m_power || !m_power->PowerOff(&error)) {
        AppendMessage(QStringLiteral("*** The computer cannot be shut down: ") +
                      (m_power ? error : QStringLiteral("not available")));
        Action(QStringLiteral("shutdownWhenFinished"))->setChecked(false);
        return;
    }
    // Once power-off has been accepted, the window exits without the quit question.
    m_shutdownRequested = true;
    m_skipQuestion = true;
    ExitCommand();
}

void Tmainform::SetToolFolder(const QString& folder)
{
    m_toolFolder = folder;
    // The Tools items are rechecked at once for the new folder.
    UpdateToolItems();
}

void Tmainform::UpdateToolItems()
{
    // An item is enabled only when a regular, executable file of that name is in the tool folder.
    const auto exists = [this](const char* name) {
        const QFileInfo file(m_toolFolder + QLatin1Char('/') + QLatin1String(name));
        return file.isFile() && file.isExecutable();
    };
    if (QAction* veldtan = Action(QStringLiteral("toolVeldtan")))
        veldtan->setEnabled(exists("veldtan"));
    if (QAction* veldlite = Action(QStringLiteral("toolVeldtanLite")))
        veldlite->setEnabled(exists("veldlite"));
}

namespace {

// The web searches of the search tool bar's first three types.
QUrl WebSearchUrl(int type, const QString& text)
{
    // Types 0, 1 and 2 put "xdcc ", "irc " or nothing before the text, and the type is clamped
    // into that range. For example type 0 with "foo bar" sends q=xdcc%20foo%20bar.
    static const char* const prefixes[] = {"xdcc ", "irc ", ""};
    // Every character but the unreserved ones encoded: a '+' left as it is
    // would be read as a blank.
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(prefixes[std::clamp(type, 0, 2)]) + text);
    return QUrl(QStringLiteral("https://www.google.com/search?q=") + QString::fromLatin1(encoded));
}

} // namespace

void Tmainform::OpenSearchDialog()
{
    Tsearchqueryform dialog(m_engine.Offers().Search(), this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The history box is refilled whether or not the dialog was accepted. The search runs only
    // when it was accepted and its query applied.
    FillSearchHistory();
    if (accepted && dialog.Applied()) RunSearch(true, true);
}

void Tmainform::FillSearchHistory()
{
    auto* box = findChild<QComboBox*>(QStringLiteral("searchText"));
    if (!box) return;
    const QString text = box->currentText();
    // Blocked so clearing and refilling emit no change signals. The text typed before is put back
    // afterwards.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(m_engine.Offers().Search().History());
    box->setEditText(text);
}

void Tmainform::ToolBarSearch()
{
    auto* type = findChild<QComboBox*>(QStringLiteral("searchType"));
    auto* box = findChild<QComboBox*>(QStringLiteral("searchText"));
    const QString text = box->currentText();
    // Empty text does nothing: no history entry, no stored type, no search.
    if (text.isEmpty()) return;
    const int index = type->currentIndex();
    // The chosen type is stored before the search runs. The constructor clamps it at the next
    // start.
    m_engine.StoreNumber(QStringLiteral("lastsearchtype"), &Settings::lastsearchtype, index);
    PackSearch& search = m_engine.Offers().Search();
    search.AddToHistory(text);
    FillSearchHistory();
    // Types below 3 open a web search in the browser and never touch the local offers.
    if (index < 3) {
        m_openUrl(WebSearchUrl(index, text));
        return;
    }
    // The tool bar's order of the local fields, as in the dialog.
    static const SearchField fields[] = {SearchField::Bot, SearchField::Description, SearchField::Channel,
                                         SearchField::Network};
    // Types 3 to 6 map to Bot, Description, Channel and Network, and min keeps the index inside
    // the table. Offline inclusion and auto-refresh keep the search's current values. When Apply
    // returns false nothing runs.
    if (!search.Apply(text, fields[std::min(index - 3, 3)], SearchMode::Normal, search.IncludeOffline(),
                      search.AutoRefresh()))
        return;
    RunSearch(true, true);
}

void Tmainform::DumpDatabaseCommand()
{
    // Three outcomes: the error is shown, nothing was written, or the dump finished.
    const PackListResult result = m_engine.DumpDatabase();
    if (!result.Ok)
        m_prompt.tell(UserPrompt::Kind::Error, result.Message);
    else if (!result.Written)
        m_prompt.tell(UserPrompt::Kind::Information, QStringLiteral("There are no packs to dump."));
    else
        m_prompt.tell(UserPrompt::Kind::Information, QStringLiteral("finished"));
}

void Tmainform::StartTool(const QString& program)
{
    const QString path = m_toolFolder + QLatin1Char('/') + program;
    const QFileInfo file(path);
    // A missing or non-executable file, or a failed start, is only logged in the message view.
    if (!file.isFile() || !file.isExecutable() || !m_startProgram(path))
        AppendMessage(QStringLiteral("*** Can't start ") + path);
}

} // namespace quillon
