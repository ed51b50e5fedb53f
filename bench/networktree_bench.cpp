// The network tree of a large network list, drawn offscreen: an engine on a
// fresh data home holds 1,000 networks with 20,000 channels between them
// (added to the registry directly, not through the list file), and the
// bench times building the tree (model, sorting proxy and view), expanding
// every network and drawing it. The baseline, in the same run, is a bare
// QStandardItemModel with the same names and icons under the same sorting
// proxy and a QTreeView expanded and drawn the same way. Prints the wall and
// window-thread CPU time of each (best of a few rounds) and the ratio
// tree/bare.
//
//   networktree_bench [--networks N] [--channels N] [--rounds N]

#include "benchoptions.h"
#include "app/engine.h"
#include "common/ui/icons.h"
#include "core/datahome.h"
#include "core/userprompt.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/ui/networktreeview.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using namespace quillon;

namespace {

using bench::Ratio;

constexpr int kWidth = 300;
constexpr int kHeight = 700;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Result
{
    double wallMs = 0;
    double cpuMs = 0;
    int rows = 0;
};

// Times `build`, which makes the view and leaves it expanded and drawn;
// the view goes after the clock stops.
Result Time(const std::function<std::unique_ptr<QTreeView>()>& build)
{
    QElapsedTimer wall;
    const double cpu = ThreadCpuMs();
    wall.start();
    std::unique_ptr<QTreeView> view = build();
    Result result;
    result.wallMs = double(wall.nsecsElapsed()) / 1e6;
    result.cpuMs = ThreadCpuMs() - cpu;
    // The rows the view shows: every network and the channels of the expanded ones.
    const QAbstractItemModel* model = view->model();
    result.rows = model->rowCount();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex network = model->index(row, 0);
        if (view->isExpanded(network)) result.rows += model->rowCount(network);
    }
    view.reset();
    QCoreApplication::processEvents();
    return result;
}

void ShowExpanded(QTreeView& view)
{
    view.resize(kWidth, kHeight);
    view.show();
    view.expandAll();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
}

Result Best(int rounds, const std::function<std::unique_ptr<QTreeView>()>& build)
{
    Result best;
    for (int round = 0; round < rounds; ++round) {
        const Result r = Time(build);
        if (round == 0 || r.wallMs < best.wallMs) best = r;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int networkCount = 1000;
    int channelCount = 20000;
    int rounds = 3;
    bench::ReadIntOptions(argc, argv,
                          {{"--networks", &networkCount, 1}, {"--channels", &channelCount, 0}, {"--rounds", &rounds, 1}});

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "networktree_bench: no temporary folder\n");
        return 1;
    }
    DefaultAnswerPrompt prompt;
    Engine engine(DataHome(home.path()), prompt);
    if (!engine.Start()) {
        std::fprintf(stderr, "networktree_bench: the engine did not start\n");
        return 1;
    }
    // Nothing else runs on the window thread while the trees are timed.
    engine.Downloads().Queue().Stop();

    // Names in no particular order, so the proxy has sorting to do; channels
    // spread unevenly over the networks as real lists have them.
    std::mt19937 random(5);
    std::vector<int> order(static_cast<size_t>(networkCount));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::shared_ptr<TxIrcNetwork>> networks;
    for (const int n : order)
        networks.push_back(
            engine.Networks().AddNetwork(QStringLiteral("Network%1").arg(n, 4, 10, QLatin1Char('0'))));
    for (int c = 0; c < channelCount; ++c) {
        const size_t first = size_t(random() % unsigned(networkCount));
        const size_t skewed = std::min(first, size_t(random() % unsigned(networkCount)));
        networks[skewed]->AddChannel(QStringLiteral("#Channel%1").arg(int(random() % 1000000)));
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    int channelsMade = 0;
    for (const auto& network : networks)
        channelsMade += network->Channels.Count();

    std::printf("%d networks, %d channels; building the tree, expanding it and drawing it %dx%d "
                "(offscreen, %s), best of %d\n\n",
                networkCount, channelsMade, kWidth, kHeight, qPrintable(QGuiApplication::platformName()),
                rounds);
    std::fflush(stdout);

    const auto buildTree = [&engine]() -> std::unique_ptr<QTreeView> {
        auto view =
            std::make_unique<NetworkTreeView>(engine.Networks(), engine.NetworkCommands(), engine.NetList());
        ShowExpanded(*view);
        return view;
    };

    // The same names with the icons the tree shows for them (all
    // disconnected and not joined here), each icon made once.
    const QIcon networkIcon = Icon(IconId::NetworkDisconnected);
    const QIcon channelIcon = Icon(IconId::ChannelNotJoined);
    const auto buildBare = [&]() -> std::unique_ptr<QTreeView> {
        auto view = std::make_unique<QTreeView>();
        auto* model = new QStandardItemModel(view.get());
        model->setHorizontalHeaderLabels({QStringLiteral("Networks")});
        for (const auto& item : engine.Networks().Networks()) {
            const TxIrcNetwork& network = *item.Object;
            auto* top = new QStandardItem(networkIcon, network.Name);
            QList<QStandardItem*> children;
            for (const auto& channel : network.Channels.Items())
                children.append(new QStandardItem(channelIcon, channel.Object->Name));
            top->appendRows(children);
            model->appendRow(top);
        }
        auto* sort = new QSortFilterProxyModel(view.get());
        sort->setSourceModel(model);
        sort->setSortCaseSensitivity(Qt::CaseInsensitive);
        sort->setDynamicSortFilter(true);
        view->setModel(sort);
        view->setUniformRowHeights(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->header()->setSortIndicatorShown(true);
        view->header()->setStretchLastSection(true);
        sort->sort(0, Qt::AscendingOrder);
        view->header()->setSortIndicator(0, Qt::AscendingOrder);
        ShowExpanded(*view);
        return view;
    };

    // An untimed first round of each: fonts, icons and allocations of a fresh process.
    Time(buildBare);
    Time(buildTree);
    const Result tree = Best(rounds, buildTree);
    const Result bare = Best(rounds, buildBare);

    std::printf("  %-16s %10s %10s %8s\n", "", "wall ms", "cpu ms", "rows");
    std::printf("  %-16s %10.1f %10.1f %8d\n", "NetworkTreeView", tree.wallMs, tree.cpuMs, tree.rows);
    std::printf("  %-16s %10.1f %10.1f %8d\n", "bare tree", bare.wallMs, bare.cpuMs, bare.rows);
    std::printf("  tree/bare: wall %.2f, cpu %.2f\n", Ratio(tree.wallMs, bare.wallMs),
                Ratio(tree.cpuMs, bare.cpuMs));
    std::fflush(stdout);

    engine.Shutdown();
    return 0;
}
