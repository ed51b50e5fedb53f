// A names list of 10,000 users arriving in an open channel chat window,
// drawn offscreen: the names go into the channel's user table as the
// connection thread hands them over (one record at the end of the list), and
// again in records of 50 (each merged into a list already filled), and the
// window's list sorts them by rank and nick as they come. The baseline, in the same run, is a
// bare QStandardItemModel under a QListView of the same size, filled with
// the same names one row at a time, unsorted. Then 1,000 mode and nick
// changes in the full list, each moving one row. Prints the window thread's
// CPU time of each (best of a few rounds) and the ratio list / bare.
//
//   chatusers_bench [--users N] [--batch N] [--rounds N]

#include "benchoptions.h"
#include "irc/channelusersmodel.h"
#include "irc/irccontext.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/chatcommands.h"
#include "irc/ui/chatpanel.h"
#include "irc/ui/tchannelchat.h"

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace quillon;

namespace {

using Names = std::vector<std::pair<QString, QString>>;

Names MakeNames(int count)
{
    Names names;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        const int pick = int(random() % 100);
        const QString mode = pick < 3 ? QStringLiteral("@") : pick < 10 ? QStringLiteral("+") : QString();
        names.emplace_back(QStringLiteral("user%1_%2").arg(random() % 1000000).arg(i), mode);
    }
    return names;
}

void Draw(QWidget& widget)
{
    widget.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int users = 10000;
    int batch = 50;
    int rounds = 5;
    bench::ReadIntOptions(argc, argv, {{"--users", &users, 1}, {"--batch", &batch, 1}, {"--rounds", &rounds, 1}});
    const Names names = MakeNames(users);
    IrcContext context;

    double bestList = 0;
    double bestMerged = 0;
    double bestBare = 0;
    double bestChanges = 0;
    for (int round = 0; round < rounds * 2; ++round) {
        // Even rounds: one record; odd rounds: records of `batch`.
        const int records = round % 2 == 0 ? users : batch;
        // The chat window, open and shown, then the names in records.
        auto network = std::make_shared<TxIrcNetwork>(context);
        network->SetName(QStringLiteral("bench"));
        const auto channel = network->AddChannel(QStringLiteral("#big"));
        {
            Tchannelchat chat(channel, std::make_unique<ChatPanel>(std::make_unique<ChatCommands>(channel)));
            chat.resize(700, 500);
            chat.show();
            Draw(chat);
            double start = bench::ThreadCpuSeconds();
            for (size_t at = 0; at < names.size(); at += size_t(records)) {
                const size_t end = std::min(names.size(), at + size_t(records));
                channel->AddUsers(Names(names.begin() + qsizetype(at), names.begin() + qsizetype(end)));
            }
            Draw(chat);
            const double list = bench::ThreadCpuSeconds() - start;
            if (chat.Users().rowCount() != users) {
                std::printf("the list holds %d rows, not %d\n", chat.Users().rowCount(), users);
                return 1;
            }
            // Mode and nick changes, each moving one row; drawn once at the end.
            start = bench::ThreadCpuSeconds();
            for (int i = 0; i < 1000; ++i) {
                const QString& nick = names[size_t(i * 7 % users)].first;
                if (i % 2)
                    channel->ChangeUserMode(nick, i % 4 == 1 ? QStringLiteral("@") : QStringLiteral("+"));
                else
                    channel->RenameUser(nick, nick + QStringLiteral("_"));
            }
            Draw(chat);
            const double changes = bench::ThreadCpuSeconds() - start;
            double& best = round % 2 == 0 ? bestList : bestMerged;
            if (round < 2 || list < best) best = list;
            if (round == 0 || changes < bestChanges) bestChanges = changes;
        }

        QListView view;
        QStandardItemModel model;
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(140, 500);
        view.show();
        Draw(view);
        const double start = bench::ThreadCpuSeconds();
        for (const auto& [nick, mode] : names)
            model.appendRow(new QStandardItem(mode + nick));
        Draw(view);
        const double bare = bench::ThreadCpuSeconds() - start;
        if (round == 0 || bare < bestBare) bestBare = bare;
    }
    std::printf("names list of %d users, window thread CPU time (best of %d rounds each)\n", users, rounds);
    std::printf("  chat window's user list, one record      %8.1f ms\n", bestList * 1e3);
    std::printf("  chat window's user list, records of %-4d %8.1f ms\n", batch, bestMerged * 1e3);
    std::printf("  bare QStandardItemModel                  %8.1f ms\n", bestBare * 1e3);
    std::printf("  ratio list / bare: %.2f (one record), %.2f (records of %d)\n", bench::Ratio(bestList, bestBare),
                bench::Ratio(bestMerged, bestBare), batch);
    std::printf("  1,000 mode and nick changes in the full list: %.1f ms (%.1f us each)\n", bestChanges * 1e3,
                bestChanges * 1e3);
    return 0;
}
