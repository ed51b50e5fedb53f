/*
 * Hooks the IRC engine calls for bot presence and pack recognition, each working on the bot found
 * by nick in the offers database. BotSeen stamps the time, and BotGone and TakeBotOffline clear
 * Online. IsPack matches the line with a per-thread recognizer and packs a match into a
 * TIrcPackRec. OffersController::IRCPackNotification later turns that record into a pack. The
 * network arguments of the presence hooks go unused.
 */
#include "offers/offersprocessinghooks.h"

#include "common/trace.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packrecognizer.h"
#include "offers/txircoffers.h"

#include <QDateTime>

namespace quillon {

namespace {

// The connection thread's own compiled patterns, made on its first line.
const PackRecognizer& ThreadRecognizer()
{
    // thread_local gives each thread its own recognizer, built on its first use, so threads never
    // share it.
    thread_local const PackRecognizer recognizer;
    return recognizer;
}

} // namespace

OffersProcessingHooks::OffersProcessingHooks(TxIrcOffers& offers, Clock now)
    : m_offers(offers), m_now(std::move(now))
{}

qint64 OffersProcessingHooks::Now() const
{
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

bool OffersProcessingHooks::BotSeen(TxIrcNetwork&, const QString& nick)
{
    const auto bot = m_offers.FindBot(nick);
    // Returns whether the nick belongs to a known bot.
    if (!bot) return false;
    bot->MarkSeen(Now());
    return true;
}

std::optional<QString> OffersProcessingHooks::BotGone(TxIrcNetwork&, const QString& nick)
{
    const auto bot = m_offers.FindBot(nick);
    if (!bot) return std::nullopt;
    bot->Online = false;
    // Returns the nick as the database spells it, or nullopt for an unknown nick.
    return bot->Nick;
}

bool OffersProcessingHooks::TakeBotOffline(TxIrcNetwork&, const QString& nick, std::optional<quint64>)
{
    // A request found for the nick has a bot of that same nick (bots are
    // identified by nick), so the look-up by nick finds the bot meant.
    const auto bot = m_offers.FindBot(nick);
    // False for an unknown bot or one already offline, so the caller learns whether anything
    // changed.
    if (!bot || !bot->Online) return false;
    bot->Online = false;
    return true;
}

std::unique_ptr<TIrcPackRec> OffersProcessingHooks::IsPack(TxIrcNetwork& network, const QString& nick,
                                                           const QString& cleanText, const QString& target)
{
    try {
        std::optional<PackAnnouncement> found = ThreadRecognizer().Match(cleanText);
        if (!found) return nullptr;
        const auto bot = m_offers.FindBot(nick);
        std::shared_ptr<TxIrcChannel> channel;
        // A known bot needs no channel. An unknown nick needs a channel of this network named by
        // target, or the line is dropped.
        if (!bot) {
            channel = network.Channels.Find(target);
            if (!channel) return nullptr;
        }
        // The network travels as a weak pointer, and the bot's nick is given empty when the bot is
        // unknown. The handler can then tell that the bot was unknown at recognition time.
        return std::make_unique<TIrcPackRec>(network.weak_from_this(), std::move(found->PackNumber),
                                             std::move(found->Description), std::move(found->SizeText),
                                             target, nick, bot ? bot->Nick : QString(), channel);
    } catch (const std::exception&) {
        // On an exception the nick, the line and the target are traced and no record is returned.
        Trace(QStringLiteral("[TxThread.IsPack]") + nick + QLatin1Char(' ') + cleanText + QLatin1Char(' ') +
              target);
        return nullptr;
    }
}

} // namespace quillon
