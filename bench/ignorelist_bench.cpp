// The ignore list against a flood of private messages: 1,000 masks (by host,
// by nick, by user, and a few with several stars) tried against a sender text
// of 512 bytes that none of them matches, so every mask is tried. The
// baseline, in the same run, is one fnmatch() per mask over the same bytes
// (FNM_CASEFOLD). Prints the time per line of each (best of a few rounds)
// and the ratio ignore list / fnmatch.
//
//   ignorelist_bench [--masks N] [--lines N] [--rounds N]

#include "benchoptions.h"
#include "core/settingsstore.h"
#include "irc/ignorelist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fnmatch.h>
#include <functional>
#include <vector>

using namespace quillon;

namespace {

QStringList Masks(int count)
{
    QStringList masks;
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: masks.append(QStringLiteral("*!*@host%1.example.net").arg(i)); break;
        case 1: masks.append(QStringLiteral("flooder%1!*@*").arg(i)); break;
        case 2: masks.append(QStringLiteral("*!~user%1@*.isp.example").arg(i)); break;
        default: masks.append(QStringLiteral("*bad*word%1*x?z*").arg(i)); break;
        }
    }
    return masks;
}

// nick!user@host, 512 bytes, matched by none of the masks.
QString Sender()
{
    QString text = QStringLiteral("Someone!~someuser@");
    while (text.size() < 512 - 12)
        text += QStringLiteral("abcdefgh.");
    text += QStringLiteral("example.org");
    return text.left(512);
}

double BestNsPerLine(int rounds, int lines, const std::function<int()>& oneLine)
{
    double best = 0;
    int hits = 0;
    for (int round = 0; round < rounds; ++round) {
        const double start = bench::ThreadCpuSeconds();
        for (int i = 0; i < lines; ++i)
            hits += oneLine();
        const double ns = (bench::ThreadCpuSeconds() - start) * 1e9 / lines;
        if (round == 0 || ns < best) best = ns;
    }
    if (hits != 0) std::printf("unexpected matches: %d\n", hits);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int maskCount = 1000;
    int lines = 200;
    int rounds = 3;
    bench::ReadIntOptions(argc, argv, {{"--masks", &maskCount, 1}, {"--lines", &lines, 1}, {"--rounds", &rounds, 1}});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QStringList masks = Masks(maskCount);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("[" + QByteArray(SettingsStore::kIgnoreSection) + "]\nmasks=" + masks.join(',').toUtf8() + "\n");
    file.close();
    SettingsStore store(path);
    IgnoreList list(store);
    list.Load();
    if (list.Masks().size() != maskCount) {
        std::printf("the list holds %d masks, not %d\n", int(list.Masks().size()), maskCount);
        return 1;
    }

    const QString sender = Sender();
    const QByteArray senderBytes = sender.toLatin1();
    std::vector<QByteArray> maskBytes;
    for (const QString& mask : masks)
        maskBytes.push_back(mask.toLatin1());

    const double ours = BestNsPerLine(rounds, lines, [&] { return list.Matches(sender) ? 1 : 0; });
    const double base = BestNsPerLine(rounds, lines, [&] {
        for (const QByteArray& mask : maskBytes)
            if (fnmatch(mask.constData(), senderBytes.constData(), FNM_CASEFOLD) == 0) return 1;
        return 0;
    });
    std::printf("ignore list: %d masks, %d-byte sender, CPU time per line (best of %d rounds of %d lines)\n",
                maskCount, int(senderBytes.size()), rounds, lines);
    std::printf("  IgnoreList::Matches   %10.1f us\n", ours / 1000);
    std::printf("  fnmatch per mask      %10.1f us\n", base / 1000);
    std::printf("  ratio ignore list / fnmatch: %.2f\n", bench::Ratio(ours, base));
    return 0;
}
