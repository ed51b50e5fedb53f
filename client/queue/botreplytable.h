#pragma once

#include "queue/requeststate.h"

#include <QString>
#include <optional>
#include <vector>

namespace quillon {

// What a recognised bot reply does to the bot's request.
enum class ReplyEffect : quint8 {
    Queue,              // Queued with the position and the bot's text
    QueueNoReRequest,   // as Queue, and the bot is no longer asked again while queued
    Fatal,              // Fatal with the text
    QueueFull,          // QueueFull with the text
    Cancelled,          // Cancelled with the text
    LocallyQueued,      // LocallyQueued with the text
    StopKeepMessage,    // text kept as the message, transfer stopped
    CancellingStop,     // Cancelling with the text, message kept, transfer stopped
    AlreadyQueued,      // the bot already holds the pack in its queue
    Requeued,           // Queued at "99" with the text
    Nothing,            // informational
    LocallyQueuedRetry, // LocallyQueued with the text, retry after Number + 5 seconds
    TimeoutStop,        // Cancelling one: Cancelled; TimingOut one: TimedOut; message kept, stopped
    ConnectionErrorStop // text kept as the message, transfer stopped
};

// How the request the reply is about is looked up.
enum class ReplyFinder : quint8 {
    None,        // no lookup (AlreadyQueued, Nothing)
    FirstOnly,   // a request of the bot in state First
    FirstElse,   // First, else Second
    FindSingle,  // First; when the bot has exactly one request in the whole queue, then
                 // Second, LocallyQueued, QueueFull, TimedOut and Failed
    RequeuedList // Queued, Failed, LocallyQueued, Requesting, Resuming, TimingOut, TimedOut
};

struct BotReplyMatch
{
    // The table's row, 1 to 50.
    int Row = 0;
    ReplyEffect Effect = ReplyEffect::Nothing;
    ReplyFinder Finder = ReplyFinder::None;
    RequestState First = RequestState::LocallyQueued;
    RequestState Second = RequestState::LocallyQueued;
    // With no request found, the bot is asked to drop the pack ("XDCC REMOVE").
    bool RemoveAnswer = false;
    // The bot's queue position for the Queue effects (a word of the text, or
    // "99" where the bot names none); empty elsewhere, and empty when the word
    // is missing.
    QString Position;
    // The seconds of the "no new connections" reply; empty when its word is
    // not a number (the caller traces that as an error).
    std::optional<int> Number;
};

// The row the stripped text (colour codes removed) of a private message or
// notice from a bot matches, or nothing. Phrases are compared with a
// lower-cased copy made per UTF-16 unit, so indexes found there apply to the
// text itself.
std::optional<BotReplyMatch> MatchBotReply(const QString& stripped);

// The text lower-cased one UTF-16 unit at a time: same length and indexes as
// the text (QString::toLower may lengthen some characters).
QString LowerPerUnit(const QString& text);

// The states to try, in order, for the match's finder. singleRequestOfBot: the
// bot has exactly one request in the whole queue (nick compared ignoring case).
std::vector<RequestState> StatesToSearch(const BotReplyMatch& match, bool singleRequestOfBot);

} // namespace quillon
