#pragma once

#include "common/cachedlinewriter.h"
#include "common/snapshot.h"
#include "core/datahome.h"
#include "core/settings.h"
#include "core/settingsstore.h"
#include "irc/connectswitches.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkregistry.h"
#include "netlist/actionsbracket.h"
#include "offers/packlistfile.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class ConnectPump;
class DownloadController;
class IgnoreList;
class IrcNotificationHandlers;
class NetworkListCommands;
class UnfinishedRequestPlaces;
class IrcWindows;
class LinkQueuer;
class MaintenanceTimer;
class NetworkCleanUp;
class NetworkList;
class NetworkRegistry;
class NetworkRemoval;
class NetworkListPackNetworks;
class OffersController;
class ProgramCleanUpActions;
class QueueFiles;
class TTCPIdentDaemon;
class TxIrcChannel;
class TxIrcNetwork;
class TMsgPump;
class UserPrompt;
struct ManualQueueRequest;
struct XdccLink;

// The composition root: it owns the program-wide structures (folders,
// settings, debug log, the networks, offers and queue, the network list),
// wires the subsystems to each other, runs the start-up steps in their fixed
// order and the orderly shutdown. The main window and the headless runner both present it;
// everything it wants the user to see goes out through signals or the
// UserPrompt it was given.
class Engine : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kProgramName = "Quillon";

    Engine(const DataHome& home, UserPrompt& prompt, QObject* parent = nullptr);
    ~Engine() override;

    // The start-up steps that need no window: folders, default settings on
    // first start, settings, back-up file name, banner, switches, debug log,
    // network list, nick, ignore and DNS server lists, ident server, pump.
    // False when the data home cannot be made; the reason has then been told
    // to the user.
    bool Start();

    // First says goodbye: every logged-in network sends QUIT with the
    // "quitmessage" setting and the servers get kQuitBoundMs in all to close
    // those connections. Then sets the closing flag, which every loop and
    // handler checks, shuts the notification pump down (pending records are
    // freed unhandled), writes the last trace and closes the debug log
    // (flushing it). Safe to call twice, also from an event handled while
    // the first call waits.
    void Shutdown();
    static constexpr int kQuitBoundMs = 2000;
    bool Closing() const { return m_closing.load(std::memory_order_relaxed); }
    // False while a busy command of the network list runs.
    bool CanClose() const;

    const DataHome& Home() const { return m_home; }
    const Settings& CurrentSettings() const { return m_settings; }

    // The subsystems the faces present.
    NetworkRegistry& Networks() { return *m_registry; }
    NetworkList& NetList() { return *m_networkList; }
    // Removing networks and channels with their requests, packs and bots.
    NetworkRemoval& Removals() { return *m_removal; }
    NetworkListCommands& NetworkCommands() { return *m_networkCommands; }
    ConnectPump& ConnectionPump() { return *m_connectPump; }
    ConnectSwitches& Switches() { return m_switches; }
    IgnoreList& Ignored() { return *m_ignoreList; }
    OffersController& Offers() { return *m_offers; }
    DownloadController& Downloads() { return *m_downloads; }
    IrcCounters& Counters() { return m_counters; }
    // The timed clean-up of empty channels and leaving of idle ones, the
    // bracket that editing commands take to hold them off, and their timer
    // (running from Start in both faces).
    NetworkCleanUp& CleanUp() { return *m_networkCleanUp; }
    ActionsBracket& Actions() { return m_actionsBracket; }
    MaintenanceTimer& Maintenance() { return *m_maintenanceTimer; }
    IrcAttention& Attention() { return m_attention; }
    // What networks and channels need from the program (tests build networks with it).
    IrcContext& Irc() { return m_ircContext; }
    // The notification pump of the connection threads: null before Start;
    // after Shutdown it still exists but frees whatever is posted.
    TMsgPump* Pump() const { return m_pump.get(); }
    // The ident server: null before Start; listening only with "identenabled".
    TTCPIdentDaemon* IdentDaemon() const { return m_identDaemon.get(); }
    // Which chat and message windows are open; null (the default) for none.
    void SetIrcWindows(IrcWindows* windows);

    // Adds a line to the main message log. Lines logged while nothing
    // listens to messageLogged are kept (the first kMaxUnheardMessages) for
    // the face that connects later.
    void ShowMessage(const QString& text);
    QStringList TakeUnheardMessages();
    static constexpr int kMaxUnheardMessages = 1000;
    // How a link reached the program: given to a start (the command line or
    // a later start's hand-over), or copied to the clipboard.
    enum class LinkOrigin : quint8 { Started, Clipboard };
    // What a window adds to links: the "URL link" dialog (the network chosen,
    // or nothing when the user cancelled) and the clipboard's text (for the
    // copied request command that may follow a link). Without them a link
    // goes to the network that lists its host, or one named after the host.
    struct LinkFace
    {
        std::function<std::optional<QString>(const XdccLink&)> chooseNetwork;
        std::function<QString()> clipboardText;
    };
    void SetLinkFace(LinkFace face) { m_linkFace = std::move(face); }
    // An irc:// or xdcc:// link: adds the network (the one that already lists
    // the link's server, else the one the user chooses, or with
    // "fastaddirclinks" the one named after the host), the server and the
    // channel to the network list file, and queues an xdcc:// link's pack
    // (once). After a started link, with "readytouse", a copied request
    // command in the clipboard is queued too. A link that cannot be used is
    // reported in the message log. Nothing before Start, while closing, or
    // while no network list file is open.
    void OpenLink(const QString& text, LinkOrigin origin = LinkOrigin::Started);
    // "Manually add to queue": the checked form's packs, its network,
    // channel and bot added where missing (to the network list file). The
    // number of packs queued, or -1 (the reason in the message log).
    int ManualQueue(const ManualQueueRequest& request);
    // "/msg bot XDCC SEND #n" in the channel's chat window; false when the
    // bot already has a request for the pack or it could not be queued
    // (the reason in the message log).
    bool QueueFromChat(const std::shared_ptr<TxIrcChannel>& channel, const QString& bot, const QString& packNo);
    // What a later start on this data home handed over: a queue file (an
    // absolute path) is loaded, anything else is opened as a link.
    // Each text is shown in the message log.
    void OpenHandedOver(const QStringList& texts);
    // The queue files: back-up, export, loads. Null before Start.
    QueueFiles* QueueFileStore() const { return m_queueFiles.get(); }
    // Loads a queue file in slices after any load already running. Nothing
    // before Start or while closing.
    void LoadQueueFile(const QString& path, bool confirm);
    // The back-up the last run left when it did not end in order (found at
    // Start), else "".
    QString UncleanBackup() const { return m_uncleanBackup; }
    // "ini/running": present while a run is in progress.
    QString RunMarkerPath() const;
    // "[Quillon] - <network list file name>" or "[Quillon] - none".
    QString Caption() const;
    // "qvl/back_<date>_<time>.qvl", or "" before Start.
    QString BackupFileName() const { return m_backupFileName; }
    QStringList NickList() const { return *m_nickList.Load(); }
    const QStringList& DNSServers() const { return m_dnsServers; }

    // The settings file, for the windows that write single keys (positions,
    // column visibility, check items).
    SettingsStore& Store() { return m_store; }
    // The first-start wizard's answers: the nick goes first in the nick list
    // (the same list in memory and in the file), the full name and e-mail
    // and the ident name (the nick) are stored and used from now on;
    // "firststart" is switched off and "secondstart" on. False when the
    // settings file cannot be written.
    bool CompleteSetup(const QString& nick, const QString& fullName, const QString& email);
    // The nick list as the settings dialog edits it, in its order: stored at
    // once and handed to the connection threads as a new snapshot. False
    // (nothing changed) for an empty list or when the file cannot be written.
    bool SetNickList(const QStringList& nicks);
    // The DNS server list likewise, used by the next connection.
    bool SetDNSServers(const QStringList& servers);
    // "Redetect DNS servers": the system's servers ("127.0.0.1" when none),
    // stored and used from now on.
    QStringList RedetectDNSServers();
    // The primary DNS server: the address replaces the first entry of the
    // server list, other copies of it leave the list, and the list is stored
    // at once.
    bool SetPrimaryDnsServer(const QString& address);
    // Stores one [settings] switch and keeps the copy in memory in step.
    bool StoreSwitch(const QString& key, bool Settings::*field, bool value);
    // The same for one [settings] number.
    bool StoreNumber(const QString& key, int Settings::*field, int value);

    // What taking new settings into use came to.
    struct AppliedSettings
    {
        // The ident server listens now.
        bool identRunning = false;
        // Why it could not start ("" when it runs or is switched off).
        QString identError;
    };
    // The settings dialog's OK: takes the settings file's values into use
    // while the client runs. Re-reads the settings, the nick list (handed to
    // the connection threads as a new snapshot) and the DNS server list;
    // every network starts again at its first nick; every running transfer
    // paces to the new bandwidth limit; the ident server stops, or
    // (re)starts when it was off or its port, name or system changed; the
    // timed clean-up follows its switches. Then settingsApplied, for the
    // windows (colours, time stamps). Nothing before Start or while closing.
    AppliedSettings ApplySettings();
    // Why the ident server could not start the last time it was asked to, or "".
    QString IdentError() const { return m_identError; }
    // A reason to add to a failed start of the ident server (ports below
    // 1024 need privileges on Linux), or "".
    static QString IdentPortHint(const QString& port, const QString& error);

    // "Dump Database": every pack of the offers database as a packet list
    // file at DumpDatabasePath() (replaced whole), the outcome also in the
    // message log. No packs: no file, Written false.
    PackListResult DumpDatabase();
    // "database.qvp" in the data home.
    QString DumpDatabasePath() const;

    // Builds "back_" + date + "_" + time + ".qvl" with spaces, "/", ":" and
    // "\" removed, in the locale's short date and long time formats.
    static QString MakeBackupFileName(const QDateTime& when);

signals:
    void messageLogged(const QString& text);
    // A timed maintenance action began (true) or ended: the window turns its
    // editing menus off meanwhile.
    void maintenanceRunning(bool running);
    // New settings were taken into use (ApplySettings).
    void settingsApplied();

private:
    void OpenDebugLog();
    void ShowBanner();
    void StartConnection(TxIrcNetwork& network);
    // The request command a user copied before opening a link: its pack is
    // queued on the link's network and channel.
    void OpenCopiedCommand(LinkQueuer& queuer, const XdccLink& link, const QString& networkName,
                           const QString& clipboard);
    // OnIdent of the ident server: the request and the reply in the message log.
    void XiRCIdent(const QString& peerAddress, QString& reply, const QString& query);
    // Starts the ident server with the settings' port and names; the reason
    // in m_identError and the message log when it cannot listen.
    bool StartIdent();

    DataHome m_home;
    UserPrompt& m_prompt;
    SettingsStore m_store;
    Settings m_settings;
    CachedLineWriter m_debugLog;
    QTimer m_debugLogTimer;
    std::atomic<bool> m_closing{false};
    bool m_started = false;
    bool m_shuttingDown = false;
    QString m_backupFileName;
    QString m_uncleanBackup;
    QStringList m_unheardMessages;
    LinkFace m_linkFace;
    QString m_networkListPath;
    // Connection threads read it (nick collisions) while settings may replace it.
    Snapshot<QStringList> m_nickList;
    QStringList m_dnsServers;
    std::unique_ptr<IgnoreList> m_ignoreList;
    std::unique_ptr<TTCPIdentDaemon> m_identDaemon;
    QString m_identError;
    ConnectSwitches m_switches;
    IrcCounters m_counters;
    IrcContext m_ircContext;
    // Outlives the networks: their threads raise attention until they are joined.
    IrcAttention m_attention{&m_closing};
    // Declared after what they use: the pump goes first, then its handlers.
    // Outlives the pump and the networks: their threads and records reach it.
    std::unique_ptr<OffersController> m_offers;
    // After the offers (its requests hold packs), before the pump (whose
    // handlers reach it) and the networks (whose threads ask its hooks).
    std::unique_ptr<DownloadController> m_downloads;
    std::unique_ptr<IrcNotificationHandlers> m_notificationHandlers;
    std::unique_ptr<TMsgPump> m_pump;
    // Last: networks and their threads go before the pump they post to.
    std::unique_ptr<NetworkRegistry> m_registry;
    // After the networks, so destroyed before them: they only refer to them.
    std::unique_ptr<ConnectPump> m_connectPump;
    // Refers to the registry and the pump: goes first.
    std::unique_ptr<NetworkList> m_networkList;
    std::unique_ptr<NetworkRemoval> m_removal;
    // Before the commands, which hold it.
    std::unique_ptr<UnfinishedRequestPlaces> m_unfinishedRequests;
    std::unique_ptr<NetworkListCommands> m_networkCommands;
    // Refers to the queue, the offers and the network list: goes first.
    std::unique_ptr<NetworkListPackNetworks> m_packNetworks;
    std::unique_ptr<QueueFiles> m_queueFiles;
    // Refer to the networks, the list, the pump, the requests and the offers: go first.
    ActionsBracket m_actionsBracket;
    std::unique_ptr<ProgramCleanUpActions> m_cleanUpActions;
    std::unique_ptr<NetworkCleanUp> m_networkCleanUp;
    std::unique_ptr<MaintenanceTimer> m_maintenanceTimer;
};

} // namespace quillon
