/*
 * Takes CTCP DCC SEND and DCC ACCEPT offers from bots for packs in the download queue and follows
 * each accepted transfer to its end. An offer is checked (host, port, size, duplicates, a waiting
 * request of that bot on that network, the file name and files already on disk) before the request
 * takes its fields. After that it either asks the bot to resume, or starts a TxDCCThread that
 * connects out or, for a passive offer, listens and sends our own address. The thread reports back
 * through handlers that CreateDCCConnector installs on the request, and these move the request
 * through Connecting, Receiving and Moving to a final state. A finished file may wait for the
 * bot's MD5 and is then checked on a FileCheckThread whose result is posted back and matched to
 * the request by id; a damaged file is renamed aside and fetched again once.
 */
#include "queue/dccoffers.h"

#include "common/blockingsocket.h"
#include "common/irctext.h"
#include "common/tokenreader.h"
#include "common/trace.h"
#include "core/settings.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/downloadqueue.h"
#include "queue/filecheckthread.h"
#include "queue/filesums.h"
#include "queue/offeredfilename.h"
#include "queue/txdccthread.h"
#include "queue/txircrequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>

namespace quillon {

namespace {

// 0.0.0.0 would connect to this machine; broadcast and multicast addresses
// are nobody's sender. decimal: the offer's address, already known to fit 32 bits.
bool SenderAddress(const QString& decimal)
{
    const quint64 value = decimal.toULongLong();
    return value != 0 && value != 0xFFFFFFFFull && (value >> 28) != 0xE;
}

// The size of an existing file, or -1 when it cannot be opened for reading.
qint64 ReadableFileSize(const QString& path)
{
    // An existing file that cannot be opened gives -1; RefusedForExistingFile turns that into a
    // refusal.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.size();
}

} // namespace

// Keeps a reference to the queue, so the queue must outlive this object and every callback it
// schedules.
DccOffers::DccOffers(DownloadQueue& queue) : m_queue(queue) {}

DccOffers::~DccOffers() = default;

// Read by MakeJob for each thread started later; jobs that are already running keep the values
// they were given.
void DccOffers::SetTransferTiming(int inactivityTimeoutMs, int settleMs)
{
    m_inactivityTimeoutMs = inactivityTimeoutMs;
    m_settleMs = settleMs;
}

// Stored and handed to each later job by StartThread, for both active and passive transfers.
void DccOffers::SetPassiveWait(int ms)
{
    m_passiveWaitMs = ms;
}

QString DccOffers::DottedAddress(const QString& decimal)
{
    if (!IsAllDigits(decimal) || decimal.size() > 10) return {};
    const quint64 value = decimal.toULongLong();
    if (value > 0xFFFFFFFFull) return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

// Returns the dotted IPv4 address or the IPv6 text to connect to; an empty result makes HandleSend
// refuse the offer.
QString DccOffers::SenderHost(const QString& hostText)
{
    if (IsAllDigits(hostText)) {
        const QString dotted = DottedAddress(hostText);
        return !dotted.isEmpty() && SenderAddress(hostText) ? dotted : QString();
    }
    // Only IPv6 text: a dotted IPv4 address is no offer's way of writing it.
    if (!hostText.contains(QLatin1Char(':'))) return {};
    const QHostAddress address(hostText);
    // The protocol test rejects text that did not parse as IPv6. Any address carrying a scope id
    // (such as "%eth0") is refused.
    if (address.protocol() != QAbstractSocket::IPv6Protocol || !address.scopeId().isEmpty()) return {};
    bool mapped = false;
    // An IPv4-mapped IPv6 address is judged by the IPv4 rules through its decimal form, but is
    // returned in its IPv6 text.
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) return SenderAddress(QString::number(v4)) ? address.toString() : QString();
    // The unspecified address :: and multicast addresses are refused, as their IPv4 counterparts
    // are in SenderAddress.
    if (address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::StrictConversion) || address.isMulticast())
        return {};
    return address.toString();
}

void DccOffers::XiRCDCC(TxIrcNetwork& network, const QString& nick, const QString& text, const QString&)
{
    // The type is upper-cased, so "send" and "SEND" are treated alike; other DCC types are
    // ignored. Exceptions are traced and go no further.
    try {
        TokenReader reader(text);
        const QString type = reader.GetNextToken().toUpper();
        if (type == QLatin1String("SEND"))
            HandleSend(network, nick, reader.Buffer());
        else if (type == QLatin1String("ACCEPT"))
            HandleAccept(network, nick, reader.Buffer());
    } catch (const std::exception& e) {
        Trace(QStringLiteral("[Tmainform.XircDCC] - Nick=") + nick + QStringLiteral("/Data=") + text +
              QStringLiteral("/Message=") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCC] - Nick=") + nick + QStringLiteral("/Data=") + text +
              QStringLiteral("/Message="));
    }
}

// The state loop is the outer loop, so a Requesting request of the bot wins over a Queued one that
// stands earlier in the queue. Within one state, the queue order decides.
std::shared_ptr<TXiRCRequest> DccOffers::FindOfferedRequest(const TxIrcNetwork& network,
                                                            const QString& nick) const
{
    // Only the bot itself, on the network where its pack was queued, may
    // deliver it: the same nick on another network is somebody else.
    for (const RequestState state : {RequestState::Requesting, RequestState::Queued, RequestState::TimingOut,
                                     RequestState::TimedOut, RequestState::LocallyQueued}) {
        for (const auto& request : m_queue.Requests().Snapshot()) {
            if (request->CurrentState() != state) continue;
            if (request->BotNick().compare(nick, Qt::CaseInsensitive) != 0) continue;
            // A bot whose network has gone makes lock() return null, so its requests never match
            // any network.
            if (request->Pack->Bot->Network.lock().get() != &network) continue;
            return request;
        }
    }
    return {};
}

// Puts the request into Cancelling with the text and keeps that text as the message.
// AlreadyComplete is cleared here, and RefusedForExistingFile sets it again afterwards for a file
// that is already complete.
void DccOffers::Refuse(TXiRCRequest& request, const QString& text)
{
    request.AlreadyComplete = false;
    request.SetState(RequestState::Cancelling, {}, text);
    request.KeepMessage = true;
}

// Cancels the bot's waiting request if there is one; the message is shown in every case, even when
// no request was found.
void DccOffers::RefuseInvalid(const TxIrcNetwork& network, const QString& nick, const QString& field)
{
    if (const auto request = FindOfferedRequest(network, nick))
        Refuse(*request, QStringLiteral("Invalid ") + field + QStringLiteral(" received -> cancelling"));
    m_queue.ShowMessage(QStringLiteral("*** Invalid DCC SEND received! (No or invalid ") + field +
                        QStringLiteral(") (nick=") + nick + QStringLiteral(" network=") + network.Name +
                        QLatin1Char(')'));
}

// True means the request was refused and the caller must stop. A readable file of a different size
// returns false, and the offer goes on.
bool DccOffers::RefusedForExistingFile(TXiRCRequest& request, const QString& path, qint64 size)
{
    if (!QFileInfo::exists(path)) return false;
    const qint64 existing = ReadableFileSize(path);
    if (existing < 0) {
        Refuse(request, QStringLiteral("DCC cancelled because of errors during opening file"));
        return true;
    }
    if (existing == size) {
        Refuse(request, QStringLiteral("DCC cancelled because file has already fully been downloaded"));
        request.AlreadyComplete = true;
        return true;
    }
    return false;
}

void DccOffers::HandleSend(TxIrcNetwork& network, const QString& nick, QString text)
{
    const Settings& settings = m_queue.CurrentSettings();
    TokenReader reader(text);
    // offeredName keeps its case for the passive answer, which must return the name as the bot
    // sent it; the lower-cased copy is used for the local file.
    const QString offeredName = reader.GetNextTokenSpecial();
    QString name = offeredName.toLower();
    const QString hostText = reader.GetNextToken();
    const QString portText = reader.GetNextToken();
    const QString sizeText = reader.GetNextToken();
    const QString token = reader.GetNextToken();
    const QString where =
        QStringLiteral("(nick=") + nick + QStringLiteral(" network=") + network.Name + QLatin1Char(')');

    // Port 0 with a token: a passive offer, the bot waits for our connection
    // and its host field is never used.
    const bool passive = portText == QLatin1String("0") && !token.isEmpty();
    // A passive offer has no host to connect to, so its host text is neither checked nor stored.
    const QString host = passive ? QString() : SenderHost(hostText);
    if (!passive && host.isEmpty()) {
        RefuseInvalid(network, nick, QStringLiteral("host"));
        return;
    }
    // Port 0 without a token leads nowhere.
    if (!IsAllDigits(portText) || portText.size() > 9 || (!passive && portText.toLongLong() == 0)) {
        RefuseInvalid(network, nick, QStringLiteral("port"));
        return;
    }
    const qint64 port = portText.toLongLong();
    // Digits only, and no more than a file can hold.
    bool sizeOk = false;
    // toLongLong fails on overflow, so a size above the qint64 range, such as
    // "9223372036854775808", leaves sizeOk false and the offer is refused.
    const qint64 size = IsAllDigits(sizeText) ? sizeText.toLongLong(&sizeOk) : 0;
    if (!sizeOk) {
        RefuseInvalid(network, nick, QStringLiteral("size"));
        return;
    }

    // A passive offer is a duplicate when a running thread of that nick already has the token; an
    // active offer is one when FindDCC finds the nick with that port.
    if (passive ? FindRunningPassive(nick, token) != nullptr : m_queue.Requests().FindDCC(nick, port) != nullptr) {
        m_queue.ShowMessage(QStringLiteral("*** Duplicate DCC SEND received! (nick=") + nick +
                            QStringLiteral(" network=") + network.Name +
                            (passive ? QStringLiteral(" token=") + token : QStringLiteral(" port=") + portText) +
                            QLatin1Char(')'));
        return;
    }
    const auto request = FindOfferedRequest(network, nick);
    if (!request) {
        m_queue.ShowMessage(
            QStringLiteral("*** Unauthorized DCC SEND received! (No packs of this bot found in queue) ") +
            where);
        return;
    }
    // The request's timeout stops as soon as an offer is found for it, even if the checks below
    // refuse the offer.
    request->TimeoutTimer.stop();
    name = FixFileName(request->Pack->Description, name);
    // The name without the bot's folder; this is the name that is sent back in DCC RESUME.
    const QString resumeName = name;
    const QString botFolder = settings.separatefolder ? BotFolderName(nick) : QString();
    if (!botFolder.isEmpty()) name = botFolder + QLatin1Char('/') + name;

    const QString downloadPath = PathInFolder(settings.downloaddir, name);
    if (downloadPath.isEmpty() || resumeName.isEmpty()) {
        Refuse(*request, QStringLiteral("Invalid file name received -> cancelling"));
        return;
    }
    // Another request already writing to the same path would clash with this one, so the offer is
    // refused.
    if (m_queue.Requests().FindFileName(downloadPath)) {
        Refuse(*request, QStringLiteral("File is already being downloaded -> cancelling"));
        return;
    }
    Trace(QStringLiteral("[DCC SEND] -> nick=") + nick + QStringLiteral(" FixFileName(name)=") + name +
          QStringLiteral(" ip=") + (passive ? hostText : host) + QStringLiteral(" port=") + portText +
          (passive ? QStringLiteral(" token=") + token : QString()));

    // A completed folder counts only when it differs after cleanPath, so "/dl/" and "/dl" count as
    // the same folder. In that case, only the download path check below applies.
    const bool completedFolder =
        !settings.completeddir.isEmpty() &&
        QDir::cleanPath(settings.completeddir) != QDir::cleanPath(settings.downloaddir);
    const QString completedPath =
        settings.completeddir.isEmpty() ? QString() : PathInFolder(settings.completeddir, name);
    if (completedFolder && !completedPath.isEmpty() && RefusedForExistingFile(*request, completedPath, size))
        return;

    // An existing partial file either refuses the offer (unreadable, or already of the offered
    // size) or leads to a resume.
    const bool resume = QFileInfo::exists(downloadPath);
    if (resume && RefusedForExistingFile(*request, downloadPath, size)) return;

    // Accepted: only now does the request take the offer's fields.
    request->AlreadyComplete = false;
    request->DccHost = host;
    request->DccPort = port;
    request->DccToken = passive ? token : QString();
    request->DownloadPath = downloadPath;
    request->CompletedPath = completedPath;
    request->Transfer->Position.store(0);
    request->FileSize = size;

    if (resume) {
        const qint64 existing = ReadableFileSize(downloadPath);
        qint64 resumePosition = existing;
        // For example, with 1,000,000 bytes on disk and a rollback of 65,536, the resume starts at
        // 934,464. The result never goes below 0.
        if (settings.rollbackenabled) resumePosition = std::max<qint64>(0, existing - settings.rollbackbytes);
        request->ResumeFile = true;
        request->SetState(RequestState::Resuming, {}, QStringLiteral("Requesting DCC resume"));
        // Sent as "name" port position, followed by the token for a passive offer. The bot's DCC
        // ACCEPT then reaches HandleAccept, or HandlePassiveAccept when it carries the token; no
        // thread starts until then.
        network.CTCPQuery(nick, QStringLiteral("DCC RESUME"),
                          QLatin1Char('"') + resumeName + QStringLiteral("\" ") + portText +
                              QLatin1Char(' ') + QString::number(resumePosition) +
                              (passive ? QLatin1Char(' ') + token : QString()));
        return;
    }

    // Only the bot's own subfolder is created here, before a fresh file is written into it.
    if (!botFolder.isEmpty()) QDir().mkpath(QFileInfo(downloadPath).absolutePath());
    request->ResumeFile = false;
    if (passive) {
        StartPassive(network, nick, *request, offeredName, QStringLiteral("Waiting for the bot to connect"));
        return;
    }
    // The thread object and its handlers must exist before SetState and Start; Start comes last so
    // the thread's reports find the Connecting state.
    StartThread(*request);
    request->SetState(RequestState::Connecting, {}, QStringLiteral("Trying to connect DCC"));
    request->DccThread->Start();
}

void DccOffers::HandleAccept(TxIrcNetwork& network, const QString& nick, QString text)
{
    // Read as: name, port, position and an optional token. Port 0 with a token answers a passive
    // resume.
    TokenReader reader(text);
    const QString offeredName = reader.GetNextTokenSpecial();
    const QString name = offeredName.toLower();
    const QString portText = reader.GetNextToken();
    bool portOk = false;
    const qint64 port = portText.toLongLong(&portOk);
    reader.GetNextToken(); // the position: the receive thread works it out from the file
    const QString token = reader.GetNextToken();
    if (portOk && port == 0 && !token.isEmpty()) {
        HandlePassiveAccept(network, nick, offeredName, token);
        return;
    }
    const QString fields = QStringLiteral(" -> nick=") + nick + QStringLiteral(" name=") + name +
                           QStringLiteral(" port=") + QString::number(port);
    Trace(QStringLiteral("[DCC ACCEPT]") + fields);
    Trace(QStringLiteral("[DCC ACCEPT-A]") + fields);
    // A port of 0, or one that could not be read, finds nothing and is traced as invalid.
    const auto request = portOk && port != 0 ? m_queue.Requests().FindDCC2(nick, port) : nullptr;
    // Only our own resume request is answered: same network, a resume asked
    // for, and no transfer already running for it.
    if (!request || !request->Pack || !request->Pack->Bot ||
        request->Pack->Bot->Network.lock().get() != &network || !request->ResumeFile ||
        request->HasRunningThread()) {
        Trace(QStringLiteral("[DCC ACCEPT AND INVALID]") + fields);
        return;
    }
    Trace(QStringLiteral("[DCC ACCEPT-B]") + fields);
    // The fixed name is used only in the traces; the request keeps the paths that HandleSend set.
    const QString fixed = FixFileName(request->Pack->Description, name);
    Trace(QStringLiteral("[DCC ACCEPT-C] -> nick=") + nick + QStringLiteral(" name=") + fixed +
          QStringLiteral(" port=") + QString::number(port));
    request->TimeoutTimer.stop();
    Trace(QStringLiteral("[DCC ACCEPT AND VALID] -> nick=") + nick + QStringLiteral(" FixFileName(name)=") +
          fixed + QStringLiteral(" port=") + QString::number(port));
    // The job carries ResumeFile, which is true here, so the thread appends to the existing file.
    StartThread(*request);
    request->SetState(RequestState::Connecting, {}, QStringLiteral("DCC resume accepted, trying to connect"));
    request->DccThread->Start();
}

// Only requests with a running thread are compared. Active requests hold an empty token, while a
// passive offer always has a non-empty one.
std::shared_ptr<TXiRCRequest> DccOffers::FindRunningPassive(const QString& nick, const QString& token) const
{
    for (const auto& request : m_queue.Requests().Snapshot())
        if (request->HasRunningThread() && request->DccToken == token &&
            request->BotNick().compare(nick, Qt::CaseInsensitive) == 0)
            return request;
    return {};
}

void DccOffers::HandlePassiveAccept(TxIrcNetwork& network, const QString& nick, const QString& offeredName,
                                    const QString& token)
{
    const QString fields = QStringLiteral(" -> nick=") + nick + QStringLiteral(" name=") + offeredName.toLower() +
                           QStringLiteral(" token=") + token;
    // Only the resume we asked for with this token, from that bot on that network.
    std::shared_ptr<TXiRCRequest> request;
    // Takes the first candidate in queue order that meets every condition.
    for (const auto& candidate : m_queue.Requests().Snapshot()) {
        if (candidate->CurrentState() == RequestState::Resuming && candidate->ResumeFile &&
            candidate->DccToken == token && !candidate->HasRunningThread() &&
            candidate->BotNick().compare(nick, Qt::CaseInsensitive) == 0 &&
            candidate->Pack->Bot->Network.lock().get() == &network) {
            request = candidate;
            break;
        }
    }
    if (!request) {
        Trace(QStringLiteral("[DCC ACCEPT AND INVALID]") + fields);
        return;
    }
    Trace(QStringLiteral("[DCC ACCEPT AND VALID]") + fields);
    request->TimeoutTimer.stop();
    StartPassive(network, nick, *request, offeredName,
                 QStringLiteral("DCC resume accepted, waiting for the bot to connect"));
}

QString DccOffers::AnnouncedAddress(TxIrcNetwork& network) const
{
    QString address = m_queue.CurrentSettings().dccaddress;
    if (address.isEmpty()) network.WithThread([&address](TxThread& thread) { address = thread.LocalAddress(); });
    const QHostAddress parsed(address);
    if (parsed.isNull()) return {};
    bool isV4 = false;
    const quint32 v4 = parsed.toIPv4Address(&isV4);
    // IPv4 (also mapped into IPv6) goes as one decimal number, as every DCC offer writes it.
    if (isV4) return QString::number(v4);
    return parsed.toString();
}

// Passive DCC: we listen on a port from the configured range and send the bot our address, port,
// size and token in our own DCC SEND. The thread then waits for the bot to connect. Failures leave
// the request in TimingOut with the reason.
void DccOffers::StartPassive(TxIrcNetwork& network, const QString& nick, TXiRCRequest& request,
                             const QString& offeredName, const QString& stateText)
{
    const Settings& settings = m_queue.CurrentSettings();
    const QString address = AnnouncedAddress(network);
    if (address.isEmpty()) {
        request.SetState(RequestState::TimingOut, {},
                         QStringLiteral("Error: no address to announce for a passive DCC (not connected, "
                                        "or \"dccaddress\" is no IP address)"));
        return;
    }
    auto listener = std::make_shared<ListeningSocket>();
    // The listening socket's family follows the announced address: text with a ':' is IPv6.
    if (!listener->Listen(address.contains(QLatin1Char(':')), settings.dccportrange.first,
                          settings.dccportrange.last)) {
        request.SetState(RequestState::TimingOut, {},
                         QStringLiteral("Error: no port free for a passive DCC in ") +
                             PortRangeText(settings.dccportrange) + QStringLiteral(" (") +
                             BlockingSocket::ErrorText(listener->LastError()) + QLatin1Char(')'));
        return;
    }
    // This is the port the bot is told to connect to. The listener itself is handed to the
    // thread's job.
    const quint16 port = listener->Port();
    StartThread(request, listener);
    request.SetState(RequestState::Connecting, {},
                     stateText + QStringLiteral(" (passive DCC, port ") + QString::number(port) + QLatin1Char(')'));
    // The bot matches our answer by its token; the name goes back as it came.
    const QString name = offeredName.contains(QLatin1Char(' ')) ? QLatin1Char('"') + offeredName + QLatin1Char('"')
                                                                : offeredName;
    network.CTCPQuery(nick, QStringLiteral("DCC SEND"),
                      name + QLatin1Char(' ') + address + QLatin1Char(' ') + QString::number(port) +
                          QLatin1Char(' ') + QString::number(request.FileSize) + QLatin1Char(' ') +
                          request.DccToken);
    // The thread starts only after the offer has gone out, and waits for the bot for the passive
    // wait time.
    request.DccThread->Start();
}

// Takes a copy of the request's fields and the current settings; later changes to the settings do
// not reach a job that has already been made.
DccJob DccOffers::MakeJob(const TXiRCRequest& request) const
{
    const Settings& settings = m_queue.CurrentSettings();
    DccJob job;
    job.DccHost = request.DccHost;
    job.DccPort = request.DccPort;
    job.DownloadPath = request.DownloadPath;
    job.CompletedPath = request.CompletedPath;
    job.DownloadDir = settings.downloaddir;
    job.ResumeFile = request.ResumeFile;
    job.FileSize = request.FileSize;
    job.RollbackEnabled = settings.rollbackenabled;
    job.RollbackBytes = settings.rollbackbytes;
    // For example, a setting of 5 gives 51,200; the value is 0 when the limit is turned off.
    job.BandwidthLimit = settings.maxbandwidthenabled ? qint64(settings.maxbandwidth) * 10240 : 0;
    job.LocalPort = settings.bindtolocalportenabled ? quint16(settings.bindtolocalport) : 0;
    // The proxy is used only when the firewall setting covers DCC, either alone or together with
    // the other case.
    job.UseProxy = settings.firewallwhat == FirewallWhat::Dcc || settings.firewallwhat == FirewallWhat::Both;
    job.ProxyType = settings.firewalltype;
    job.ProxyHost = settings.firewallhost;
    job.ProxyPort = quint16(settings.firewallport);
    job.ProxyUser = settings.firewalluserid;
    job.ProxyPassword = settings.firewallpass;
    job.InactivityTimeoutMs = m_inactivityTimeoutMs;
    job.SettleMs = m_settleMs;
    return job;
}

// An active transfer passes no listener, so the job's Listener is empty; a passive transfer passes
// the socket that is already listening.
void DccOffers::StartThread(TXiRCRequest& request, std::shared_ptr<ListeningSocket> listener)
{
    // A finished thread of an earlier offer is joined here.
    request.DccThread.reset();
    request.Transfer->DccStage.store(DccThreadStage::Finished);
    CreateDCCConnector(request);
    DccJob job = MakeJob(request);
    job.Listener = std::move(listener);
    job.PassiveWaitMs = m_passiveWaitMs;
    // The thread gets the job by value, the shared Transfer record, the request itself and the
    // queue.
    request.DccThread = std::make_unique<TxDCCThread>(std::move(job), request.Transfer, request, &m_queue);
}

void DccOffers::CreateDCCConnector(TXiRCRequest& request)
{
    // The handlers capture this without any lifetime check, unlike AwaitMd5 and StartCheck, which
    // test m_alive.
    request.OnConnectedHandler = [this](TXiRCRequest& r) { XiRCDCCconnected(r); };
    request.OnMovingHandler = [this](TXiRCRequest& r) { XiRCDCCMoving(r); };
    request.OnMovedHandler = [this](TXiRCRequest& r, const QString& path) { XiRCDCCMoved(r, path); };
    request.OnDisconnectedHandler = [this](TXiRCRequest& r, int reason) { XiRCDCCDisconnected(r, reason); };
    request.OnErrorHandler = [this](TXiRCRequest& r, int code, const QString& text) {
        XiRCDCCerror(r, code, text);
    };
    request.OnTimeoutHandler = [this](TXiRCRequest& r) { XiRCDCCTimeout(r); };
}

void DccOffers::XiRCDCCconnected(TXiRCRequest& request)
{
    // The request is Receiving from the moment the connection stands; XiRCDCCDisconnected later
    // judges completeness from this state.
    try {
        request.SetState(RequestState::Receiving, {},
                         QStringLiteral("DCC connected successfully (file: ") +
                             QFileInfo(request.DownloadPath).fileName() + QLatin1Char(')'));
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCConnected]"));
    }
}

void DccOffers::XiRCDCCMoving(TXiRCRequest& request)
{
    try {
        request.SetState(RequestState::Moving, {}, QStringLiteral("Moving file -> completed folder"));
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCMoving]"));
    }
}

void DccOffers::XiRCDCCMoved(TXiRCRequest& request, const QString& path)
{
    try {
        // Left in the download folder: there is no completed copy.
        request.CompletedPath = path == request.DownloadPath ? QString() : path;
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCMoved]"));
    }
}

void DccOffers::XiRCDCCDisconnected(TXiRCRequest& request, int reason)
{
    try {
        request.TimeoutTimer.stop();
        // Complete means that exactly as many bytes as the offer's size have arrived.
        const bool complete = request.Position() == request.FileSize;
        // A move that failed leaves the file where it was: the finished file
        // is then the one in the download folder.
        auto settleCompletedPath = [&request] {
            if (!request.CompletedPath.isEmpty() && !QFileInfo::exists(request.CompletedPath) &&
                QFileInfo::exists(request.DownloadPath))
                request.CompletedPath.clear();
        };
        // The state the request is in when the connection closes decides the outcome; only
        // Receiving and Moving can end in success.
        switch (request.CurrentState()) {
        case RequestState::Requesting:
            request.SetState(RequestState::Failed, {},
                             QStringLiteral("DCC File transfer failed while requesting"));
            break;
        case RequestState::Connecting:
            request.SetState(RequestState::Failed, {},
                             QStringLiteral("DCC File transfer failed while connecting"));
            break;
        case RequestState::Resuming:
            request.SetState(RequestState::Failed, {},
                             QStringLiteral("DCC File transfer failed while resuming"));
            break;
        case RequestState::Receiving:
            if (complete) {
                settleCompletedPath();
                Complete(request, QStringLiteral("DCC File transfer successful"));
            } else if (reason == 1) {
                request.SetState(RequestState::Failed, {},
                                 QStringLiteral("DCC File transfer failed (Write Error, Disk Full?\?)"));
            } else if (reason == 2) {
                request.SetState(RequestState::Fatal, {},
                                 QStringLiteral("DCC File would become corrupted (rollback check)"));
            } else {
                request.SetState(RequestState::Failed, {}, QStringLiteral("DCC File transfer failed"));
            }
            break;
        case RequestState::Moving: {
            settleCompletedPath();
            QString text = QStringLiteral("DCC File transfer successful");
            const QString name = QFileInfo(request.CompletedPath).fileName();
            if (request.CompletedPath.isEmpty())
                text += QStringLiteral(" (the file stays in the download folder: it could not be moved)");
            else if (name != QFileInfo(request.DownloadPath).fileName())
                text += QStringLiteral(" (saved as \"") + name +
                        QStringLiteral("\": the completed folder already has a file of that name)");
            Complete(request, text);
            break;
        }
        // Other states, such as Cancelling or TimingOut set by a user or an earlier report, are
        // left as they are.
        default:
            break;
        }
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCDisconnected]"));
    }
    // Outside the try block, so the stage is marked Finished even when a step above threw.
    request.Transfer->DccStage.store(DccThreadStage::Finished);
}

// Marks the thread's stage as Finished and stops the request's info timer; it is used after a
// timeout or an error.
void DccOffers::EndTransfer(TXiRCRequest& request)
{
    request.Transfer->DccStage.store(DccThreadStage::Finished);
    request.StopInfoTimer();
}

void DccOffers::Complete(TXiRCRequest& request, const QString& doneText)
{
    // The bot's details are still on their way (iroffer paces its lines, and
    // its MD5 comes last): they are given a while before the file is judged.
    // A bot that never began to answer is not waited for.
    if (request.ExpectedMd5.isEmpty() && request.PackInfoAnswered && request.PackInfoStarted &&
        !request.PackInfoAnswered->load()) {
        request.Check = TXiRCRequest::FileCheck::Checking;
        request.SetState(RequestState::Moving, {}, QStringLiteral("Waiting for the bot's MD5"));
        AwaitMd5(request.Id, doneText, 0);
        return;
    }
    StartCheck(request, doneText);
}

// Checks again every 100 ms and gives up after 15,000 ms. For example, the call with waitedMs
// 14,900 reaches 15,000 and gives up, after 150 checks in all.
void DccOffers::AwaitMd5(quint64 id, const QString& doneText, int waitedMs)
{
    constexpr int kStepMs = 100;
    constexpr int kLateMd5Ms = 15000;
    const std::weak_ptr<int> alive = m_alive;
    QTimer::singleShot(kStepMs, &m_queue, [this, alive, id, doneText, waitedMs] {
        // After this object is destroyed, m_alive has expired and the timer does nothing.
        if (!alive.lock()) return;
        const auto request = m_queue.Requests().FindById(id);
        // If the request was removed, or its state or check changed meanwhile, the wait simply
        // ends.
        if (!request || request->CurrentState() != RequestState::Moving ||
            request->Check != TXiRCRequest::FileCheck::Checking)
            return;
        // A request without a PackInfoAnswered flag counts as answered.
        const bool answered = !request->PackInfoAnswered || request->PackInfoAnswered->load();
        if (answered || !request->ExpectedMd5.isEmpty()) {
            StartCheck(*request, doneText);
        } else if (waitedMs + kStepMs >= kLateMd5Ms) {
            // No MD5 came at all: the bot is remembered as one that gives none.
            TXiRCBot* bot = request->Pack ? request->Pack->Bot.get() : nullptr;
            if (bot && bot->PackInfoMd5 == TXiRCBot::Md5InInfo::Unknown) bot->PackInfoMd5 = TXiRCBot::Md5InInfo::No;
            if (request->PackInfoAnswered) request->PackInfoAnswered->store(true);
            StartCheck(*request, doneText);
        } else {
            AwaitMd5(id, doneText, waitedMs + kStepMs);
        }
    });
}

// The CRC32 comes from the file name and the MD5 from the bot's details. When neither is known,
// the request is Done at once and nothing is checked.
void DccOffers::StartCheck(TXiRCRequest& request, const QString& doneText)
{
    ExpectedSums expected;
    // The name as the bot offered it: a completed copy may carry a number.
    expected.crc32 = NameCrc32(QFileInfo(request.DownloadPath).fileName());
    expected.md5 = request.ExpectedMd5;
    if (!expected.Any()) {
        request.Check = TXiRCRequest::FileCheck::None;
        request.SetState(RequestState::Done, {}, doneText);
        return;
    }
    // After a move, the completed copy is the file that is checked.
    const QString path = request.CompletedPath.isEmpty() ? request.DownloadPath : request.CompletedPath;
    request.Check = TXiRCRequest::FileCheck::Checking;
    request.SetState(RequestState::Moving, {},
                     QStringLiteral("Checking the file's ") +
                         (expected.crc32.isEmpty()  ? QStringLiteral("MD5")
                          : expected.md5.isEmpty() ? QStringLiteral("CRC32")
                                                   : QStringLiteral("CRC32 and MD5")));
    // Finished checks are dropped before a new one is added, so the list holds only running or
    // recently finished threads.
    m_checks.remove_if([](const std::unique_ptr<FileCheckThread>& check) { return check->Finished(); });
    const quint64 id = request.Id;
    const std::weak_ptr<int> alive = m_alive;
    auto check = std::make_unique<FileCheckThread>(
        path, expected, [this, alive, id, expected, doneText](const ComputedSums& sums) {
            m_queue.Post([this, alive, id, expected, sums, doneText] {
                if (alive.lock()) Checked(id, expected, sums, doneText);
            });
        });
    check->Start();
    m_checks.push_back(std::move(check));
}

// The request must still be Moving with a check in progress; any user action taken meanwhile wins
// over the result.
void DccOffers::Checked(quint64 id, const ExpectedSums& expected, const ComputedSums& sums, const QString& doneText)
{
    try {
        const auto request = m_queue.Requests().FindById(id);
        // Removed, reset or paused by the user meanwhile: nothing to report.
        if (!request || request->CurrentState() != RequestState::Moving ||
            request->Check != TXiRCRequest::FileCheck::Checking)
            return;
        const QString path = request->CompletedPath.isEmpty() ? request->DownloadPath : request->CompletedPath;
        // A file that could not be read finishes as Done with a note, not as a failure.
        if (!sums.error.isEmpty()) {
            request->Check = TXiRCRequest::FileCheck::None;
            request->SetState(RequestState::Done, {},
                              doneText + QStringLiteral(" (not checked: ") + sums.error + QLatin1Char(')'));
            return;
        }
        const QString mismatch = SumMismatch(expected, sums);
        if (!mismatch.isEmpty()) {
            Damaged(*request, path, expected, mismatch);
            return;
        }
        request->Check = TXiRCRequest::FileCheck::Verified;
        // Marks the pack itself as verified, as well as the request.
        if (request->Pack) request->Pack->Verified = true;
        request->SetState(RequestState::Done, {}, doneText + QStringLiteral(" (verified)"));
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCChecked]"));
    }
}

// The suffix is ".bad-crc" when a CRC32 was expected and the mismatch text begins with "CRC32",
// otherwise ".bad-md5". If AsidePath is empty or the rename fails, the message names the file
// under its old name.
void DccOffers::Damaged(TXiRCRequest& request, const QString& path, const ExpectedSums& expected,
                        const QString& mismatch)
{
    // Never deleted: the user may still want it, and the next fetch must not
    // mistake it for a finished or partial copy.
    const QString suffix = !expected.crc32.isEmpty() && mismatch.startsWith(QLatin1String("CRC32"))
                               ? QStringLiteral(".bad-crc")
                               : QStringLiteral(".bad-md5");
    const QString aside = AsidePath(path, suffix);
    QString text = mismatch;
    if (!aside.isEmpty() && QFile::rename(path, aside))
        text += QStringLiteral(" (kept as \"") + QFileInfo(aside).fileName() + QStringLiteral("\")");
    else
        text += QStringLiteral(" (kept as \"") + QFileInfo(path).fileName() + QStringLiteral("\")");
    request.Check = TXiRCRequest::FileCheck::Mismatch;
    request.KeepMessage = false;
    // A second mismatch after one fetch again is Fatal, so a damaged pack is not fetched over and
    // over.
    if (request.CheckRefetched) {
        request.SetState(RequestState::Fatal, {}, text + QStringLiteral("; fetched again once already"));
    } else {
        request.CheckRefetched = true;
        request.SetState(RequestState::Failed, {}, text);
        // Fetched again at the next scheduling pass, not after the usual pause.
        if (request.CurrentState() == RequestState::Failed) request.RetryDelay = 0;
    }
    // Shown with the message the request was left with, including the name the file was kept
    // under.
    m_queue.ShowMessage(QStringLiteral("*** ") + QFileInfo(path).fileName() + QStringLiteral(": ") + request.Message);
}

void DccOffers::XiRCDCCTimeout(TXiRCRequest& request)
{
    try {
        // A timeout while data was flowing becomes TimedOut with its message kept; a timeout
        // before that becomes TimingOut.
        if (request.Transfer->DccStage.load() == DccThreadStage::Receiving) {
            request.SetState(RequestState::TimedOut, {}, QStringLiteral("DCC Timeout while receiving"));
            request.KeepMessage = true;
        } else {
            request.SetState(RequestState::TimingOut, {}, QStringLiteral("DCC Timeout while connecting"));
        }
        EndTransfer(request);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCTimeout]"));
    }
}

void DccOffers::XiRCDCCerror(TXiRCRequest& request, int code, const QString& text)
{
    try {
        // Code -1 is Fatal and its text is kept. Any other code becomes TimingOut with "Error: "
        // in front of the text.
        if (code == -1) {
            request.SetState(RequestState::Fatal, {}, text);
            request.KeepMessage = true;
        } else {
            request.SetState(RequestState::TimingOut, {}, QStringLiteral("Error: ") + text);
        }
        EndTransfer(request);
    } catch (...) {
        Trace(QStringLiteral("[Tmainform.XircDCCError]"));
    }
}

} // namespace quillon
