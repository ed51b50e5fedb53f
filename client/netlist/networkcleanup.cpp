/*
 * Runs the two timed maintenance actions on the networks and channels reached through
 * CleanUpActions. CleanUpEmptyChannels builds a work list of names, then walks it, looking each
 * entry up again. It logs and acts on each entry through ActOnNetwork or ActOnChannel, and gathers
 * removals into batches that run once at the end unless an editing command took a hold on
 * ActionsBracket in the meantime. LeaveIdleChannels marks idle channels and networks, clears the
 * marks where requests still wait, then parts or disconnects what stays marked. Both actions run
 * between BeginAction and EndAction and trace any exception instead of letting it out.
 */
#include "netlist/networkcleanup.h"

#include "common/irctext.h"
#include "common/trace.h"
#include "core/settings.h"
#include "irc/networkchannels.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/actionsbracket.h"

#include <QStringBuilder>


namespace quillon {

namespace {

// The IRC colour number of every maintenance log line, used both through Col and in the literal
// inside ActionLine.
constexpr int kLogColour = 4;

// One line of the clean-up log ("\x034\x02#chan\x02 on \x02net\x02 currently
// joined for \x0200:01:00\x02 [PARTED]\x03"), built in one allocation: a
// clean-up writes one for each of thousands of channels. `where` is empty
// for a network's line.
QString ActionLine(const QString& name, const QString& where, QLatin1String state, const QString& time,
                   QLatin1String action)
{
    const QChar bold(IrcBold);
    const QChar colour(IrcColour);
    // The colour is written as text so the builder needs no number conversion; the static_assert
    // keeps it in step with kLogColour.
    const QLatin1String logColour("4");
    static_assert(kLogColour == 4);
    // QStringBuilder's % collects every piece and allocates the result once, at its full length.
    if (where.isEmpty())
        return colour % logColour % bold % name % bold % state % bold % time % bold % action % colour;
    return colour % logColour % bold % name % bold % QLatin1String(" on ") % bold % where % bold % state % bold %
           time % bold % action % colour;
}

} // namespace

// Index 0 to 2 of channelaction and networkaction map to part or disconnect, disable auto-join or
// auto-connect, and remove; actioninterval[0] is the emptiness threshold in minutes.
CleanUpOptions CleanUpOptions::FromSettings(const Settings& settings, std::function<void(const QString&)> log)
{
    CleanUpOptions options;
    options.part = settings.channelaction[0];
    options.disableAutoJoin = settings.channelaction[1];
    options.removeChannels = settings.channelaction[2];
    options.disconnectNetworks = settings.networkaction[0];
    options.disableAutoConnect = settings.networkaction[1];
    options.removeNetworks = settings.networkaction[2];
    options.minutes = settings.actioninterval[0];
    options.log = std::move(log);
    return options;
}

NetworkCleanUp::NetworkCleanUp(CleanUpActions& actions, ActionsBracket& bracket,
                               std::function<void(const QString&)> mainLog, Clock now)
    : m_actions(actions), m_bracket(bracket), m_mainLog(std::move(mainLog)), m_now(std::move(now))
{
}

QDateTime NetworkCleanUp::Now() const
{
    // Tests pass a clock; otherwise it is the current UTC time.
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

qint64 NetworkCleanUp::SecondsBetween(const QDateTime& from, const QDateTime& to)
{
    // -1 marks an unknown span. The division truncates, so 90500 ms gives 90, and a reversed pair
    // gives a negative count.
    if (!from.isValid() || !to.isValid()) return -1;
    return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000;
}

QString NetworkCleanUp::FormatSeconds(const QString& seconds)
{
    bool ok = false;
    const qint64 total = seconds.toLongLong(&ok);
    // "?" from NetworkSeconds or WorkList, and any negative count, print as "(unknown)".
    if (!ok || total < 0) return QStringLiteral("(unknown)");
    // By hand: a clean-up formats one time for each of thousands of lines.
    QString text = QString::number(total / 3600).rightJustified(2, QLatin1Char('0'));
    for (const qint64 part : {total / 60 % 60, total % 60}) {
        text.append(QLatin1Char(':'));
        text.append(QLatin1Char(char('0' + part / 10)));
        text.append(QLatin1Char(char('0' + part % 10)));
    }
    return text;
}

QString NetworkCleanUp::NetworkSeconds(const TxIrcNetwork& network, const QDateTime& now) const
{
    const QDateTime connectedAt = network.ConnectedAt.get();
    qint64 seconds = -1;
    const NetworkStatus status = network.Status();
    // A connected network reports the time since it connected. Otherwise it reports the length of
    // its last connection, which is known only when an attempt came after the connect; in every
    // other case it reports "?".
    if (status == NetworkStatus::Connected || status == NetworkStatus::Loggedin) {
        seconds = SecondsBetween(connectedAt, now);
    } else {
        const QDateTime lastAttempt = network.LastAttempt.get();
        if (connectedAt.isValid() && lastAttempt.isValid() && connectedAt < lastAttempt)
            seconds = SecondsBetween(connectedAt, lastAttempt);
    }
    return seconds < 0 ? QStringLiteral("?") : QString::number(seconds);
}

std::vector<CleanUpEntry> NetworkCleanUp::WorkList(const CleanUpOptions& options) const
{
    // Below a minute every channel just joined would count as empty, and a
    // clean-up that removes would empty the user's list.
    const qint64 threshold = qint64(ClampMinutes(options.minutes)) * 60;
    const QDateTime now = Now();
    std::vector<CleanUpEntry> work;
    for (const auto& network : m_actions.Networks()) {
        const auto channels = ChannelsOf(*network);
        // A network with no channels is skipped completely, and it gets no network entry either.
        if (channels.empty()) continue;
        std::vector<CleanUpEntry> candidates;
        for (const auto& channel : channels) {
            // Skipped channels are not candidates, so a network with any of them keeps its network
            // untouched by the choice below.
            if (channel->ForcedPart || channel->ExcludeFromCleanup || m_actions.ChatWindowOpen(*channel)) continue;
            if (channel->BotCount.load() != 0) continue;
            qint64 seconds = -1;
            const ChannelStatus status = channel->Status();
            // A joined channel counts the time since it joined. A left one counts the length of
            // its last stay, when both stamps are valid and in order. Any other status keeps -1.
            if (status == ChannelStatus::Joined) {
                seconds = SecondsBetween(channel->JoinedAt.get(), now);
            } else if (status == ChannelStatus::Left) {
                const QDateTime joinedAt = channel->JoinedAt.get();
                const QDateTime leftAt = channel->LeftAt.get();
                if (joinedAt.isValid() && leftAt.isValid() && joinedAt < leftAt)
                    seconds = SecondsBetween(joinedAt, leftAt);
            }
            if (seconds < threshold) continue;
            // A span of exactly 0 is stored as "?", which FormatSeconds prints as "(unknown)".
            candidates.push_back({network->Name, channel->Name,
                                  seconds == 0 ? QStringLiteral("?") : QString::number(seconds),
                                  QLatin1String(CleanUpEntry::kChannel)});
        }
        const CleanUpEntry networkEntry{network->Name, QString(), NetworkSeconds(*network, now),
                                        QLatin1String(CleanUpEntry::kNetwork)};
        // Example: two candidates out of three channels give two channel entries. When all three
        // qualify and networks are removed, or disconnected with parting on and auto-join kept,
        // only the network entry is added. Otherwise the channel entries come first and the
        // network entry follows.
        if (candidates.size() < channels.size()) {
            work.insert(work.end(), candidates.begin(), candidates.end());
        } else if (options.removeNetworks ||
                   (options.disconnectNetworks && options.part && !options.disableAutoJoin)) {
            work.push_back(networkEntry);
        } else {
            work.insert(work.end(), candidates.begin(), candidates.end());
            work.push_back(networkEntry);
        }
    }
    return work;
}

void NetworkCleanUp::Log(const CleanUpOptions& options, const QString& text) const
{
    if (options.log) options.log(Col(kLogColour, text));
}

void NetworkCleanUp::CleanUpEmptyChannels(const CleanUpOptions& options)
{
    // A hold count above this value later means a command began editing during one of this
    // action's waits.
    const int holdsAtStart = m_bracket.Holds();
    const bool simulate = options.simulate;
    const QString simulation = simulate ? QStringLiteral(" - simulation") : QString();
    const auto progress = [&options](int percent) {
        if (options.progress) options.progress(percent);
    };
    m_actions.BeginAction();
    try {
        if (!simulate) Log(options, QStringLiteral("*** Cleaning up empty channels/networks..."));
        progress(0);
        const std::vector<CleanUpEntry> work = WorkList(options);
        int channels = 0;
        int networks = 0;
        QStringList networkRemovals;
        std::vector<ChannelName> channelRemovals;
        const size_t total = work.size();
        for (size_t i = 0; i < total; ++i) {
            // Example: with 4 entries progress reports 25, 50, 75 and 100. An empty list never
            // enters the loop, so there is no division by zero.
            progress(qRound(double(i * 100 + 100) / double(total)));
            const CleanUpEntry& entry = work[i];
            // By name: the list may have changed since the work list was made.
            const auto network = m_actions.FindNetwork(entry.Network);
            if (!network) continue;
            if (entry.Kind == QLatin1String(CleanUpEntry::kNetwork)) {
                ++networks;
                ActOnNetwork(*network, entry, options, networkRemovals);
            } else if (const auto channel = network->FindChannel(entry.Channel)) {
                ++channels;
                ActOnChannel(*network, *channel, entry, options, channelRemovals);
            }
        }
        if (!simulate) {
            // Whatever waits inside a removal lets other commands run; one that
            // holds the actions off keeps what it works on.
            const auto mayRemove = [&](const char* what) {
                if (!m_bracket.HeldSince(holdsAtStart)) return true;
                Trace(QStringLiteral("[CleanUpEmptyChannels] -> %1 left in the list: the list is being edited")
                          .arg(QLatin1String(what)));
                return false;
            };
            // Channel removals run before network removals. Each batch is checked separately,
            // since the first may wait and let a command take a hold.
            if (!channelRemovals.empty() && mayRemove("channels")) m_actions.RemoveChannels(channelRemovals);
            if (!networkRemovals.isEmpty() && mayRemove("networks")) m_actions.RemoveNetworks(networkRemovals);
            // The file is written once, whenever the work list had entries and an option that
            // edits the document is on, even if a removal batch was held back.
            if (!work.empty() && (options.disableAutoJoin || options.disableAutoConnect || options.removeChannels ||
                                  options.removeNetworks))
                m_actions.WriteNetworkList();
        }
        // The counts are of entries found and acted on. This finishing line is logged in a
        // simulation too, where it carries the simulation suffix.
        Log(options, QStringLiteral("*** Finished cleaning up empty channels/networks (c=%1/n=%2)")
                             .arg(channels)
                             .arg(networks) +
                         simulation);
    } catch (...) {
        Trace(QStringLiteral("[CleanUpEmptyChannels]"));
    }
    // EndAction also runs after a caught exception, so the menus and the connect pump come back.
    m_actions.EndAction();
}

void NetworkCleanUp::ActOnNetwork(TxIrcNetwork& network, const CleanUpEntry& entry, const CleanUpOptions& options,
                                  QStringList& removals)
{
    // The seconds come from the work list as text, either a number or "?".
    const QString time = FormatSeconds(entry.Seconds);
    const auto log = [&](bool connected, QLatin1String action) {
        if (options.log)
            options.log(ActionLine(network.Name, {},
                                   connected ? QLatin1String(" currently connected for ")
                                             : QLatin1String(" currently disconnected for "),
                                   time, action));
    };
    const auto connected = [&] {
        const NetworkStatus status = network.Status();
        return status != NetworkStatus::Disconnected && status != NetworkStatus::Disconnecting;
    };
    // Only a logged-in network is disconnected and logged. Any other gets just the flag, and once
    // ForcedDisconnect is set later runs skip this step.
    if (options.disconnectNetworks && !network.ForcedDisconnect) {
        if (network.Status() == NetworkStatus::Loggedin) {
            log(true, QLatin1String(" [DISCONNECTED]"));
            if (!options.simulate) {
                network.ForcedDisconnect = true;
                m_actions.Disconnect(network);
            }
        } else if (!options.simulate) {
            network.ForcedDisconnect = true;
        }
    }
    if (options.disableAutoConnect && network.AutoConnect) {
        log(connected(), QLatin1String(" [AUTOCONNECT DISABLED]"));
        if (!options.simulate) m_actions.DisableAutoConnect(network);
    }
    if (options.removeNetworks) {
        log(connected(), QLatin1String(" [REMOVED]"));
        // Removal is only collected by name here; the batch runs after the walk.
        if (!options.simulate) removals.append(network.Name);
    }
}

void NetworkCleanUp::ActOnChannel(TxIrcNetwork& network, TxIrcChannel& channel, const CleanUpEntry& entry,
                                  const CleanUpOptions& options, std::vector<ChannelName>& removals)
{
    const QString time = FormatSeconds(entry.Seconds);
    const auto log = [&](bool joined, QLatin1String action) {
        if (options.log)
            options.log(ActionLine(channel.Name, network.Name,
                                   joined ? QLatin1String(" currently joined for ")
                                          : QLatin1String(" currently parted for "),
                                   time, action));
    };
    const auto joined = [&] { return channel.Status() == ChannelStatus::Joined; };
    // Only a joined channel gets a PART and a log line; a channel in any other status is only
    // flagged, and once ForcedPart is set later runs skip it.
    if (options.part && !channel.ForcedPart) {
        if (joined()) {
            log(true, QLatin1String(" [PARTED]"));
            if (!options.simulate) {
                channel.ForcedPart = true;
                m_actions.SendPart(network, channel);
            }
        } else if (!options.simulate) {
            channel.ForcedPart = true;
        }
    }
    if (options.disableAutoJoin && channel.AutoJoin) {
        // Auto-join is switched off before the line is logged, and joined() is read at logging
        // time.
        if (!options.simulate) m_actions.DisableAutoJoin(network, channel);
        log(joined(), QLatin1String(" [AUTOJOIN DISABLED]"));
    }
    if (options.removeChannels) {
        log(joined(), QLatin1String(" [REMOVED]"));
        if (!options.simulate) removals.push_back({network.Name, channel.Name});
    }
}

void NetworkCleanUp::LeaveIdleChannels(int idleMinutes)
{
    // Anything below one minute falls back to 30 minutes: 0 gives 1800 seconds.
    const qint64 idleSeconds = qint64(idleMinutes < 1 ? 30 : idleMinutes) * 60;
    const auto log = [this](const QString& text) {
        if (m_mainLog) m_mainLog(Col(kLogColour, text));
    };
    m_actions.BeginAction();
    log(QStringLiteral("*** Leaving idle channels/networks..."));
    int channelsLeft = 0;
    int networksLeft = 0;
    try {
        const QDateTime now = Now();
        const auto networks = m_actions.Networks();
        for (const auto& network : networks) {
            // Every mark starts clear: one left from an earlier run on a
            // network that is no longer logged in must not act now.
            network->IdleMark = false;
            const auto channels = ChannelsOf(*network);
            for (const auto& channel : channels)
                channel->IdleMark = false;
            // Marks were cleared above for every network, but only logged-in ones are examined.
            if (network->Status() != NetworkStatus::Loggedin) continue;
            bool allIdle = true;
            size_t idle = 0;
            for (const auto& channel : channels) {
                // A conversation is going on: the channel stays, and so does its network.
                if (m_actions.ChatWindowOpen(*channel)) {
                    allIdle = false;
                    continue;
                }
                const ChannelStatus status = channel->Status();
                if (status == ChannelStatus::Left || status == ChannelStatus::Leaving) {
                    // Left or leaving channels count as idle, yet one that would be auto-joined
                    // again keeps its network connected.
                    if (!channel->ForcedPart && channel->AutoJoin && m_actions.AutoJoinSwitch()) allIdle = false;
                    ++idle;
                } else if (status == ChannelStatus::Joined) {
                    // ForcedPart is set now, in the marking pass, while the PART itself waits for
                    // the second pass. A channel in any other status is neither idle nor blocking,
                    // so it keeps the count below the channel total.
                    if (SecondsBetween(channel->JoinedAt.get(), now) >= idleSeconds) {
                        channel->ForcedPart = true;
                        channel->IdleMark = true;
                        ++idle;
                    } else {
                        allIdle = false;
                    }
                }
            }
            // A logged-in network with no channels also passes (0 equals 0) and is disconnected.
            if (allIdle && idle == channels.size()) {
                network->ForcedDisconnect = true;
                network->IdleMark = true;
            }
        }

        // This runs after marking and before acting, so a place where a request's bot waits is
        // never parted or disconnected this run, and its forced flags are cleared too.
        m_actions.VisitPendingRequestPlaces([](TxIrcNetwork* network, TxIrcChannel* channel) {
            if (channel) {
                channel->IdleMark = false;
                channel->ForcedPart = false;
            }
            if (network) {
                network->IdleMark = false;
                network->ForcedDisconnect = false;
            }
        });

        for (const auto& network : networks) {
            const NetworkStatus status = network->Status();
            // Disconnecting covers the network's channels, so they are not parted one by one.
            if (network->IdleMark && status != NetworkStatus::Disconnected && status != NetworkStatus::Disconnecting) {
                m_actions.Disconnect(*network);
                ++networksLeft;
                continue;
            }
            for (const auto& channel : ChannelsOf(*network)) {
                const ChannelStatus channelStatus = channel->Status();
                // A marked channel that already left or is leaving gets no second part and is not
                // counted.
                if (channel->IdleMark && channelStatus != ChannelStatus::Left &&
                    channelStatus != ChannelStatus::Leaving) {
                    m_actions.Part(*channel);
                    ++channelsLeft;
                }
            }
        }
    } catch (...) {
        Trace(QStringLiteral("[LeaveIdleChannels]"));
    }
    m_actions.EndAction();
    // The finishing line comes after EndAction, and the counts cover only what was acted on before
    // any exception.
    log(QStringLiteral("*** Finished leaving idle channels/networks (c=%1/n=%2) ***")
            .arg(channelsLeft)
            .arg(networksLeft));
}

} // namespace quillon
