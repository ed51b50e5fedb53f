// How soon a pack comes: a 1 MiB pack from a real iroffer behind ngircd, with
// "requestdelay" at 0 next to the default pause before a request goes out,
// measured in the same run. Two figures per setting, medians of the runs:
//
//  - request->done: the client logged in and its channel joined, the pack
//    added to the idle queue (as a user queues it) until its file is complete;
//  - --get run: a whole `quillon --headless --get LINK` from start to exit
//    (connect, login, join, request, transfer), when the program is known;
//  - WeeChat (weechat-headless, when installed) fetching the same pack in
//    the same run: from its request leaving until its file is complete, set
//    next to request->done with "requestdelay" 0 (the goal: at most 1.2x).
//
//   first_request_bench [--runs N] [--quillon PATH] [--no-get] [--no-weechat]

#include "app/engine.h"
#include "common/pumpingwait.h"
#include "core/datahome.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "offers/offerscontroller.h"
#include "offers/packlistnetworks.h"
#include "queue/downloadcontroller.h"
#include "queue/linkqueuer.h"
#include "queue/txircrequest.h"
#include "queue/xdcclink.h"
#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kPackBytes = 1024 * 1024;
constexpr int kJoinWaitMs = 60000;
constexpr int kDoneWaitMs = 120000;
const QString kChannel = QStringLiteral("#firstreq");

// A fresh data home for one run: its settings (the nick, a download folder
// of its own, "requestdelay" when given) written, nothing else yet.
class RunHome
{
public:
    RunHome(const QString& nick, std::optional<int> requestDelay)
    {
        const QString downloads = m_dir.filePath(QStringLiteral("downloads"));
        QByteArray ini = "[settings]\nnicks=" + nick.toUtf8() +
                         "\nname=Bench\nemail=bench@example.org\ndownloaddir=" + downloads.toUtf8() +
                         "/\ndisableac=0\ndisableaj=0\nfirststart=0\nsecondstart=0\ndnsservers=127.0.0.1\n"
                         "identenabled=0\nmaxtransfers=5\n";
        if (requestDelay) ini += "requestdelay=" + QByteArray::number(*requestDelay) + '\n';
        QDir().mkpath(downloads);
        QDir().mkpath(Path() + QStringLiteral("/ini"));
        QFile file(Path() + QStringLiteral("/ini/settings.ini"));
        m_ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini) == ini.size();
    }
    bool Ok() const { return m_ok && m_dir.isValid(); }
    QString Path() const { return m_dir.filePath(QStringLiteral("home")); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Seconds from the pack queued on a joined channel to its file complete; nullopt on failure.
std::optional<double> RequestToDone(const NgircdServer& irc, const QString& link, const QString& nick,
                                    std::optional<int> requestDelay)
{
    const RunHome home(nick, requestDelay);
    if (!home.Ok()) return std::nullopt;
    DefaultAnswerPrompt prompt;
    Engine engine{DataHome(home.Path()), prompt};
    if (!engine.Start()) return std::nullopt;
    const auto network = engine.Networks().AddNetwork(QStringLiteral("bench"));
    network->AddServer(irc.host(), irc.port());
    const auto channel = network->AddChannel(kChannel, {}, true);
    network->AutoConnect = true;
    engine.Switches().SetAutoConnect(true);
    engine.Switches().SetAutoJoin(true);
    engine.ConnectionPump().SetInterval(1000);
    engine.ConnectionPump().Start();
    if (!WaitWithMessagePumping(
            [&] { return network->Status() == NetworkStatus::Loggedin && channel->Status() == ChannelStatus::Joined; },
            kJoinWaitMs)) {
        std::fprintf(stderr, "  %s: not joined\n", qPrintable(nick));
        return std::nullopt;
    }
    const auto parsed = ParseLink(link);
    if (!parsed) return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    RegistryPackListNetworks entries(engine.Networks());
    QString error;
    const auto request = LinkQueuer(engine.Networks(), entries, engine.Offers().Offers(), engine.Downloads().Queue())
                             .AddLink(*parsed, {}, &error);
    if (!request) {
        std::fprintf(stderr, "  %s: not queued: %s\n", qPrintable(nick), qPrintable(error));
        return std::nullopt;
    }
    WaitWithMessagePumping([&] { return IsFinishedState(request->CurrentState()); }, kDoneWaitMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (request->CurrentState() != RequestState::Done) {
        std::fprintf(stderr, "  %s: %s\n", qPrintable(nick), qPrintable(request->Message));
        return std::nullopt;
    }
    engine.Shutdown();
    return seconds;
}

// Seconds of a whole `quillon --headless --get LINK`; nullopt when it failed.
std::optional<double> GetRun(const QString& quillon, const QString& link, const QString& nick,
                             std::optional<int> requestDelay)
{
    const RunHome home(nick, requestDelay);
    if (!home.Ok()) return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(quillon, {QStringLiteral("--headless"), QStringLiteral("--home"), home.Path(), QStringLiteral("--get"), link});
    if (!process.waitForFinished(kDoneWaitMs)) {
        process.kill();
        process.waitForFinished(10000);
        std::fprintf(stderr, "  %s: --get did not end\n", qPrintable(nick));
        return std::nullopt;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "  %s: --get failed:\n%s\n", qPrintable(nick), process.readAll().constData());
        return std::nullopt;
    }
    return seconds;
}

// Seconds from WeeChat's request to its file complete; nullopt on failure.
// WeeChat (a private --dir, no configuration of the user's) connects, joins
// and, once logged in, sends the request and then a line to a watcher of ours
// on the same server: that line's arrival starts the clock (it leaves just
// after the request, so WeeChat's figure, if anything, comes out short).
std::optional<double> WeechatRequestToDone(const QString& weechat, const NgircdServer& irc, const QString& botNick,
                                           const QString& nick)
{
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    const QString watcherNick = nick + QStringLiteral("w");
    RawIrcClient watcher;
    if (!watcher.connectToHost(irc.host(), irc.port()) || !watcher.login(watcherNick)) {
        std::fprintf(stderr, "  %s: watcher: %s\n", qPrintable(nick), qPrintable(watcher.errorString()));
        return std::nullopt;
    }
    // Commands after start-up, ";" between them; "\;" stays inside the
    // server's own command list. No flood delay, files taken as offered.
    const QStringList commands{
        QStringLiteral("/set irc.server_default.anti_flood_prio_high 0"),
        QStringLiteral("/set irc.server_default.anti_flood_prio_low 0"),
        QStringLiteral("/set xfer.file.auto_accept_files on"),
        // The file under its offered name, not "Bot.name".
        QStringLiteral("/set xfer.file.use_nick_in_filename off"),
        QStringLiteral("/set xfer.file.download_path ") + downloads,
        QStringLiteral("/server add bench %1/%2").arg(irc.host()).arg(irc.port()),
        QStringLiteral("/set irc.server.bench.nicks ") + nick,
        QStringLiteral("/set irc.server.bench.autojoin ") + kChannel,
        QStringLiteral("/set irc.server.bench.command \"/msg %1 xdcc send #1\\;/msg %2 go\"").arg(botNick, watcherNick),
        QStringLiteral("/connect bench"),
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir.filePath(QStringLiteral("weechat.out")));
    process.start(weechat, {QStringLiteral("--dir"), dir.filePath(QStringLiteral("wc")), QStringLiteral("--run-command"),
                            commands.join(QLatin1Char(';'))});
    if (!process.waitForStarted(10000)) return std::nullopt;
    auto stop = [&process] {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    };
    const QRegularExpression go(QStringLiteral("^:%1!\\S+ PRIVMSG %2 :go$").arg(QRegularExpression::escape(nick),
                                                                           QRegularExpression::escape(watcherNick)),
                                QRegularExpression::CaseInsensitiveOption);
    if (!watcher.waitForLine(go, std::chrono::milliseconds(kJoinWaitMs))) {
        std::fprintf(stderr, "  %s: WeeChat sent no request\n", qPrintable(nick));
        stop();
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    const QString file = downloads + QStringLiteral("/first.bin");
    // Bounded: the deadline, in 2 ms steps.
    while (QFileInfo(file).size() < kPackBytes && clock.elapsed() < kDoneWaitMs)
        std::this_thread::sleep_for(2ms);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    stop();
    if (QFileInfo(file).size() != kPackBytes) {
        std::fprintf(stderr, "  %s: WeeChat's file did not complete\n", qPrintable(nick));
        return std::nullopt;
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series
{
    const char* name;
    std::optional<int> requestDelay;
    std::vector<double> seconds;
    int failed = 0;
};

void PrintPair(const char* what, const Series& fast, const Series& slow)
{
    const double f = Median(fast.seconds);
    const double s = Median(slow.seconds);
    std::printf("%-16s %-22s %8.2f s%s\n", what, fast.name, f, fast.failed ? "  (failed runs)" : "");
    std::printf("%-16s %-22s %8.2f s%s\n", what, slow.name, s, slow.failed ? "  (failed runs)" : "");
    std::printf("%-16s %-22s %8.2f x (default/0; the pause saved: %.2f s)\n\n", what, "ratio", f > 0 ? s / f : 0,
                s - f);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    bool get = true;
    bool useWeechat = true;
#ifdef QUILLON_BINARY
    QString quillon = QStringLiteral(QUILLON_BINARY);
#else
    QString quillon;
#endif
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = QByteArray(argv[++i]).toInt();
        else if (arg == "--quillon" && i + 1 < argc) quillon = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--no-get") get = false;
        else if (arg == "--no-weechat") useWeechat = false;
    }
    const QString weechat = useWeechat ? QStandardPaths::findExecutable(QStringLiteral("weechat-headless")) : QString();
    runs = std::clamp(runs, 1, 20);

    NgircdServer irc;
    if (!irc.start()) {
        std::fprintf(stderr, "ngircd: %s\n", qPrintable(irc.errorString()));
        return 1;
    }
    IrofferBot::Options options;
    options.serverPort = irc.port();
    options.nick = QStringLiteral("FirstBot");
    options.channel = kChannel;
    options.plistMinutes = 120; // no announcement burst to slow a reply down
    options.slotsMax = 4;
    options.maxTransfersPerPerson = 4;
    IrofferBot bot(options);
    if (!bot.start()) {
        std::fprintf(stderr, "iroffer: %s\n", qPrintable(bot.errorString()));
        return 1;
    }
    const QString file = bot.makeFile(QStringLiteral("first.bin"), kPackBytes, 5);
    if (file.isEmpty() || bot.addPack(file, QStringLiteral("first request")) != 1 || !bot.waitJoined()) {
        std::fprintf(stderr, "iroffer: %s\n", qPrintable(bot.errorString()));
        return 1;
    }
    const QString link = QStringLiteral("xdcc://%1:%2/%3/%4/1")
                             .arg(irc.host())
                             .arg(irc.port())
                             .arg(kChannel.mid(1), options.nick);

    std::printf("A 1 MiB pack from iroffer on loopback, medians of %d runs\n\n", runs);
    int serial = 0;
    // Runs both settings in turn, so a slower machine state hits both alike.
    // With `other`, a third contender takes its turn in every run.
    auto measure = [&](const char* what, const QString& nickStem,
                       const std::function<std::optional<double>(const QString&, std::optional<int>)>& once,
                       Series* other = nullptr,
                       const std::function<std::optional<double>(const QString&)>& otherOnce = {}) {
        Series fast{"requestdelay=0", 0, {}};
        Series slow{"default pause", std::nullopt, {}};
        for (int run = 0; run < runs; ++run) {
            for (Series* series : {&fast, &slow, other}) {
                if (!series) continue;
                const QString nick = nickStem + QString::number(++serial);
                const auto seconds = series == other ? otherOnce(nick) : once(nick, series->requestDelay);
                if (seconds) series->seconds.push_back(*seconds);
                else ++series->failed;
                std::printf("  run  %-14s %-22s %8.2f s\n", what, series->name, seconds.value_or(-1));
                std::fflush(stdout);
            }
        }
        std::printf("\n");
        PrintPair(what, fast, slow);
        if (other) {
            const double f = Median(fast.seconds);
            const double w = Median(other->seconds);
            std::printf("%-16s %-22s %8.2f s%s\n", what, other->name, w, other->failed ? "  (failed runs)" : "");
            std::printf("%-16s %-22s %8.2f x (requestdelay=0 / WeeChat; goal <= 1.20)\n\n", what, "ratio",
                        w > 0 ? f / w : 0);
            std::fflush(stdout);
        }
        return fast.failed + slow.failed + (other ? other->failed : 0);
    };
    Series weechatSeries{"WeeChat", std::nullopt, {}};
    if (weechat.isEmpty()) std::printf("WeeChat: skipped (no weechat-headless; scripts/install-deps)\n\n");
    int failed = measure(
        "request->done", QStringLiteral("reqbench"),
        [&](const QString& nick, std::optional<int> delay) { return RequestToDone(irc, link, nick, delay); },
        weechat.isEmpty() ? nullptr : &weechatSeries,
        [&](const QString& nick) { return WeechatRequestToDone(weechat, irc, options.nick, nick); });
    if (get && !quillon.isEmpty() && QFileInfo(quillon).isExecutable()) {
        failed += measure("--get run", QStringLiteral("getbench"), [&](const QString& nick, std::optional<int> delay) {
            return GetRun(quillon, link, nick, delay);
        });
    } else {
        std::printf("--get run: skipped (no quillon program; --quillon PATH)\n");
    }
    return failed > 0 ? 1 : 0;
}
