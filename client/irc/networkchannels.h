#pragma once

#include "irc/txircnetwork.h"

#include <memory>
#include <vector>

namespace quillon {

// The network's channels as they are now, so that a walk never holds the
// list itself while something it calls might add or remove channels.
inline std::vector<std::shared_ptr<TxIrcChannel>> ChannelsOf(const TxIrcNetwork& network)
{
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    const auto items = network.Channels.Items();
    channels.reserve(size_t(items.Count()));
    for (const auto& item : items)
        channels.push_back(item.Object);
    return channels;
}

} // namespace quillon
