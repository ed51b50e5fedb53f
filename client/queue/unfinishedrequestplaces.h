#pragma once

#include "irc/unfinishedrequests.h"

namespace quillon {

class RequestList;

// The request list's answer to the network list commands: where the bots of
// unfinished requests wait, so "Connect all non-idle" connects those places
// and "Disconnect idle" keeps them.
class UnfinishedRequestPlaces : public UnfinishedRequests
{
public:
    explicit UnfinishedRequestPlaces(RequestList& requests);

    // Requests in any state but Done, Fatal, Cancelled and Paused, walked
    // under the list's lock; a bot whose network or channel is gone gives
    // null for it.
    std::vector<RequestPlace> Places() const override;

private:
    RequestList& m_requests;
};

} // namespace quillon
