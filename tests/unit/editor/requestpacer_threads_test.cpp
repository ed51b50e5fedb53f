// The pacing the web actions' threads share, driven from plain threads so
// ThreadSanitizer sees every hand-over (the actions themselves talk through
// Qt's queued signals, which it cannot follow).

#include "web/requestpacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using quillon::veldtan::RequestPacer;

TEST(RequestPacerThreads, OneRequestAtATimePerHostAcrossThreads)
{
    RequestPacer pacer(0);
    constexpr int kThreads = 3;
    constexpr int kRequests = 200;
    std::atomic<int> inFlight[2] = {0, 0};
    std::atomic<int> overlaps{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRequests; ++r) {
                const int host = (t + r) % 2;
                const QString name = host == 0 ? QStringLiteral("pn.example") : QStringLiteral("spy.example");
                // Bounded: another thread holds a host for a few instructions only.
                bool begun = false;
                for (int attempt = 0; attempt < 10'000'000 && !begun; ++attempt) {
                    begun = pacer.TryBegin(name) == 0;
                    if (!begun) std::this_thread::yield();
                }
                if (!begun) return;
                if (inFlight[host].fetch_add(1) != 0) overlaps.fetch_add(1);
                inFlight[host].fetch_sub(1);
                pacer.End(name);
                done.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(done.load(), kThreads * kRequests);
    EXPECT_EQ(overlaps.load(), 0);
}
