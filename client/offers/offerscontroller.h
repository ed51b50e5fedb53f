#pragma once

#include "offers/botadvertisements.h"
#include "offers/offersdownloadhooks.h"
#include "offers/offersprocessinghooks.h"
#include "offers/packsearch.h"
#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

namespace quillon {

class TMsgPump;
class TxIrcNetwork;
struct TIrcPackRec;
struct TNoticeRec;

// The offers subsystem as the program owns it: the offers database, the GUI
// job queue, the bot advertisement reader, and the hooks through which the
// IRC engine reaches them (pack recognition and bot presence on the
// connection threads, bots going offline on the main thread). Its handlers of
// pack announcements (IRCPACK) and of notices (NOTICE) run on the main
// thread, in the order the connection threads posted them.
class OffersController
{
public:
    // Milliseconds since 1970-01-01 UTC; empty: the system clock.
    using Clock = std::function<qint64()>;

    // The closing flag may be null (never closing).
    explicit OffersController(const std::atomic<bool>* closing, Clock now = {});
    OffersController(const OffersController&) = delete;
    OffersController& operator=(const OffersController&) = delete;

    TxIrcOffers& Offers() { return m_offers; }
    TDXQueue& Jobs() { return m_jobs; }
    OffersProcessingHooks& ProcessingHooks() { return m_processingHooks; }
    OffersDownloadHooks& DownloadHooks() { return m_downloadHooks; }
    // The last search and its history, shared by the search dialog, the
    // search tool bar, the "Search on" commands and the results window.
    PackSearch& Search() { return m_search; }

    // Installs the IRCPACK and NOTICE handlers on the pump.
    void Register(TMsgPump& pump);

    // An announcement heard by a connection thread. The bot is looked up
    // again here (it may have been removed since the line was heard); an
    // unknown nick becomes a bot of the record's channel, and without such a
    // channel the line is dropped. The bot is marked seen and the pack added
    // or refreshed.
    void IRCPackNotification(TIrcPackRec& record);
    // A notice or channel line that was not consumed: offered, lower-cased,
    // to HandleBot as a channel line.
    void XiRCNotice(TNoticeRec& record);
    bool HandleBot(TxIrcNetwork& network, const QString& text, bool inChannel, const QString& lowerText,
                   const QString& nick, const QString& target);

private:
    qint64 Now() const;

    Clock m_now;
    TDXQueue m_jobs;
    TxIrcOffers m_offers;
    BotAdvertisements m_advertisements;
    OffersProcessingHooks m_processingHooks;
    OffersDownloadHooks m_downloadHooks;
    PackSearch m_search;
};

} // namespace quillon
