#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

namespace quillon::veldtan {

// Looks a server's host name up for the list cleaner. Only an authoritative
// answer tells that a host has no addresses; a time-out or an unreachable
// resolver tells nothing, so the cleaner never deletes a network for it.
class HostLookup
{
public:
    enum class Outcome {
        Addresses,   // the name has A records
        NoSuchName,  // the DNS says the name does not exist
        NoAddresses, // the name exists without A records
        TimedOut,    // no answer in time
        Unreachable, // no resolver could be asked, or it failed
        Cancelled,   // the stop flag was raised
    };

    struct Answer
    {
        Outcome Result = Outcome::Unreachable;
        QStringList Addresses; // dotted IPv4, as answered
        QString Error;         // why there are none
    };

    static bool IsAuthoritativeEmpty(Outcome outcome)
    {
        return outcome == Outcome::NoSuchName || outcome == Outcome::NoAddresses;
    }

    virtual ~HostLookup() = default;
    // Blocks until answered, at most about timeoutMs, or until `stop` is
    // raised. Called from several worker threads at once.
    virtual Answer Lookup(const QString& host, int timeoutMs, const std::atomic<bool>& stop) = 0;
};

} // namespace quillon::veldtan
