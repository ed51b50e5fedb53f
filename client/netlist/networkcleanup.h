#pragma once

#include "netlist/cleanupactions.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace quillon {

class ActionsBracket;
struct Settings;

// What one run of CleanUpEmptyChannels does; the letters are the flags'
// short names in the code below.
struct CleanUpOptions
{
    bool part = false;               // P
    bool disableAutoJoin = false;    // DA
    bool removeChannels = false;     // RC
    bool disconnectNetworks = false; // D
    bool disableAutoConnect = false; // DC
    bool removeNetworks = false;     // RN
    // A channel counts as empty after this many minutes with no bots
    // (kept within 1..300).
    int minutes = 30;
    bool simulate = false;
    // Percent done, 0..100; may be empty.
    std::function<void(int)> progress;
    // Where the lines go.
    std::function<void(const QString&)> log;

    // The clean-up as the "Clean up" settings page sets it, logging to `log`.
    static CleanUpOptions FromSettings(const Settings& settings, std::function<void(const QString&)> log);
};

// One entry of the clean-up's work list: four texts.
struct CleanUpEntry
{
    static constexpr const char* kChannel = "1";
    static constexpr const char* kNetwork = "2";

    QString Network;
    QString Channel; // "" for a network entry
    QString Seconds; // "?" when unknown
    QString Kind;    // kChannel or kNetwork

    bool operator==(const CleanUpEntry&) const = default;
};

// The two timed maintenance actions of the network list: the clean-up of
// channels and networks in which no bots were seen (part them, switch off
// their automatic join or connect, or remove them from the list), and the
// leaving of channels and networks that no request needs. Both report to a
// message log in red with bold names, and set ForcedPart and
// ForcedDisconnect so that the connect pump does not bring back what they
// left. Main thread.
class NetworkCleanUp
{
public:
    using Clock = std::function<QDateTime()>;

    // `mainLog` is the main message log (the idle leaving writes there);
    // an empty clock is the system clock.
    NetworkCleanUp(CleanUpActions& actions, ActionsBracket& bracket, std::function<void(const QString&)> mainLog,
                   Clock now = {});

    // The work list of a clean-up, in registry and channel order.
    std::vector<CleanUpEntry> WorkList(const CleanUpOptions& options) const;
    void CleanUpEmptyChannels(const CleanUpOptions& options);
    // Leaves channels joined for at least idleMinutes (below 1: 30) and
    // networks all of whose channels are idle, sparing what a request or an
    // open chat window needs.
    void LeaveIdleChannels(int idleMinutes);

    // "hh:mm:ss" (hours not limited) of a number of seconds, or "(unknown)"
    // for "?".
    static QString FormatSeconds(const QString& seconds);
    static int ClampMinutes(int minutes) { return minutes < 1 ? 1 : minutes > 300 ? 300 : minutes; }

private:
    QDateTime Now() const;
    // Whole seconds from `from` to `to`; -1 when either is unset.
    static qint64 SecondsBetween(const QDateTime& from, const QDateTime& to);
    QString NetworkSeconds(const TxIrcNetwork& network, const QDateTime& now) const;
    void ActOnNetwork(TxIrcNetwork& network, const CleanUpEntry& entry, const CleanUpOptions& options,
                      QStringList& removals);
    void ActOnChannel(TxIrcNetwork& network, TxIrcChannel& channel, const CleanUpEntry& entry,
                      const CleanUpOptions& options, std::vector<ChannelName>& removals);
    void Log(const CleanUpOptions& options, const QString& text) const;

    CleanUpActions& m_actions;
    ActionsBracket& m_bracket;
    std::function<void(const QString&)> m_mainLog;
    Clock m_now;
};

} // namespace quillon
