#pragma once
// Wall time of every run and this process's CPU time over all of them, the
// figures every benchmark table reports (medians, CPU per run).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace torvane::bench {

inline double CpuMicros()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct Samples {
    std::vector<double> wallUs;
    double cpuUs = 0;
    int failures = 0;

    // Runs `once` `runs` times; a run that returns false counts as a failure.
    void Run(int runs, const std::function<bool()>& once)
    {
        const double cpuBefore = CpuMicros();
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            failures += once() ? 0 : 1;
            wallUs.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        cpuUs += CpuMicros() - cpuBefore;
    }
    double Median() const
    {
        if (wallUs.empty())
            return 0;
        std::vector<double> sorted = wallUs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double CpuPerRun() const { return wallUs.empty() ? 0 : cpuUs / static_cast<double>(wallUs.size()); }
};

// " (3 without answer: core, 1 without answer: API)" for a table's first
// column; empty when every run was answered.
inline std::string FailureNote(const char* firstSide, const Samples& first, const char* secondSide,
                               const Samples& second)
{
    std::string text;
    for (const auto& [side, samples] : {std::pair{firstSide, &first}, {secondSide, &second}})
        if (samples->failures > 0)
            text += std::string(text.empty() ? " (" : ", ") + std::to_string(samples->failures) +
                    " without answer: " + side;
    return text.empty() ? text : text + ")";
}

}  // namespace torvane::bench
