/*
 * Picks the settings colour for the first cell of a pack's row from its bot's state, and says
 * whether a request makes the row bold. The colour checks run from channel state down through
 * online state to free slots and queue.
 */
#include "offers/packetlistcolour.h"

#include "offers/offerrequests.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

namespace quillon {

PacketListColour::Colour PacketListColour::FirstCell(const TXiRCBot* bot)
{
    // A missing bot or an unjoined channel wins over every other state.
    if (!bot || !bot->ChannelJoined()) return Colour::Disconnected;
    if (!bot->Online.load()) return Colour::OfflineBot;
    if (bot->FreeSlotsText != QLatin1String("0")) return Colour::FreeSlots;
    if (bot->FreeQueueText != QLatin1String("0")) return Colour::FreeQueues;
    return Colour::Plain;
}

const char* PacketListColour::SettingKey(Colour colour)
{
    switch (colour) {
    case Colour::Disconnected:
        return "color5";
    case Colour::OfflineBot:
        return "color4";
    case Colour::FreeSlots:
        return "color2";
    case Colour::FreeQueues:
        return "color3";
    case Colour::Plain:
        return "color6";
    }
    // Reached only for a value outside the enumerators.
    return "color6";
}

bool PacketListColour::Bold(const TXiRCPack& pack, OfferRequests& requests)
{
    return pack.Bot && requests.FindRequest(*pack.Bot, pack.PackNo);
}

} // namespace quillon
