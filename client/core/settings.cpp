/*
 * Helpers behind the Settings values. The constructor seeds the cipher passphrase, and
 * ClampActionIntervals bounds the clean-up intervals. ParsePortRange and PortRangeText convert the
 * "dccportrange" text in both directions, and four functions map the firewall enums to and from
 * their numeric keys.
 */
#include "core/settings.h"

#include "core/stringcipher.h"

#include <QStringList>

#include <algorithm>

namespace quillon {

// Takes the passphrase that DefaultCipherPassphrase returns, so a Settings that is never filled
// from the file still has one.
Settings::Settings() : cipherpassphrase(DefaultCipherPassphrase()) {}

void ClampActionIntervals(std::array<int, 4>& intervals)
{
    constexpr int kMaximum = 300;
    // The replacement for a value below 1, chosen by index. For example, {0, 500, -5, 0} becomes
    // {1, 300, 30, 60}.
    constexpr std::array<int, 4> belowOne{1, 1, 30, 60};
    for (size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i] < 1)
            intervals[i] = belowOne[i];
        else if (intervals[i] > kMaximum)
            intervals[i] = kMaximum;
    }
}

std::optional<PortRange> ParsePortRange(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.isEmpty() || parts.size() > 2) return std::nullopt;
    std::array<qint64, 2> bounds{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString number = parts[i].trimmed();
        // Only 1 to 9 ASCII digits pass. A sign, a blank inside the number or an empty part fails;
        // "-5" splits into "" and "5" and is rejected. Nine digits cannot overflow qint64.
        bool ok = !number.isEmpty() && number.size() <= 9;
        for (const QChar c : number) ok = ok && c.isDigit() && c.unicode() < 128;
        if (!ok) return std::nullopt;
        bounds[size_t(i)] = number.toLongLong();
    }
    // A single number means a one-port range: "5000" gives 5000-5000.
    if (parts.size() == 1) bounds[1] = bounds[0];
    // Ports below 1024 need privileges a desktop client does not have.
    constexpr qint64 kLowest = 1024;
    constexpr qint64 kHighest = 65535;
    // The bounds are sorted first and then clamped: "70000 - 80" gives 1024-65535, and "80-90"
    // gives 1024-1024.
    const qint64 low = std::clamp(std::min(bounds[0], bounds[1]), kLowest, kHighest);
    const qint64 high = std::clamp(std::max(bounds[0], bounds[1]), kLowest, kHighest);
    return PortRange{quint16(low), quint16(high)};
}

QString PortRangeText(const PortRange& range)
{
    // Always writes both bounds, e.g. "5000-5000", which ParsePortRange reads back unchanged.
    return QStringLiteral("%1-%2").arg(range.first).arg(range.last);
}

FirewallWhat FirewallWhatFromKey(int value)
{
    // Key 1 and any unknown value give None, and FirewallWhatToKey writes None as 1, so converting
    // to a key and back keeps every enum value.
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
    // Key 1 and any unknown value give Socks4, which FirewallTypeToKey writes back as 1.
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
