#pragma once

#include "common/guarded.h"
#include "common/tlinkedlist.h"

#include <QString>

#include <atomic>
#include <memory>

namespace quillon {

class TxIrcNetwork;

// One resolved address of a server and how often connecting to it failed.
struct TxIP
{
    QString Address;
    bool Invalid = false;
    int Failures = 0;

    // Usable while fewer than three connects failed and it is not marked invalid.
    bool Usable() const { return Failures < 3 && !Invalid; }
};

// How a server wants to be reached: in clear (the default), or over TLS,
// trusting a certificate whose chain does not verify when its SHA-256
// fingerprint is the pinned one.
struct ServerTls
{
    bool Enabled = false;
    QString Fingerprint; // FormatCertFingerprint's form; "" when none is pinned

    bool operator==(const ServerTls&) const = default;
};

// One server of a network: host and port, the addresses resolved for the host
// (guarded by the list's own lock, since the connection thread fills and picks
// them while the main thread may reset them) and whether rotation skips it.
class TxIrcServer
{
public:
    explicit TxIrcServer(TxIrcNetwork* network);
    ~TxIrcServer();

    // Appends an address with no failures.
    void AddIP(const QString& address);
    // Makes a uniformly random address current.
    void PickRandomIP();
    // The first usable address after the current one, going round the list
    // once; it becomes current. None usable: the starting entry becomes
    // current and the result is null.
    std::shared_ptr<TxIP> GetNextIP();
    bool HasValidIP();
    // Counts a failed connect to the address; the third makes it invalid.
    void RecordFailure(const std::shared_ptr<TxIP>& ip);
    void ClearIPs();
    int IPCount() { return IPs.Count(); }
    // Copies of the addresses in order, for display and tests.
    QStringList IPTexts();

    QString Host = QStringLiteral("<UNKNOWN>");
    int Port = -1;
    // Main thread only; a connect copies it to the network (CurrentTls).
    ServerTls Tls;
    TxIrcNetwork* Network;
    TLinkedList<std::shared_ptr<TxIP>> IPs;
    std::shared_ptr<TxIP> CurrentIP;
    Guarded<QString> CurrentIPText;
    std::atomic<int> ResolveCount{0};
    std::atomic<bool> Invalid{false};

private:
    void MakeCurrent(const std::shared_ptr<TxIP>& ip);
};

} // namespace quillon
