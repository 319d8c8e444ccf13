// The tool's command table: each cmd_*.cpp registers its commands at start-up.
#pragma once
#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& args);

struct Command {
    const char* name;
    const char* usage;
    Handler run;
};

// Registers a command; returns true so it can initialise a static.
bool registerCommand(const Command& command);
const std::vector<Command>& commands();

// "tarvix demo" runs every registered step in ascending order; each family's demo
// lives in its own demo_*.cpp.
struct DemoStep {
    int order;
    const char* title;
    void (*run)();
};
bool registerDemoStep(const DemoStep& step);
const std::vector<DemoStep>& demoSteps();

}  // namespace tool
