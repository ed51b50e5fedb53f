#pragma once

#include "offers/offersprocessinghooks.h"
#include "queue/requeststate.h"

namespace quillon {

class RequestList;
class XdccListRequests;

// What a connection thread asks of the offers database and of the request
// list while it reads lines: the offers answers, plus the request look-up
// behind "no such nick" (401) and "not allowed to message" (493) replies, and
// the XDCC list request a "no such nick" fails (on the main thread).
class DownloadProcessingHooks final : public OffersProcessingHooks
{
public:
    // lists may be null: no XDCC list requests.
    DownloadProcessingHooks(TxIrcOffers& offers, const RequestList& requests, XdccListRequests* lists = nullptr,
                            Clock now = {});

    std::optional<quint64> FindPacket(const QString& nick, IrcRequestState state) override;
    void FailXdccListRequest(TxIrcNetwork& network, const QString& nick, const QString& text) override;
    // The queue's state for one the message processing names; none for a
    // number that names no state.
    static std::optional<RequestState> ToRequestState(IrcRequestState state);

private:
    const RequestList& m_requests;
    XdccListRequests* m_lists;
};

} // namespace quillon
