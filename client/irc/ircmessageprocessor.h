#pragma once

#include "irc/ircline.h"

#include <QString>

#include <functional>

namespace quillon {

class TMsgPump;
class TxIrcNetwork;

// What a connection thread does with each received line that has a known
// command or a numeric reply: answers what must be answered at once on the
// connection, updates the network where the thread may, and hands what the
// main thread must show or do to it as notification records. It runs on the
// connection thread.
//
// Handled so far: the welcome (001) and 251 replies that complete the login,
// PING, and the two end-of-connection codes. Every other line is left to the
// rest of the processing, which plugs in here.
class IrcMessageProcessor
{
public:
    using Sender = std::function<void(const QString&)>;

    IrcMessageProcessor(TxIrcNetwork& network, TMsgPump* pump, Sender send);

    void Process(const IrcLine& line);

private:
    void LoggedIn(const IrcLine& line);
    void EndOfConnection(const IrcLine& line);

    TxIrcNetwork& m_network;
    TMsgPump* m_pump;
    Sender m_send;
};

} // namespace quillon
