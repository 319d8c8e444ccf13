// "tarvix demo": a short tour of what the libraries do, for the README's demo command, and the
// registry of its steps.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo.h"
#include "line.h"
#include "report.h"
#include "table.h"

namespace tool {
namespace {
std::vector<DemoStep>& steps() {
    static std::vector<DemoStep> s;
    return s;
}
}  // namespace

bool registerDemoStep(const DemoStep& step) {
    steps().push_back(step);
    return true;
}
const std::vector<DemoStep>& demoSteps() { return steps(); }
}  // namespace tool

namespace {

// Runs the registered demo steps in ascending order and returns kRefused if any of them failed. A
// failing step is reported and counted, but the remaining ones still run.
int demo(const tool::Command& self, const tool::Args& args) {
    if (!tool::Line(self, args).positional(0, 0)) return tool::kUsage;
    std::vector<tool::DemoStep> steps = tool::demoSteps();
    // Steps with equal order keep the sequence in which demoSteps() returned them.
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    int failed = 0;
    for (const auto& s : steps) {
        std::printf("== %s\n", s.title);
        // Pushes the title out before the step starts, so it stays ahead of unbuffered output such
        // as stderr and is visible even if the step never returns.
        std::fflush(stdout);
        const bool ok = s.run();
        std::fflush(stdout);
        if (!ok) {
            tool::complain("demo: step '%s' failed", s.title);
            ++failed;
        }
    }
    if (failed == 0) return tool::kOk;
    tool::complain("demo: %d of %zu steps failed", failed, steps.size());
    return tool::kRefused;
}

const bool registered = tool::registerCommand(
    {"demo", "", "run the demonstration",
     "Runs every demo step in order (conversions, the debug log, a framed exchange, the terminal's\n"
     "start-up with the transport-key challenge). Needs TARVIX_SYSROOT with a running tarvix-spsim for\n"
     "the steps that reach the SP; exits 1 when any step failed.\n",
     demo});

}  // namespace
