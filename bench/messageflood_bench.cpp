// A channel flood into a message display, drawn offscreen: coloured lines
// come from a worker thread through queued calls (as the engine's lines do)
// while a 10 ms timer on the window thread measures how late the event loop
// answers. The same flood into a bare QPlainTextEdit::appendPlainText of the
// stripped text (the main log before MessageView) is the baseline, in the
// same run. Prints the worst and the 99th-percentile lateness of each, and
// the ratios view/bare.
//
//   messageflood_bench [--lines N] [--per-minute N] [--speedup N] [--burst-ms N]
//
// Two scenarios: a steady channel of --per-minute lines (10,000) sped up
// --speedup times (10), arriving in bursts every --burst-ms (50); and the
// same lines all at once, the worst a server can send after a stall.

#include "benchoptions.h"
#include "common/irctext.h"
#include "irc/ui/messageview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace quillon;
using Clock = std::chrono::steady_clock;

namespace {

using bench::Ratio;

constexpr int kTickMs = 10;
const QString kLastLine = QStringLiteral("\x02"
                                         "end of flood");

QStringList FloodLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            lines << QStringLiteral("<\x03"
                                    "12Bot%1\x03> \x02#%2\x02 \x03"
                                    "3 %3x\x03 [%4M] \x03"
                                    "7Some.Release.Name.Part%5.1080p.mkv\x03")
                         .arg(i % 37)
                         .arg(i % 500)
                         .arg(i % 9)
                         .arg(100 + i % 900)
                         .arg(i);
            break;
        case 1:
            lines << QStringLiteral("<\x03"
                                    "6someone%1\x03> anyone have the \x1F"
                                    "second part\x1F of that? \x02thanks\x02")
                         .arg(i % 50);
            break;
        case 2:
            lines << QStringLiteral("\x03"
                                    "4,1 ** \x03"
                                    "8,1%1 packs\x03"
                                    "4,1 ** \x03 %2 of %3 slots open, queue %4, min %5kB/s")
                         .arg(i % 300)
                         .arg(i % 4)
                         .arg(4)
                         .arg(i % 20)
                         .arg(i % 64);
            break;
        default:
            lines << QStringLiteral("\x03"
                                    "3*** Joins: user%1 (~user@host-%2.example.net)")
                         .arg(i)
                         .arg(i % 255);
            break;
        }
    }
    return lines;
}

struct Result
{
    double worstMs = 0;
    double p99Ms = 0;
    double drainMs = 0; // from the first line sent to the last one shown
    int ticks = 0;
};

// Feeds the lines from a worker thread, `burst` lines every `burstMs` (all at
// once when burstMs is 0), each by a queued call of `add` on the window
// thread, and measures the event loop until `shown` says the last line is in.
Result Run(QObject* target, const std::function<void(const QString&)>& add,
           const std::function<bool()>& shown, const QStringList& lines, int burst, int burstMs)
{
    std::vector<double> lateness;
    lateness.reserve(4096);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    Clock::time_point last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double gapMs = std::chrono::duration<double, std::milli>(now - last).count();
        lateness.push_back(std::max(0.0, gapMs - kTickMs));
        last = now;
    });

    QEventLoop loop;
    std::atomic<bool> sent{false};
    QTimer done;
    done.setInterval(kTickMs);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (sent && shown()) loop.quit();
    });

    const Clock::time_point start = Clock::now();
    std::thread worker([&] {
        Clock::time_point next = Clock::now();
        for (qsizetype i = 0; i < lines.size();) {
            for (int n = 0; (burstMs == 0 || n < burst) && i < lines.size(); ++n, ++i) {
                const QString line = lines.at(i);
                QMetaObject::invokeMethod(
                    target, [&add, line] { add(line); }, Qt::QueuedConnection);
            }
            if (burstMs > 0) {
                next += std::chrono::milliseconds(burstMs);
                std::this_thread::sleep_until(next);
            }
        }
        QMetaObject::invokeMethod(
            target, [&add] { add(kLastLine); }, Qt::QueuedConnection);
        sent = true;
    });
    last = Clock::now();
    tick.start();
    done.start();
    loop.exec();
    worker.join();
    const Clock::time_point end = Clock::now();

    Result r;
    r.drainMs = std::chrono::duration<double, std::milli>(end - start).count();
    r.ticks = int(lateness.size());
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        r.worstMs = lateness.back();
        r.p99Ms = lateness[std::min(lateness.size() - 1, size_t(double(lateness.size()) * 0.99))];
    }
    return r;
}

Result RunView(const QStringList& lines, int burst, int burstMs)
{
    MessageView view;
    view.resize(900, 500);
    view.show();
    QCoreApplication::processEvents();
    return Run(
        &view, [&view](const QString& line) { view.AddLine(line); },
        [&view] { return view.document()->lastBlock().text().endsWith(QStringLiteral("end of flood")); },
        lines, burst, burstMs);
}

Result RunBare(const QStringList& lines, int burst, int burstMs)
{
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setMaximumBlockCount(MessageView::kDefaultMaxLines);
    edit.resize(900, 500);
    edit.show();
    QCoreApplication::processEvents();
    return Run(
        &edit,
        [&edit](const QString& line) {
            edit.appendPlainText(QTime::currentTime().toString(QStringLiteral("[hh:mm] ")) +
                                 StripIrcCodes(line));
        },
        [&edit] { return edit.document()->lastBlock().text().endsWith(QStringLiteral("end of flood")); },
        lines, burst, burstMs);
}

void Print(const char* scenario, const Result& view, const Result& bare)
{
    std::printf("%s\n", scenario);
    std::printf("  %-14s %10s %10s %12s %7s\n", "", "worst ms", "p99 ms", "shown after", "ticks");
    std::printf("  %-14s %10.1f %10.1f %10.0f ms %7d\n", "MessageView", view.worstMs, view.p99Ms,
                view.drainMs, view.ticks);
    std::printf("  %-14s %10.1f %10.1f %10.0f ms %7d\n", "bare append", bare.worstMs, bare.p99Ms,
                bare.drainMs, bare.ticks);
    std::printf("  view/bare: worst %.2f, p99 %.2f, shown after %.2f\n\n", Ratio(view.worstMs, bare.worstMs),
                Ratio(view.p99Ms, bare.p99Ms), Ratio(view.drainMs, bare.drainMs));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 10000;
    int perMinute = 10000;
    int speedup = 10;
    int burstMs = 50;
    bench::ReadIntOptions(argc, argv,
                          {{"--lines", &count, 1}, {"--per-minute", &perMinute}, {"--speedup", &speedup},
                           {"--burst-ms", &burstMs, 1}});
    const QStringList lines = FloodLines(count);
    const double perSecond = double(perMinute) * speedup / 60.0;
    const int burst = std::max(1, int(perSecond * burstMs / 1000.0 + 0.5));
    std::printf("%d coloured lines; event-loop lateness of a %d ms timer (offscreen, %s)\n\n", count, kTickMs,
                qPrintable(QGuiApplication::platformName()));

    // Untimed first runs: fonts, glyph caches and allocations of a fresh process.
    const QStringList warm = FloodLines(500);
    RunView(warm, 500, 0);
    RunBare(warm, 500, 0);

    const QByteArray steady = QStringLiteral("Steady: %1 lines/min x%2 = %3 lines/s, %4 lines every %5 ms")
                                  .arg(perMinute)
                                  .arg(speedup)
                                  .arg(perSecond, 0, 'f', 0)
                                  .arg(burst)
                                  .arg(burstMs)
                                  .toUtf8();
    const Result steadyBare = RunBare(lines, burst, burstMs);
    const Result steadyView = RunView(lines, burst, burstMs);
    Print(steady.constData(), steadyView, steadyBare);

    const QByteArray flood = QStringLiteral("Flood: all %1 lines at once").arg(count).toUtf8();
    const Result floodView = RunView(lines, 0, 0);
    const Result floodBare = RunBare(lines, 0, 0);
    Print(flood.constData(), floodView, floodBare);
    return 0;
}
