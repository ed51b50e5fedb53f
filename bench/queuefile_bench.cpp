// A queue of 100,000 requests saved to a queue file and loaded back, against
// cp of the same file: save and load throughput in MB/s next to what copying
// the bytes costs on the same disk. The load runs as the program runs it, in
// slices on the event loop with the queue list's model following the rows;
// a 1 ms heartbeat timer on the same thread gives the longest time the
// thread did not answer during the load, next to the same heartbeat's
// longest gap while the thread idles (its own baseline). Wall-clock times:
// run it on a quiet machine.
//
//   queuefile_bench [--requests N]

#include "benchoptions.h"
#include "common/snapshot.h"
#include "core/settings.h"
#include "core/stringcipher.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packlistnetworks.h"
#include "offers/txircoffers.h"
#include "queue/downloadqueue.h"
#include "queue/queuefiles.h"
#include "queue/queuemodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace quillon;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Networks, offers, the queue and its files, as the program holds them.
struct Program
{
    explicit Program(const QString& folder)
    {
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        registry = std::make_unique<NetworkRegistry>(context);
        networks = std::make_unique<RegistryPackListNetworks>(*registry);
        DownloadQueue::Environment environment;
        environment.settings = &settings;
        queue = std::make_unique<DownloadQueue>(std::move(environment));
        model = std::make_unique<QueueModel>(*queue);
        QueueFiles::Environment files;
        files.queue = queue.get();
        files.offers = &offers;
        files.networks = networks.get();
        files.settings = &settings;
        files.backupPath = folder + QStringLiteral("/back_bench.qvl");
        queueFiles = std::make_unique<QueueFiles>(std::move(files));
    }

    void Fill(int requests)
    {
        std::vector<std::shared_ptr<TXiRCPack>> packs;
        for (int n = 0; n < 4; ++n) {
            auto network = registry->AddNetwork(QStringLiteral("net%1").arg(n));
            network->AddServer(QStringLiteral("irc.net%1.example").arg(n), 6667);
            for (int c = 0; c < 5; ++c) {
                auto channel = network->AddChannel(QStringLiteral("#chan%1").arg(c));
                for (int b = 0; b < 25; ++b) {
                    auto bot = offers.AddBot(QStringLiteral("Bot%1x%2x%3").arg(n).arg(c).arg(b), channel, network);
                    const int each = requests / 500 + (n * 125 + c * 25 + b < requests % 500 ? 1 : 0);
                    for (int p = 0; p < each; ++p) {
                        packs.push_back(offers.AddOrUpdatePack(
                            QStringLiteral("#%1").arg(p + 1), QStringLiteral("%1M").arg(100 + p % 900),
                            QStringLiteral("Some.Series.S%1E%2.1080p.WEB.x264-GROUP.mkv")
                                .arg(b % 40, 2, 10, QLatin1Char('0'))
                                .arg(p % 100, 2, 10, QLatin1Char('0')),
                            bot));
                    }
                }
            }
        }
        for (const auto& pack : packs)
            queue->AddPackToLocalQueue2(pack, TXiRCRequest::kNormalPriority);
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("bench")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    Settings settings;
    std::unique_ptr<NetworkRegistry> registry;
    std::unique_ptr<RegistryPackListNetworks> networks;
    TxIrcOffers offers;
    std::unique_ptr<DownloadQueue> queue;
    std::unique_ptr<QueueModel> model;
    std::unique_ptr<QueueFiles> queueFiles;
};

// The longest gap between ticks of a 1 ms timer while something runs on the loop.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void Start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 Stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int requests = 100000;
    bench::ReadIntOptions(argc, argv, {{"--requests", &requests, 1}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.qvl"));

    Program source(dir.path());
    source.Fill(requests);
    const double saveStart = Now();
    const QueueFileResult saved = source.queueFiles->SaveBinaryQueue(path);
    const double save = Now() - saveStart;
    if (!saved.Written || saved.Requests != requests) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.Message));
        return 1;
    }
    const double megabytes = double(QFileInfo(path).size()) / 1e6;

    const std::string command = "cp '" + path.toStdString() + "' '" + path.toStdString() + ".copy'";
    const double copyStart = Now();
    if (std::system(command.c_str()) != 0) return 1;
    const double copy = Now() - copyStart;

    // The heartbeat's own gaps while the loop has nothing else to do.
    Heartbeat heartbeat;
    heartbeat.Start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 idleGap = heartbeat.Stop();

    Program target(dir.path());
    heartbeat.Start();
    const double loadStart = Now();
    target.queueFiles->LoadBinaryQueue(path, false);
    // Bounded: a load that never ends stops the run after ten minutes.
    QElapsedTimer limit;
    limit.start();
    while (target.queueFiles->Loading() && !limit.hasExpired(600000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The last rows reach the model on the next turn.
    QCoreApplication::processEvents();
    const double load = Now() - loadStart;
    const qint64 stall = heartbeat.Stop();
    if (target.queue->Requests().Count() != requests || target.model->rowCount() != requests) {
        std::fprintf(stderr, "load queued %d of %d\n", target.queue->Requests().Count(), requests);
        return 1;
    }

    Program whole(dir.path());
    const double runStart = Now();
    const QueueFileResult once = whole.queueFiles->LoadBinaryQueueNow(path, false);
    const double run = Now() - runStart;
    if (once.Requests != requests) return 1;

    std::printf("Queue file of %d requests, %.1f MB (wall-clock seconds):\n", requests, megabytes);
    std::printf("  cp             %7.3f s  %8.1f MB/s\n", copy, megabytes / copy);
    std::printf("  save           %7.3f s  %8.1f MB/s  %.1f x cp\n", save, megabytes / save,
                bench::Ratio(save, copy));
    std::printf("  load (slices)  %7.3f s  %8.1f MB/s  %.1f x cp\n", load, megabytes / load,
                bench::Ratio(load, copy));
    std::printf("  load (at once) %7.3f s  %8.1f MB/s  %.1f x cp\n", run, megabytes / run,
                bench::Ratio(run, copy));
    std::printf("Longest wait of the event loop during the sliced load: %lld ms (idle loop: %lld ms, %.1f x)\n",
                static_cast<long long>(stall), static_cast<long long>(idleGap),
                bench::Ratio(double(stall), double(std::max<qint64>(idleGap, 1))));
    return 0;
}
