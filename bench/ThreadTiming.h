#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

// The engine benchmarks' clock: this thread's CPU time, the steadier figure on a shared machine.
namespace bench_timing
{
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// The median over rounds of function()'s thread time, in ns per sample of the samples it runs.
template <typename Function>
double medianNanosecondsPerSample (Function function, int samples, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
    {
        const double start = threadSeconds();
        function();
        times.push_back ((threadSeconds() - start) * 1.0e9 / samples);
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace bench_timing
