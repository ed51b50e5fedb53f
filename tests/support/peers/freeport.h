#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon::test {

// A TCP port on `address` that nobody listens on right now (bind to port 0 and
// read what the kernel chose). Someone else may take it before the caller binds
// it, so the peers retry with a fresh port when their start fails, this often.
inline constexpr int kPeerStartAttempts = 3;
quint16 FreePort(const QString& address = QStringLiteral("127.0.0.1"));

// Like FreePort, but the port is free for both TCP and UDP (a DNS server binds both).
quint16 FreeTcpUdpPort(const QString& address = QStringLiteral("127.0.0.1"));

// True when nobody has bound `port` on `address`, for TCP and for UDP.
bool TcpUdpPortIsFree(const QString& address, quint16 port);

// A loopback address 127.0.53.N whose port 53 is free for TCP and UDP, or an
// empty string. Resolvers that only take a server address (no port) always ask
// port 53, so a DNS server for them needs an address of its own.
QString FreeLoopbackAddressForPort53();

} // namespace quillon::test
