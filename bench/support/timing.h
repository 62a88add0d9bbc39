#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

// Clocks and summaries the benchmarks time their runs with.
namespace quillon::bench {

// The wall-clock time of the fastest of `runs` runs of `body`, in milliseconds.
inline double best_of(int runs, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The same after one untimed run of `body` that warms the caches.
inline double warm_best_of(int runs, const std::function<void()>& body) {
    body();
    return best_of(runs, body);
}

// The wall-clock time of one run of `body`, in seconds; a run that fails (`body` answers
// false, having said why) ends the program.
inline double seconds(const std::function<bool()>& body) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) std::exit(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle one of `values` (not empty); of an even count, the upper of the two middle ones.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The middle one of `values` (not empty); of an even count, the mean of the two middle ones.
inline double median_averaged(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value at fraction `p` (0 to 1) of the way through `samples` (not empty) once sorted,
// the nearest rank rounded.
inline double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

// The mean of `samples` (not empty).
inline double mean(const std::vector<double>& samples) {
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

// What `clock` reads (CLOCK_PROCESS_CPUTIME_ID: the processor time of every thread of this
// process; CLOCK_THREAD_CPUTIME_ID: of the calling thread), in milliseconds.
inline double clock_ms(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Processor time, user and system together, of this process (RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN), in seconds.
inline double rusage_seconds(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

}  // namespace quillon::bench
