#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace quillon {

class TDXQueue;
class TxIrcNetwork;
class TxIrcOffers;
struct TXiRCBot;

// Reads the summary lines XDCC bots post besides their pack lines: free
// slots and queue places ("2 of 3 slots open, queue: 1/20"), current and
// record speed ("Bandwidth Usage ** Current: 12.5KB/s, Record: 99KB/s") and
// how packs are to be requested ("To request a file, type "/msg Bot xdcc send
// #x""). A fixed table of 13 phrases of common bot programs is tried in order
// on the lower-cased line; the first that the line contains decides how it is
// cut and read. The bot is found, or created on the line's channel, marked
// seen, its fields updated, and the packet lists asked to repaint. Main thread.
class BotAdvertisements
{
public:
    // Milliseconds since 1970-01-01 UTC; empty: the system clock.
    using Clock = std::function<qint64()>;

    BotAdvertisements(TxIrcOffers& offers, TDXQueue* jobs, Clock now = {});

    // text: the line without colour codes; lowerText: the same lower-cased;
    // inChannel: from the notice path (any target but our nick) rather than
    // a private line. True when the line was taken as an advertisement (also
    // when no bot could be had); false for other lines, for a channel the
    // network does not know, and for a private line on a network without
    // channels.
    bool HandleBot(TxIrcNetwork& network, const QString& text, bool inChannel, const QString& lowerText,
                   const QString& nick, const QString& target);

private:
    qint64 Now() const;

    TxIrcOffers& m_offers;
    TDXQueue* m_jobs;
    Clock m_now;
};

} // namespace quillon
