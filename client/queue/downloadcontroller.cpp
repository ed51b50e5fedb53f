/*
 * Builds the download subsystem from one environment and the offers controller, and routes the IRC
 * pump's notifications to it. The members are built in their declaration order: the queue first,
 * then the list requests on the queue's clock, then the DCC offers and bot replies on the queue,
 * then the hooks and the request view that the offers database is given. The destructor reverses
 * the wiring: it takes the request view back from the offers database first, then stops the list
 * requests and the queue. The handlers that Register installs capture this, so the controller must
 * outlive the pump's use of them.
 */
#include "queue/downloadcontroller.h"

#include "common/trace.h"
#include "irc/tmsgpump.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"

namespace quillon {

namespace {

// Adds a list-reply callback that hands unrecognised bot lines to the XDCC list requests, unless
// the caller already supplied one. The lambda holds lists by reference, so the list requests must
// outlive the replies.
BotReplies::Environment WithListReplies(BotReplies::Environment environment, XdccListRequests& lists)
{
    if (!environment.xdccListReply)
        environment.xdccListReply = [&lists](const TxIrcNetwork& network, const QString& nick, const QString& text,
                                             const QString& lower) {
            return lists.BotLine(network, nick, text, lower);
        };
    return environment;
}

} // namespace

DownloadController::DownloadController(Environment environment, OffersController& offers)
    : m_offers(offers), m_queue(environment.queue), m_lists(offers.Offers(), environment.queue.nowMs),
      m_dcc(m_queue), m_replies(m_queue, WithListReplies(std::move(environment.replies), m_lists)),
      m_processingHooks(offers.Offers(), m_queue.Requests(), &m_lists),
      m_notificationHooks(offers.Offers(), &offers.Jobs(), m_queue, m_lists),
      m_offerRequests(m_queue.Requests(), [this](bool) {
          // When the offers side reports a change, every request is marked changed so the views
          // redraw it. The bool argument is ignored.
          for (const auto& request : m_queue.Requests().Snapshot())
              m_queue.NoteChanged(request->Id);
      })
{
    // The request view is detached again in the destructor, before the members it refers to are
    // destroyed.
    offers.Offers().SetRequests(&m_offerRequests);
}

DownloadController::~DownloadController()
{
    // Detaching first stops the offers database from reaching m_offerRequests while the other
    // members are being torn down.
    m_offers.Offers().SetRequests(nullptr);
    m_lists.Stop();
    m_queue.Stop();
}

void DownloadController::Register(TMsgPump& pump)
{
    pump.SetHandler(NotificationRecord::PRIVMSG, [this](NotificationRecord& record) {
        auto& message = static_cast<TDoPrivMsgRec&>(record);
        // An exception from reply handling is traced with the line's text and swallowed, so one
        // bad line does not stop the pump.
        try {
            m_replies.XiRCPrivMsg(message);
        } catch (...) {
            Trace(QStringLiteral("[tmainform.DoPrivMsgNotification] -> ") + message.Text);
        }
    });
    pump.SetHandler(NotificationRecord::DCC, [this](NotificationRecord& record) {
        auto& offer = static_cast<TDCCRec&>(record);
        try {
            // The offer holds the network weakly. If the network is already gone, the offer is
            // dropped without a trace.
            if (const auto network = offer.Network.lock())
                m_dcc.XiRCDCC(*network, offer.Nick, offer.Argument, offer.UserHost);
        } catch (...) {
            Trace(QStringLiteral("[tmainform.DCCNotification]"));
        }
    });
    pump.SetHandler(NotificationRecord::BOTOFFLINE, [this](NotificationRecord& record) {
        auto& offline = static_cast<TBotOfflineRec&>(record);
        m_queue.BotOffline(offline.BotNick);
        // The bot's requests have failed by this point, and the offers views are refreshed to show
        // it.
        m_notificationHooks.RefreshOffersViews();
    });
    pump.SetHandler(NotificationRecord::UPDATEREQUEST, [this](NotificationRecord& record) {
        auto& update = static_cast<TUpdateRequestRec&>(record);
        // A state number with no queue counterpart leaves the request untouched.
        if (const auto state = DownloadProcessingHooks::ToRequestState(IrcRequestState(update.NewState)))
            m_queue.UpdateRequest(update.RequestId, *state, update.Text);
    });
}

} // namespace quillon
