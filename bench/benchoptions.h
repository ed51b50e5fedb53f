#pragma once

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <ctime>
#include <initializer_list>

namespace quillon::bench {

// A "--name N" option of a benchmark: where the number goes and the least it may be.
struct IntOption
{
    const char* name;
    int* value;
    int minimum = INT_MIN;
};

// Reads "--name N" pairs; unknown names are ignored, numbers below an
// option's least are raised to it.
inline void ReadIntOptions(int argc, char** argv, std::initializer_list<IntOption> options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray arg = argv[i];
        const int value = QByteArray(argv[i + 1]).toInt();
        for (const IntOption& option : options)
            if (arg == option.name) *option.value = std::max(option.minimum, value);
    }
}

// A figure against its baseline; 0 when the baseline took no time.
inline double Ratio(double figure, double baseline)
{
    return baseline > 0 ? figure / baseline : 0;
}

// CPU time of the calling thread: on a shared machine it leaves out the time
// other processes held the core, which the wall clock counts.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace quillon::bench
