#pragma once
// Latency figures of a benchmark: the median, the 99th percentile, the mean
// and the maximum of the measured times.
#include <algorithm>
#include <chrono>
#include <vector>

struct Latency {
    double p50 = 0, p99 = 0, mean = 0, max = 0;
    int answered = 0;
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures of these times (in any unit; the figures are in the same).
inline Latency latencyOf(const std::vector<double> &times) {
    Latency l;
    if (times.empty())
        return l;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
    for (double v : times)
        l.mean += v;
    l.mean /= double(times.size());
    l.p50 = at(0.50);
    l.p99 = at(0.99);
    l.max = sorted.back();
    return l;
}
