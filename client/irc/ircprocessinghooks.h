#pragma once

#include "irc/notifications.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace quillon {

class TxIrcNetwork;

// The request states the message processing asks the request list about
// (FindPacket) and asks it to set (TUpdateRequestRec::NewState). The download
// queue maps them to its own states, whose numbers they share.
enum class IrcRequestState : quint8 {
    LocallyQueued = 0,
    Requesting = 1,
    Failed = 6,
};

// What the message processing of a connection thread asks of the offers
// database, the request list and the XDCC list requests while it reads lines.
// The defaults answer as if those subsystems held nothing: no bot is known, no
// request waits, no line is a pack. The offers work (bots, pack recognition)
// and the download work (requests, XDCC list requests) derive from this and
// hand their object to the engine (Engine::SetProcessingHooks) before any
// network connects. Every call comes from a connection thread; each takes the
// lock of the structure it reads or changes and holds none on return.
class IrcProcessingHooks
{
public:
    virtual ~IrcProcessingHooks() = default;

    // Offers database: a nick was seen joining or in a names list. When it is
    // a known bot, mark it online with the last-seen time now and return true.
    virtual bool BotSeen(TxIrcNetwork&, const QString&) { return false; }

    // Offers database: a nick left (PART, KICK, QUIT). When it is a known
    // bot, mark it offline and return its identity for the bot-offline
    // notification, which fails its requests.
    virtual std::optional<QString> BotGone(TxIrcNetwork&, const QString&) { return std::nullopt; }

    // Offers database: the server says the nick does not exist. When a known
    // bot of that nick is marked online, mark it offline and return true (the
    // offers views then need a refresh). requestId names the request found
    // for the nick, whose bot is the one meant.
    virtual bool TakeBotOffline(TxIrcNetwork&, const QString&, std::optional<quint64>) { return false; }

    // Request list: the id of the first request whose bot nick equals the
    // nick (compared in lower case) and whose state is the given one.
    virtual std::optional<quint64> FindPacket(const QString&, IrcRequestState) { return std::nullopt; }

    // XDCC list requests: the server says the nick does not exist. The
    // first one of that nick on the network that waits for the bot fails
    // with the text; the work is handed to the main thread.
    virtual void FailXdccListRequest(TxIrcNetwork&, const QString&, const QString&) {}

    // Pack recogniser: the record of the pack a channel or notice line
    // announces, or null when it announces none. cleanText has no colour codes.
    virtual std::unique_ptr<TIrcPackRec> IsPack(TxIrcNetwork&, const QString&, const QString&, const QString&)
    {
        return nullptr;
    }
};

} // namespace quillon
