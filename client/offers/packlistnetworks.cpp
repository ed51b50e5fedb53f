/*
 * Connects a packet list import to the program's NetworkRegistry. Lookups and new networks go to
 * the registry, while servers and channels are added to the network they belong to.
 */
#include "offers/packlistnetworks.h"

#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

namespace quillon {

std::shared_ptr<TxIrcNetwork> RegistryPackListNetworks::FindNetwork(const QString& name)
{
    return m_registry.Find(name);
}

std::shared_ptr<TxIrcNetwork> RegistryPackListNetworks::AddNetwork(const PackListNetwork& network)
{
    auto added = m_registry.AddNetwork(network.Name);
    // A null from the registry is passed back as it is, and no settings are set.
    if (!added) return added;
    // The file's settings are applied only to a network created here; a network found through
    // FindNetwork keeps its own settings.
    added->AutoConnect = network.AutoConnect;
    added->Reconnect = network.Reconnect;
    added->NickServEnabled = network.NickServEnabled;
    added->NickServName = network.NickServName;
    added->NickServPass = network.NickServPass;
    return added;
}

void RegistryPackListNetworks::AddServer(TxIrcNetwork& network, const QString& host, int port)
{
    network.AddServer(host, port);
}

std::shared_ptr<TxIrcChannel> RegistryPackListNetworks::AddChannel(TxIrcNetwork& network,
                                                                   const PackListChannel& channel)
{
    return network.AddChannel(channel.Name, channel.Key, channel.AutoJoin, channel.ExcludeFromCleanup);
}

} // namespace quillon
