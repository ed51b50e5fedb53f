#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// The life of an XDCC list request: waiting for its channel, asked, the
// bot's lines arriving, and the ways it ends or waits for a retry.
enum class XdccListState : quint8 {
    ListLocallyQueued = 0,
    ListRequesting = 1,
    ListDone = 2,
    ListCancelled = 3,
    ListPaused = 4,
    ListTimedOut = 5,
    ListFailed = 6,
    ListReceiving = 7,
    ListDenied = 8,
};

// The status column's text; ListLocallyQueued shows nothing.
QString XdccListStateText(XdccListState state);
// The bot is being asked or is answering.
bool IsWaitingForBot(XdccListState state);
// Over for good; Clear removes these.
bool IsClearableListState(XdccListState state);

// One request for a bot's pack list ("xdcc list", optionally for one pool).
// Main thread only; the list that owns it changes it through SetListState.
struct XdccListRequest
{
    quint64 Id = 0;
    QString Nick;
    QString StateText;
    // The bot's last line, or a note of the client.
    QString Message;
    QString Pool;
    std::weak_ptr<TxIrcNetwork> Network;
    std::weak_ptr<TxIrcChannel> Channel;
    qint32 Attempts = 0;
    // Milliseconds since 1970-01-01 UTC of the last state change or bot line; 0: never.
    qint64 LastTime = 0;
    XdccListState State = XdccListState::ListLocallyQueued;
    // Flipped at every time-out, so that the next ask goes the other way
    // (private message or CTCP) without touching the bot's own way of
    // taking pack requests.
    bool OtherMethod = false;
};

} // namespace quillon
