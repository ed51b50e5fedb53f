/*
 * Drives the client's start-up and shutdown without a window. The constructor points the shared
 * IrcContext at the engine's counters, closing flag, logs folder, nick list and prompt, and routes
 * network callbacks back into ShowMessage and StartConnection. Start runs the fixed start-up order
 * and builds the notification handlers and pump last. Shutdown raises the closing flag once, stops
 * the pump and closes the debug log. Networks live in the registry under their lower-cased names
 * and sit in the connect queue alongside it.
 */
#include "core/engine.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "core/userprompt.h"
#include "irc/connectionsettings.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/tmsgpump.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace quillon {

namespace {

constexpr int kDebugLogCheckMs = 1000;

QString LocaleDateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::LongFormat);
}

} // namespace

Engine::Engine(const DataHome& home, UserPrompt& prompt, QObject* parent)
    : QObject(parent), m_home(home), m_prompt(prompt), m_store(home.SettingsPath())
{
    m_debugLogTimer.setInterval(kDebugLogCheckMs);
    // Each second the cached debug log is asked whether its buffered lines are due to be written.
    connect(&m_debugLogTimer, &QTimer::timeout, this, [this] { m_debugLog.FlushIfDue(); });

    m_ircContext.counters = &m_counters;
    m_ircContext.closing = &m_closing;
    m_ircContext.logsFolder = m_home.LogsFolder();
    m_ircContext.nickList = &m_nickList;
    m_ircContext.prompt = &m_prompt;
    // These callbacks capture this, so they may only run while the engine exists.
    m_ircContext.showMessage = [this](const QString& text) { ShowMessage(text); };
    m_ircContext.startConnection = [this](TxIrcNetwork& network) { StartConnection(network); };
}

Engine::~Engine()
{
    Shutdown();
}

bool Engine::Start()
{
    // m_started is set only at the very end, so a call that failed part-way can be retried, while
    // a repeat after success does nothing.
    if (m_started)
        return true;

    QString error;
    if (!m_home.EnsureFolders(&error)) {
        m_prompt.tell(UserPrompt::Kind::Error, error);
        return false;
    }
    // This runs only on first start. The downloads folder is made so the default settings can name
    // it. A failed write is told to the user but does not stop start-up; ReadSettings then reads
    // whatever exists.
    if (!QFileInfo::exists(m_home.SettingsPath())) {
        MakeFolders(m_home.DownloadsFolder());
        if (!m_store.WriteDefaultSettings(m_home.DownloadsFolder(), &error))
            m_prompt.tell(UserPrompt::Kind::Error, error);
    }

    SettingsReadResult read = m_store.ReadSettings(m_prompt);
    m_settings = read.settings;

    m_backupFileName = m_home.BackupFolder() + MakeBackupFileName(QDateTime::currentDateTime());
    ShowBanner();
    for (const QString& warning : read.warnings)
        ShowMessage(warning);

    // An empty defaultloadonstartup means no network list, and Caption then shows "none".
    m_networkListPath = m_settings.defaultloadonstartup.isEmpty()
                            ? QString()
                            : m_home.IniFolder() + m_settings.defaultloadonstartup;

    m_autoConnect = !m_settings.disableac;
    m_autoJoin = !m_settings.disableaj;

    // A debug log that cannot be opened only produces a message. Start-up continues with no trace
    // writer and no flush timer.
    OpenDebugLog();

    m_nickList = m_store.ReadNickList();
    m_ignoreList = m_store.ReadIgnoreList();
    m_dnsServers = m_store.ReadDNSServerList();

    // Last: from here on connection threads may hand their results over.
    m_notificationHandlers = std::make_unique<IrcNotificationHandlers>(m_ircContext);
    m_pump = std::make_unique<TMsgPump>(&m_closing);
    m_notificationHandlers->Register(*m_pump);

    m_started = true;
    return true;
}

void Engine::Shutdown()
{
    // exchange lets only the first call proceed. The destructor's call after an explicit Shutdown
    // returns at once.
    if (m_closing.exchange(true))
        return;
    m_debugLogTimer.stop();
    if (m_pump)
        m_pump->Shutdown();
    Trace(QStringLiteral("[FormCloseQuery]-H"));
    // The writer is unset before Close, so no trace line is aimed at the debug log once it is
    // closed.
    SetTraceWriter(nullptr);
    m_debugLog.Close();
}

std::shared_ptr<TxIrcNetwork> Engine::AddNetwork(const QString& name)
{
    // Lookup is by lower-cased name, so "EFnet" and "efnet" give the same network.
    const QString key = LowerName(name);
    if (auto existing = m_networks.Find(key))
        return existing;
    auto network = std::make_shared<TxIrcNetwork>(m_ircContext);
    network->Name = key;
    m_networks.Add(key, network);
    m_connectQueue.AddToQueue(network);
    return network;
}

void Engine::RemoveNetwork(const QString& name)
{
    const QString key = LowerName(name);
    if (auto network = m_networks.Find(key)) {
        // The queue is cleared first. The local shared_ptr keeps the network alive until both the
        // queue and the registry have let it go.
        m_connectQueue.DeleteFromQueue(network.get());
        m_networks.Remove(key);
    }
}

void Engine::StartConnection(TxIrcNetwork& network)
{
    auto thread = std::make_unique<TxThread>(network, ConnectionSettings::FromSettings(m_settings, m_dnsServers),
                                             m_pump.get(), &m_closing);
    // The raw pointer is taken before the move, because thread is empty afterwards and the network
    // then owns it.
    TxThread* started = thread.get();
    network.SetThread(std::move(thread));
    started->Start();
}

void Engine::ShowMessage(const QString& text)
{
    emit messageLogged(text);
}

QString Engine::Caption() const
{
    const QString file = m_networkListPath.isEmpty() ? QStringLiteral("none")
                                                     : QFileInfo(m_networkListPath).fileName();
    return QStringLiteral("[%1] - %2").arg(QLatin1String(kProgramName), file);
}

bool Engine::AddToIgnoreList(const QString& mask)
{
    const bool added = m_store.AddToIgnoreList(mask);
    // The list is read back from the store after a change. On false nothing changed and the cached
    // list stays as it was.
    if (added)
        m_ignoreList = m_store.ReadIgnoreList();
    return added;
}

bool Engine::RemoveFromIgnoreList(const QString& mask)
{
    const bool removed = m_store.RemoveFromIgnoreList(mask);
    if (removed)
        m_ignoreList = m_store.ReadIgnoreList();
    return removed;
}

void Engine::SetAutoConnect(bool on)
{
    m_autoConnect = on;
    emit switchesChanged();
}

void Engine::SetAutoJoin(bool on)
{
    m_autoJoin = on;
    emit switchesChanged();
}

QString Engine::MakeBackupFileName(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString name = QStringLiteral("back_") + locale.toString(when.date(), QLocale::ShortFormat)
                   + QLatin1Char('_') + locale.toString(when.time(), QLocale::LongFormat)
                   + QStringLiteral(".qvl");
    // Characters unfit for file names are dropped. For example, a long time of "9:05:07 AM"
    // contributes "90507AM".
    for (QChar c : {QChar(u' '), QChar(u'/'), QChar(u':'), QChar(u'\\')})
        name.remove(c);
    return name;
}

void Engine::OpenDebugLog()
{
    const QString path = m_home.LogsFolder() + QStringLiteral("debug.log");
    // Without an open log the timer is never started.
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

} // namespace quillon
