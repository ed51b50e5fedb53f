#pragma once

#include <QString>
#include <memory>

namespace quillon {

class NetworkRegistry;
class TxIrcChannel;
class TxIrcNetwork;

// A network as a packet list file names it, the NickServ password already
// deciphered.
struct PackListNetwork
{
    QString Name;
    bool AutoConnect = false;
    bool Reconnect = false;
    bool NickServEnabled = false;
    QString NickServName;
    QString NickServPass;
};

struct PackListChannel
{
    QString Name;
    QString Key;
    bool AutoJoin = false;
    bool ExcludeFromCleanup = false;
};

// Where an import finds and creates the networks, servers and channels the
// file names; the program's network list, which also saves them.
class PackListNetworks
{
public:
    virtual ~PackListNetworks() = default;
    virtual std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) = 0;
    virtual std::shared_ptr<TxIrcNetwork> AddNetwork(const PackListNetwork& network) = 0;
    // Only called when the network has no server of that host.
    virtual void AddServer(TxIrcNetwork& network, const QString& host, int port) = 0;
    // Only called when the network has no channel of that name.
    virtual std::shared_ptr<TxIrcChannel> AddChannel(TxIrcNetwork& network,
                                                     const PackListChannel& channel) = 0;
};

// The networks of the program's registry.
class RegistryPackListNetworks : public PackListNetworks
{
public:
    explicit RegistryPackListNetworks(NetworkRegistry& registry) : m_registry(registry) {}

    std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) override;
    std::shared_ptr<TxIrcNetwork> AddNetwork(const PackListNetwork& network) override;
    void AddServer(TxIrcNetwork& network, const QString& host, int port) override;
    std::shared_ptr<TxIrcChannel> AddChannel(TxIrcNetwork& network, const PackListChannel& channel) override;

private:
    NetworkRegistry& m_registry;
};

} // namespace quillon
