// "tarvix demo": a short tour of what the libraries do, for the README's demo command.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "command.h"

namespace {

int demo(const tool::Args&) {
    std::vector<tool::DemoStep> steps = tool::demoSteps();
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& s : steps) {
        std::printf("== %s\n", s.title);
        std::fflush(stdout);
        s.run();
        std::fflush(stdout);
    }
    return 0;
}

const bool registered = tool::registerCommand({"demo", "run the demonstration", demo});

}  // namespace
