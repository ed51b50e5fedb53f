#pragma once

#include "irc/txshortthread.h"

#include <QString>

namespace quillon {

class TxIrcChannel;

// Parts one channel without blocking the window: a Joined channel becomes
// Leaving and PART goes out; a channel still Joining is given time to finish
// its join first (so the server has something to part). Then it waits for
// the server to confirm (the message processing makes the channel Left) and
// sets Left itself when no confirmation came within the bound. The channel
// owns or waits for the thread.
class TxPartThread final : public TxShortThread
{
public:
    struct Timing
    {
        int joinWaitMs = 10000;  // from the start, for a channel still Joining
        int boundMs = 60000;     // from the start, for the server's confirmation
        int firstSleepMs = 100;
        int pollMs = 40;
    };

    TxPartThread(TxIrcChannel& channel, const std::atomic<bool>* closing);
    TxPartThread(TxIrcChannel& channel, const std::atomic<bool>* closing, Timing timing);
    ~TxPartThread() override;

    TxIrcChannel& Channel() const { return m_channel; }

private:
    void Execute() override;
    void SendPart();

    TxIrcChannel& m_channel;
    // The name when the part was asked for: a rename meanwhile must not
    // part another channel.
    QString m_name;
    Timing m_timing;
};

} // namespace quillon
