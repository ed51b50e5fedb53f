// The packet list's rows at a million packs: appending them in GUI job
// batches of 50,000 and sorting them by description, against the least any
// list could do: a plain table model over a std::vector that appends the
// same batches, and a std::sort of the same descriptions (ignoring case)
// followed by a reset of that model. Times are CPU seconds of this thread,
// best of a few rounds, so other work on the machine weighs little.
//
//   packetlist_bench [--packs N] [--batch N] [--rounds N]

#include "benchoptions.h"
#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/packetlistmodel.h"
#include "offers/tdxqueue.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using namespace quillon;

namespace {

// CPU seconds of this thread, so time spent waiting for a processor is not counted.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

QString Description(int bot, int pack)
{
    // Names mix upper and lower case, so a sort that ignores case puts "another.show" before
    // "Film", which a sort by character code would not. Bot 1 with pack 2 gives
    // "another.show.7944.S01E02.BluRay.x265-TEAM.mkv".
    static const char* const kinds[] = {"WEB.x264-GROUP.mkv", "BluRay.x265-TEAM.mkv", "HDTV.XviD-CREW.avi",
                                        "WEB-DL.DDP5.1.H.264-SQUAD.mkv"};
    static const char* const names[] = {"Some.Series", "another.show", "THE.DOCUMENTARY", "Film"};
    return QStringLiteral("%1.%2.S%3E%4.%5")
        .arg(QLatin1String(names[(bot * 3 + pack) % 4]))
        .arg((bot * 7919 + pack * 104729) % 9973)
        .arg(bot % 40, 2, 10, QLatin1Char('0'))
        .arg(pack % 100, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kinds[(bot * 7 + pack) % 4]));
}

// The packs of a thousand bots, in announcement order.
class Packs
{
public:
    // Makes count + extra packs, and those from index count on go to later. Pack i belongs to bot
    // i % 1000 and has number i / 1000 + 1, so i = 2345 is Bot345's #3.
    explicit Packs(int count, int extra = 0)
    {
        // The context is filled in before the network is made from it.
        context.counters = &counters;
        context.closing = &closing;
        context.nickList = &nicks;
        context.prompt = &prompt;
        network = std::make_shared<TxIrcNetwork>(context);
        network->Name = QStringLiteral("bench");
        channel = network->AddChannel(QStringLiteral("#xdcc"));
        const int bots = 1000;
        std::vector<std::shared_ptr<TXiRCBot>> owners;
        // Bots are made directly, with no offers database behind them.
        for (int b = 0; b < bots; ++b)
            owners.push_back(std::make_shared<TXiRCBot>(QStringLiteral("Bot%1").arg(b), network, channel));
        for (int i = 0; i < count + extra; ++i) {
            auto pack = std::make_shared<TXiRCPack>();
            pack->Bot = owners[size_t(i % bots)];
            pack->Number = i / bots + 1;
            pack->PackNo = QStringLiteral("#%1").arg(pack->Number);
            pack->Description = Description(i % bots, i / bots);
            (i < count ? packs : later).push_back(std::move(pack));
        }
    }

    IrcCounters counters;
    std::atomic<bool> closing{false};
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("bench")}};
    DefaultAnswerPrompt prompt;
    IrcContext context;
    std::shared_ptr<TxIrcNetwork> network;
    std::shared_ptr<TxIrcChannel> channel;
    // The packs present from the start, in announcement order: the first pack of each of the 1,000
    // bots, then their second ones, and so on.
    std::vector<std::shared_ptr<TXiRCPack>> packs;
    // Announced during the flood.
    std::vector<std::shared_ptr<TXiRCPack>> later;
};

struct FloodFigures
{
    // Seconds of the slowest ApplyBatch in the flood.
    double worstBatch = 0;
    // Seconds of one Resort over the whole list after the flood.
    double wholeSort = 0;
};

// A flood into the full list sorted by description: every batch brings new
// packs and changed ones, and asks for a sort. How long the window thread is
// busy with the worst batch, against one whole sort of the list.
FloodFigures RunFlood(Packs& packs, int batches, int adds, int changes)
{
    FloodFigures figures;
    // The list starts with every pack, sorted on column 2, the description. BareModel also serves
    // descriptions in column 2.
    PacketListModel model(PacketListModel::Node::Packets);
    model.AppendRows(packs.packs);
    model.sort(2, Qt::AscendingOrder);
    std::mt19937 random(7);
    size_t next = 0;
    for (int b = 0; b < batches; ++b) {
        TDXQueue::Batch job;
        job.Resort = true;
        // Adds stop when later runs out. main sizes later as batches times adds, so each batch
        // gets its full share.
        for (int i = 0; i < adds && next < packs.later.size(); ++i)
            job.Added.push_back(packs.later[next++]);
        // Each changed pack goes into both Refreshed and Changed. The same pack can be drawn
        // twice, in one batch or in different ones.
        for (int i = 0; i < changes; ++i) {
            auto& pack = packs.packs[random() % packs.packs.size()];
            pack->Description = Description(int(random() % 1000), int(random() % 1000));
            job.Refreshed.push_back(pack);
            job.Changed.push_back(pack);
        }
        // Only ApplyBatch is timed. The batch is assembled beforehand.
        const double start = ThreadSeconds();
        model.ApplyBatch(job);
        figures.worstBatch = std::max(figures.worstBatch, ThreadSeconds() - start);
    }
    // What every such batch cost when it sorted the whole list.
    for (int i = 0; i < 1000; ++i) {
        auto& pack = packs.packs[random() % packs.packs.size()];
        pack->Description = Description(int(random() % 1000), int(random() % 1000));
    }
    // The whole sort runs after 1,000 descriptions have been changed at random, so the list it
    // sorts is out of order.
    const double start = ThreadSeconds();
    model.Resort();
    figures.wholeSort = ThreadSeconds() - start;
    model.Clear();
    return figures;
}

// The least a list model can be: rows in a vector, texts on demand.
class BareModel : public QAbstractTableModel
{
public:
    // Rows exist only at the top level, which keeps the model a flat table.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    // Eleven columns, though only column 2 has text.
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 11; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display text in column 2 is served. Every other role or column gives an empty
        // QVariant.
        if (role != Qt::DisplayRole) return {};
        return index.column() == 2 ? rows[size_t(index.row())]->Description : QVariant();
    }
    void Append(const std::vector<std::shared_ptr<TXiRCPack>>& batch)
    {
        // The inserted range is inclusive: with 50,000 rows already present and a batch of 50,000,
        // it covers rows 50,000 to 99,999.
        beginInsertRows({}, int(rows.size()), int(rows.size() + batch.size()) - 1);
        rows.insert(rows.end(), batch.begin(), batch.end());
        endInsertRows();
    }
    // Takes the sorted rows by value and moves them in between the start and end of a reset.
    void Reset(std::vector<std::shared_ptr<TXiRCPack>> sorted)
    {
        beginResetModel();
        rows = std::move(sorted);
        endResetModel();
    }

    std::vector<std::shared_ptr<TXiRCPack>> rows;
};

std::vector<std::vector<std::shared_ptr<TXiRCPack>>> Batches(const Packs& packs, int batch)
{
    std::vector<std::vector<std::shared_ptr<TXiRCPack>>> batches;
    // Slices come in order, and the last is shorter when the size is not a multiple of batch. For
    // example, 120,000 packs in batches of 50,000 give 50,000, 50,000 and 20,000.
    for (size_t i = 0; i < packs.packs.size(); i += size_t(batch)) {
        const size_t end = std::min(packs.packs.size(), i + size_t(batch));
        batches.emplace_back(packs.packs.begin() + qsizetype(i), packs.packs.begin() + qsizetype(end));
    }
    return batches;
}

struct Figures
{
    // Both start at 1e9, so the first round's figures always win the minimum in main.
    double append = 1e9;
    double sort = 1e9;
};

Figures RunList(const Packs& packs, int batch)
{
    Figures figures;
    PacketListModel model(PacketListModel::Node::Packets);
    // Batches are copied out before the clock starts, so only applying them is timed.
    const auto batches = Batches(packs, batch);
    double start = ThreadSeconds();
    for (const auto& rows : batches) {
        TDXQueue::Batch job;
        job.Added = rows;
        model.ApplyBatch(job);
    }
    figures.append = ThreadSeconds() - start;
    // Aborts unless the model holds exactly the packs it was given, so a list that dropped rows
    // cannot report a fast time.
    if (model.rowCount() != int(packs.packs.size())) std::abort();
    start = ThreadSeconds();
    model.sort(2, Qt::AscendingOrder);
    figures.sort = ThreadSeconds() - start;
    model.Clear();
    return figures;
}

Figures RunBare(const Packs& packs, int batch)
{
    Figures figures;
    BareModel model;
    const auto batches = Batches(packs, batch);
    double start = ThreadSeconds();
    for (const auto& rows : batches)
        model.Append(rows);
    figures.append = ThreadSeconds() - start;
    start = ThreadSeconds();
    // Keys pair each description with its row index. The pairs are sorted and the rows gathered in
    // that order afterwards, and building the keys and the reset both count as sort time.
    std::vector<std::pair<QString, qint32>> keys(model.rows.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = {model.rows[i]->Description, qint32(i)};
    // std::sort is not stable, so equal descriptions may come out in either order.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    std::vector<std::shared_ptr<TXiRCPack>> sorted(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        sorted[i] = model.rows[size_t(keys[i].second)];
    model.Reset(std::move(sorted));
    figures.sort = ThreadSeconds() - start;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 1'000'000;
    int batch = 50'000;
    int rounds = 3;
    int floodBatches = 20;
    int floodAdds = 2500;
    int floodChanges = 250;
    bench::ReadIntOptions(argc, argv,
                          {{"--packs", &count, 1}, {"--batch", &batch, 1}, {"--rounds", &rounds, 1},
                           {"--flood-batches", &floodBatches, 1}, {"--flood-adds", &floodAdds, 0},
                           {"--flood-changes", &floodChanges, 0}});
    std::printf("%d packs, batches of %d, best of %d rounds (thread CPU seconds)\n\n", count, batch, rounds);
    std::fflush(stdout);
    // Built once for all rounds and the flood. floodBatches * floodAdds extra packs (50,000 by
    // default) are held back for the flood.
    Packs packs(count, floodBatches * floodAdds);
    Figures list;
    Figures bare;
    // Each round runs both lists on the same packs, and the least time of each figure is kept.
    for (int round = 0; round < rounds; ++round) {
        const Figures a = RunList(packs, batch);
        const Figures b = RunBare(packs, batch);
        list.append = std::min(list.append, a.append);
        list.sort = std::min(list.sort, a.sort);
        bare.append = std::min(bare.append, b.append);
        bare.sort = std::min(bare.sort, b.sort);
    }
    std::printf("  %-28s %12s %12s\n", "", "append s", "sort s");
    std::printf("  %-28s %12.3f %12.3f\n", "packet list model", list.append, list.sort);
    std::printf("  %-28s %12.3f %12.3f\n", "vector + std::sort + reset", bare.append, bare.sort);
    std::printf("  packet list/bare: append %.2f, sort by description %.2f\n",
                bench::Ratio(list.append, bare.append), bench::Ratio(list.sort, bare.sort));

    // The flood runs last because it rewrites pack descriptions, which would change what the
    // rounds sort.
    const FloodFigures flood = RunFlood(packs, floodBatches, floodAdds, floodChanges);
    std::printf("\nflood into the sorted list: %d batches of %d new and %d changed packs, each sorted\n",
                floodBatches, floodAdds, floodChanges);
    std::printf("  worst batch %.1f ms (window thread busy; goal at most 100 ms)\n", flood.worstBatch * 1e3);
    std::printf("  whole sort of the list %.1f ms; batch/whole sort %.2f\n", flood.wholeSort * 1e3,
                bench::Ratio(flood.worstBatch, flood.wholeSort));
    return 0;
}
