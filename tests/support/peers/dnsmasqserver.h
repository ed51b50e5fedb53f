#pragma once

#include "support/peers/peerprocess.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <utility>

namespace quillon::test {

// A real DNS server (dnsmasq) on loopback that answers only from the records a
// test gives it: no upstream servers, no /etc/hosts, no /etc/resolv.conf. Every
// query is logged, so a test can prove that a name was or was not looked up.
//
// Two ways to run it: on a free port of 127.0.0.1 (for resolvers that take a
// port), or on port 53 of an address of its own, 127.0.53.N (Qt 6.4's
// QDnsLookup::setNameserver takes only an address and always asks port 53).
// Port 53 needs root.
class DnsmasqServer
{
public:
    struct Options
    {
        bool onPort53 = false; // true: port 53 of a free 127.0.53.N; the next two are ignored
        QString listenAddress = QStringLiteral("127.0.0.1");
        quint16 port = 0; // 0: a free port
        // A records: (name, IPv4 address); a name given several times gets all its addresses.
        QList<std::pair<QString, QString>> hosts;
        // (domain, IPv4 address): the domain and every name below it answer with that address.
        QList<std::pair<QString, QString>> domains;
        // Other names get NXDOMAIN; without it dnsmasq answers REFUSED (it has no upstream).
        bool unknownNamesNxdomain = true;
    };

    explicit DnsmasqServer(Options options);
    ~DnsmasqServer();

    // Starts it and waits until it listens; after stop(), start() again brings
    // it back on the same address and port.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // How many A queries for `name` the log shows so far.
    int queryCount(const QString& name) const;
    PeerProcess& process() { return m_process; }
    const PeerProcess& process() const { return m_process; }
    QString errorString() const { return m_error.isEmpty() ? m_process.errorString() : m_error; }

private:
    bool filesFailed();
    QStringList arguments() const;

    Options m_options;
    QTemporaryDir m_dir;
    PeerProcess m_process;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace quillon::test
