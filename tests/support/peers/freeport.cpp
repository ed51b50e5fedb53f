#include "support/peers/freeport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Binds a socket of `type` to address:port (IPv4 or IPv6 text) and returns
// the bound port, or 0. TCP gets SO_REUSEADDR as a listening server would, so
// a port in TIME_WAIT counts as free.
quint16 BindAndRead(const QString& address, quint16 port, int type)
{
    const QByteArray text = address.toLatin1();
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    if (::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else {
        return 0;
    }
    const int fd = ::socket(storage.ss_family, type, 0);
    if (fd < 0) return 0;
    if (type == SOCK_STREAM) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    quint16 result = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        result = ntohs(storage.ss_family == AF_INET ? v4.sin_port : v6.sin6_port);
    ::close(fd);
    return result;
}

} // namespace

quint16 FreePort(const QString& address)
{
    return BindAndRead(address, 0, SOCK_STREAM);
}

bool TcpUdpPortIsFree(const QString& address, quint16 port)
{
    return BindAndRead(address, port, SOCK_STREAM) == port && BindAndRead(address, port, SOCK_DGRAM) == port;
}

quint16 FreeTcpUdpPort(const QString& address)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 port = FreePort(address);
        if (port != 0 && TcpUdpPortIsFree(address, port)) return port;
    }
    return 0;
}

QString FreeLoopbackAddressForPort53()
{
    // Start at a process-dependent address so parallel test processes rarely collide.
    const int first = static_cast<int>(::getpid() % 250);
    for (int i = 0; i < 250; ++i) {
        const QString address = QStringLiteral("127.0.53.%1").arg((first + i) % 250 + 1);
        if (TcpUdpPortIsFree(address, 53)) return address;
    }
    return {};
}

} // namespace quillon::test
