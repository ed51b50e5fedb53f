/*
 * Connects the packet list import's network callbacks to the registry and the network list:
 * lookups go to the registry, while networks, servers and channels are added through the list,
 * passing false as its third argument each time.
 */
#include "netlist/networklistpacknetworks.h"

#include "irc/networkregistry.h"
#include "netlist/networklist.h"

namespace quillon {

std::shared_ptr<TxIrcNetwork> NetworkListPackNetworks::FindNetwork(const QString& name)
{
    return m_registry.Find(name);
}

std::shared_ptr<TxIrcNetwork> NetworkListPackNetworks::AddNetwork(const PackListNetwork& network)
{
    return m_list.AddNetwork(network.Name, network.AutoConnect, false, network.NickServPass,
                             network.NickServName, network.Reconnect, network.NickServEnabled);
}

void NetworkListPackNetworks::AddServer(TxIrcNetwork& network, const QString& host, int port)
{
    // The list takes the port as text, so the number is turned into its decimal string here.
    m_list.AddNewServer(network, host, false, QString::number(port));
}

std::shared_ptr<TxIrcChannel> NetworkListPackNetworks::AddChannel(TxIrcNetwork& network,
                                                                  const PackListChannel& channel)
{
    return m_list.AddNewChannel(network, channel.Name, false, channel.ExcludeFromCleanup, channel.AutoJoin,
                                channel.Key);
}

} // namespace quillon
