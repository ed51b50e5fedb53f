#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// One XDCC bot of the offers database, identified by its nick alone across
// all networks. It keeps the network and channel where it was first seen for
// its whole life (weakly: a removed network or channel makes it count as
// disconnected). Connection threads change only Online and LastSeen, hence
// the atomics; every other field belongs to the main thread. The database
// owns bots through shared pointers, so a bot handed to a request or an
// announcement in flight stays readable after its removal; Freed tells that
// it has left the database and must not be used for new work.
struct TXiRCBot
{
    TXiRCBot(const QString& nick, std::weak_ptr<TxIrcNetwork> network, std::weak_ptr<TxIrcChannel> channel);
    TXiRCBot(const TXiRCBot&) = delete;
    TXiRCBot& operator=(const TXiRCBot&) = delete;

    // LastSeen as local date and time; invalid when never seen.
    QDateTime LastSeenTime() const;
    void MarkSeen(qint64 nowMs);
    // The status of the bot's channel, Left when the channel has gone.
    bool ChannelJoined() const;
    // Online, or else offline (channel Joined) or disconnected (anything else).
    bool Offline() const;
    bool Disconnected() const;

    const QString Nick;
    QString TotalSlotsText = QStringLiteral("a");
    QString FreeSlotsText = QStringLiteral("n");
    QString FreeQueueText = QStringLiteral("n");
    qint32 FreeSlots = -1;
    qint32 FreeQueue = -1;
    QString TotalQueueText = QStringLiteral("a");
    QString CurrentSpeedText = QStringLiteral("n/a");
    double CurrentSpeed = -1.0;
    QString RecordSpeedText = QStringLiteral("n/a");
    double RecordSpeed = -1.0;
    qint32 Score = 0;
    QString RequestCommand = QStringLiteral("xdcc send");
    const std::weak_ptr<TxIrcNetwork> Network;
    bool RequestByCtcp = false;
    const std::weak_ptr<TxIrcChannel> Channel;
    // Milliseconds since 1970-01-01 UTC; 0: never.
    std::atomic<qint64> LastSeen{0};
    std::atomic<bool> Online{false};
    bool NoReRequest = false;
    bool NeedsDccAllow = false;
    // The bot tells how to ask it for a pack's details ("xdcc info #n"),
    // whose answer may carry the file's MD5.
    bool OffersPackInfo = false;
    // Whether its details name the MD5 (iroffer's come last, after "Gets",
    // unless its owner turned them off); learnt from its first answer.
    enum class Md5InInfo : quint8 { Unknown, Yes, No };
    Md5InInfo PackInfoMd5 = Md5InInfo::Unknown;
    std::atomic<bool> Freed{false};
};

} // namespace quillon
