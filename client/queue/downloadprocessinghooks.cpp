#include "queue/downloadprocessinghooks.h"

#include "queue/requestlist.h"
#include "queue/txircrequest.h"

namespace quillon {

DownloadProcessingHooks::DownloadProcessingHooks(TxIrcOffers& offers, const RequestList& requests, Clock now)
    : OffersProcessingHooks(offers, std::move(now)), m_requests(requests)
{
}

std::optional<quint64> DownloadProcessingHooks::FindPacket(const QString& nick, quint8 state)
{
    if (state > quint8(RequestState::Moving)) return std::nullopt;
    if (const auto request = m_requests.FindPacket(nick, RequestState(state))) return request->Id;
    return std::nullopt;
}

} // namespace quillon
