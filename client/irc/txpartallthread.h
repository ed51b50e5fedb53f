#pragma once

#include "irc/txshortthread.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// Parts every channel of a network, in list order, without blocking the
// window, optionally setting each channel's ForcedPart first; then waits
// until the server has confirmed the parts (the network's JoinedCount is 0).
// Both waits are bounded: a channel still Joining gets until joinWaitMs after
// the start to finish its join and is parted either way; the confirmations
// get countWaitMs after the last PART.
class TxPartAllThread final : public TxShortThread
{
public:
    struct Timing
    {
        int joinWaitMs = 10000;
        int countWaitMs = 60000;
        int pollMs = 40;
        int countPollMs = 1000;
    };

    // The channels are taken now, on the calling thread: the list may change
    // while the thread runs.
    TxPartAllThread(std::shared_ptr<TxIrcNetwork> network, bool setForcedPart, bool forcedPart,
                    const std::atomic<bool>* closing);
    TxPartAllThread(std::shared_ptr<TxIrcNetwork> network, bool setForcedPart, bool forcedPart,
                    const std::atomic<bool>* closing, Timing timing);
    ~TxPartAllThread() override;

    TxIrcNetwork& Network() const { return *m_network; }

private:
    void Execute() override;
    // False when a stop was requested.
    bool PartChannel(TxIrcChannel& channel, const QString& name);

    std::shared_ptr<TxIrcNetwork> m_network;
    // With their names as they were: names are main-thread fields.
    std::vector<std::pair<std::shared_ptr<TxIrcChannel>, QString>> m_channels;
    bool m_setForcedPart;
    bool m_forcedPart;
    Timing m_timing;
};

} // namespace quillon
