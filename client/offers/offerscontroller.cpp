/*
 * Builds the offers subsystem and routes the message pump's IRCPACK and NOTICE records to it.
 * Members are initialized in declaration order: clock, job queue, offers database, advertisement
 * reader, hooks, search. Each one receives references to the members built before it, so that
 * declaration order must not change. Pack records become packs of a found or added bot. Notice
 * records are lowered and passed to the advertisement reader.
 */
#include "offers/offerscontroller.h"

#include "common/trace.h"
#include "irc/notifications.h"
#include "irc/tmsgpump.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QDateTime>

namespace quillon {

OffersController::OffersController(const std::atomic<bool>* closing, Clock now)
    : m_now(std::move(now)), m_jobs(closing), m_offers(&m_jobs), m_advertisements(m_offers, &m_jobs, m_now),
      m_processingHooks(m_offers, m_now), m_downloadHooks(m_offers, &m_jobs)
{}

qint64 OffersController::Now() const
{
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

void OffersController::Register(TMsgPump& pump)
{
    // The dynamic_cast skips a record of another type filed under this code.
    pump.SetHandler(NotificationRecord::IRCPACK, [this](NotificationRecord& record) {
        if (auto* pack = dynamic_cast<TIrcPackRec*>(&record)) IRCPackNotification(*pack);
    });
    pump.SetHandler(NotificationRecord::NOTICE, [this](NotificationRecord& record) {
        if (auto* notice = dynamic_cast<TNoticeRec*>(&record)) XiRCNotice(*notice);
    });
}

void OffersController::IRCPackNotification(TIrcPackRec& record)
{
    try {
        // The network may have gone away since the line was heard; the record is then dropped.
        const auto network = record.Network.lock();
        if (!network) return;
        std::shared_ptr<TXiRCBot> bot = m_offers.FindBot(record.Nick);
        if (!bot) {
            // Unknown now: either never known (the record names the channel
            // it was said in) or removed since the line was heard.
            std::shared_ptr<TxIrcChannel> channel = record.Channel.lock();
            // When the recorded channel has expired, it is looked up again by the line's target.
            if (!channel) channel = network->Channels.Find(record.Target);
            if (!channel) return;
            bot = m_offers.FindOrAddBot(record.Nick, channel, network);
        }
        if (!bot) return;
        bot->MarkSeen(Now());
        // MarkSeen runs before AddPack, so the pack is added for a bot already stamped with the
        // current time.
        m_offers.AddPack(record.PackNumber, record.SizeText, record.Description, bot);
    } catch (const std::exception&) {
        // Only a trace is written; the record is otherwise dropped.
        Trace(QStringLiteral("[tmainform.IRCPackNotification] -> ") + record.Description);
    }
}

void OffersController::XiRCNotice(TNoticeRec& record)
{
    try {
        const auto network = record.Network.lock();
        if (!network) return;
        const QString lower = record.CleanText.toLower();
        // The lowered text is passed as both text and lowerText, and always as a channel line, so
        // the target picks the channel.
        m_advertisements.HandleBot(*network, lower, true, lower, record.Nick, record.Target);
    } catch (const std::exception&) {
        Trace(QStringLiteral("[Tmainform.XircNotice] -> ") + record.CleanText);
    }
}

bool OffersController::HandleBot(TxIrcNetwork& network, const QString& text, bool inChannel,
                                 const QString& lowerText, const QString& nick, const QString& target)
{
    return m_advertisements.HandleBot(network, text, inChannel, lowerText, nick, target);
}

} // namespace quillon
