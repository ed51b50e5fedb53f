/*
 * Lets the connection threads ask about requests: it maps the message processing's states to queue
 * states, searches the shared request list, and posts "no such nick" failures of list requests to
 * the main thread.
 */
#include "queue/downloadprocessinghooks.h"

#include "queue/requestlist.h"
#include "queue/txircrequest.h"
#include "queue/xdcclistrequests.h"
#include "irc/txircnetwork.h"

namespace quillon {

DownloadProcessingHooks::DownloadProcessingHooks(TxIrcOffers& offers, const RequestList& requests,
                                                 XdccListRequests* lists, Clock now)
    : OffersProcessingHooks(offers, std::move(now)), m_requests(requests), m_lists(lists)
{
}

// The network goes across weakly (weak_from_this, so it must be owned by a shared_ptr), and the
// main thread can therefore find it gone.
void DownloadProcessingHooks::FailXdccListRequest(TxIrcNetwork& network, const QString& nick, const QString& text)
{
    // The list requests belong to the main thread.
    if (m_lists) m_lists->PostNoSuchNick(network.weak_from_this(), nick, text);
}

// Only three states have a queue counterpart. Any other value, including a number outside the
// enum, gives none.
std::optional<RequestState> DownloadProcessingHooks::ToRequestState(IrcRequestState state)
{
    switch (state) {
    case IrcRequestState::LocallyQueued:
        return RequestState::LocallyQueued;
    case IrcRequestState::Requesting:
        return RequestState::Requesting;
    case IrcRequestState::Failed:
        return RequestState::Failed;
    }
    return std::nullopt;
}

std::optional<quint64> DownloadProcessingHooks::FindPacket(const QString& nick, IrcRequestState state)
{
    const std::optional<RequestState> wanted = ToRequestState(state);
    // A state with no counterpart finds nothing, without searching the list.
    if (!wanted) return std::nullopt;
    if (const auto request = m_requests.FindPacket(nick, *wanted)) return request->Id;
    return std::nullopt;
}

} // namespace quillon
