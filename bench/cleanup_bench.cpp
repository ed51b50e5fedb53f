// The timed clean-up of empty channels on a large network list: an engine
// on a fresh data home holds 1,000 networks with 20,000 channels (in its
// network list document too) and 200,000 packs in the offers database; a
// quarter of the channels are left without bots, so the clean-up ("Remove
// from server file" for channels) removes 5,000 of them. It runs through the
// program's own actions, with the removal batch taking the offers of all
// those channels in one pass. The baseline, in the same run, is one plain
// loop over the same packs asking whether each pack's channel is one of the
// removed ones. Prints both times, their ratio (the clean-up with and
// without its one write of the network list file) and the number of file
// writes.
//
//   cleanup_bench [--networks N] [--channels N] [--packs N] [--rounds N]

#include "benchoptions.h"
#include "app/engine.h"
#include "core/datahome.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/actionsbracket.h"
#include "netlist/networkcleanup.h"
#include "netlist/networklist.h"
#include "netlist/programcleanupactions.h"
#include "offers/offerscontroller.h"
#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "offers/txircpack.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unordered_set>
#include <vector>

using namespace quillon;

namespace {

using bench::Ratio;

// The program's actions, counting and timing the writes of the list file.
class CountingActions : public ProgramCleanUpActions
{
public:
    using ProgramCleanUpActions::ProgramCleanUpActions;

    bool WriteNetworkList() override
    {
        QElapsedTimer timer;
        timer.start();
        const bool written = ProgramCleanUpActions::WriteNetworkList();
        writeMs += double(timer.nsecsElapsed()) / 1e6;
        ++writes;
        return written;
    }

    int writes = 0;
    double writeMs = 0;
};

// CPU time of this thread: on a shared machine the wall clock also counts
// the time other processes held the cores.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Round
{
    double cleanUpMs = 0;
    double cleanUpCpuMs = 0;
    double loopCpuMs = 0;
    double writeMs = 0;
    double bytesMs = 0;
    int fileBytes = 0;
    double loopMs = 0;
    int writes = 0;
    int removed = 0;
    int packsLeft = 0;
};

Round RunRound(int networkCount, int channelCount, int packCount)
{
    Round round;
    QTemporaryDir home;
    DefaultAnswerPrompt prompt;
    Engine engine(DataHome(home.path()), prompt);
    if (!home.isValid() || !engine.Start()) {
        std::fprintf(stderr, "cleanup_bench: the engine did not start\n");
        return round;
    }
    // Nothing else runs on the main thread while the clean-up is timed.
    engine.Downloads().Queue().Stop();
    engine.ConnectionPump().Stop();

    NetworkList& list = engine.NetList();
    TxIrcOffers& offers = engine.Offers().Offers();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int perNetwork = std::max(1, channelCount / networkCount);
    // A quarter of each network's channels are empty (at least one keeps a bot).
    const int emptyPerNetwork = std::min(perNetwork - 1, perNetwork / 4);
    std::vector<std::shared_ptr<TXiRCBot>> bots;
    std::unordered_set<const TxIrcChannel*> empty;
    for (int n = 0; n < networkCount; ++n) {
        const auto network =
            list.AddNetwork(QStringLiteral("network%1").arg(n), false, true, {}, QStringLiteral("NickServ"), true, false);
        for (int c = 0; c < perNetwork; ++c) {
            const auto channel = list.AddNewChannel(*network, QStringLiteral("#channel%1").arg(c), true, false, true, {});
            // Joined two hours ago, left an hour later (UTC, as the program keeps them).
            channel->JoinedAt.set(now.addSecs(-7200));
            channel->LeftAt.set(now.addSecs(-3600));
            if (c < emptyPerNetwork)
                empty.insert(channel.get());
            else
                bots.push_back(offers.AddBot(QStringLiteral("bot%1x%2").arg(n).arg(c), channel, network));
        }
    }
    for (int p = 0; p < packCount; ++p) {
        const auto& bot = bots[size_t(p) % bots.size()];
        offers.AddOrUpdatePack(QString::number(p / int(bots.size()) + 1), QStringLiteral("700M"),
                               QStringLiteral("Some.Release.Name.%1.mkv").arg(p), bot);
    }
    list.WriteFile();
    const std::vector<std::shared_ptr<TXiRCPack>> packs = offers.Packs();

    // The baseline: one plain pass over the same packs.
    QElapsedTimer timer;
    double cpuStart = ThreadCpuMs();
    timer.start();
    int matching = 0;
    for (const auto& pack : packs) {
        const auto channel = pack->Bot ? pack->Bot->Channel.lock() : nullptr;
        if (channel && empty.count(channel.get())) ++matching;
    }
    round.loopMs = double(timer.nsecsElapsed()) / 1e6;
    round.loopCpuMs = ThreadCpuMs() - cpuStart;
    if (matching != 0) std::fprintf(stderr, "cleanup_bench: %d packs in empty channels\n", matching);

    ProgramCleanUpActions::Parts parts;
    parts.registry = &engine.Networks();
    parts.list = &list;
    parts.irc = &engine.Irc();
    parts.pump = &engine.ConnectionPump();
    parts.requests = &engine.Downloads().Queue().Requests();
    parts.removal = &engine.Removals();
    CountingActions actions(std::move(parts));
    ActionsBracket bracket;
    NetworkCleanUp cleanUp(actions, bracket, {});
    CleanUpOptions options;
    options.removeChannels = true;
    options.removeNetworks = true;
    options.minutes = 30;
    options.log = [](const QString&) {};

    int channelsBefore = 0;
    for (const auto& network : engine.Networks().All())
        channelsBefore += network->Channels.Count();
    cpuStart = ThreadCpuMs();
    timer.restart();
    cleanUp.CleanUpEmptyChannels(options);
    round.cleanUpMs = double(timer.nsecsElapsed()) / 1e6;
    round.cleanUpCpuMs = ThreadCpuMs() - cpuStart;
    round.writeMs = actions.writeMs;
    round.writes = actions.writes;
    int channelsAfter = 0;
    for (const auto& network : engine.Networks().All())
        channelsAfter += network->Channels.Count();
    round.removed = channelsBefore - channelsAfter;
    // How much of the write is building the bytes; the rest is the disk.
    timer.restart();
    const qsizetype bytes = list.Document().ToBytes().size();
    round.bytesMs = double(timer.nsecsElapsed()) / 1e6;
    round.fileBytes = int(bytes);
    round.packsLeft = offers.PackIndexCount();
    bots.clear();
    engine.Shutdown();
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int networkCount = 1000;
    int channelCount = 20000;
    int packCount = 200000;
    int rounds = 3;
    bench::ReadIntOptions(argc, argv,
                          {{"--networks", &networkCount, 1},
                           {"--channels", &channelCount, 1},
                           {"--packs", &packCount, 0},
                           {"--rounds", &rounds, 1}});
    std::printf("%d networks, %d channels, %d packs; a clean-up removing the channels without bots, "
                "best of %d\n\n",
                networkCount, channelCount, packCount, rounds);
    std::fflush(stdout);

    // Each figure is its best over the rounds: the machine is shared.
    Round best;
    for (int r = 0; r < rounds; ++r) {
        const Round round = RunRound(networkCount, channelCount, packCount);
        if (r == 0 || round.cleanUpMs < best.cleanUpMs) {
            const Round previous = best;
            best = round;
            if (r > 0) {
                best.loopMs = std::min(previous.loopMs, round.loopMs);
                best.loopCpuMs = std::min(previous.loopCpuMs, round.loopCpuMs);
                best.cleanUpCpuMs = std::min(previous.cleanUpCpuMs, round.cleanUpCpuMs);
            }
        } else {
            best.loopMs = std::min(best.loopMs, round.loopMs);
            best.loopCpuMs = std::min(best.loopCpuMs, round.loopCpuMs);
            best.cleanUpCpuMs = std::min(best.cleanUpCpuMs, round.cleanUpCpuMs);
        }
    }
    const double withoutWrite = best.cleanUpMs - best.writeMs;
    std::printf("%-44s %10.1f ms\n", "plain loop over the packs (baseline)", best.loopMs);
    std::printf("%-44s %10.1f ms  (%d channels removed, %d packs left)\n", "clean-up", best.cleanUpMs, best.removed,
                best.packsLeft);
    std::printf("%-44s %10.1f ms\n", "  of which writing the network list", best.writeMs);
    std::printf("%-44s %10.1f ms  (%d bytes; the rest is the disk)\n", "  of which building the file's bytes",
                best.bytesMs, best.fileBytes);
    std::printf("%-44s %10d\n", "network list file writes", best.writes);
    std::printf("%-44s %10.1f ms / %.1f ms\n", "CPU time of the clean-up / of the loop", best.cleanUpCpuMs,
                best.loopCpuMs);
    std::printf("\nratio clean-up/loop: %.2f (without the file write: %.2f; in CPU time: %.2f; goal <= 3)\n",
                Ratio(best.cleanUpMs, best.loopMs), Ratio(withoutWrite, best.loopMs),
                Ratio(best.cleanUpCpuMs, best.loopCpuMs));
    return 0;
}
