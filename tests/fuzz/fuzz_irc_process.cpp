// A stream of received lines through the line splitting and the message
// processing of a logged-in network with two channels, the records going
// through the real notification handlers. The first byte chooses which
// windows are open and active and whether a names list is pending; the rest
// are the server's lines. Nothing may crash, leak or hang, every line sent
// back must be a single line, and nick changes of our own must come from the
// nick list or be six letters from a to y.

#include "common/codepage.h"
#include "common/snapshot.h"
#include "fuzzcheck.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/ircline.h"
#include "irc/ircmessageprocessor.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/ircprocessinghooks.h"
#include "irc/ircwindows.h"
#include "irc/tmsgpump.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace quillon;

// Caps the pieces processed per input so one run stays short. Every piece between CR or LF bytes
// counts, empty ones too, so "\r\n" alone makes three.
constexpr int kMaxLines = 200;

// Bots are the nicks that begin with "bot"; lines beginning with "#" are packs.
class FuzzHooks : public IrcProcessingHooks
{
public:
    // The test is case-sensitive: "bot7" is a bot and "Bot7" is not.
    bool BotSeen(TxIrcNetwork&, const QString& nick) override
    {
        return nick.startsWith(QLatin1String("bot"));
    }
    std::optional<QString> BotGone(TxIrcNetwork&, const QString& nick) override
    {
        if (!nick.startsWith(QLatin1String("bot"))) return std::nullopt;
        return nick;
    }
    bool TakeBotOffline(TxIrcNetwork&, const QString& nick, std::optional<quint64>) override
    {
        return nick.startsWith(QLatin1String("bot"));
    }
    // The packet id is the nick's length, so "bot7" gives 4. Only bots get one.
    std::optional<quint64> FindPacket(const QString& nick, IrcRequestState) override
    {
        if (!nick.startsWith(QLatin1String("bot"))) return std::nullopt;
        return quint64(nick.size());
    }
    // Only a line starting with '#' is a pack. Its first space-separated word becomes one field
    // and everything after the first space the next, so "#5 1M file" gives "#5" and "1M file".
    std::unique_ptr<TIrcPackRec> IsPack(TxIrcNetwork& network, const QString& nick, const QString& clean,
                                        const QString& target) override
    {
        if (!clean.startsWith(QLatin1Char('#'))) return nullptr;
        return std::make_unique<TIrcPackRec>(network.weak_from_this(), clean.section(QLatin1Char(' '), 0, 0),
                                             clean.section(QLatin1Char(' '), 1), QString(), target, nick,
                                             QString(), network.FindChannel(target));
    }
};

class FuzzWindows : public IrcWindows
{
public:
    // Only #a can have an open chat window, so lines for #b always take the closed-window path.
    bool ChatWindowOpen(const TxIrcChannel& channel) const override
    {
        return chatOpen && channel.Name == QLatin1String("#a");
    }
    bool MessagesWindowOpen(const TxIrcNetwork&) const override { return messagesOpen; }
    ActiveIrcWindow ActiveWindow() const override { return active; }

    // These fields are set again from the first byte of each input.
    bool chatOpen = false;
    bool messagesOpen = true;
    ActiveIrcWindow active;
};

// Built once for the whole process. Members start in declaration order, so closing exists before
// pump and attention take its address, and context exists before handlers take it. The context
// holds raw pointers to sibling members, so a World must stay where it was built.
struct World
{
    World() : pump(&closing), handlers(context)
    {
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.attention = &attention;
        context.processingHooks = &hooks;
        context.windows = &windows;
        context.showMessage = [](const QString&) {};
        handlers.Register(pump);
    }

    std::atomic<bool> closing{false};
    IrcCounters counters;
    // Entries may carry ":note". AcceptableNick compares only the part before ':', so "second" is
    // accepted.
    Snapshot<QStringList> nicks{
        QStringList{QStringLiteral("me"), QStringLiteral("second:note"), QStringLiteral("third")}};
    IrcAttention attention{&closing};
    FuzzHooks hooks;
    FuzzWindows windows;
    IrcContext context;
    TMsgPump pump;
    IrcNotificationHandlers handlers;
};

World& TheWorld()
{
    static World world;
    return world;
}

// Stops after ten rounds even if the pump still holds messages, so a pump that keeps refilling
// cannot hang the run.
void Drain(TMsgPump& pump)
{
    for (int i = 0; i < 10 && pump.Pending() > 0; ++i)
        QCoreApplication::processEvents();
}

bool AcceptableNick(const QString& nick, const QStringList& nicks)
{
    static const QRegularExpression random(QStringLiteral("^[a-y]{6}$"));
    for (const QString& entry : nicks) {
        if (entry.section(QLatin1Char(':'), 0, 0) == nick) return true;
    }
    return random.match(nick).hasMatch();
}

} // namespace

// Drain calls processEvents, which needs an application object. This static one is created before
// the first input and lives as long as the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    World& world = TheWorld();
    // Bit 0 opens the #a chat window and bit 1 the messages window. Bit 2 leaves a names list
    // pending. Bits 3 and 4 pick the active window and bit 5 shows ping and pong. For example, 13
    // opens chat, closes messages, sets the names buffer and makes #a the active window, since (13
    // >> 3) & 3 is 1.
    const uint8_t setup = data[0];
    world.windows.chatOpen = setup & 1;
    world.windows.messagesOpen = setup & 2;

    // A fresh network for every input, so only World's state carries over between runs.
    auto network = std::make_shared<TxIrcNetwork>(world.context);
    network->SetName(QStringLiteral("fuzznet"));
    network->Nick.set(QStringLiteral("me"));
    network->SetStatus(NetworkStatus::Connected);
    auto a = network->AddChannel(QStringLiteral("#a"));
    auto b = network->AddChannel(QStringLiteral("#b"), QStringLiteral("key"));
    a->SetStatus(ChannelStatus::Joined);
    b->SetStatus(ChannelStatus::Joining);
    if (setup & 4) a->NamesBuffer.set(QStringLiteral("@op +v %h ~t"));
    switch ((setup >> 3) & 3) {
    case 1:
        world.windows.active = {ActiveIrcWindow::Kind::ChannelChat, network.get(), a, {}};
        break;
    case 2:
        world.windows.active = {ActiveIrcWindow::Kind::NetworkMessages, network.get(), nullptr, {}};
        break;
    case 3:
        world.windows.active = {ActiveIrcWindow::Kind::PrivateChat, network.get(), nullptr,
                                QStringLiteral("p")};
        break;
    default:
        world.windows.active = {};
        break;
    }

    QStringList sent;
    IrcProcessingOptions options;
    options.showPingPong = setup & 32;
    // Every random choice takes its lower bound, so a run is repeatable.
    options.random = [](int low, int) { return low; };
    {
        // The processor lives only inside this block, which ends it before the sent lines are
        // checked. The lambda holds sent by reference.
        IrcMessageProcessor processor(
            *network, &world.pump, [&](const QString& line) { sent << line; }, options);
        const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
        int lines = 0;
        qsizetype start = 0;
        // Using <= lets a last piece with no line end be processed too.
        while (start <= input.size() && lines < kMaxLines) {
            qsizetype end = start;
            while (end < input.size() && input[end] != '\r' && input[end] != '\n')
                ++end;
            const std::optional<IrcLine> line = IrcLine::Split(DecodeIrcLine(input.mid(start, end - start)));
            // Lines the splitter rejects, and those with an unknown command code, never reach the
            // processor.
            if (line && line->Code != kCodeUnknown) processor.Process(*line);
            ++lines;
            start = end + 1;
        }
        // Runs the notifications that processing posted while the network and its channels are
        // still alive.
        Drain(world.pump);
    }

    for (const QString& line : sent) {
        FUZZ_REQUIRE(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        if (line.startsWith(QLatin1String("NICK ")))
            FUZZ_REQUIRE(AcceptableNick(line.mid(5), *world.nicks.Load()));
    }
    // The nick index counts from 1 and stays within the nick list.
    FUZZ_REQUIRE(network->NickIndex.load() >= 1 && network->NickIndex.load() <= world.nicks.Load()->size());

    // The active window holds a raw network pointer, so it is cleared before the network goes. The
    // second Drain runs whatever the teardown posted, and clearing attention lets the next input
    // start empty.
    a.reset();
    b.reset();
    world.windows.active = {};
    network.reset();
    Drain(world.pump);
    world.attention.Clear();
    return 0;
}
