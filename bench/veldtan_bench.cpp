// The network list editor's engine at size:
//  - opening a list of 1,000 networks with 20,000 channels (about 2 MB) in
//    MB/s, next to the client's own network list loader on the same file;
//  - merging duplicate servers over n = 5,000 items with 4 addresses each,
//    and adding 20,000 links to 1,000 items, each at n and 4n: the ratio of
//    the times shows whether the work grows linearly (4 when it does).
// Best of several runs, wall-clock; run it on a quiet machine.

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

using namespace quillon;
using namespace quillon::veldtan;

namespace {

double Seconds(const std::function<void()>& work, int runs)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Best times of n and 4n, run in alternation so that both sizes meet the same
// load on a shared machine.
std::pair<double, double> BestOfPairs(int runs, const std::function<double()>& small, const std::function<double()>& large)
{
    double bestSmall = 1e30;
    double bestLarge = 1e30;
    for (int r = 0; r < runs; ++r) {
        bestSmall = std::min(bestSmall, small());
        bestLarge = std::min(bestLarge, large());
    }
    return {bestSmall, bestLarge};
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
    const double editor = Seconds([&] {
        TVeldtanDB db;
        ServerFiles files(db, DefaultCipherPassphrase());
        if (!files.Open(path, false).Ok || db.Count() != 1000) std::abort();
    }, runs);
    const double client = Seconds([&] {
        NetworkListDocument document;
        if (!document.Load(path) || document.Root()->ChildCount() != 1000) std::abort();
    }, runs);
    std::printf("open 1,000 networks / 20,000 channels (%.2f MB): editor %.1f MB/s, client loader %.1f MB/s, "
                "ratio %.2fx\n",
                mb, mb / editor, mb / client, bench::Ratio(client, editor));

    // Duplicate servers at n and 4n.
    NoLookup lookup;
    // A fresh database each run, as a file read into the editor gives: reusing
    // one would scatter the items over a fragmented heap and time the cache.
    const auto merge = [&](int items) {
        TVeldtanDB db;
        FillAddresses(db, items, 4);
        ListCleaner cleaner(db, lookup);
        return Seconds([&] { cleaner.MergeDuplicateServers(); }, 1);
    };
    const auto [merge1, merge4] = BestOfPairs(runs, [&] { return merge(mergeItems); }, [&] { return merge(4 * mergeItems); });
    std::printf("duplicate servers, 4 addresses an item: n=%d %.1f ms, 4n=%d %.1f ms, ratio %.2f\n", mergeItems,
                merge1 * 1e3, 4 * mergeItems, merge4 * 1e3, bench::Ratio(merge4, merge1));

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
        return Seconds([&] { AddLinks(db, list); }, 1);
    };
    const auto [add1, add4] = BestOfPairs(runs, [&] { return add(links1, 1000); }, [&] { return add(links4, 4000); });
    std::printf("add links: n=20,000 links to 1,000 items %.1f ms, 4n=80,000 to 4,000 %.1f ms, ratio %.2f\n",
                add1 * 1e3, add4 * 1e3, bench::Ratio(add4, add1));
    return 0;
}
