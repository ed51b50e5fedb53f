/*
 * Runs one network's connection on its own std::thread. Start launches Execute, which calls Run to
 * resolve the current server through the configured DNS servers, pick one of its addresses, reach
 * it directly or through a proxy, add TLS when the server asks for it, log in with NICK and USER,
 * and then read lines in ReadLoop until the connection ends or a stop is asked for. Each line that
 * splits and carries a known code goes to an IrcMessageProcessor, whose replies go back out
 * through Raw. Finish always runs last and hands the connection's end to a processor as a line of
 * its own. RequestStop, the destructor and the shared closing flag end the thread from outside.
 */
#include "irc/txthread.h"

#include "common/codepage.h"
#include "common/irctext.h"
#include "common/trace.h"
#include "irc/dnsresolver.h"
#include "irc/ircline.h"
#include "irc/ircmessageprocessor.h"
#include "irc/linereader.h"
#include "irc/proxyconnector.h"
#include "irc/stopsignal.h"
#include "irc/txircnetwork.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSysInfo>

#include <cerrno>

namespace quillon {

namespace {

// A DNS server entry: "address" or "address:port" ("[v6]:port" for IPv6).
bool SplitDnsEntry(const QString& entry, QString& address, quint16& port)
{
    address = entry.trimmed();
    port = DnsResolver::kDefaultPort;
    // A bracketed IPv6 address must be followed by nothing or by ":port"; "[::1]x" is rejected.
    if (address.startsWith(QLatin1Char('['))) {
        const int close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = address.mid(close + 1);
        address = address.mid(1, close - 1);
        if (rest.startsWith(QLatin1Char(':'))) {
            bool ok = false;
            port = quint16(rest.mid(1).toUInt(&ok));
            // Port 0, or a port that is not a number, rejects the whole entry.
            return ok && port != 0;
        }
        return rest.isEmpty();
    }
    // Exactly one colon means "host:port". A bare IPv6 address has several colons, so it falls
    // through and is used whole with the default port.
    if (address.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        port = quint16(address.section(QLatin1Char(':'), 1).toUInt(&ok));
        address = address.section(QLatin1Char(':'), 0, 0);
        return ok && port != 0;
    }
    // An entry that trims to nothing is rejected.
    return !address.isEmpty();
}

// The first word of a line, for traces: the rest may hold a password. It
// ends at a line break too, so that a trace stays one line.
QString CommandWord(const QString& line)
{
    // For example, "PASS secret" traces as "PASS", and "JOIN #a\r\nQUIT" as "JOIN #a".
    qsizetype end = 0;
    while (end < line.size() && line[end] != QLatin1Char(' ') && line[end] != QLatin1Char('\r')
           && line[end] != QLatin1Char('\n') && line[end].unicode() != 0)
        ++end;
    return line.left(end);
}

} // namespace

// ReadTimeout is declared before m_settings, so it is initialised from settings before settings is
// moved away.
TxThread::TxThread(TxIrcNetwork& network, ConnectionSettings settings, TMsgPump* pump,
                   const std::atomic<bool>* closing)
    : ReadTimeout(settings.readTimeoutMs), m_network(network), m_settings(std::move(settings)), m_pump(pump),
      m_closing(closing), m_stopSignal(std::make_shared<StopSignal>())
{
}

TxThread::~TxThread()
{
    // The stop comes first, so a thread blocked in a read, a connect or a wait for the main thread
    // returns and the join cannot hang.
    RequestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void TxThread::Start()
{
    // This is set before the thread exists, so Running() is true from Start on; Execute clears it
    // as its last step.
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

void TxThread::RequestStop()
{
    // The DNS resolver polls this same flag, so a pending query also ends.
    m_stop = true;
    // Before any join: a thread waiting for the main thread must not be
    // waited for by it.
    m_stopSignal->Stop();
    m_socket.Abort();
}

void TxThread::CloseSocket()
{
    // Unlike RequestStop, this leaves m_stop unset. ReadLoop therefore sees Closed or Error with
    // no stop requested and records a socket error.
    m_socket.Shutdown();
}

bool TxThread::StopRequested() const
{
    // m_closing may be null; when given, it lets the owner stop every thread at once.
    return m_stop.load() || (m_closing && m_closing->load());
}

IrcProcessingOptions TxThread::ProcessingOptions() const
{
    IrcProcessingOptions options;
    options.versionReply = m_settings.versionReply;
    options.fullName = m_settings.fullName;
    options.email = m_settings.email;
    options.showPingPong = m_settings.showPingPong;
    // The processor gets the shared stop signal, so its waits for the main thread end on
    // RequestStop.
    options.stop = m_stopSignal;
    return options;
}

bool TxThread::Raw(const QString& text)
{
    // Settings, names from files and links and text from the network all end
    // up in lines: a line break inside one would start a command of its own.
    if (BreaksIrcLine(text)) {
        Trace(QStringLiteral("[TxThread.Raw] -> not sent, the line holds CR, LF or NUL: ") + CommandWord(text));
        return false;
    }
    // The line and its CR LF are encoded as UTF-8 and go out in one SendAll.
    if (m_socket.SendAll((text + QStringLiteral("\r\n")).toUtf8()))
        return true;
    // On a failed send only the command word is traced, so parameters such as passwords stay out
    // of the trace.
    Trace(QStringLiteral("[TxThread.Raw] -> ") + CommandWord(text));
    return false;
}

void TxThread::SetNick(const QString& nick)
{
    // NICK is sent in every state but Disconnected, Connecting included.
    if (m_network.Status() != NetworkStatus::Disconnected)
        Raw(QStringLiteral("NICK ") + nick);
    else if (m_network.Nick.get() != nick)
        m_network.Nick.set(nick);
}

QString TxThread::LocalComputerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QString::fromLatin1(kLocalhostAddress) : name;
}

void TxThread::Execute()
{
    // ConnectCount and the status change happen before the thread does any work, whatever the
    // outcome of Run.
    ++m_network.ConnectCount;
    m_network.WriteLog(QStringLiteral("connecting"));
    m_network.SetStatus(NetworkStatus::Connecting);

    QString endText;
    ConnectionEnd end = ConnectionEnd::NoError;
    try {
        Run(endText, end);
    } catch (...) {
        Trace(QStringLiteral("[TxThread.Execute]"));
        end = ConnectionEnd::SocketError;
        endText = BlockingSocket::ErrorText(ECONNABORTED);
    }
    // Finish sends the end through the processor while the socket may still be open. Closing it
    // and clearing m_running come after, so Running() stays true until the end has been handed on.
    Finish(end, endText);
    m_socket.Close();
    m_running = false;
}

void TxThread::Run(QString& endText, ConnectionEnd& end)
{
    // A copy of the pointer keeps the server alive for the whole attempt, even if the network
    // switches CurrentServer meanwhile.
    const std::shared_ptr<TxIrcServer> server = m_network.CurrentServer;
    if (!server || StopRequested())
        return;
    const QString host = m_network.Host.get();

    if (server->IPCount() == 0) {
        // ResolveCount counts across connection attempts. If it was 2, this attempt is number 3,
        // and a failure below marks the server invalid.
        const int attempt = ++server->ResolveCount;
        m_network.WriteLog(QStringLiteral("resolving ip addresses for %1 (%2)").arg(host).arg(attempt));
        Resolve(*server, host);
        if (server->IPCount() == 0) {
            if (attempt >= 3) {
                server->Invalid = true;
                m_network.NeedNextServer = true;
            }
            m_network.WriteLog(QStringLiteral("failed to resolve ip addresses for ") + host);
            // end stays NoError here; only the text carries the reason.
            endText = QStringLiteral("Couldn't resolve DNS name. Aborted");
            return;
        }
        // An address is picked at random only right after a fresh resolve; later attempts keep
        // walking with GetNextIP.
        server->PickRandomIP();
    }
    if (StopRequested())
        return;

    const std::shared_ptr<TxIP> ip = server->GetNextIP();
    const auto giveUpServer = [&] {
        m_network.WriteLog(QStringLiteral("can't find a valid ip to connect to ") + host
                           + QStringLiteral(", moving to the next server"));
        m_network.NeedNextServer = true;
        server->Invalid = true;
    };
    // A null IP means the server has no usable address left.
    if (!ip) {
        giveUpServer();
        return;
    }

    const QString address = ip->Address;
    m_network.WriteLog(QStringLiteral("connecting to %1 [%2 attempt(s)]").arg(address).arg(ip->Failures + 1));
    QString error;
    if (!ConnectTo(address, quint16(m_network.Port.load()), error)) {
        m_network.WriteLog(QStringLiteral("failed to connect to ") + address);
        // The failed address is recorded. The server is dropped only when none of its addresses is
        // still valid.
        server->RecordFailure(ip);
        if (!server->HasValidIP())
            giveUpServer();
        // A failure caused by a requested stop is not reported as an error.
        if (!StopRequested()) {
            end = ConnectionEnd::SocketError;
            endText = error;
        }
        return;
    }

    m_network.WriteLog(QStringLiteral("connected to ") + address);
    m_network.ConnectedAt.set(QDateTime::currentDateTimeUtc());
    // The byte counter restarts with each connection; ReadLoop adds to it.
    m_network.BytesReceived.store(0);
    m_network.SetStatus(NetworkStatus::Connected);
    const QString nick = m_network.Nick.get();
    const QString localName = LocalComputerName();
    // USER carries the network's host name, or the local name when Host is empty.
    const QString networkHost = host.isEmpty() ? localName : host;
    // NICK must go before USER to begin the registration.
    Raw(QStringLiteral("NICK ") + nick);
    Raw(QStringLiteral("USER %1 \"%2\" \"%3\" :%4").arg(nick, localName, networkHost, m_settings.fullName));

    ReadLoop(endText, end);
}

bool TxThread::Resolve(TxIrcServer& server, const QString& host)
{
    // DNS servers are tried in the order of the settings; the first that answers ends the loop. An
    // empty list resolves nothing.
    for (const QString& entry : std::as_const(m_settings.dnsServers)) {
        if (StopRequested())
            return false;
        if (GetIPFromName(entry, host, server))
            return true;
    }
    return false;
}

bool TxThread::GetIPFromName(const QString& dnsServer, const QString& host, TxIrcServer& server)
{
    // Literal addresses and localhost names need no query, whichever DNS entry is being tried.
    if (IsLiteralAddress(host)) {
        server.AddIP(host);
        return true;
    }
    if (IsLocalhostName(host)) {
        server.AddIP(QString::fromLatin1(kLocalhostAddress));
        return true;
    }
    QString address;
    quint16 port = 0;
    // A malformed entry fails only this entry, so Resolve moves on to the next one.
    if (!SplitDnsEntry(dnsServer, address, port)) {
        Trace(QStringLiteral("[txThread.GetIPFromName] -> ") + host);
        return false;
    }
    DnsResolver resolver;
    resolver.SetTimeout(m_settings.dnsTimeoutMs);
    // The resolver polls m_stop, so RequestStop cuts a query short.
    resolver.SetStopFlag(&m_stop);
    const DnsResolver::Result result = resolver.QueryA(address, host, port);
    // Only an unanswered query returns false. An answer whose addresses are all unusable still
    // returns true, and Run then finds IPCount at 0.
    if (!result.Answered()) {
        Trace(QStringLiteral("[txThread.GetIPFromName] -> ") + host);
        return false;
    }
    for (const QString& found : result.Addresses) {
        if (IsUsableResolvedAddress(found))
            server.AddIP(found);
    }
    return true;
}

bool TxThread::ConnectTo(const QString& address, quint16 port, QString& error)
{
    const ServerTls tls = m_network.CurrentTls.get();
    // TLS starts only after the TCP connection, or the proxy tunnel, is up. The TLS settings are
    // read once per attempt.
    return Reach(address, port, error) && (!tls.Enabled || StartTls(tls, error));
}

bool TxThread::StartTls(const ServerTls& tls, QString& error)
{
    // The name the user gave is what the certificate must carry, not the
    // address it resolved to.
    const QString host = m_network.Host.get();
    if (!m_socket.StartTls(host, m_settings.connectTimeoutMs)) {
        error = m_socket.LastErrorText();
        // Only EPROTO, a failed handshake, is written to the network log; other failures, such as
        // timeouts, reach the caller only through error.
        if (m_socket.LastError() == EPROTO)
            m_network.WriteLog(QStringLiteral("TLS handshake with %1 failed: %2").arg(host, error));
        return false;
    }
    const TlsSession::PeerCheck peer = m_socket.TlsPeer();
    // A pin must be non-empty and equal to the peer's fingerprint. An unverified certificate is
    // then accepted only when the pin matches; a verified one is always accepted.
    const bool pinned = !tls.Fingerprint.isEmpty() && tls.Fingerprint == peer.fingerprint;
    if (!peer.verified && !pinned) {
        error = QStringLiteral("TLS certificate of %1 refused: %2 (SHA-256 fingerprint %3)")
                    .arg(host, peer.problem, peer.fingerprint);
        m_network.WriteLog(error + (tls.Fingerprint.isEmpty()
                                        ? QStringLiteral("; pin that fingerprint in the server's settings to trust it")
                                        : QStringLiteral("; the pinned fingerprint is ") + tls.Fingerprint));
        // Nothing more goes to a server that was not trusted, not even the
        // lines the end of the connection may send.
        m_socket.Shutdown();
        return false;
    }
    if (peer.verified)
        m_network.WriteLog(
            QStringLiteral("TLS connection to %1 (%2), certificate verified").arg(host, m_socket.TlsDescription()));
    else
        m_network.WriteLog(QStringLiteral("TLS connection to %1 (%2), certificate trusted by its pinned fingerprint "
                                          "although %3")
                               .arg(host, m_socket.TlsDescription(), peer.problem));
    return true;
}

bool TxThread::Reach(const QString& address, quint16 port, QString& error)
{
    if (!m_settings.useProxy) {
        if (m_socket.Connect(address, port, m_settings.connectTimeoutMs))
            return true;
        error = m_socket.LastErrorText();
        return false;
    }
    // Through a proxy, the target's resolved address and port are handed to the proxy; only the
    // proxy's own host is resolved here.
    const QString proxy = ProxyConnector::ResolveProxyHost(m_settings.proxyHost);
    if (proxy.isEmpty()) {
        error = QStringLiteral("Can't resolve the proxy ") + m_settings.proxyHost;
        return false;
    }
    if (!m_socket.Connect(proxy, m_settings.proxyPort, m_settings.connectTimeoutMs)) {
        error = m_socket.LastErrorText() + QStringLiteral(" (proxy ") + m_settings.proxyHost + QLatin1Char(')');
        return false;
    }
    ProxyConnector connector(m_socket);
    // The proxy handshake uses the connect timeout for its reads, not ReadTimeout.
    connector.SetReadTimeout(m_settings.connectTimeoutMs);
    const ProxyResult result = connector.Connect(ProxyConnector::TypeOf(m_settings.proxyType), address, port,
                                                 m_settings.proxyUser, m_settings.proxyPassword);
    if (!result.Ok) {
        error = result.Error;
        return false;
    }
    return true;
}

void TxThread::ReadLoop(QString& endText, ConnectionEnd& end)
{
    // Replies the processor produces go out through Raw, with the same line-break check as every
    // other line.
    IrcMessageProcessor processor(m_network, m_pump, [this](const QString& text) { Raw(text); },
                                  ProcessingOptions());
    LineReader reader(m_socket);
    QByteArray bytes;
    while (!StopRequested()) {
        // ReadTimeout is reloaded on every read, so a lower value takes effect from the next line
        // on.
        const LineReader::Result result = reader.ReadLine(bytes, ReadTimeout.load());
        switch (result) {
        case LineReader::Result::Line:
            // The line and its line end.
            m_network.BytesReceived.fetch_add(bytes.size() + 2, std::memory_order_relaxed);
            break;
        case LineReader::Result::Timeout:
            // A timeout counts as a socket error even when a stop was asked for.
            end = ConnectionEnd::SocketError;
            endText = BlockingSocket::ErrorText(ETIMEDOUT);
            return;
        case LineReader::Result::Closed:
            // After a requested stop, a closed or failed socket ends the loop quietly, and end
            // stays NoError.
            if (!StopRequested()) {
                end = ConnectionEnd::SocketError;
                endText = BlockingSocket::ErrorText(ECONNRESET);
            }
            return;
        case LineReader::Result::TooLong:
            end = ConnectionEnd::SocketError;
            endText = BlockingSocket::ErrorText(EMSGSIZE)
                      + QStringLiteral(" (a line longer than %1 bytes)").arg(LineReader::kMaxLineLength);
            return;
        case LineReader::Result::Error:
            if (!StopRequested()) {
                end = ConnectionEnd::SocketError;
                endText = m_socket.LastErrorText();
            }
            return;
        }

        // The bytes exclude the line end.
        const QString text = DecodeIrcLine(bytes);
        std::optional<IrcLine> line = IrcLine::Split(text);
        // A line that does not split is skipped without a log entry.
        if (!line)
            continue;
        m_network.WriteLog(QStringLiteral("received -> ") + text);
        // Lines with an unknown code, and any line read after a stop request, are logged but not
        // processed.
        if (line->Code == kCodeUnknown || StopRequested()) continue;
        processor.Process(*line);
        // The end sequence reports the parameters of the last line processed.
        // Moved, not copied: the text the records posted for the previous
        // line share is let go here in our own code, where ThreadSanitizer
        // sees its reference count, not inside Qt's assignment.
        endText = std::move(line->Params);
    }
}

void TxThread::Finish(ConnectionEnd end, const QString& text)
{
    IrcLine line;
    line.Params = text;
    // The connection's end travels as the line's code, with its text as the parameters, so the
    // processor handles it like a server line.
    line.Code = int(end);
    if (end == ConnectionEnd::SocketError)
        m_network.WriteLog(QStringLiteral("thread terminated with error ") + text);
    else
        m_network.WriteLog(QStringLiteral("thread terminated without error"));
    // A fresh processor is built here because ReadLoop's processor is gone, or never existed when
    // no connection was made.
    IrcMessageProcessor(m_network, m_pump, [this](const QString& send) { Raw(send); }, ProcessingOptions())
        .Process(line);
}

} // namespace quillon
