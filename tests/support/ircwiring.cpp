/*
 * Builds IrcWiring's context from its own members: counters, the closing flag, the nick list and
 * the prompt. showMessage is routed into log and startConnection into StartConnection, and then
 * the handlers are registered on the pump. Shutdown runs once and tears down in order: registry,
 * networks, closing flag, then pump.
 */
#include "support/ircwiring.h"

#include "irc/networkregistry.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"

namespace quillon::test {

IrcWiring::IrcWiring(QStringList nickList) : nicks(std::move(nickList)), pump(&closing), handlers(context)
{
    context.counters = &counters;
    context.closing = &closing;
    context.nickList = &nicks;
    context.prompt = &prompt;
    context.showMessage = [this](const QString& text) { log.append(text); };
    context.startConnection = [this](TxIrcNetwork& network) { StartConnection(network); };
    handlers.Register(pump);
}

IrcWiring::~IrcWiring()
{
    Shutdown();
}

void IrcWiring::Shutdown()
{
    if (m_shutdown) return;
    m_shutdown = true;
    // The networks join their threads before the pump stops taking records.
    m_registry.reset();
    m_networks.clear();
    closing = true;
    pump.Shutdown();
}

void IrcWiring::StartConnection(TxIrcNetwork& network)
{
    auto thread = std::make_unique<TxThread>(network, settings, &pump, &closing);
    TxThread* started = thread.get();
    // The raw pointer is kept because ownership moves into the network; the thread starts only
    // after the network holds it.
    network.SetThread(std::move(thread));
    started->Start();
}

std::shared_ptr<TxIrcNetwork> IrcWiring::AddNetwork(const QString& name, const QString& host, quint16 port)
{
    auto network = std::make_shared<TxIrcNetwork>(context);
    network->SetName(name);
    network->AddServer(host, port);
    m_networks.push_back(network);
    return network;
}

NetworkRegistry& IrcWiring::Registry()
{
    if (!m_registry) m_registry = std::make_unique<NetworkRegistry>(context);
    return *m_registry;
}

} // namespace quillon::test
