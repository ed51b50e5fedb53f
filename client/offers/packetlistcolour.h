#pragma once

namespace quillon {

struct TXiRCBot;
struct TXiRCPack;
class OfferRequests;

// Which colour setting the first cell of a pack's row is painted with, and
// whether its text is bold. The window looks the colour up in the settings.
class PacketListColour
{
public:
    // In the order they are tested.
    enum class Colour {
        Disconnected, // "color5": the bot's channel is not Joined
        OfflineBot,   // "color4": the bot is not Online
        FreeSlots,    // "color2": free slots other than "0" ("n" too)
        FreeQueues,   // "color3": free queue other than "0" ("n" too)
        Plain,        // "color6"
    };

    // A pack without a bot counts as disconnected.
    static Colour FirstCell(const TXiRCBot* bot);
    // The settings key of the colour, "color2" … "color6".
    static const char* SettingKey(Colour colour);
    // A request of any state refers to the pack.
    static bool Bold(const TXiRCPack& pack, OfferRequests& requests);
};

} // namespace quillon
