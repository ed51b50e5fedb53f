// The network list editor's engine at size:
//  - opening a list of 1,000 networks with 20,000 channels (about 2 MB) in
//    MB/s, next to the client's own network list loader on the same file;
//  - merging duplicate servers over n = 5,000 items with 4 addresses each,
//    and adding 20,000 links to 1,000 items, each at n and 4n: the ratio of
//    the times shows whether the work grows linearly (4 when it does).
// Best of several runs, in wall-clock and in the thread's CPU time, which a
// busy machine disturbs far less.

#include "benchoptions.h"
#include "core/stringcipher.h"
#include "db/veldtandb.h"
#include "formats/serverfiles.h"
#include "formats/xmlserverfile.h"
#include "netlist/networklistdocument.h"
#include "tools/bulktools.h"
#include "tools/listcleaner.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace quillon;
using namespace quillon::veldtan;

namespace {


struct Timing
{
    double Wall = 1e30;
    double Cpu = 1e30;

    void KeepBest(const Timing& other)
    {
        Wall = std::min(Wall, other.Wall);
        Cpu = std::min(Cpu, other.Cpu);
    }
};

Timing Once(const std::function<void()>& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::ThreadCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            bench::ThreadCpuSeconds() - cpu};
}

// Best times of n and 4n, run in alternation so that both sizes meet the same
// load on a shared machine.
std::pair<Timing, Timing> BestOfPairs(int runs, const std::function<Timing()>& small, const std::function<Timing()>& large)
{
    Timing bestSmall;
    Timing bestLarge;
    for (int r = 0; r < runs; ++r) {
        bestSmall.KeepBest(small());
        bestLarge.KeepBest(large());
    }
    return {bestSmall, bestLarge};
}

void PrintPair(const char* what, const Timing& n, const Timing& n4)
{
    std::printf("%s: wall %.1f ms / %.1f ms, ratio %.2f; CPU %.1f ms / %.1f ms, ratio %.2f\n", what, n.Wall * 1e3,
                n4.Wall * 1e3, bench::Ratio(n4.Wall, n.Wall), n.Cpu * 1e3, n4.Cpu * 1e3, bench::Ratio(n4.Cpu, n.Cpu));
}

// Before a timed run: hands the set-up's freed temporaries back, otherwise the
// run's first large allocation sorts them out, work that grows with the heap
// the set-up left and not with what is timed.
void SettleHeap()
{
    malloc_trim(0);
}

QByteArray BigList(int networks, int channelsEach)
{
    TVeldtanDB db;
    for (int n = 0; n < networks; ++n) {
        auto item = TVeldtanDB::NewItem();
        item->Name = QStringLiteral("network%1").arg(n);
        item->Server = QStringLiteral("irc.network%1.net").arg(n);
        item->AutoConnect = QStringLiteral("true");
        item->NickServName = QStringLiteral("NickServ");
        item->NickServPass = n % 10 == 0 ? QStringLiteral("secret%1").arg(n) : QString();
        for (int c = 0; c < channelsEach; ++c)
            TVeldtanDB::AddChannel(QStringLiteral("#channel-number-%1-of-this-network").arg(c), c % 7 == 0 ? QStringLiteral("key") : QString(),
                                   *item, QStringLiteral("true"));
        db.Append(std::move(item));
    }
    return XmlServerFile::Write(db, XmlServerFile::Form::Current, DefaultCipherPassphrase());
}

// Items of `addresses` each; every tenth shares its first address with the item before.
// Every address is dotted IPv4 text (10.x.y.z), for up to 2^17 items.
void FillAddresses(TVeldtanDB& db, int items, int addresses)
{
    for (int i = 0; i < items; ++i) {
        auto item = TVeldtanDB::NewItem();
        item->Name = QStringLiteral("n%1").arg(i);
        item->Server = QStringLiteral("irc.n%1.net").arg(i);
        for (int a = 0; a < 3; ++a)
            TVeldtanDB::AddChannel(QStringLiteral("#c%1").arg((i + a) % 50), {}, *item, QStringLiteral("true"));
        for (int a = 0; a < addresses; ++a) {
            const int owner = (i % 10 == 9 && a == 0) ? i - 1 : i;
            const quint32 low = (quint32(a) << 17) | quint32(owner);
            TVeldtanDB::AddIP(QStringLiteral("10.%1.%2.%3").arg(low >> 16).arg((low >> 8) & 255).arg(low & 255), *item);
        }
        db.Append(std::move(item));
    }
}

QStringList Links(int links, int servers)
{
    QStringList list;
    for (int l = 0; l < links; ++l)
        list.append(QStringLiteral("irc://irc.server%1.net/#chan%2").arg(l % servers).arg(l));
    return list;
}

class NoLookup : public HostLookup
{
public:
    Answer Lookup(const QString&, int, const std::atomic<bool>&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    int mergeItems = 5000;
    bench::ReadIntOptions(argc, argv, {{"--runs", &runs, 1}, {"--merge-items", &mergeItems, 100}});

    // Open a big list: the editor against the client's loader.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarvik.xml"));
    const QByteArray bytes = BigList(1000, 20);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
    }
    const double mb = bytes.size() / 1e6;
    const auto bestOf = [&](const std::function<void()>& work) {
        Timing best;
        for (int r = 0; r < runs; ++r)
            best.KeepBest(Once(work));
        return best;
    };
    const Timing editor = bestOf([&] {
        TVeldtanDB db;
        ServerFiles files(db, DefaultCipherPassphrase());
        if (!files.Open(path, false).Ok || db.Count() != 1000) std::abort();
    });
    const Timing client = bestOf([&] {
        NetworkListDocument document;
        if (!document.Load(path) || document.Root()->ChildCount() != 1000) std::abort();
    });
    std::printf("open 1,000 networks / 20,000 channels (%.2f MB): wall editor %.1f MB/s, client loader %.1f MB/s, "
                "ratio %.2fx; CPU editor %.1f MB/s, client loader %.1f MB/s, ratio %.2fx\n",
                mb, mb / editor.Wall, mb / client.Wall, bench::Ratio(client.Wall, editor.Wall), mb / editor.Cpu,
                mb / client.Cpu, bench::Ratio(client.Cpu, editor.Cpu));

    // Duplicate servers at n and 4n.
    NoLookup lookup;
    // A fresh database each run, as a file read into the editor gives: reusing
    // one would scatter the items over a fragmented heap and time the cache.
    const auto merge = [&](int items) {
        TVeldtanDB db;
        FillAddresses(db, items, 4);
        ListCleaner cleaner(db, lookup);
        SettleHeap();
        return Once([&] { cleaner.MergeDuplicateServers(); });
    };
    const auto [merge1, merge4] = BestOfPairs(runs, [&] { return merge(mergeItems); }, [&] { return merge(4 * mergeItems); });
    const QByteArray title =
        QStringLiteral("duplicate servers, 4 addresses an item, n=%1 / 4n=%2").arg(mergeItems).arg(4 * mergeItems).toUtf8();
    PrintPair(title.constData(), merge1, merge4);

    // Adding links at n and 4n.
    const QStringList links1 = Links(20000, 1000);
    const QStringList links4 = Links(80000, 4000);
    const auto add = [&](const QStringList& list, int items) {
        TVeldtanDB db;
        for (int i = 0; i < items; ++i) {
            auto item = TVeldtanDB::NewItem();
            item->Server = QStringLiteral("irc.server%1.net").arg(i);
            item->Name = QStringLiteral("server%1").arg(i);
            db.Append(std::move(item));
        }
        SettleHeap();
        return Once([&] { AddLinks(db, list); });
    };
    const auto [add1, add4] = BestOfPairs(runs, [&] { return add(links1, 1000); }, [&] { return add(links4, 4000); });
    PrintPair("add links, n=20,000 links to 1,000 items / 4n=80,000 to 4,000", add1, add4);
    return 0;
}
