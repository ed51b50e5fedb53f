/*
 * Orders packs by one list column. Compare gives -1, 0 or 1: text columns compare
 * case-insensitively, number and size compare by value, and the bot columns compare through
 * BotValue. The function object wraps Compare as a strict less-than and swaps its arguments for a
 * descending sort.
 */
#include "offers/packetlistorder.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <cmath>
#include <compare>
#include <limits>

namespace quillon {

namespace {

int Sign(std::strong_ordering order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

template <typename T> int Values(T a, T b)
{
    return Sign(a <=> b);
}

int Texts(const QString& a, const QString& b)
{
    const int result = QString::compare(a, b, Qt::CaseInsensitive);
    // The result is folded to -1, 0 or 1 like Values, since QString::compare may return any
    // magnitude.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

QString NickOf(const TXiRCPack& pack)
{
    return pack.Bot ? pack.Bot->Nick : QString();
}

QString ChannelOf(const TXiRCPack& pack)
{
    const auto channel = pack.Bot ? pack.Bot->Channel.lock() : nullptr;
    return channel ? channel->Name : QString();
}

QString NetworkOf(const TXiRCPack& pack)
{
    const auto network = pack.Bot ? pack.Bot->Network.lock() : nullptr;
    return network ? network->Name : QString();
}

// Below every value a bot can advertise (-1 for nothing advertised).
constexpr qint64 kNoBot = std::numeric_limits<qint64>::min();

// Packs without a bot get kNoBot, so they come first ascending and last descending; an unknown
// column gives 0 for every pack.
qint64 BotValue(const TXiRCPack& pack, int column)
{
    const TXiRCBot* bot = pack.Bot.get();
    if (!bot) return kNoBot;
    switch (column) {
    case 6:
        return bot->FreeSlots;
    case 7:
        return bot->FreeQueue;
    case 8:
        return PacketListOrder::SpeedKey(bot->CurrentSpeed);
    case 9:
        return PacketListOrder::SpeedKey(bot->RecordSpeed);
    case 10:
        return bot->Score;
    default:
        return 0;
    }
}

} // namespace

qint64 PacketListOrder::SpeedKey(double speed)
{
    // Speeds closer than a tenth used to compare equal, which no sort can
    // rely on (equality would not be transitive); fixed tenths keep that
    // resolution and are an order.
    if (!(speed >= 0.0)) return -1;
    // The clamp keeps the conversion to qint64 in range; NaN and negative speeds have already
    // given -1 above.
    constexpr double kLargest = 1e17;
    // Example: 12.34 and 12.39 both give 123, and 12.4 gives 124.
    const double tenths = std::floor(speed * 10.0);
    return tenths >= kLargest ? qint64(kLargest) : qint64(tenths);
}

int PacketListOrder::Compare(const TXiRCPack& a, const TXiRCPack& b, int column)
{
    switch (column) {
    case 0:
        return Texts(NickOf(a), NickOf(b));
    case 1:
        return Values(a.Number, b.Number);
    case 2:
        return Texts(a.Description, b.Description);
    case 3:
        return Values(a.SizeKB, b.SizeKB);
    case 4:
        return Texts(ChannelOf(a), ChannelOf(b));
    case 5:
        return Texts(NetworkOf(a), NetworkOf(b));
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return Values(BotValue(a, column), BotValue(b, column));
    default:
        // Unknown columns compare all packs equal.
        return 0;
    }
}

bool PacketListOrder::operator()(const TXiRCPack& a, const TXiRCPack& b) const
{
    // Swapping the arguments keeps equal packs unordered either way, so a stable sort leaves them
    // in their old order.
    return m_descending ? Compare(b, a, m_column) < 0 : Compare(a, b, m_column) < 0;
}

} // namespace quillon
