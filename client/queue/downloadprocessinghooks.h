#pragma once

#include "offers/offersprocessinghooks.h"
#include "queue/requeststate.h"

namespace quillon {

class RequestList;

// What a connection thread asks of the offers database and of the request
// list while it reads lines: the offers answers, plus the request look-up
// behind "no such nick" (401) and "not allowed to message" (493) replies.
class DownloadProcessingHooks final : public OffersProcessingHooks
{
public:
    DownloadProcessingHooks(TxIrcOffers& offers, const RequestList& requests, Clock now = {});

    std::optional<quint64> FindPacket(const QString& nick, IrcRequestState state) override;
    // The queue's state for one the message processing names; none for a
    // number that names no state.
    static std::optional<RequestState> ToRequestState(IrcRequestState state);

private:
    const RequestList& m_requests;
};

} // namespace quillon
