#pragma once

#include "common/cachedlinewriter.h"
#include "common/snapshot.h"
#include "core/datahome.h"
#include "core/settings.h"
#include "core/settingsstore.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/tdxconnectqueue.h"
#include "common/tmwhashstrings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

namespace quillon {

class ConnectPump;
class DownloadController;
class IrcNotificationHandlers;
class NetworkListCommands;
class IrcProcessingHooks;
class IrcWindows;
class NetworkList;
class OffersController;
class TTCPIdentDaemon;
class TxIrcNetwork;
class TMsgPump;
class UserPrompt;

// The client's controller without any window: it owns the program-wide
// structures (folders, settings, lists, debug log, and later the networks,
// offers and queue), runs the start-up steps in their fixed order and the
// orderly shutdown. The main window and the headless runner both present it;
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
    // nick, ignore and DNS server lists. False when the data home cannot be
    // made; the reason has then been told to the user.
    bool Start();

    // Sets the closing flag, which every loop and handler checks, shuts the
    // notification pump down (pending records are freed unhandled), writes
    // the last trace and closes the debug log (flushing it). Safe to call twice.
    void Shutdown();

    // All networks by name (case-insensitive), in the registry's hash order.
    using NetworkRegistry = TmwHashStrings<std::shared_ptr<TxIrcNetwork>>;
    NetworkRegistry& Networks() { return m_networks; }
    TDXConnectQueue& ConnectQueue() { return m_connectQueue; }
    // Creates a network under the lower-cased name, registers it and puts it
    // into the connect queue; an existing network of that name is returned
    // as it is.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name);
    // Takes the network out of the registry and the connect queue; it is
    // destroyed (disconnecting first) when the last reference goes.
    void RemoveNetwork(const QString& name);

    // Starts the connection thread of a network with the current settings.
    void StartConnection(TxIrcNetwork& network);

    // Adds a line to the main message log.
    void ShowMessage(const QString& text);

    bool Closing() const { return m_closing.load(std::memory_order_relaxed); }
    const DataHome& Home() const { return m_home; }

    // The notification pump of the connection threads: null before Start;
    // after Shutdown it still exists but frees whatever is posted.
    TMsgPump* Pump() const { return m_pump.get(); }
    // The IRC engine's notification handlers (null before Start); later
    // subsystems set their hooks and window sink there.
    IrcNotificationHandlers* NotificationHandlers() const { return m_notificationHandlers.get(); }
    // What networks and channels need from the program.
    IrcContext& Irc() { return m_ircContext; }
    // The attention list and memo that connection threads write to.
    IrcAttention& Attention() { return m_attention; }
    // What message processing asks of the offers and download side, and of
    // the windows; set before any network connects. Null: neutral answers.
    void SetProcessingHooks(IrcProcessingHooks* hooks);
    void SetIrcWindows(IrcWindows* windows);
    IrcCounters& Counters() { return m_counters; }
    // The offers database with its GUI job queue, and the hooks through which
    // the IRC engine reaches them (set up by the constructor and Start).
    OffersController& Offers() { return *m_offers; }
    // The download queue with its scheduler, bot replies and DCC offers.
    DownloadController& Downloads() { return *m_downloads; }
    const Settings& CurrentSettings() const { return m_settings; }
    SettingsStore& Store() { return m_store; }

    // "qvl/back_<date>_<time>.qvl", or "" before Start.
    QString BackupFileName() const { return m_backupFileName; }
    // The network list file in "ini/", or "" when none is set.
    QString NetworkListPath() const { return m_networkListPath; }
    // The network list: its document and the operations that keep the
    // document, the networks and the file in step. Loaded by Start.
    NetworkList& NetList() { return *m_networkList; }
    // The ident server: null before Start; listening only with "identenabled".
    TTCPIdentDaemon* IdentDaemon() const { return m_identDaemon.get(); }
    // OnIdent of the ident server: the request and the reply in the message log.
    void XiRCIdent(const QString& peerAddress, QString& reply, const QString& query);
    // "[Quillon] - <network list file name>" or "[Quillon] - none".
    QString Caption() const;

    QStringList NickList() const { return *m_nickList.Load(); }
    const QStringList& DNSServers() const { return m_dnsServers; }
    const QStringList& IgnoreList() const { return m_ignoreList; }
    bool AddToIgnoreList(const QString& mask);
    // nick!user@host matches a mask of the ignore list ("*" and "?" wildcards, case ignored).
    bool IgnoreMaskMatches(const QString& nickUserHost) const;
    bool RemoveFromIgnoreList(const QString& mask);

    bool AutoConnect() const { return m_autoConnect; }
    bool AutoJoin() const { return m_autoJoin; }
    void SetAutoConnect(bool on);
    void SetAutoJoin(bool on);

    // The connect pump (its timer runs from Start to Shutdown) and the
    // commands of the network list.
    ConnectPump& ConnectionPump() { return *m_connectPump; }
    NetworkListCommands& NetworkCommands() { return *m_networkCommands; }
    // Set while a long command runs; closing is refused meanwhile.
    bool Busy() const { return m_busy; }
    void SetBusy(bool busy);

    // Builds "back_" + date + "_" + time + ".qvl" with spaces, "/", ":" and
    // "\" removed, in the locale's short date and long time formats.
    static QString MakeBackupFileName(const QDateTime& when);

signals:
    void messageLogged(const QString& text);
    void switchesChanged();
    void busyChanged(bool busy);

private:
    void OpenDebugLog();
    void ShowBanner();

    DataHome m_home;
    UserPrompt& m_prompt;
    SettingsStore m_store;
    Settings m_settings;
    CachedLineWriter m_debugLog;
    QTimer m_debugLogTimer;
    std::atomic<bool> m_closing{false};
    bool m_started = false;
    QString m_backupFileName;
    QString m_networkListPath;
    // Connection threads read it (nick collisions) while settings may replace it.
    Snapshot<QStringList> m_nickList;
    QStringList m_dnsServers;
    QStringList m_ignoreList;
    std::unique_ptr<NetworkList> m_networkList;
    std::unique_ptr<TTCPIdentDaemon> m_identDaemon;
    bool m_autoConnect = false;
    bool m_autoJoin = false;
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
    TDXConnectQueue m_connectQueue;
    // Last: networks and their threads go before the pump they post to.
    NetworkRegistry m_networks;
    bool m_busy = false;
    // After the networks, so destroyed before them: they only refer to them.
    std::unique_ptr<ConnectPump> m_connectPump;
    std::unique_ptr<NetworkListCommands> m_networkCommands;
};

} // namespace quillon
