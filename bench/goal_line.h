// One line per goal, the same in every benchmark so a reader (or a script) finds them:
//   name: ours X, floor Y, ratio Z (goal G) [met|not met]
// "floor" is the best the work can cost (a bare pty, the wire), "peer" another implementation.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchgoal {
inline void line(const char* name, double ours, const char* against, double floor, const char* unit, double goal,
                 const char* note = nullptr) {
    const double ratio = floor > 0 ? ours / floor : 0;
    std::printf("%s: ours %.1f %s, %s %.1f %s, ratio %.2f (goal %.2f) %s%s%s\n", name, ours, unit, against, floor, unit,
                ratio, goal, ratio <= goal ? "met" : "not met", note ? "; " : "", note ? note : "");
    std::fflush(stdout);
}

// CPU time per iteration of each benchmark, for lines that set one benchmark against another.
class CpuTimes : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration) cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace benchgoal
