#pragma once

#include <QtGlobal>

namespace quillon {

struct TXiRCPack;

// The sort order of the packet list and search results columns ("Bot" 0 …
// "Score" 10). Every column compares one key three ways, so each order is a
// strict weak ordering that std::sort may rely on: texts ignore case, numbers
// and sizes compare as values, speeds in tenths of their unit with every
// unknown speed (negative or not a number) below any advertised one. A pack
// without a bot, network or channel has empty texts and the lowest numbers.
class PacketListOrder
{
public:
    // Negative, zero or positive as a sorts before, with or after b
    // ascending; zero for an unknown column.
    static int Compare(const TXiRCPack& a, const TXiRCPack& b, int column);
    // A speed's key: tenths of the advertised value, rounded down; -1 for
    // unknown.
    static qint64 SpeedKey(double speed);

    PacketListOrder(int column, bool descending) : m_column(column), m_descending(descending) {}
    bool operator()(const TXiRCPack& a, const TXiRCPack& b) const;

private:
    int m_column;
    bool m_descending;
};

} // namespace quillon
