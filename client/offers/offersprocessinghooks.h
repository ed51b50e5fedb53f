#pragma once

#include "irc/ircprocessinghooks.h"

#include <functional>

namespace quillon {

class TxIrcOffers;

// The offers side of what a connection thread asks while it reads lines:
// pack recognition (IsPack) and the presence of known bots (joins, names
// lists, parts and quits, "no such nick"). Each connection thread recognises
// with its own compiled pattern table, made the first time that thread asks.
// The request look-ups keep their neutral answers here; the download work
// derives from this class to add them.
class OffersProcessingHooks : public IrcProcessingHooks
{
public:
    // Milliseconds since 1970-01-01 UTC; empty: the system clock.
    using Clock = std::function<qint64()>;

    explicit OffersProcessingHooks(TxIrcOffers& offers, Clock now = {});

    bool BotSeen(TxIrcNetwork& network, const QString& nick) override;
    std::optional<QString> BotGone(TxIrcNetwork& network, const QString& nick) override;
    bool TakeBotOffline(TxIrcNetwork& network, const QString& nick,
                        std::optional<quint64> requestId) override;
    // The line is tried against the announcement patterns. A match from a
    // known bot gives a record naming the bot; from any other nick only when
    // the target is a channel of the network (never a private line).
    std::unique_ptr<TIrcPackRec> IsPack(TxIrcNetwork& network, const QString& nick, const QString& cleanText,
                                        const QString& target) override;

private:
    qint64 Now() const;

    TxIrcOffers& m_offers;
    Clock m_now;
};

} // namespace quillon
