/*
 * Walks the request list under its lock and collects, for each request that is neither finished
 * nor paused and whose pack has a bot, that bot's network and channel. Entries are not merged, so
 * two requests waiting on one bot give two equal places.
 */
#include "queue/unfinishedrequestplaces.h"

#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/requestlist.h"
#include "queue/requeststate.h"
#include "queue/txircrequest.h"

namespace quillon {

UnfinishedRequestPlaces::UnfinishedRequestPlaces(RequestList& requests) : m_requests(requests) {}

std::vector<RequestPlace> UnfinishedRequestPlaces::Places() const
{
    std::vector<RequestPlace> places;
    TLinkedList<RequestList::Request>& items = m_requests.Items();
    const auto lock = items.Lock();
    for (const auto& request : items) {
        // Null entries and requests without a pack or a bot give no place.
        if (!request) continue;
        const RequestState state = request->CurrentState();
        if (IsFinishedState(state) || state == RequestState::Paused) continue;
        const std::shared_ptr<TXiRCBot> bot = request->Pack ? request->Pack->Bot : nullptr;
        if (!bot) continue;
        // lock() yields null for a network or channel that no longer exists.
        places.push_back({bot->Network.lock(), bot->Channel.lock()});
    }
    return places;
}

} // namespace quillon
