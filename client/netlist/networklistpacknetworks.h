#pragma once

#include "offers/packlistnetworks.h"

namespace quillon {

class NetworkList;
class NetworkRegistry;

// The networks a packet list import creates, added through the network list
// so that they are written to the network list file at once, as an import
// in the editor would add them.
class NetworkListPackNetworks : public PackListNetworks
{
public:
    NetworkListPackNetworks(NetworkRegistry& registry, NetworkList& list) : m_registry(registry), m_list(list)
    {}

    std::shared_ptr<TxIrcNetwork> FindNetwork(const QString& name) override;
    std::shared_ptr<TxIrcNetwork> AddNetwork(const PackListNetwork& network) override;
    void AddServer(TxIrcNetwork& network, const QString& host, int port) override;
    std::shared_ptr<TxIrcChannel> AddChannel(TxIrcNetwork& network, const PackListChannel& channel) override;

private:
    NetworkRegistry& m_registry;
    NetworkList& m_list;
};

} // namespace quillon
