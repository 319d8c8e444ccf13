// The steps of "tarvix demo": each demo_<topic>.cpp registers its steps from a static initialiser.
#pragma once
#include <vector>

namespace tool {

// "tarvix demo" runs every registered step in ascending order; a step returns false when it
// failed (the demo then goes on and exits kRefused at the end).
struct DemoStep {
    int order;
    const char* title;
    bool (*run)();
};
bool registerDemoStep(const DemoStep& step);
const std::vector<DemoStep>& demoSteps();

}  // namespace tool
