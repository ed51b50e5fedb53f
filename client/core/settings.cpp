#include "core/settings.h"

#include "core/stringcipher.h"

namespace quillon {

Settings::Settings() : cipherpassphrase(DefaultCipherPassphrase()) {}

void ClampActionIntervals(std::array<int, 4>& intervals)
{
    constexpr int kMaximum = 300;
    constexpr std::array<int, 4> belowOne{1, 1, 30, 60};
    for (size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i] < 1)
            intervals[i] = belowOne[i];
        else if (intervals[i] > kMaximum)
            intervals[i] = kMaximum;
    }
}

FirewallWhat FirewallWhatFromKey(int value)
{
    switch (value) {
    case 2:
        return FirewallWhat::Dcc;
    case 3:
        return FirewallWhat::Server;
    case 4:
        return FirewallWhat::Both;
    default:
        return FirewallWhat::None;
    }
}

int FirewallWhatToKey(FirewallWhat what)
{
    switch (what) {
    case FirewallWhat::Dcc:
        return 2;
    case FirewallWhat::Server:
        return 3;
    case FirewallWhat::Both:
        return 4;
    case FirewallWhat::None:
        break;
    }
    return 1;
}

FirewallType FirewallTypeFromKey(int value)
{
    switch (value) {
    case 2:
        return FirewallType::Socks5;
    case 3:
        return FirewallType::Http;
    default:
        return FirewallType::Socks4;
    }
}

int FirewallTypeToKey(FirewallType type)
{
    switch (type) {
    case FirewallType::Socks5:
        return 2;
    case FirewallType::Http:
        return 3;
    case FirewallType::Socks4:
        break;
    }
    return 1;
}

} // namespace quillon
