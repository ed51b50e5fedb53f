/*
 * Performs the handshake of a SOCKS4/4a, SOCKS5 or HTTP CONNECT proxy over an already connected
 * BlockingSocket, after which the socket carries the connection to the target. Connect picks the
 * handshake by type. Each handshake checks the target, builds its request, sends it with Send and
 * reads the fixed-size replies with ReadExact. Send and ReadExact record any failure in a
 * ProxyResult and return false, so the caller only returns that result. Each reply gets its own
 * deadline, taken from the read timeout by NextDeadline just before it is read. TypeOf and
 * ResolveProxyHost are separate helpers for setting up the proxy.
 */
#include "irc/proxyconnector.h"

#include "common/blockingsocket.h"
#include "irc/dnsresolver.h"

#include <QHostAddress>
#include <QHostInfo>

#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <netinet/in.h>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSocks4Version = 4;
constexpr char kSocks5Version = 5;
constexpr char kCommandConnect = 1;
constexpr uchar kSocks4Granted = 90;
constexpr uchar kMethodNone = 0;
constexpr uchar kMethodPassword = 2;
constexpr uchar kNoAcceptableMethod = 0xFF;
constexpr uchar kAddressIpv4 = 1;
constexpr uchar kAddressName = 3;
constexpr uchar kAddressIpv6 = 4;

// Network byte order, high byte first: port 6667 (0x1A0B) gives the bytes 0x1A, 0x0B.
QByteArray PortBytes(quint16 port)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(port >> 8);
    bytes[1] = char(port & 0xFF);
    return bytes;
}

// Only called for codes other than 90 (granted), so 90 has no text of its own.
QString Socks4ReplyText(uchar code)
{
    switch (code) {
    case 91:
        return QStringLiteral("request rejected or failed");
    case 92:
        return QStringLiteral("the proxy could not reach our ident service");
    case 93:
        return QStringLiteral("the ident service gave another user id");
    default:
        return QStringLiteral("unknown reply");
    }
}

QString Socks5ReplyText(uchar code)
{
    switch (code) {
    case 1:
        return QStringLiteral("general failure");
    case 2:
        return QStringLiteral("not allowed by the proxy's rules");
    case 3:
        return QStringLiteral("network unreachable");
    case 4:
        return QStringLiteral("host unreachable");
    case 5:
        return QStringLiteral("connection refused");
    case 6:
        return QStringLiteral("TTL expired");
    case 7:
        return QStringLiteral("command not supported");
    case 8:
        return QStringLiteral("address type not supported");
    default:
        return QStringLiteral("unknown reply");
    }
}

// Text from the proxy shown to the user: printable ASCII only, and short.
QString Printable(const QByteArray& text)
{
    // Keeps at most the first 80 bytes and turns each control or non-ASCII byte into '?'. Where
    // char is signed, bytes above 0x7F are negative and fail the first test.
    QString result;
    for (const char c : text.left(80))
        result.append(c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?'));
    return result;
}

// A name for the proxy to resolve: its ASCII form.
QByteArray HostNameBytes(const QString& host)
{
    // Pure ASCII names are sent unchanged; any other name goes through QUrl::toAce, and callers
    // treat an empty result as no host name.
    bool ascii = true;
    for (const QChar c : host)
        ascii = ascii && c.unicode() < 0x80;
    return ascii ? host.toLatin1() : QUrl::toAce(host);
}

ProxyResult Failure(const QString& error)
{
    return ProxyResult{false, error};
}

} // namespace

ProxyConnector::ProxyConnector(BlockingSocket& socket) : m_socket(socket) {}

void ProxyConnector::SetReadTimeout(int timeoutMs)
{
    // A negative timeout counts as zero.
    m_readTimeoutMs = std::max(timeoutMs, 0);
}

ProxyConnector::Deadline ProxyConnector::NextDeadline() const
{
    return Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
}

QString ProxyConnector::SocketFailure() const
{
    return QStringLiteral("proxy connection failed: ") + m_socket.LastErrorText();
}

bool ProxyConnector::Send(const QByteArray& bytes, ProxyResult& result)
{
    if (m_socket.SendAll(bytes)) return true;
    result = Failure(SocketFailure());
    return false;
}

// Collects exactly count bytes into bytes, replacing what it held, with as many Receive calls as
// needed. Every call gets only the time left until the one deadline, so a proxy that trickles
// bytes cannot stretch the wait. ceil turns 0.4 ms left into 1 ms rather than 0, and the clamp
// keeps the value within 0 and INT_MAX.
bool ProxyConnector::ReadExact(qsizetype count, Deadline deadline, QByteArray& bytes, ProxyResult& result)
{
    bytes.resize(count);
    qsizetype have = 0;
    while (have < count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        qsizetype received = 0;
        const auto status = m_socket.Receive(bytes.data() + have, count - have,
                                             int(std::clamp<long long>(left, 0, INT_MAX)), &received);
        switch (status) {
        case BlockingSocket::Status::Ok:
            have += received;
            break;
        case BlockingSocket::Status::Timeout:
            result = Failure(QStringLiteral("proxy did not answer within %1 ms").arg(m_readTimeoutMs));
            return false;
        case BlockingSocket::Status::Closed:
            result = Failure(QStringLiteral("proxy closed the connection during the handshake"));
            return false;
        case BlockingSocket::Status::Error:
            result = Failure(SocketFailure());
            return false;
        }
    }
    return true;
}

ProxyResult ProxyConnector::Connect(Type type, const QString& host, quint16 port, const QString& user,
                                    const QString& password)
{
    // A value outside the enum falls through to the HTTP handshake.
    switch (type) {
    case Type::Socks4:
        return ConnectSocks4(host, port, user);
    case Type::Socks5:
        return ConnectSocks5(host, port, user, password);
    case Type::Http:
        break;
    }
    return ConnectHttp(host, port, user, password);
}

ProxyResult ProxyConnector::ConnectSocks4(const QString& host, quint16 port, const QString& userId)
{
    in_addr ipv4{};
    in6_addr ipv6{};
    const QByteArray hostText = host.trimmed().toLatin1();
    // SOCKS4 has only a four-byte address field, so an IPv6 literal cannot be sent.
    const bool isIpv4 = inet_pton(AF_INET, hostText.constData(), &ipv4) == 1;
    if (!isIpv4 && inet_pton(AF_INET6, hostText.constData(), &ipv6) == 1)
        return Failure(QStringLiteral("a SOCKS4 proxy cannot reach an IPv6 address"));
    const QByteArray name = isIpv4 ? QByteArray() : HostNameBytes(host.trimmed());
    if (!isIpv4 && (name.isEmpty() || name.contains('\0')))
        return Failure(QStringLiteral("not a host name: ") + host);
    const QByteArray user = userId.toUtf8();
    if (user.contains('\0')) return Failure(QStringLiteral("the user id must not contain NUL characters"));

    QByteArray request;
    request.append(kSocks4Version).append(kCommandConnect).append(PortBytes(port));
    if (isIpv4) {
        // inet_pton already stored the address in network byte order.
        request.append(reinterpret_cast<const char*>(&ipv4), 4);
    } else {
        // SOCKS4a: an address 0.0.0.x (x not 0) says the name follows the user id.
        request.append("\0\0\0\1", 4);
    }
    request.append(user).append('\0');
    if (!isIpv4) request.append(name).append('\0');

    ProxyResult result;
    QByteArray reply;
    if (!Send(request, result) || !ReadExact(8, NextDeadline(), reply, result)) return result;
    // The reply's version is 0; a few proxies echo 4.
    if (reply[0] != 0 && reply[0] != kSocks4Version)
        return Failure(QStringLiteral("proxy is not a SOCKS4 proxy (reply version %1)").arg(uchar(reply[0])));
    const uchar code = uchar(reply[1]);
    if (code != kSocks4Granted)
        return Failure(QStringLiteral("proxy refused the connection (SOCKS4 reply %1: %2)")
                           .arg(code)
                           .arg(Socks4ReplyText(code)));
    return ProxyResult{true, {}};
}

ProxyResult ProxyConnector::ConnectSocks5(const QString& host, quint16 port, const QString& user,
                                          const QString& password)
{
    // The target first, so a bad one is refused before anything is sent.
    QByteArray target;
    // Target layout: an address type byte, then 4 bytes for IPv4, 16 for IPv6, or a length byte
    // and the name; two port bytes follow.
    in_addr ipv4{};
    in6_addr ipv6{};
    const QByteArray hostText = host.trimmed().toLatin1();
    if (inet_pton(AF_INET, hostText.constData(), &ipv4) == 1) {
        target.append(char(kAddressIpv4)).append(reinterpret_cast<const char*>(&ipv4), 4);
    } else if (inet_pton(AF_INET6, hostText.constData(), &ipv6) == 1) {
        target.append(char(kAddressIpv6)).append(reinterpret_cast<const char*>(&ipv6), 16);
    } else {
        const QByteArray name = HostNameBytes(host.trimmed());
        if (name.isEmpty() || name.contains('\0')) return Failure(QStringLiteral("not a host name: ") + host);
        if (name.size() > 255)
            return Failure(QStringLiteral("host name too long for SOCKS5 (at most 255 bytes)"));
        // For example, a 9-byte name gives 0x03, 0x09 and the nine bytes.
        target.append(char(kAddressName)).append(char(name.size())).append(name);
    }
    target.append(PortBytes(port));

    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    const bool login = !userBytes.isEmpty();
    // The login sub-negotiation stores each length in one byte. The password is checked even when
    // no login will be offered.
    if (userBytes.size() > 255 || passwordBytes.size() > 255)
        return Failure(QStringLiteral("user name or password too long for SOCKS5 (at most 255 bytes each)"));

    ProxyResult result;
    QByteArray greeting;
    greeting.append(kSocks5Version);
    // The greeting is the version, a method count and the methods; user name and password are
    // offered only when a user name is set.
    if (login)
        greeting.append(char(2)).append(char(kMethodNone)).append(char(kMethodPassword));
    else
        greeting.append(char(1)).append(char(kMethodNone));
    QByteArray reply;
    if (!Send(greeting, result) || !ReadExact(2, NextDeadline(), reply, result)) return result;
    if (reply[0] != kSocks5Version)
        return Failure(QStringLiteral("proxy is not a SOCKS5 proxy (reply version %1)").arg(uchar(reply[0])));

    const uchar method = uchar(reply[1]);
    // 0xFF means the proxy accepts none of the methods offered.
    if (method == kNoAcceptableMethod) {
        return Failure(login ? QStringLiteral("proxy accepts none of the offered login methods")
                             : QStringLiteral("proxy wants a user name and password"));
    }
    if (method == kMethodPassword) {
        if (!login) return Failure(QStringLiteral("proxy wants a user name and password"));
        // Sub-negotiation: version 1, user name length and bytes, password length and bytes. The
        // two-byte reply succeeds only when its second byte is 0.
        QByteArray request;
        request.append(char(1)).append(char(userBytes.size())).append(userBytes);
        request.append(char(passwordBytes.size())).append(passwordBytes);
        if (!Send(request, result) || !ReadExact(2, NextDeadline(), reply, result)) return result;
        // The status byte decides; some proxies put 5 instead of 1 in front of it.
        if (reply[1] != 0) return Failure(QStringLiteral("proxy did not accept the user name and password"));
    } else if (method != kMethodNone) {
        return Failure(QStringLiteral("proxy chose login method %1, which was not offered").arg(method));
    }

    QByteArray request;
    // Version, CONNECT, a reserved zero byte, then the target and port built above.
    request.append(kSocks5Version).append(kCommandConnect).append('\0').append(target);
    if (!Send(request, result)) return result;
    // One deadline covers the whole reply, including the bound address read afterwards.
    const Deadline deadline = NextDeadline();
    if (!ReadExact(4, deadline, reply, result)) return result;
    if (reply[0] != kSocks5Version)
        return Failure(QStringLiteral("proxy is not a SOCKS5 proxy (reply version %1)").arg(uchar(reply[0])));
    const uchar code = uchar(reply[1]);
    if (code != 0)
        return Failure(QStringLiteral("proxy refused the connection (SOCKS5 reply %1: %2)")
                           .arg(code)
                           .arg(Socks5ReplyText(code)));
    // The bound address follows; it is read so that the tunnel starts clean.
    qsizetype rest = 0;
    // The fourth byte is the address type, and rest counts the address plus two port bytes. For a
    // name, its length byte comes first: a 9-byte name reads 1 and then 11 more bytes.
    switch (uchar(reply[3])) {
    case kAddressIpv4:
        rest = 4 + 2;
        break;
    case kAddressIpv6:
        rest = 16 + 2;
        break;
    case kAddressName: {
        QByteArray length;
        if (!ReadExact(1, deadline, length, result)) return result;
        rest = uchar(length[0]) + 2;
        break;
    }
    default:
        return Failure(QStringLiteral("proxy sent an unknown address type %1").arg(uchar(reply[3])));
    }
    // The bound address and port replace reply and are not used.
    if (!ReadExact(rest, deadline, reply, result)) return result;
    return ProxyResult{true, {}};
}

bool ProxyConnector::ReadHttpHeader(QByteArray& header, ProxyResult& result)
{
    // One byte at a time: whatever follows the blank line already belongs to
    // the tunnelled connection and must stay in the socket.
    const Deadline deadline = NextDeadline();
    QByteArray byte;
    header.clear();
    // Both CRLF CRLF and LF LF end the header.
    while (!header.endsWith("\r\n\r\n") && !header.endsWith("\n\n")) {
        // The size is checked before each byte, so a header never grows past kMaxHttpHeaderBytes.
        if (header.size() >= kMaxHttpHeaderBytes) {
            result = Failure(
                QStringLiteral("HTTP proxy sent a header longer than %1 bytes").arg(kMaxHttpHeaderBytes));
            return false;
        }
        if (!ReadExact(1, deadline, byte, result)) return false;
        header.append(byte);
    }
    return true;
}

ProxyResult ProxyConnector::ConnectHttp(const QString& host, quint16 port, const QString& user,
                                        const QString& password)
{
    const QString trimmed = host.trimmed();
    in6_addr ipv6{};
    QByteArray authority;
    // IPv6 literals are bracketed so the port can follow: "::1" with 6667 becomes "[::1]:6667".
    if (inet_pton(AF_INET6, trimmed.toLatin1().constData(), &ipv6) == 1) {
        authority = '[' + trimmed.toLatin1() + ']';
    } else {
        authority = HostNameBytes(trimmed);
        // Anything that could end the request line or start a header is refused.
        if (authority.isEmpty() || authority.contains(' ') || authority.contains('\r') ||
            authority.contains('\n') || authority.contains('\0'))
            return Failure(QStringLiteral("not a host name: ") + host);
    }
    authority += ':' + QByteArray::number(port);

    // Basic authorization is the Base64 of the UTF-8 "user:password". It is added only when a user
    // name is set.
    QByteArray request = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n";
    if (!user.isEmpty())
        request +=
            "Proxy-Authorization: Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64() + "\r\n";
    request += "\r\n";

    ProxyResult result;
    QByteArray header;
    if (!Send(request, result) || !ReadHttpHeader(header, result)) return result;

    // The read loop ends only on a newline, so the header always holds a '\n' and the status line
    // is its first line.
    const qsizetype lineEnd = header.indexOf('\n');
    const QByteArray statusLine = header.left(lineEnd).trimmed();
    const QList<QByteArray> words = statusLine.split(' ');
    bool numeric = false;
    // The code is the second word and must be exactly three digits: "HTTP/1.1 200 Connection
    // established" gives 200. A missing word is empty and fails the number test.
    const int status = words.value(1).toInt(&numeric);
    if (!statusLine.startsWith("HTTP/") || !numeric || words.value(1).size() != 3)
        return Failure(QStringLiteral("HTTP proxy sent no HTTP answer (%1)").arg(Printable(statusLine)));
    if (status < 200 || status > 299) {
        // The reason is whatever follows the second space. For "HTTP/1.0 407 Proxy Authentication
        // Required" the failure reads "HTTP proxy answered 407 Proxy Authentication Required".
        const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        const QByteArray reason = reasonAt < 0 ? QByteArray() : statusLine.mid(reasonAt + 1).trimmed();
        QString text = QStringLiteral("HTTP proxy answered %1").arg(status);
        if (!reason.isEmpty()) text += QLatin1Char(' ') + Printable(reason);
        return Failure(text);
    }
    return ProxyResult{true, {}};
}

// Socks4, and any value not listed, maps to the SOCKS4 handshake.
ProxyConnector::Type ProxyConnector::TypeOf(FirewallType type)
{
    switch (type) {
    case FirewallType::Socks5: return Type::Socks5;
    case FirewallType::Http: return Type::Http;
    case FirewallType::Socks4: break;
    }
    return Type::Socks4;
}

// Returns the trimmed host when IsLiteralAddress accepts it, and kLocalhostAddress for localhost
// names. Otherwise it does a blocking QHostInfo lookup and returns the first IPv4 or IPv6 address
// in the order the lookup gives. It returns an empty string when the lookup yields no such
// address.
QString ProxyConnector::ResolveProxyHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (IsLiteralAddress(trimmed)) return trimmed;
    if (IsLocalhostName(trimmed)) return QString::fromLatin1(kLocalhostAddress);
    const QHostInfo info = QHostInfo::fromName(trimmed);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
            return address.toString();
    }
    return {};
}

} // namespace quillon
