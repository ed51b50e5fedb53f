#pragma once

#include <QList>

#include <memory>

namespace quillon {

class TxIrcNetwork;

// The order in which the connect pump visits networks: every network enters
// at a random place when it is created and leaves when it is destroyed; the
// pump takes the first and appends it again at the back. Holds no ownership:
// a network that has gone is skipped and dropped. Main thread only.
class TDXConnectQueue
{
public:
    void AddToQueue(const std::shared_ptr<TxIrcNetwork>& network);
    void AddToBack(const std::shared_ptr<TxIrcNetwork>& network);
    void AddToFront(const std::shared_ptr<TxIrcNetwork>& network);
    // Removes and returns the first network that still exists, or null.
    std::shared_ptr<TxIrcNetwork> GetFirstFromQueue();
    void DeleteFromQueue(const TxIrcNetwork* network);
    int Count() const { return int(m_networks.size()); }
    // The networks in queue order (those that still exist).
    QList<std::shared_ptr<TxIrcNetwork>> Networks() const;

private:
    QList<std::weak_ptr<TxIrcNetwork>> m_networks;
};

} // namespace quillon
