#pragma once

#include "offers/offerrequests.h"

#include <functional>

namespace quillon {

class RequestList;

// The offers database's questions about the request list: a pack or a bot
// that a request refers to survives the removal passes, and a change of a
// queued pack's description or size repaints the queue list.
class QueueOfferRequests final : public OfferRequests
{
public:
    QueueOfferRequests(const RequestList& requests, std::function<void(bool)> packChanged = {});

    bool FindRequest(const TXiRCBot& bot, const QString& packNo) override;
    bool FindQueuedBot(const QString& nick) override;
    void QueuedPackChanged(bool resort) override;

private:
    const RequestList& m_requests;
    std::function<void(bool)> m_packChanged;
};

} // namespace quillon
