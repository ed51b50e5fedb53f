/*
 * Builds the client's working parts, wires them together through callbacks that capture the
 * engine, and starts and stops them in a fixed order. The constructor creates the offers,
 * downloads, registry, connection pump, network list, removal, command and clean-up parts, and
 * fills the shared IRC context they use. Start then reads settings, picks the queue back-up file,
 * opens the debug log, loads the network list and the ident server, and creates the message pump
 * last. Most public calls do nothing until Start has succeeded or once closing has begun. Messages
 * wait in a buffer until a face listens to messageLogged.
 */
#include "app/engine.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "core/userprompt.h"
#include "netlist/maintenancetimer.h"
#include "netlist/networkcleanup.h"
#include "netlist/networklist.h"
#include "netlist/networklistpacknetworks.h"
#include "netlist/networkremoval.h"
#include "netlist/programcleanupactions.h"
#include "irc/connectionsettings.h"
#include "irc/connectpump.h"
#include "irc/ignorelist.h"
#include "irc/networkregistry.h"
#include "irc/networklistcommands.h"
#include "irc/tidentdaemon.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/ircwindows.h"
#include "irc/tmsgpump.h"
#include "offers/offerscontroller.h"
#include "offers/tdxqueue.h"
#include "offers/txircbot.h"
#include "queue/downloadcontroller.h"
#include "netlist/networklistpacknetworks.h"
#include "queue/linkqueuer.h"
#include "queue/manualqueueform.h"
#include "queue/queuefiles.h"
#include "queue/unfinishedrequestplaces.h"
#include "queue/xdcclink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaMethod>

namespace quillon {

namespace {

// Flush interval for the debug log, in milliseconds.
constexpr int kDebugLogCheckMs = 1000;

// Date and time in the system locale's short date and long time forms; used for the first line of
// the debug log.
QString LocaleDateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::LongFormat);
}

} // namespace

Engine::Engine(const DataHome& home, UserPrompt& prompt, QObject* parent)
    : QObject(parent), m_home(home), m_prompt(prompt), m_store(home.SettingsPath()),
      m_ignoreList(std::make_unique<IgnoreList>(m_store))
{
    // The timer only starts once the debug log opens, in OpenDebugLog.
    m_debugLogTimer.setInterval(kDebugLogCheckMs);
    connect(&m_debugLogTimer, &QTimer::timeout, this, [this] { m_debugLog.FlushIfDue(); });

    // The context holds pointers to engine members and callbacks that capture this, so nothing
    // given the context may outlive the engine.
    m_ircContext.counters = &m_counters;
    m_ircContext.closing = &m_closing;
    m_ircContext.logsFolder = m_home.LogsFolder();
    m_ircContext.nickList = &m_nickList;
    m_ircContext.prompt = &m_prompt;
    m_ircContext.showMessage = [this](const QString& text) { ShowMessage(text); };
    m_ircContext.startConnection = [this](TxIrcNetwork& network) { StartConnection(network); };
    m_ircContext.quitMessage = [this] { return m_settings.quitmessage; };

    m_offers = std::make_unique<OffersController>(&m_closing);
    DownloadController::Environment downloads;
    downloads.queue.settings = &m_settings;
    downloads.queue.closing = &m_closing;
    downloads.queue.showMessage = [this](const QString& text) { ShowMessage(text); };
    downloads.queue.show = [this](const MessageDisplay& display, const QString& text) {
        // Until Start creates the notification handlers, displays aimed at a window fall back to
        // the main message log.
        if (m_notificationHandlers)
            m_notificationHandlers->Show(display, text);
        else
            ShowMessage(text);
    };
    downloads.queue.inform = [this](const QString& text) { m_prompt.tell(UserPrompt::Kind::Information, text); };
    downloads.queue.confirm = [this](const QString& text) {
        return m_prompt.askYesNo(UserPrompt::Kind::Confirmation, text, false);
    };
    // Saves the queue back-up only once Start has created the queue files; before that the call
    // does nothing.
    downloads.queue.saveBackup = [this] {
        if (m_queueFiles) m_queueFiles->SaveBackup();
    };
    downloads.queue.recentFilesPath = m_home.IniFolder() + QStringLiteral("recentfiles.xdc");
    downloads.replies.handleBot = [this](TxIrcNetwork& network, const QString& text, const QString& lower,
                                         const QString& nick, const QString& target) {
        return m_offers->HandleBot(network, text, false, lower, nick, target);
    };
    downloads.replies.isKnownBot = [this](const QString& nick) { return bool(m_offers->Offers().FindBot(nick)); };
    downloads.replies.botChannelOn = [this](const TxIrcNetwork& network, const QString& nick) {
        // Gives the bot's channel name only when the bot is known and sits on this very network
        // object. An unknown bot, a bot on another network, or a channel that is already gone
        // gives "".
        const auto bot = m_offers->Offers().FindBot(nick);
        if (!bot || bot->Network.lock().get() != &network) return QString();
        const auto channel = bot->Channel.lock();
        return channel ? channel->Name : QString();
    };
    downloads.replies.ignored = [this](const QString& nickUserHost) { return m_ignoreList->Matches(nickUserHost); };
    downloads.replies.windows = [this] { return m_ircContext.windows; };
    // Built after the offers controller, because it takes that controller by reference and the
    // reply callbacks above call it.
    m_downloads = std::make_unique<DownloadController>(std::move(downloads), *m_offers);
    // Set only now, because these hooks belong to the download controller just built.
    m_ircContext.processingHooks = &m_downloads->ProcessingHooks();

    m_registry = std::make_unique<NetworkRegistry>(m_ircContext);
    // Renamed networks: the packet list and the search results show their names.
    connect(m_registry.get(), &NetworkRegistry::networkRenamed, this,
            [this] { m_offers->Jobs().AddToQueue(nullptr, TDXQueue::RefreshAll); });

    // The switches are read through lambdas on each call, so turning auto-connect or auto-join off
    // takes effect without rebuilding the pump.
    m_connectPump = std::make_unique<ConnectPump>(
        m_registry->ConnectQueue(), &m_closing, [this] { return m_switches.AutoConnect(); },
        [this] { return m_switches.AutoJoin(); });
    NetworkList::Environment listEnvironment;
    listEnvironment.passphrase = [this] { return m_settings.cipherpassphrase; };
    listEnvironment.showMessage = [this](const QString& text) { ShowMessage(text); };
    listEnvironment.pump = m_connectPump.get();
    m_networkList = std::make_unique<NetworkList>(*m_registry, prompt, std::move(listEnvironment));
    m_packNetworks = std::make_unique<NetworkListPackNetworks>(*m_registry, *m_networkList);
    // A network or channel leaves the list only through the removal, which
    // takes its requests, XDCC list requests, packs and bots along.
    NetworkRemoval::Environment removal;
    removal.networks = m_registry.get();
    removal.list = m_networkList.get();
    removal.pump = m_connectPump.get();
    removal.queue = &m_downloads->Queue();
    removal.lists = &m_downloads->Lists();
    removal.offers = &m_offers->Offers();
    m_removal = std::make_unique<NetworkRemoval>(std::move(removal));

    NetworkListCommands::Program program;
    program.irc = &m_ircContext;
    program.networks = m_registry.get();
    program.queue = &m_registry->ConnectQueue();
    program.pump = m_connectPump.get();
    program.setAutoConnect = [this](bool on) { m_switches.SetAutoConnect(on); };
    program.setAutoJoin = [this](bool on) { m_switches.SetAutoJoin(on); };
    program.showForNetwork = [this](TxIrcNetwork& network, const QString& text) {
        if (m_notificationHandlers)
            m_notificationHandlers->Show(MessageDisplay::NetworkMessages(network.weak_from_this()), text);
        else
            ShowMessage(text);
    };
    program.holdCleanup = [this] { m_actionsBracket.Hold(); };
    program.releaseCleanup = [this] { m_actionsBracket.Release(); };
    m_networkCommands = std::make_unique<NetworkListCommands>(std::move(program));
    m_unfinishedRequests = std::make_unique<UnfinishedRequestPlaces>(m_downloads->Queue().Requests());
    m_networkCommands->SetUnfinishedRequests(m_unfinishedRequests.get());

    ProgramCleanUpActions::Parts cleanUp;
    cleanUp.registry = m_registry.get();
    cleanUp.list = m_networkList.get();
    cleanUp.irc = &m_ircContext;
    cleanUp.pump = m_connectPump.get();
    cleanUp.requests = &m_downloads->Queue().Requests();
    cleanUp.removal = m_removal.get();
    cleanUp.autoJoinSwitch = [this] { return m_switches.AutoJoin(); };
    // The parts report whether editing is allowed; the signal carries the opposite value, true
    // while maintenance runs.
    cleanUp.setEditingEnabled = [this](bool enabled) { emit maintenanceRunning(!enabled); };
    m_cleanUpActions = std::make_unique<ProgramCleanUpActions>(std::move(cleanUp));
    m_networkCleanUp = std::make_unique<NetworkCleanUp>(*m_cleanUpActions, m_actionsBracket,
                                                        [this](const QString& text) { ShowMessage(text); });
    MaintenanceTimer::Jobs jobs;
    jobs.cleanUp = [this] {
        m_networkCleanUp->CleanUpEmptyChannels(
            CleanUpOptions::FromSettings(m_settings, [this](const QString& text) { ShowMessage(text); }));
    };
    // The third actioninterval entry is read each time the job runs, so changed settings apply
    // without rebuilding the timer.
    jobs.leaveIdle = [this] { m_networkCleanUp->LeaveIdleChannels(m_settings.actioninterval[2]); };
    m_maintenanceTimer = std::make_unique<MaintenanceTimer>(m_settings, m_actionsBracket, std::move(jobs));
    m_ircContext.attention = &m_attention;
    // Until a window shows the attention memo, its lines go to the main log.
    m_attention.SetFallback([this](const QString& text) { ShowMessage(text); });
}

Engine::~Engine()
{
    // Destroying the engine stops it even without an explicit Shutdown; a second Shutdown call
    // does nothing.
    Shutdown();
}

bool Engine::Start()
{
    // A second Start does nothing and reports success.
    if (m_started)
        return true;

    QString error;
    // Without its folders the engine stays unstarted, so later guarded calls keep returning early.
    if (!m_home.EnsureFolders(&error)) {
        m_prompt.tell(UserPrompt::Kind::Error, error);
        return false;
    }
    // On a first run, the default settings point downloads at the home's downloads folder. A
    // failed write is reported, and the start goes on with whatever ReadSettings then finds.
    if (!QFileInfo::exists(m_home.SettingsPath())) {
        MakeFolders(m_home.DownloadsFolder());
        if (!m_store.WriteDefaultSettings(m_home.DownloadsFolder(), &error))
            m_prompt.tell(UserPrompt::Kind::Error, error);
    }

    SettingsReadResult read = m_store.ReadSettings(m_prompt);
    m_settings = read.settings;

    const QString backupName = MakeBackupFileName(QDateTime::currentDateTime());
    // If "back_X.qvl" is taken, the loop below tries "back_X_2.qvl", then _3 and so on up to _999;
    // chopped(4) drops ".qvl" before the number is added.
    m_backupFileName = m_home.BackupFolder() + backupName;
    // A start within the same second as the last one (a restart after a
    // crash) must not write over that run's back-up.
    for (int n = 2; QFileInfo::exists(m_backupFileName) && n < 1000; ++n)
        m_backupFileName = m_home.BackupFolder() + backupName.chopped(4) + QStringLiteral("_%1.qvl").arg(n);
    QueueFiles::Environment queueFiles;
    queueFiles.queue = &m_downloads->Queue();
    queueFiles.offers = &m_offers->Offers();
    queueFiles.networks = m_packNetworks.get();
    queueFiles.settings = &m_settings;
    queueFiles.showMessage = [this](const QString& text) { ShowMessage(text); };
    queueFiles.inform = [this](const QString& text) { m_prompt.tell(UserPrompt::Kind::Information, text); };
    queueFiles.networkListOpen = [this] {
        return !m_networkList->Path().isEmpty() && m_networkList->Document().Root() != nullptr;
    };
    queueFiles.backupPath = m_backupFileName;
    queueFiles.runMarkerPath = RunMarkerPath();
    m_queueFiles = std::make_unique<QueueFiles>(std::move(queueFiles));
    // The banner names m_backupFileName, so it comes after that name is fixed. BeginRun returns
    // the back-up of a run that did not end properly, or an empty string.
    ShowBanner();
    m_uncleanBackup = m_queueFiles->BeginRun();
    if (!m_uncleanBackup.isEmpty())
        ShowMessage(QStringLiteral("*** The last run did not end properly; its queue is in ") + m_uncleanBackup);
    for (const QString& warning : read.warnings)
        ShowMessage(warning);

    // The start-up list name is relative to the ini folder. An empty setting leaves no list to
    // load, and Caption then shows "none".
    m_networkListPath = m_settings.defaultloadonstartup.isEmpty()
                            ? QString()
                            : m_home.IniFolder() + m_settings.defaultloadonstartup;

    // The stored settings record what is disabled; the switches hold the opposite.
    m_switches.SetAutoConnect(!m_settings.disableac);
    m_switches.SetAutoJoin(!m_settings.disableaj);

    // OpenDebugLog installs the trace writer before the network list loads, so trace lines written
    // while loading reach the debug log.
    OpenDebugLog();
    m_networkList->LoadAtStartup(m_networkListPath);

    m_nickList.Store(m_store.ReadNickList());
    m_ignoreList->Load();
    m_dnsServers = m_store.ReadDNSServerList();

    // The daemon is created even when ident is disabled, so ApplySettings can start or stop it
    // later without a null check.
    m_identDaemon = std::make_unique<TTCPIdentDaemon>(this, &m_closing);
    m_identDaemon->Port = m_settings.identport;
    m_identDaemon->UserName = m_settings.identname;
    m_identDaemon->System = m_settings.identsystem;
    m_identDaemon->OnIdent = [this](const QString& peer, QString& reply, const QString& query) {
        XiRCIdent(peer, reply, query);
    };
    if (m_settings.identenabled) StartIdent();

    m_networkList->VerifyAndRead();

    // Last: from here on connection threads may hand their results over.
    m_notificationHandlers = std::make_unique<IrcNotificationHandlers>(m_ircContext);
    m_pump = std::make_unique<TMsgPump>(&m_closing);
    m_notificationHandlers->Register(*m_pump);
    m_notificationHandlers->SetWindowSink([this](const MessageDisplay& display, const QString& text) {
        return m_ircContext.windows && m_ircContext.windows->Show(display, text);
    });
    m_offers->Register(*m_pump);
    m_downloads->Register(*m_pump);
    m_notificationHandlers->SetDownloadHooks(&m_downloads->NotificationHooks());
    // The queue, lists and jobs start only after every pump handler is registered. m_started is
    // set last, so the early return above leaves every guarded call inactive.
    m_downloads->Queue().Start();
    m_downloads->Lists().SetAutoClear(m_settings.autoclear2);
    m_downloads->Lists().Start();
    m_offers->Jobs().Start();

    m_connectPump->Start();
    m_maintenanceTimer->ApplySettings();
    m_started = true;
    return true;
}

void Engine::Shutdown()
{
    // m_shuttingDown makes Shutdown run once, whether it is called directly or from the
    // destructor.
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    // Goodbyes go out only when the engine started and nobody has set closing yet; QuitLoggedIn is
    // given kQuitBoundMs as its bound.
    if (m_started && !Closing()) {
        // No new connections while the old ones say goodbye.
        m_connectPump->Stop();
        m_registry->QuitLoggedIn(m_settings.quitmessage, kQuitBoundMs);
    }
    // exchange returns the earlier value. If closing was already set elsewhere, the parts are left
    // as they are and this returns; only the call that turns closing on stops them.
    if (m_closing.exchange(true))
        return;
    // The ident daemon, queue files and pump exist only after Start, hence these checks; the other
    // parts are built in the constructor.
    if (m_identDaemon)
        m_identDaemon->Stop();
    m_debugLogTimer.stop();
    m_maintenanceTimer->Stop();
    m_connectPump->Stop();
    m_offers->Jobs().Stop();
    m_downloads->Queue().Stop();
    if (m_queueFiles) {
        // The queue files stop before EndRun, which ends the run that BeginRun began in Start.
        m_queueFiles->Stop();
        m_queueFiles->EndRun();
    }
    m_downloads->Lists().Stop();
    if (m_pump)
        m_pump->Shutdown();
    // The trace writer is detached before the debug log closes, so no later trace line goes to a
    // closed file.
    Trace(QStringLiteral("[FormCloseQuery]-H"));
    SetTraceWriter(nullptr);
    m_debugLog.Close();
}

void Engine::StartConnection(TxIrcNetwork& network)
{
    // Each connection gets a fresh thread with the settings and DNS servers of the moment. The
    // network takes ownership, so the raw pointer is kept in order to start the thread after the
    // move.
    auto thread = std::make_unique<TxThread>(network, ConnectionSettings::FromSettings(m_settings, m_dnsServers),
                                             m_pump.get(), &m_closing);
    TxThread* started = thread.get();
    network.SetThread(std::move(thread));
    started->Start();
}

bool Engine::CanClose() const
{
    // Closing is refused while network list commands are still working.
    return !m_networkCommands->Busy();
}

void Engine::SetIrcWindows(IrcWindows* windows)
{
    m_ircContext.windows = windows;
}

bool Engine::StartIdent()
{
    // Port and names are copied again on every start, so a changed setting takes effect.
    m_identDaemon->Port = m_settings.identport;
    m_identDaemon->UserName = m_settings.identname;
    m_identDaemon->System = m_settings.identsystem;
    QString error;
    if (m_identDaemon->Start(&error)) {
        m_identError.clear();
        return true;
    }
    // The hint is appended only when IdentPortHint finds one; m_identError keeps the text for
    // ApplySettings to report.
    const QString hint = IdentPortHint(m_settings.identport, error);
    m_identError = hint.isEmpty() ? error : error + QStringLiteral("; ") + hint;
    ShowMessage(QStringLiteral("*** Can't start the ident server on port %1 (%2)")
                    .arg(m_settings.identport, m_identError));
    return false;
}

QString Engine::IdentPortHint(const QString& port, const QString& error)
{
    // A hint is given only for a port from 1 to 1023 whose error speaks of a denial, in any letter
    // case. " 113 " with "Permission denied" gets it; "2000", "0" and "abc" never do.
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    if (!ok || number == 0 || number >= 1024) return {};
    if (!error.contains(QLatin1String("denied"), Qt::CaseInsensitive) &&
        !error.contains(QLatin1String("not permitted"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("ports below 1024 need privileges on Linux: choose a port from 1024 up and "
                          "forward port 113 to it, or give the program the capability CAP_NET_BIND_SERVICE");
}

Engine::AppliedSettings Engine::ApplySettings()
{
    AppliedSettings applied;
    // Before Start, or while closing, an empty result comes back and nothing is reread.
    if (!m_started || Closing()) return applied;
    // The old copy lets the ident check below see which fields changed.
    const Settings old = m_settings;
    SettingsReadResult read = m_store.ReadSettings(m_prompt);
    m_settings = read.settings;
    for (const QString& warning : read.warnings)
        ShowMessage(warning);
    // Connection threads copy the list while this runs: swapped whole.
    m_nickList.Store(m_store.ReadNickList());
    m_dnsServers = m_store.ReadDNSServerList();

    // A changed nick list is tried from its first entry on every network.
    for (const auto& item : m_registry->Networks()) {
        if (item.Object) item.Object->NickIndex.store(1);
    }

    // The limit is the setting times 10240, widened to qint64 before multiplying: 5 gives 51200. A
    // disabled limit passes 0.
    m_downloads->Queue().SetBandwidthLimit(m_settings.maxbandwidthenabled ? qint64(m_settings.maxbandwidth) * 10240
                                                                          : 0);

    const bool identChanged = old.identport != m_settings.identport || old.identname != m_settings.identname ||
                              old.identsystem != m_settings.identsystem;
    // When ident is disabled, the daemon is stopped and its error cleared. When enabled, it is
    // restarted only if it is not listening or if the port, name or system changed, so a running
    // daemon with unchanged settings is left alone.
    if (!m_settings.identenabled) {
        m_identDaemon->Stop();
        m_identError.clear();
    } else if (!m_identDaemon->Listening() || identChanged) {
        // Its connection threads read the names: they end before the names change.
        m_identDaemon->Stop();
        StartIdent();
    }
    applied.identRunning = m_identDaemon->Listening();
    applied.identError = m_identError;

    m_maintenanceTimer->ApplySettings();
    emit settingsApplied();
    return applied;
}

void Engine::XiRCIdent(const QString& peerAddress, QString& reply, const QString& /*query*/)
{
    // Only logs the exchange; the reply is left as the daemon filled it, and the query is unused.
    ShowMessage(QStringLiteral("*** Identd request from ") + peerAddress);
    ShowMessage(QStringLiteral("*** Identd replied: ") + reply);
}

QString Engine::DumpDatabasePath() const
{
    // Root() gets a "/" here, while the other folder getters are joined to names without one.
    return m_home.Root() + QStringLiteral("/database.qvp");
}

PackListResult Engine::DumpDatabase()
{
    PackListResult result =
        ExportPacksFromDatabase(DumpDatabasePath(), m_offers->Offers(), m_settings.cipherpassphrase);
    // Notes are shown first, then the summary message if there is one; the result goes back to the
    // caller.
    for (const QString& note : result.Notes)
        ShowMessage(note);
    if (!result.Message.isEmpty()) ShowMessage(result.Message);
    return result;
}

void Engine::ShowMessage(const QString& text)
{
    // Until a face listens, the lines wait for it (the banner and the
    // start-up warnings come before the window exists).
    if (isSignalConnected(QMetaMethod::fromSignal(&Engine::messageLogged))) {
        emit messageLogged(text);
        return;
    }
    // Lines past kMaxUnheardMessages are dropped, so a face that never listens cannot make the
    // buffer grow without bound.
    if (m_unheardMessages.size() < kMaxUnheardMessages)
        m_unheardMessages.append(text);
}

QStringList Engine::TakeUnheardMessages()
{
    // The buffer is emptied as it is handed out, so each waiting line is given only once.
    return std::exchange(m_unheardMessages, {});
}

void Engine::OpenLink(const QString& text, LinkOrigin origin)
{
    if (!m_started || Closing())
        return;
    // ParseLink leaves its reason here when a link is bad. A good link with no network list open
    // also gets a reason, and any reason is shown at the end.
    QString reason;
    const auto link = ParseLink(text, &reason);
    if (link && m_networkList->Path().isEmpty())
        reason = QStringLiteral("no network list file is open.");
    if (link && reason.isEmpty()) {
        NetworkListPackNetworks entries(*m_registry, *m_networkList);
        LinkQueuer queuer(*m_registry, entries, m_offers->Offers(), m_downloads->Queue());
        QString networkName;
        // The user is asked for a network only when no known network has the host, fastaddirclinks
        // is off and the face offers a chooser. Otherwise networkName stays "" for AddLink.
        if (!queuer.NetworkOfHost(link->Host) && !m_settings.fastaddirclinks && m_linkFace.chooseNetwork) {
            const std::optional<QString> chosen = m_linkFace.chooseNetwork(*link);
            if (!chosen)
                return; // cancelled: nothing is added
            networkName = *chosen;
        }
        queuer.AddLink(*link, networkName, &reason);
        // A copied command is looked at only when the link was added without a reason, came from a
        // start, readytouse is on and a clipboard reader is present.
        if (reason.isEmpty() && origin == LinkOrigin::Started && m_settings.readytouse && m_linkFace.clipboardText)
            OpenCopiedCommand(queuer, *link, networkName, m_linkFace.clipboardText());
    }
    if (!reason.isEmpty())
        ShowMessage(QStringLiteral("*** Link not taken: %1 %2").arg(text, reason));
}

void Engine::OpenCopiedCommand(LinkQueuer& queuer, const XdccLink& link, const QString& networkName,
                               const QString& clipboard)
{
    const QString lower = clipboard.toLower();
    // The lower-cased clipboard must contain "xdcc send" and one of "/msg" or "/ctcp", as in "/msg
    // Bot XDCC SEND #5"; anything else is silently left alone.
    if (!lower.contains(QLatin1String("xdcc send")) ||
        (!lower.contains(QLatin1String("/msg")) && !lower.contains(QLatin1String("/ctcp"))))
        return;
    const auto command = ParseReadyToUseCommand(clipboard);
    QString reason;
    // A parse failure or a refused command shows one message; AddCommand's reason goes only to the
    // trace.
    if (!command || !queuer.AddCommand(link, networkName, *command, &reason))
        ShowMessage(QStringLiteral("Clipboard format is not correct"));
    if (!reason.isEmpty()) Trace(QStringLiteral("[Engine.OpenCopiedCommand] -> ") + reason);
}

int Engine::ManualQueue(const ManualQueueRequest& request)
{
    // -1 means nothing was queued; a negative count from QueueManual is shown together with its
    // reason.
    if (!m_started || Closing()) return -1;
    if (m_networkList->Path().isEmpty()) {
        ShowMessage(QStringLiteral("*** Nothing queued: no network list file is open."));
        return -1;
    }
    NetworkListPackNetworks entries(*m_registry, *m_networkList);
    LinkQueuer queuer(*m_registry, entries, m_offers->Offers(), m_downloads->Queue());
    QString reason;
    const int queued = queuer.QueueManual(request, &reason);
    if (queued < 0) ShowMessage(QStringLiteral("*** Nothing queued: ") + reason);
    return queued;
}

bool Engine::QueueFromChat(const std::shared_ptr<TxIrcChannel>& channel, const QString& bot, const QString& packNo)
{
    if (!m_started || Closing()) return false;
    NetworkListPackNetworks entries(*m_registry, *m_networkList);
    LinkQueuer queuer(*m_registry, entries, m_offers->Offers(), m_downloads->Queue());
    QString reason;
    const auto request = queuer.QueueFromChat(channel, bot, packNo, &reason);
    // No request and no reason stays silent.
    if (!request && !reason.isEmpty()) ShowMessage(QStringLiteral("*** Nothing queued: ") + reason);
    return bool(request);
}

void Engine::OpenHandedOver(const QStringList& texts)
{
    if (!m_started || Closing())
        return;
    for (const QString& text : texts) {
        // Every handed-over text is logged before it is acted on.
        ShowMessage(QStringLiteral("** Handed over by another start: ") + text);
        // Queue files come as absolute paths; a link never starts with "/".
        if (QDir::isAbsolutePath(text))
            LoadQueueFile(text, false);
        else
            OpenLink(text);
    }
}

void Engine::LoadQueueFile(const QString& path, bool confirm)
{
    // Also guarded on m_queueFiles, because only Start creates it.
    if (!m_started || Closing() || !m_queueFiles)
        return;
    m_queueFiles->LoadBinaryQueue(path, confirm);
}

QString Engine::RunMarkerPath() const
{
    // This path is handed to the queue files as their run marker.
    return m_home.IniFolder() + QStringLiteral("running");
}

QString Engine::Caption() const
{
    // Gives "[name] - nets.xml", using only the file name of the start-up list, or "[name] -
    // none".
    const QString file = m_networkListPath.isEmpty() ? QStringLiteral("none")
                                                     : QFileInfo(m_networkListPath).fileName();
    return QStringLiteral("[%1] - %2").arg(QLatin1String(kProgramName), file);
}

QString Engine::MakeBackupFileName(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    // Separators the locale puts in are removed so the result is one file name. A date "20/02/05"
    // and time "14:03:07" give "back_200205_140307.qvl"; any other characters the locale uses
    // stay.
    QString name = QStringLiteral("back_") + locale.toString(when.date(), QLocale::ShortFormat)
                   + QLatin1Char('_') + locale.toString(when.time(), QLocale::LongFormat)
                   + QStringLiteral(".qvl");
    for (QChar c : {QChar(u' '), QChar(u'/'), QChar(u':'), QChar(u'\\')})
        name.remove(c);
    return name;
}

void Engine::OpenDebugLog()
{
    const QString path = m_home.LogsFolder() + QStringLiteral("debug.log");
    // On failure neither the trace writer nor the flush timer is set up, and the start goes on.
    if (!m_debugLog.Open(path)) {
        ShowMessage(QStringLiteral("*** Can't open the debug log (%1).").arg(path));
        return;
    }
    SetTraceWriter(&m_debugLog);
    m_debugLog.AddLine(LocaleDateTimeText(QDateTime::currentDateTime()));
    m_debugLogTimer.start();
}

void Engine::ShowBanner()
{
    ShowMessage(QStringLiteral("[%1 v2.2.0.0 (20/02/2005)]").arg(QLatin1String(kProgramName).toString().toUpper()));
    ShowMessage(QString(81, QLatin1Char('=')));
    if (m_settings.disablerecovery)
        ShowMessage(QStringLiteral("** Automatic queue recovery has been disabled!!"));
    else
        ShowMessage(QStringLiteral("** Automatic queue backup file : ") + m_backupFileName);
}

bool Engine::CompleteSetup(const QString& nick, const QString& fullName, const QString& email)
{
    // The new nick takes first place. old[0] is replaced, and later entries equal to the nick in
    // any letter case are dropped: ["guest","Bob","carol"] with "bob" gives ["bob","carol"].
    const QStringList old = NickList();
    QStringList nicks{nick};
    for (qsizetype i = 1; i < old.size(); ++i) {
        if (old[i].compare(nick, Qt::CaseInsensitive) != 0)
            nicks.append(old[i]);
    }
    const bool written = m_store.WriteValues(QStringLiteral("settings"),
                                             {{QStringLiteral("nicks"), nicks.join(QLatin1Char(','))},
                                              {QStringLiteral("name"), fullName},
                                              {QStringLiteral("email"), email},
                                              {QStringLiteral("identname"), nick},
                                              {QStringLiteral("firststart"), QStringLiteral("0")},
                                              {QStringLiteral("secondstart"), QStringLiteral("1")}});
    // Connection threads copy the list while this runs: swapped whole.
    m_nickList.Store(nicks);
    // Memory is updated even when the write failed; the return value reports only the write.
    m_settings.name = fullName;
    m_settings.email = email;
    m_settings.identname = nick;
    m_settings.firststart = false;
    m_settings.secondstart = true;
    return written;
}

bool Engine::SetNickList(const QStringList& nicks)
{
    QStringList cleaned;
    // Entries are trimmed and blank ones dropped. An all-blank list changes nothing and returns
    // false.
    for (const QString& nick : nicks) {
        if (!nick.trimmed().isEmpty()) cleaned.append(nick.trimmed());
    }
    if (cleaned.isEmpty()) return false;
    // A failed write also leaves the list in memory unchanged.
    if (!m_store.WriteString(QStringLiteral("nicks"), cleaned.join(QLatin1Char(',')))) return false;
    m_nickList.Store(cleaned);
    return true;
}

bool Engine::SetDNSServers(const QStringList& servers)
{
    QStringList cleaned;
    for (const QString& server : servers) {
        if (!server.trimmed().isEmpty()) cleaned.append(server.trimmed());
    }
    if (cleaned.isEmpty()) return false;
    if (!m_store.WriteString(QStringLiteral("dnsservers"), cleaned.join(QLatin1Char(',')))) return false;
    m_dnsServers = cleaned;
    return true;
}

QStringList Engine::RedetectDNSServers()
{
    // When detection finds nothing or the write fails, the current list is kept and returned.
    const QStringList detected = m_store.DetectDNSServerList();
    SetDNSServers(detected);
    return m_dnsServers;
}

bool Engine::SetPrimaryDnsServer(const QString& address)
{
    // ["a","b","c"] with " C" gives ["c","b"]: the old first entry is always replaced, even when
    // it differs from the address.
    const QString server = address.trimmed().toLower();
    if (server.isEmpty())
        return false;
    // The address takes the first entry's place; other copies of it go.
    QStringList servers{server};
    for (qsizetype i = 1; i < m_dnsServers.size(); ++i) {
        if (m_dnsServers[i].compare(server, Qt::CaseInsensitive) != 0)
            servers.append(m_dnsServers[i]);
    }
    // The list in memory changes before the write, so it stays changed when the write fails.
    m_dnsServers = servers;
    return m_store.WriteString(QStringLiteral("dnsservers"), servers.join(QLatin1Char(',')));
}

bool Engine::StoreSwitch(const QString& key, bool Settings::*field, bool value)
{
    // The member pointer lets one method store any bool field under its key; memory changes
    // whatever the write returns.
    m_settings.*field = value;
    return m_store.WriteBool(key, value);
}

bool Engine::StoreNumber(const QString& key, int Settings::*field, int value)
{
    // Same as StoreSwitch for int fields: memory is set before the write and kept if the write
    // fails.
    m_settings.*field = value;
    return m_store.WriteInt(key, value);
}

} // namespace quillon
