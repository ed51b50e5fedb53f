// How long a search over a million packs takes: a word search and a regular
// expression over the descriptions, against grep over the same descriptions
// written one a line to a temporary file (grep -F -i -c and grep -P -i -c:
// both ignore case, as the search does). Times are CPU seconds, of this
// thread for the search and of the child processes for grep, so other work
// on the machine does not count.

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packsearch.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
#include <time.h>

using namespace quillon;

namespace {

// One thousand bots of a thousand packs each make the million packs; main prints the same product
// as the pack count.
constexpr int kBots = 1000;
constexpr int kPacksPerBot = 1000;

// CPU time of the calling thread only, so time spent waiting or on other threads does not count
// toward the search figure.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Sums user and system CPU of children that have ended and been waited for; the figure only grows,
// so BM_Grep takes the difference around each std::system call, which also counts the shell it
// starts.
double ChildrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Deterministic from the two numbers: bot 3, pack 5 gives bot%97 = 3, S03, E05, resolutions[8%4 =
// 0] "480p" and kinds[26%4 = 2], so "Some.Series.3.S03E05.480p.HDTV.XviD-CREW.avi".
QString Description(int bot, int pack)
{
    static const char* const kinds[] = {"WEB.x264-GROUP.mkv", "BluRay.x265-TEAM.mkv", "HDTV.XviD-CREW.avi",
                                        "WEB-DL.DDP5.1.H.264-SQUAD.mkv"};
    static const char* const resolutions[] = {"480p", "720p", "1080p", "2160p"};
    return QStringLiteral("Some.Series.%1.S%2E%3.%4.%5")
        .arg(bot % 97)
        .arg(bot % 40, 2, 10, QLatin1Char('0'))
        .arg(pack % 100, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(resolutions[(bot + pack) % 4]))
        .arg(QLatin1String(kinds[(bot * 7 + pack) % 4]));
}

// A million packs of a thousand online bots, and their descriptions in a file.
class Packs
{
public:
    // The context points at members declared before the network, so they exist when the network is
    // made; the file text is built in the same loop, so the file holds the same descriptions in
    // pack order, one UTF-8 line each.
    Packs()
    {
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        network = std::make_shared<TxIrcNetwork>(context);
        network->SetName(QStringLiteral("bench"));
        channel = network->AddChannel(QStringLiteral("#xdcc"));
        QByteArray text;
        for (int b = 0; b < kBots; ++b) {
            auto bot = std::make_shared<TXiRCBot>(QStringLiteral("Bot%1").arg(b), network, channel);
            bot->Online = true;
            for (int p = 0; p < kPacksPerBot; ++p) {
                auto pack = std::make_shared<TXiRCPack>();
                pack->Bot = bot;
                pack->Number = p + 1;
                pack->PackNo = QStringLiteral("#%1").arg(p + 1);
                pack->Description = Description(b, p);
                packs.push_back(pack);
                text += pack->Description.toUtf8();
                text += '\n';
            }
        }
        path = dir.filePath(QStringLiteral("descriptions.txt"));
        QFile file(path);
        // A file that cannot be opened or is written short stops the run rather than letting grep
        // count a partial file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) std::abort();
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("bench")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    std::shared_ptr<TxIrcNetwork> network;
    std::shared_ptr<TxIrcChannel> channel;
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    QTemporaryDir dir;
    QString path;
};

// Built once on first use, before any timed loop starts, and shared by both benchmarks so search
// and grep see the same packs.
Packs& ThePacks()
{
    static Packs packs;
    return packs;
}

// The query as the search takes it and as grep takes it.
struct Query
{
    SearchMode mode;
    const char* search;
    const char* grep;
};

// The keys are the benchmark arguments; main walks the map in key order. Both forms of each query
// ignore case, so "720P" in the regular expression also matches "720p".
const std::map<int, Query> kQueries{
    {0, {SearchMode::Normal, "x265-team", "grep -F -i -c -e 'x265-team'"}},
    {1, {SearchMode::RegularExpression, "s0[1-3]e\\d+\\.720P", "grep -P -i -c -e 's0[1-3]e\\d+\\.720P'"}},
};

// The query is applied once before the loop and a rejected query aborts; only Run is timed, the
// CPU seconds are averaged over the iterations and the count kept is that of the last run.
void BM_Search(benchmark::State& state)
{
    const Query& query = kQueries.at(int(state.range(0)));
    Packs& packs = ThePacks();
    PackSearch search;
    // Ten minutes, so a million packs are not cut short by the search's time limit.
    search.SetTimeLimitMs(600000);
    if (!search.Apply(QString::fromUtf8(query.search), SearchField::Description, query.mode, false, false))
        std::abort();
    double seconds = 0;
    size_t found = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        const SearchResult result = search.Run(packs.packs);
        seconds += ThreadSeconds() - start;
        found = result.packs.size();
    }
    state.counters["seconds"] = seconds / double(state.iterations());
    state.counters["found"] = double(found);
}

void BM_Grep(benchmark::State& state)
{
    const Query& query = kQueries.at(int(state.range(0)));
    Packs& packs = ThePacks();
    // grep's count goes to a file beside the descriptions, read back after the loop.
    const std::string command = std::string(query.grep) + " '" + packs.path.toStdString() + "' > '" +
                                packs.path.toStdString() + ".count'";
    double seconds = 0;
    for (auto _ : state) {
        const double start = ChildrenSeconds();
        // grep exits with 1 when it selects no line, so each query here has to match at least one
        // description or the run aborts.
        if (std::system(command.c_str()) != 0) std::abort();
        seconds += ChildrenSeconds() - start;
    }
    QFile count(packs.path + QStringLiteral(".count"));
    if (!count.open(QIODevice::ReadOnly)) std::abort();
    state.counters["seconds"] = seconds / double(state.iterations());
    // The file holds the count written by the last iteration.
    state.counters["found"] = count.readAll().trimmed().toDouble();
}

// A fixed iteration count adds "/iterations:3" to each run's name, which main rebuilds to look up
// the figures.
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grep)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Keeps every run's counters by run name while still printing the usual console table.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            std::map<std::string, double>& figures = m_figures[run.benchmark_name()];
            for (const auto& [name, counter] : run.counters)
                figures[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns 0 when the benchmark or the counter was not reported, which main reads as "not run".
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

    std::printf("\nSearch over %d pack descriptions (CPU seconds per run):\n", kBots * kPacksPerBot);
    // For argument 1 the names looked up are "BM_Search/1/iterations:3" and
    // "BM_Grep/1/iterations:3".
    for (const auto& [arg, query] : kQueries) {
        std::string suffix = "/";
        suffix += std::to_string(arg);
        suffix += "/iterations:3";
        const double search = collector.Figure("BM_Search" + suffix, "seconds");
        const double grep = collector.Figure("BM_Grep" + suffix, "seconds");
        // A query whose search or grep run was filtered out, or reported no time, is left out of
        // the summary, which also keeps the ratio from dividing by zero.
        if (search <= 0 || grep <= 0) continue;
        std::printf("  %-8s %-24s search %7.3f s (%7.0f found)  grep %7.3f s (%7.0f found)  %.2f x grep\n",
                    query.mode == SearchMode::Normal ? "words" : "regex", query.search, search,
                    collector.Figure("BM_Search" + suffix, "found"), grep,
                    collector.Figure("BM_Grep" + suffix, "found"), search / grep);
    }
    benchmark::Shutdown();
    return 0;
}
