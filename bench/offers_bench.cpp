// How fast channel lines go through pack recognition (IsPack on a connection
// thread), against one precompiled case-insensitive expression over the same
// lines; and what a million packs cost the offers database in memory and
// time to add, against a bare hash of the same keys and descriptions.

#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offersprocessinghooks.h"
#include "offers/packrecognizer.h"
#include "offers/tdxqueue.h"
#include "offers/txircoffers.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <time.h>

using namespace quillon;

namespace {

// ---- The line mix -------------------------------------------------------------

// What an XDCC channel carries: mostly talk and bot chatter, about one line in
// eight a pack line, in the formats of several bot programs.
QStringList MakeLines(int count)
{
    const QStringList talk{
        QStringLiteral("hi all, anyone got the new season yet?"),
        QStringLiteral("lol"),
        QStringLiteral("brb"),
        QStringLiteral("is the bot down? I get no reply to xdcc send"),
        QStringLiteral("thanks man, got it :)"),
        QStringLiteral("#5 is corrupt, can someone check"),
        QStringLiteral("[off] anyone here from germany?"),
        QStringLiteral("(no idea, ask the op)"),
        QStringLiteral("*waves*"),
        QStringLiteral(
            "my connection keeps dropping at 99%, any idea why this happens with the newer clients"),
        QStringLiteral("** 120 packs **  3 of 20 slots open, Record: 1172903.8KB/s"),
        QStringLiteral("** Bandwidth Usage ** Current: 26214.4KB/s, Record: 43690.7KB/s"),
        QStringLiteral("** To request a file, type \"/msg Bot xdcc send #x\" **"),
        QStringLiteral("Total Offered: 1034.0 MB  Total Transferred: 7.21 GB"),
    };
    // Pack line templates. arg() puts the same number into every %1, so with i = 1234 the first
    // becomes "#235  3x [700M] Some.Show.S01E235.720p.mkv", since 1234 % 500 + 1 is 235.
    const QStringList packs{
        QStringLiteral("#%1  3x [700M] Some.Show.S01E%1.720p.mkv"),
        QStringLiteral("[%1] (2x|1.4G) - Another.Movie.%1.avi"),
        QStringLiteral("#%1 \u00AB350M\u00BB Album.%1.flac - (12 gets)"),
        QStringLiteral("(#%1) - Episode %1 - 233M (3 gets)"),
        QStringLiteral("(%1) [4x] - 1.1G - Documentary.%1"),
        QStringLiteral("#%1 -- [2.2G] -- Game.Image.%1.iso"),
    };
    QStringList lines;
    // A fixed seed and its own linear congruential step give the same mix of lines in the same
    // order on every run.
    quint32 state = 2024;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        // The pick uses the upper bits, because the low bits of a generator with a power-of-two
        // modulus cycle quickly. Values 0 and 1 out of 16 choose a pack line, which is 2 in 16 or
        // 1 in 8.
        const quint32 pick = (state >> 16) % 16;
        if (pick < 2)
            lines << packs[int((state >> 8) % quint32(packs.size()))].arg(i % 500 + 1);
        else
            lines << talk[int((state >> 4) % quint32(talk.size()))];
    }
    return lines;
}

const QStringList& Lines()
{
    // Built on the first call, which comes before each benchmark's timed loop. All three
    // recognition benchmarks share it, so they score the same 10,000 lines.
    static const QStringList lines = MakeLines(10000);
    return lines;
}

// A network with the bot's channel and the bots already known, as on a
// connection thread that has been listening for a while.
struct Listening
{
    // The context gets its counters, closing flag and prompt before the network is made from it.
    // Those members are declared before context, so they already exist here.
    Listening()
    {
        context.counters = &counters;
        context.closing = &closing;
        context.prompt = &prompt;
        network = std::make_shared<TxIrcNetwork>(context);
        network->SetName(QStringLiteral("bench"));
        channel = network->AddChannel(QStringLiteral("#xdcc"));
        // Twenty bots, Bot0 to Bot19, are added on #xdcc, so the nick Bot7 that BM_IsPack uses
        // belongs to a known bot.
        for (int i = 0; i < 20; ++i)
            offers.AddBot(QStringLiteral("Bot%1").arg(i), channel, network);
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    std::shared_ptr<TxIrcNetwork> network;
    std::shared_ptr<TxIrcChannel> channel;
    TxIrcOffers offers;
    // Declared after offers, so offers is constructed before hooks is made from it and is
    // destroyed after hooks.
    OffersProcessingHooks hooks{offers};
};

void BM_IsPack(benchmark::State& state)
{
    // Each run builds its own network and bots before the timed loop, so setup adds nothing to the
    // figures.
    Listening listening;
    const QStringList& lines = Lines();
    const QString target = QStringLiteral("#xdcc");
    const QString nick = QStringLiteral("Bot7");
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString& line : lines) {
            // Every line is offered as if Bot7 said it on #xdcc. A non-null record counts as a
            // recognized pack.
            auto record = listening.hooks.IsPack(*listening.network, nick, line, target);
            found += record != nullptr;
            benchmark::DoNotOptimize(record);
        }
    }
    // This count gives the library's items_per_second rate that main reads: 10,000 lines per
    // iteration.
    state.SetItemsProcessed(state.iterations() * lines.size());
    // Lines recognized per pass, to compare with the roughly 1,250 pack lines in the mix (1 in 8
    // of 10,000).
    state.counters["announcements"] = double(found) / double(state.iterations());
}

void BM_AllSeventeenInTurn(benchmark::State& state)
{
    // Made once outside the loop, so only MatchExhaustive on each line is timed. main prints its
    // rate beside IsPack's, both against the one expression.
    const PackRecognizer recognizer;
    const QStringList& lines = Lines();
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(recognizer.MatchExhaustive(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

void BM_BaselineOneExpression(benchmark::State& state)
{
    // The first announcement pattern, compiled once, case-insensitive.
    QRegularExpression expression(QStringLiteral("^[*]*[#.](\\d+)[\\s]* \\d+x \\[[\\s]*(\\S+)\\] *\\s(.*)"),
                                  QRegularExpression::CaseInsensitiveOption);
    // optimize() compiles the pattern now, so the first match in the timed loop does not pay for
    // compiling it.
    expression.optimize();
    const QStringList& lines = Lines();
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(expression.match(line).hasMatch());
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

// Each iteration is a full pass over 10,000 lines, so times are shown in milliseconds. The library
// chooses the number of iterations.
BENCHMARK(BM_IsPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllSeventeenInTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineOneExpression)->Unit(benchmark::kMillisecond);

// ---- A million packs ------------------------------------------------------------

constexpr int kBots = 1000;
// 1,000 bots with 1,000 packs each make the million packs. Every per-pack figure divides by this
// product.
constexpr int kPacksPerBot = 1000;

// CPU time of this thread: the machine may be busy with other work, and the
// wall clock would count the time this thread was not running.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

size_t HeapInUse()
{
    // uordblks, from glibc's mallinfo2, counts the bytes in chunks that malloc has handed out and
    // not freed. The difference between two readings is what a run kept allocated.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

QString Description(int bot, int pack)
{
    // bot % 40 repeats series numbers, so many descriptions are alike. Bot 45 with pack 3 gives
    // "Some.Series.S5E3.1080p.WEB.x264-GROUP.mkv".
    return QStringLiteral("Some.Series.S%1E%2.1080p.WEB.x264-GROUP.mkv").arg(bot % 40).arg(pack);
}

void BM_MillionPacks(benchmark::State& state)
{
    for (auto _ : state) {
        // Setup is paused out of the library's timing. before is read ahead of Listening, so the
        // heap figure also counts the network, both sets of bots and the job queue.
        state.PauseTiming();
        const size_t before = HeapInUse();
        Listening listening;
        std::atomic<bool> closing{false};
        TDXQueue jobs(&closing);
        // This database, with its own job queue, receives the million packs. Listening supplies
        // only its network and channel here.
        TxIrcOffers offers(&jobs);
        std::vector<std::shared_ptr<TXiRCBot>> bots;
        for (int b = 0; b < kBots; ++b)
            bots.push_back(
                offers.AddBot(QStringLiteral("Bot%1").arg(b), listening.channel, listening.network));
        state.ResumeTiming();

        const double start = ThreadSeconds();
        // Packs go in round by round: pack p of every bot before any bot's pack p + 1. The numbers
        // are plain, with no # sign.
        for (int p = 0; p < kPacksPerBot; ++p) {
            for (int b = 0; b < kBots; ++b)
                offers.AddPack(QString::number(p + 1), QStringLiteral("1.4G"), Description(b, p),
                               bots[size_t(b)]);
        }
        // This thread's CPU seconds for the inserts alone. insert_ns_per_pack divides them by the
        // million packs, so 0.8 s gives 800 ns.
        const double seconds = ThreadSeconds() - start;

        // Everything after the inserts runs paused: draining the queue, reading the heap and the
        // look-ups stay out of the library's time.
        state.PauseTiming();
        jobs.Timer1Timer(); // headless: the rows' jobs are dropped
        // Read while the database is still alive. A difference of 300,000,000 bytes gives
        // bytes_per_pack 300 and heap_MB about 286.1, since heap_MB divides by 1024 twice.
        const size_t after = HeapInUse();
        state.counters["packs"] = offers.PackIndexCount();
        state.counters["insert_ns_per_pack"] = seconds * 1e9 / (kBots * kPacksPerBot);
        state.counters["bytes_per_pack"] = double(after - before) / (kBots * kPacksPerBot);
        state.counters["heap_MB"] = double(after - before) / (1024.0 * 1024.0);
        // Look-ups spread over the packs, as re-announcements do.
        QStringList nicks;
        QStringList numbers;
        for (int i = 0; i < kBots; ++i) {
            // Nicks are written BOT%1, while the bots were added as Bot%1. The numbers carry a #
            // that the stored numbers lack, so each look-up uses a form other than the one stored.
            nicks << QStringLiteral("BOT%1").arg(i);
            // Bot i's pack number is i * 7 % 1000 + 1, so i = 2 gives #15.
            numbers << QStringLiteral("#%1").arg(i * 7 % kPacksPerBot + 1);
        }
        constexpr int kFinds = 200000;
        const double lookStart = ThreadSeconds();
        // Look-up i asks nick i % 1000 for numbers[(i / 1000) % 1000], so i = 2500 asks BOT500 for
        // #15. The 200,000 look-ups reach only numbers[0] to numbers[199].
        for (int i = 0; i < kFinds; ++i)
            benchmark::DoNotOptimize(offers.FindPack(nicks[i % kBots], numbers[(i / kBots) % kBots]));
        // The mean time per look-up, in this thread's CPU time.
        state.counters["find_ns"] = (ThreadSeconds() - lookStart) * 1e9 / kFinds;
        state.ResumeTiming();
    }
}

void BM_BaselineMillionInAHash(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The same readings as in BM_MillionPacks, with the hash the only thing made between them.
        const size_t before = HeapInUse();
        QHash<QString, QString> hash;
        state.ResumeTiming();
        const double start = ThreadSeconds();
        // Keys join nick and number, so bot 3 with p = 0 gives "BOT3@#1". Descriptions and insert
        // order match the database run.
        for (int p = 0; p < kPacksPerBot; ++p) {
            for (int b = 0; b < kBots; ++b)
                hash.insert(QStringLiteral("BOT%1@#%2").arg(b).arg(p + 1), Description(b, p));
        }
        const double seconds = ThreadSeconds() - start;
        state.PauseTiming();
        const size_t after = HeapInUse();
        state.counters["insert_ns_per_pack"] = seconds * 1e9 / (kBots * kPacksPerBot);
        state.counters["bytes_per_pack"] = double(after - before) / (kBots * kPacksPerBot);
        state.counters["heap_MB"] = double(after - before) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
}

// One iteration each, since each run builds a million entries. main compares their counters.
BENCHMARK(BM_MillionPacks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineMillionInAHash)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Summary ----------------------------------------------------------------------

// Keeps every run's figures for the ratios printed at the end.
class Collector : public benchmark::ConsoleReporter
{
public:
    // Counters are stored under the bare function name, with no arguments or suffix, which is how
    // main looks them up. A later run of the same function overwrites the earlier figures. The
    // console output still comes from the base reporter.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            std::map<std::string, double>& figures = m_figures[run.run_name.function_name];
            for (const auto& [name, counter] : run.counters)
                figures[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns 0 for a benchmark or counter that did not run, for example one left out by a filter.
    // main prints a line only when its figures are above 0.
    double Figure(const std::string& benchmark, const std::string& name) const
    {
        const auto found = m_figures.find(benchmark);
        if (found == m_figures.end()) return 0;
        const auto figure = found->second.find(name);
        return figure == found->second.end() ? 0 : figure->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> m_figures;
};

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists before any benchmark makes Qt objects.
    // benchmark::Initialize then takes its own flags out of argc and argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double isPack = collector.Figure("BM_IsPack", "items_per_second");
    const double all = collector.Figure("BM_AllSeventeenInTurn", "items_per_second");
    const double one = collector.Figure("BM_BaselineOneExpression", "items_per_second");
    std::printf("\nPack recognition, %d lines (about 1 in 8 an announcement):\n", int(Lines().size()));
    // Each rate is divided by the one expression's rate, so 0.25 means a quarter of its lines per
    // second.
    if (isPack > 0 && one > 0) {
        std::printf("  IsPack                      %12.0f lines/s  (%.2f x one expression)\n", isPack,
                    isPack / one);
        if (all > 0)
            std::printf("  17 patterns tried in turn   %12.0f lines/s  (%.2f x one expression)\n", all,
                        all / one);
        std::printf("  baseline: one expression    %12.0f lines/s\n", one);
    }
    const double packBytes = collector.Figure("BM_MillionPacks", "bytes_per_pack");
    const double hashBytes = collector.Figure("BM_BaselineMillionInAHash", "bytes_per_pack");
    if (packBytes > 0 && hashBytes > 0) {
        std::printf("\nOne million packs (1000 bots x 1000 packs):\n");
        // The ratios divide the database's bytes and insert time by the hash's, so 2.00 x memory
        // means twice the bytes per pack.
        std::printf("  offers database  %7.1f MB  %6.0f bytes/pack  %6.0f ns/insert  (%.2f x memory, %.2f x "
                    "time of a "
                    "bare hash)\n",
                    collector.Figure("BM_MillionPacks", "heap_MB"), packBytes,
                    collector.Figure("BM_MillionPacks", "insert_ns_per_pack"), packBytes / hashBytes,
                    collector.Figure("BM_MillionPacks", "insert_ns_per_pack") /
                        collector.Figure("BM_BaselineMillionInAHash", "insert_ns_per_pack"));
        std::printf("  baseline hash    %7.1f MB  %6.0f bytes/pack  %6.0f ns/insert\n",
                    collector.Figure("BM_BaselineMillionInAHash", "heap_MB"), hashBytes,
                    collector.Figure("BM_BaselineMillionInAHash", "insert_ns_per_pack"));
        std::printf("  look-up of a pack by nick and number: %.0f ns\n",
                    collector.Figure("BM_MillionPacks", "find_ns"));
    }
    benchmark::Shutdown();
    return 0;
}
