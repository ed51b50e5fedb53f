#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace quillon {

class DownloadQueue;
class IrcWindows;
class TXiRCRequest;
class TxIrcNetwork;
struct BotReplyMatch;
struct TDoPrivMsgRec;

// What bots answer to our requests, in a private message or a notice to our
// nick: queued at some position, queue full, no such pack, removed from the
// queue, going down… The reply table decides which request changes and how;
// a text that is none of these is offered to the XDCC list requests and
// otherwise shown as a private message. The details of a pack that we asked
// for before requesting it ("xdcc info") are read for the file's MD5. Main thread.
class BotReplies
{
public:
    struct Environment
    {
        // The bot advertisement reader (a private message); true when it took the text.
        std::function<bool(TxIrcNetwork&, const QString& text, const QString& lower, const QString& nick,
                           const QString& target)>
            handleBot;
        // A waiting XDCC list request of the nick on that network takes the
        // text; true when one did.
        std::function<bool(const TxIrcNetwork&, const QString& nick, const QString& text, const QString& lower)>
            xdccListReply;
        // The nick is a known bot (of any network).
        std::function<bool(const QString& nick)> isKnownBot;
        // The nick's channel when it is a known bot of that network, else "".
        std::function<QString(const TxIrcNetwork&, const QString& nick)> botChannelOn;
        // nick!user@host matches a mask of the ignore list.
        std::function<bool(const QString& nickUserHost)> ignored;
        // The chat windows (null: none, lines go to the main message log).
        std::function<IrcWindows*()> windows;
    };

    BotReplies(DownloadQueue& queue, Environment environment);

    void XiRCPrivMsg(TDoPrivMsgRec& record);

private:
    void Apply(const BotReplyMatch& match, TxIrcNetwork& network, const QString& nick, const QString& text);
    // The request a row is about, by the row's finder.
    std::shared_ptr<TXiRCRequest> Find(const BotReplyMatch& match, const QString& nick) const;
    void AlreadyQueued(TxIrcNetwork& network, const QString& nick, const QString& text);
    void Fallback(TDoPrivMsgRec& record, TxIrcNetwork& network, const QString& lower);
    // An open conversation with the sender first; then, as the settings
    // say, the dedicated window or a new conversation; else dropped.
    void ShowPrivateMessage(const TDoPrivMsgRec& record, TxIrcNetwork& network);
    // A line of the pack details we asked the bot for before a request
    // (its MD5 is kept); true when it was one.
    bool PackInfo(const QString& nick, const QString& text);

    DownloadQueue& m_queue;
    Environment m_environment;
};

} // namespace quillon
