/*
 * Runs the whole Engine from a throwaway directory for integration tests. The constructor builds a
 * settings map. Start writes that map as settings.ini under the temp home, creates the download
 * folders, starts the engine and hooks its signals. Queue, Connect and the Wait helpers then act
 * on that running engine. Signal handlers collect log messages into m_log and per-request state
 * changes into m_history, which Describe, LogContains and History read back. Every wait keeps the
 * main thread's event loop turning so queued signals and cross-thread calls still arrive. Queue,
 * Connect and WaitJoined dereference m_engine, so they need a successful Start first.
 */
#include "downloadharness.h"

#include "core/datahome.h"
#include "app/engine.h"
#include "irc/connectpump.h"
#include "irc/networkregistry.h"
#include "offers/offerscontroller.h"
#include "offers/packlistnetworks.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "queue/downloadcontroller.h"
#include "queue/linkqueuer.h"
#include "queue/txircrequest.h"
#include "queue/xdcclink.h"
#include "support/peers/rawircclient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace quillon::test {

namespace {

// Slice of a raw client's read between two rounds of the main thread's events.
constexpr std::chrono::milliseconds kReadSlice(10);
// Number of trailing log lines Describe appends: with 100 logged lines it shows the last 40, and
// with fewer than 40 it shows them all.
constexpr int kLogTailLines = 40;

} // namespace

DownloadHarness::DownloadHarness(const QString& nick, const QMap<QString, QString>& settings) : m_nick(nick)
{
    // m_dir is declared before m_settings, so it already exists here and filePath works. The
    // download path keeps a trailing slash, which downloadDir() strips again. An empty
    // completeddir means Start creates no completed folder.
    m_settings = {
        {QStringLiteral("nicks"), nick},
        {QStringLiteral("name"), QStringLiteral("Quillon Test")},
        {QStringLiteral("email"), QStringLiteral("quill@example.org")},
        {QStringLiteral("downloaddir"), m_dir.filePath(QStringLiteral("downloads")) + QLatin1Char('/')},
        {QStringLiteral("completeddir"), QString()},
        {QStringLiteral("disableac"), QStringLiteral("0")},
        {QStringLiteral("disableaj"), QStringLiteral("0")},
        {QStringLiteral("firststart"), QStringLiteral("0")},
        {QStringLiteral("secondstart"), QStringLiteral("0")},
        {QStringLiteral("dnsservers"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("identenabled"), QStringLiteral("0")},
        {QStringLiteral("maxtransfers"), QStringLiteral("5")},
    };
    // Caller entries replace defaults key by key, and keys the defaults lack are added.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        m_settings[it.key()] = it.value();
}

DownloadHarness::~DownloadHarness()
{
    // Stops the engine before it is destroyed. Shutdown does nothing if Start never ran.
    Shutdown();
    // Reset explicitly because members die in reverse order: m_history and m_log would be
    // destroyed before m_engine, while the engine's connected lambdas still write to them through
    // this.
    m_engine.reset();
}

QString DownloadHarness::downloadDir() const
{
    // cleanPath drops the trailing slash, so ".../downloads/" is returned as ".../downloads".
    return QDir::cleanPath(m_settings.value(QStringLiteral("downloaddir")));
}

QString DownloadHarness::completedDir() const
{
    const QString dir = m_settings.value(QStringLiteral("completeddir"));
    return dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

bool DownloadHarness::Start(int inactivityTimeoutMs, int settleMs)
{
    // QMap iterates in key order, so the file lists the settings sorted by key under one section.
    QByteArray ini = "[settings]\n";
    for (auto it = m_settings.begin(); it != m_settings.end(); ++it)
        ini += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
    // Written before the Engine is built from this same home.
    m_dir.write(QStringLiteral("home/ini/settings.ini"), ini);
    QDir().mkpath(downloadDir());
    if (!completedDir().isEmpty()) QDir().mkpath(completedDir());

    m_engine = std::make_unique<Engine>(DataHome(m_dir.filePath(QStringLiteral("home"))), m_prompt);
    // Connected before Start so messages logged during the start also land in m_log.
    QObject::connect(m_engine.get(), &Engine::messageLogged,
                     [this](const QString& text) { m_log.append(text); });
    if (!m_engine->Start()) {
        // On failure the prompt's told lines become the reason errorString() returns.
        m_error = QStringLiteral("the engine did not start: ") + m_prompt.told.join(QLatin1Char('\n'));
        return false;
    }
    DownloadQueue& queue = m_engine->Downloads().Queue();
    QObject::connect(&queue, &DownloadQueue::requestStateChanged, [this](quint64 id, RequestState state) {
        QList<RequestState>& states = m_history[id];
        // Only repeats in a row are dropped: A, A, B is stored as A, B, and a later A still gives
        // A, B, A.
        if (states.isEmpty() || states.last() != state)
            states.append(state);
    });
    queue.SetProcessingTiming({0, 0});
    // Defaults are 10000 ms inactivity and 0 ms settle, from Start's declaration.
    m_engine->Downloads().Dcc().SetTransferTiming(inactivityTimeoutMs, settleMs);
    return true;
}

std::shared_ptr<TXiRCRequest> DownloadHarness::Queue(const QString& text)
{
    QString error;
    const auto link = ParseLink(text, &error);
    if (!link) {
        m_error = QStringLiteral("bad link %1: %2").arg(text, error);
        return {};
    }
    // The pack-list view and the LinkQueuer are built fresh for each call. A later success does
    // not clear an earlier m_error.
    RegistryPackListNetworks entries(m_engine->Networks());
    auto request = LinkQueuer(m_engine->Networks(), entries, m_engine->Offers().Offers(), m_engine->Downloads().Queue())
                       .AddLink(*link, {}, &error);
    if (!request) m_error = QStringLiteral("link %1 not queued: %2").arg(text, error);
    return request;
}

void DownloadHarness::Connect()
{
    m_engine->Switches().SetAutoConnect(true);
    m_engine->Switches().SetAutoJoin(true);
    // The pump ticks every 1000 ms, so connecting and joining start within a second.
    m_engine->ConnectionPump().SetInterval(1000);
    m_engine->ConnectionPump().Start();
}

bool DownloadHarness::WaitJoined(const QString& network, const QString& channel,
                                 std::chrono::milliseconds timeout)
{
    return WaitFor(
        [&] {
            // The network is found by its lowercased name, so "Local" matches. The channel name is
            // passed on as given.
            const auto net = m_engine->Networks().Find(network.toLower());
            if (!net || net->Status() != NetworkStatus::Loggedin) return false;
            const auto chan = net->FindChannel(channel);
            return chan && chan->Status() == ChannelStatus::Joined;
        },
        timeout);
}

void DownloadHarness::Shutdown()
{
    // m_shutdown is set before the call, so a second call, including the destructor's, returns at
    // once.
    if (!m_engine || m_shutdown) return;
    m_shutdown = true;
    m_engine->Shutdown();
}

bool DownloadHarness::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so a condition that is already true succeeds
    // even with a zero timeout. After each event round of up to 20 ms it is tested again before
    // expiry is checked.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool DownloadHarness::WaitForState(const TXiRCRequest& request, std::initializer_list<RequestState> states,
                                   std::chrono::milliseconds timeout)
{
    return WaitFor(
        [&] {
            const RequestState now = request.CurrentState();
            // An empty list never matches, so the wait runs to its timeout and returns false.
            for (const RequestState state : states)
                if (now == state) return true;
            return false;
        },
        timeout);
}

std::optional<QByteArray> DownloadHarness::WaitForLine(RawIrcClient& client,
                                                       const QRegularExpression& pattern,
                                                       std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    for (;;) {
        // The client's socket is read for at most 10 ms, then the main thread gets 10 ms of
        // events. A line read just as the deadline passes is still returned, because the read
        // comes before the expiry check.
        if (auto line = client.waitForLine(pattern, kReadSlice)) return line;
        if (deadline.hasExpired()) return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QString DownloadHarness::Describe(const TXiRCRequest& request) const
{
    // Each chained arg fills the lowest remaining markers: %1 gets the numeric state, %2 to %4 the
    // three strings, then %5 and %6, and finally %7 the path and %8 the log tail.
    return QStringLiteral("state=%1 (%2) message=\"%3\" queue=\"%4\" position=%5 size=%6 file=%7\nlog:\n%8")
        .arg(int(request.CurrentState()))
        .arg(StateText(request.CurrentState()), request.Message, request.QueuePosition)
        .arg(request.Position())
        .arg(request.FileSize)
        .arg(request.DownloadPath, m_log.mid(qMax(0, m_log.size() - kLogTailLines)).join(QLatin1Char('\n')));
}

bool DownloadHarness::LogContains(const QString& text) const
{
    // Substring match against each logged line.
    for (const QString& line : m_log)
        if (line.contains(text)) return true;
    return false;
}

QList<RequestState> DownloadHarness::History(const TXiRCRequest& request) const
{
    // An unknown id gives an empty list.
    return m_history.value(request.Id);
}

QByteArray FileSha256(const QString& path)
{
    QFile file(path);
    // Empty when the file cannot be opened or read. A readable file of zero bytes still yields a
    // non-empty hash.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    // Lowercase hex, 64 characters.
    return hash.result().toHex();
}

} // namespace quillon::test
