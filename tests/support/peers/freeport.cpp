#include "support/peers/freeport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Binds a socket of `type` to address:port and returns the bound port, or 0.
// TCP gets SO_REUSEADDR as a listening server would, so a port in TIME_WAIT counts as free.
quint16 BindAndRead(const QString& address, quint16 port, int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    if (type == SOCK_STREAM) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    quint16 result = 0;
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) == 1 &&
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        socklen_t len = sizeof sa;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) result = ntohs(sa.sin_port);
    }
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
