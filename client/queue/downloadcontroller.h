#pragma once

#include "queue/botreplies.h"
#include "queue/dccoffers.h"
#include "queue/downloadnotificationhooks.h"
#include "queue/downloadprocessinghooks.h"
#include "queue/downloadqueue.h"
#include "queue/queueofferrequests.h"
#include "queue/xdcclistrequests.h"

#include <memory>

namespace quillon {

class OffersController;
class TMsgPump;

// The download subsystem as the program owns it: the queue with its
// scheduler, the XDCC list requests, the bot replies (whose unrecognised
// lines go to the list requests), the DCC offers, and the hooks through which the
// IRC engine and the offers database reach the request list. Its handlers of
// private messages (PRIVMSG), DCC offers (DCC), bots going away (BOTOFFLINE)
// and request updates from the connection threads (UPDATEREQUEST) run on the
// main thread in posting order.
class DownloadController
{
public:
    struct Environment
    {
        DownloadQueue::Environment queue;
        BotReplies::Environment replies;
    };

    DownloadController(Environment environment, OffersController& offers);
    ~DownloadController();
    DownloadController(const DownloadController&) = delete;
    DownloadController& operator=(const DownloadController&) = delete;

    DownloadQueue& Queue() { return m_queue; }
    XdccListRequests& Lists() { return m_lists; }
    DccOffers& Dcc() { return m_dcc; }
    BotReplies& Replies() { return m_replies; }
    DownloadProcessingHooks& ProcessingHooks() { return m_processingHooks; }
    DownloadNotificationHooks& NotificationHooks() { return m_notificationHooks; }

    // Installs the handlers on the pump; the object must outlive the pump's use of them.
    void Register(TMsgPump& pump);

private:
    OffersController& m_offers;
    DownloadQueue m_queue;
    XdccListRequests m_lists;
    DccOffers m_dcc;
    BotReplies m_replies;
    DownloadProcessingHooks m_processingHooks;
    DownloadNotificationHooks m_notificationHooks;
    QueueOfferRequests m_offerRequests;
};

} // namespace quillon
