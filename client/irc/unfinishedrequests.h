#pragma once

#include <memory>
#include <vector>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// Where the bot of a request waits: its network and its channel (either may
// be gone).
struct RequestPlace
{
    std::shared_ptr<TxIrcNetwork> Network;
    std::shared_ptr<TxIrcChannel> Channel;
};

// What the network list commands ask of the request list: the places of the
// requests that are not finished (not Done, Fatal, Cancelled or Paused),
// collected under the request list's lock. The default has no requests; the
// download work derives from this and hands its object to the commands.
class UnfinishedRequests
{
public:
    virtual ~UnfinishedRequests() = default;
    virtual std::vector<RequestPlace> Places() const { return {}; }
};

} // namespace quillon
