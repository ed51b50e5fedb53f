#pragma once

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/connectionsettings.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/tmsgpump.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

namespace quillon {
class NetworkRegistry;
class TxIrcNetwork;
} // namespace quillon

namespace quillon::test {

// The IRC engine's pieces around networks, wired as the program wires them:
// a context filled with counters, the closing flag, the nick list, a prompt
// that gives the default answer and a message log; the notification pump
// with its handlers registered; and Connect starting a real connection
// thread with `settings`. A test changes what it needs before connecting.
//
// Declare it before anything holding networks: it outlives them, and on
// destruction it drops its own networks, sets the closing flag and shuts the
// pump down, in that order.
class IrcWiring
{
public:
    explicit IrcWiring(QStringList nicks = {QStringLiteral("me")});
    ~IrcWiring();
    IrcWiring(const IrcWiring&) = delete;
    IrcWiring& operator=(const IrcWiring&) = delete;

    // Drops the wiring's networks, sets the closing flag and shuts the pump
    // down; for a fixture whose own pump handlers must outlive that. Once.
    void Shutdown();

    // What context.startConnection does unless a test replaces it: a
    // connection thread for the network, owned by the network.
    void StartConnection(TxIrcNetwork& network);

    // A network with one server, kept until the wiring ends.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, const QString& host, quint16 port);

    // The program's network registry over this context, made on first use
    // (it becomes the context's observer from then on).
    NetworkRegistry& Registry();

    QString LogText() const { return log.join(QLatin1Char('\n')); }

    std::atomic<bool> closing{false};
    IrcCounters counters;
    // Connection threads read it (nick collisions) while a test may replace it.
    Snapshot<QStringList> nicks;
    DefaultAnswerPrompt prompt;
    IrcContext context;
    TMsgPump pump;
    IrcNotificationHandlers handlers;
    ConnectionSettings settings;
    // What context.showMessage was given.
    QStringList log;

private:
    std::vector<std::shared_ptr<TxIrcNetwork>> m_networks;
    std::unique_ptr<NetworkRegistry> m_registry;
    bool m_shutdown = false;
};

} // namespace quillon::test
