/*
 * Weak references kept in visiting order: a network enters at a random place, at the back or at
 * the front, and entries whose network has gone are skipped or dropped when they are read or
 * removed.
 */
#include "irc/tdxconnectqueue.h"

#include "irc/txircnetwork.h"

#include <QRandomGenerator>

namespace quillon {

void TDXConnectQueue::AddToQueue(const std::shared_ptr<TxIrcNetwork>& network)
{
    const int count = int(m_networks.size());
    // bounded(count) gives 0..count-1, so with three entries a network lands before the first,
    // second or third.
    const int position = count == 0 ? 0 : int(QRandomGenerator::global()->bounded(count));
    m_networks.insert(position, network);
}

void TDXConnectQueue::AddToBack(const std::shared_ptr<TxIrcNetwork>& network)
{
    m_networks.append(network);
}

void TDXConnectQueue::AddToFront(const std::shared_ptr<TxIrcNetwork>& network)
{
    // Removed first so that the network never appears twice.
    DeleteFromQueue(network.get());
    m_networks.prepend(network);
}

std::shared_ptr<TxIrcNetwork> TDXConnectQueue::GetFirstFromQueue()
{
    while (!m_networks.isEmpty()) {
        if (auto network = m_networks.takeFirst().lock())
            return network;
    }
    return nullptr;
}

void TDXConnectQueue::DeleteFromQueue(const TxIrcNetwork* network)
{
    m_networks.removeIf([network](const std::weak_ptr<TxIrcNetwork>& entry) {
        const auto locked = entry.lock();
        return !locked || locked.get() == network;
    });
}

QList<std::shared_ptr<TxIrcNetwork>> TDXConnectQueue::Networks() const
{
    QList<std::shared_ptr<TxIrcNetwork>> networks;
    for (const auto& entry : m_networks) {
        if (auto network = entry.lock())
            networks.append(network);
    }
    return networks;
}

} // namespace quillon
