// How fast a packet list file of a million packs is written and read back,
// against cp of the same file: export and import throughput in MB/s next to
// what copying the bytes costs on the same disk. Wall-clock times (the file
// goes through the page cache in all three), so run it on a quiet machine.

#include "common/snapshot.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packlistfile.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace quillon;

namespace {

// A thousand bots with a thousand packs each. Every export and import must report their product,
// 1,000,000 packs.
constexpr int kBots = 1000;
constexpr int kPacksPerBot = 1000;

// Seconds on the steady clock. This is wall time, since the file work waits on the disk and page
// cache, not only on this thread.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A million packs of a thousand bots in one channel, and the file they make.
class Database
{
public:
    Database()
    {
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        // Networks come from a registry, and BM_Import resolves the file's networks through that
        // same registry.
        registry = std::make_unique<NetworkRegistry>(context);
        network = registry->AddNetwork(QStringLiteral("bench"));
        network->AddServer(QStringLiteral("irc.bench.example"), 6667);
        channel = network->AddChannel(QStringLiteral("#xdcc"));
        for (int b = 0; b < kBots; ++b) {
            auto bot = offers.AddBot(QStringLiteral("Bot%1").arg(b), channel, network);
            for (int p = 0; p < kPacksPerBot; ++p) {
                // Sizes run from 100M to 999M, then 100M to 199M again for packs 900 to 999. Bot
                // 123 with pack 7 gives "Some.Series.26.S03E07.1080p.WEB.x264-GROUP.mkv".
                offers.AddPack(QString::number(p + 1), QStringLiteral("%1M").arg(100 + p % 900),
                               QStringLiteral("Some.Series.%1.S%2E%3.1080p.WEB.x264-GROUP.mkv")
                                   .arg(b % 97)
                                   .arg(b % 40, 2, 10, QLatin1Char('0'))
                                   .arg(p % 100, 2, 10, QLatin1Char('0')),
                               bot);
            }
        }
        // The file sits in the temporary folder, which is removed when the database is destroyed
        // at program end.
        path = dir.filePath(QStringLiteral("packs.qvp"));
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("bench")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    std::unique_ptr<NetworkRegistry> registry;
    std::shared_ptr<TxIrcNetwork> network;
    std::shared_ptr<TxIrcChannel> channel;
    TxIrcOffers offers;
    QTemporaryDir dir;
    QString path;
};

Database& TheDatabase()
{
    // One database serves all three benchmarks. It is built on the first call, which each
    // benchmark makes before its timed loop.
    static Database database;
    return database;
}

void Report(benchmark::State& state, double seconds, double bytes)
{
    // seconds is the mean per iteration. MB is the file size in millions of bytes, read after the
    // loop.
    state.counters["seconds"] = seconds / double(state.iterations());
    state.counters["MB"] = bytes / 1e6;
}

void BM_Export(benchmark::State& state)
{
    Database& db = TheDatabase();
    double seconds = 0;
    for (auto _ : state) {
        // Times are taken by hand around each export, and main uses this sum rather than the
        // library's own time.
        const double start = Now();
        const PackListResult result = ExportPacksFromDatabase(db.path, db.offers, DefaultCipherPassphrase());
        seconds += Now() - start;
        // A failed or short export aborts, so an incomplete file cannot be reported as a fast one.
        if (!result.Ok || result.Packs != kBots * kPacksPerBot) std::abort();
    }
    Report(state, seconds, double(QFileInfo(db.path).size()));
}

void BM_Import(benchmark::State& state)
{
    Database& db = TheDatabase();
    // Writes the file first when it is missing, as happens when this benchmark runs without
    // BM_Export.
    if (!QFileInfo::exists(db.path)) ExportPacksFromDatabase(db.path, db.offers, DefaultCipherPassphrase());
    RegistryPackListNetworks networks(*db.registry);
    double seconds = 0;
    for (auto _ : state) {
        // A fresh, empty database for each import, made before the clock starts. Freeing it is
        // paused out of the library's timing and also falls outside seconds.
        auto offers = std::make_unique<TxIrcOffers>();
        const double start = Now();
        const PackListResult result =
            ImportPacksFromDatabase(db.path, *offers, networks, DefaultCipherPassphrase());
        seconds += Now() - start;
        if (!result.Ok || result.Packs != kBots * kPacksPerBot) std::abort();
        state.PauseTiming();
        offers.reset();
        state.ResumeTiming();
    }
    Report(state, seconds, double(QFileInfo(db.path).size()));
}

void BM_Copy(benchmark::State& state)
{
    Database& db = TheDatabase();
    if (!QFileInfo::exists(db.path)) ExportPacksFromDatabase(db.path, db.offers, DefaultCipherPassphrase());
    // Copies to a .copy file beside the original through the shell, so the time includes starting
    // the shell and cp.
    const std::string command = "cp '" + db.path.toStdString() + "' '" + db.path.toStdString() + ".copy'";
    double seconds = 0;
    for (auto _ : state) {
        const double start = Now();
        if (std::system(command.c_str()) != 0) std::abort();
        seconds += Now() - start;
    }
    Report(state, seconds, double(QFileInfo(db.path).size()));
}

// Two iterations each, so the library names the runs with an /iterations:2 suffix.
BENCHMARK(BM_Export)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Iterations(2)->Unit(benchmark::kMillisecond);

class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Stored under benchmark_name(), which carries that suffix, so main asks for names
            // such as "BM_Copy/iterations:2".
            std::map<std::string, double>& figures = m_figures[run.benchmark_name()];
            for (const auto& [name, counter] : run.counters)
                figures[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns 0 for a run or counter that is missing. main skips cp, Export or Import when its
    // seconds are not above 0.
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // MB/s divides the file size by seconds, so 80 MB in 0.4 s gives 200 MB/s. "x cp" is seconds
    // over cp's seconds, so 4.0 means four times as long as copying.
    const double copy = collector.Figure("BM_Copy/iterations:2", "seconds");
    const double megabytes = collector.Figure("BM_Copy/iterations:2", "MB");
    std::printf("\nPacket list file of %d packs, %.1f MB (wall-clock seconds per run):\n",
                kBots * kPacksPerBot, megabytes);
    if (copy > 0) std::printf("  cp      %7.3f s  %8.1f MB/s\n", copy, megabytes / copy);
    for (const char* name : {"Export", "Import"}) {
        const double seconds = collector.Figure(std::string("BM_") + name + "/iterations:2", "seconds");
        if (seconds <= 0) continue;
        std::printf("  %-7s %7.3f s  %8.1f MB/s  %.1f x cp\n", name, seconds, megabytes / seconds,
                    copy > 0 ? seconds / copy : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
