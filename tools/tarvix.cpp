// tarvix: a command-line tool over the device library and the kernel.
#include <cstdio>
#include <cstring>

#include "command.h"

namespace tool {
namespace {
std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}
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

bool registerCommand(const Command& command) {
    table().push_back(command);
    return true;
}
const std::vector<Command>& commands() { return table(); }

}  // namespace tool

static int usage() {
    std::fprintf(stderr, "usage: tarvix <command> [arguments]\n\ncommands:\n");
    for (const auto& c : tool::commands()) std::fprintf(stderr, "  %-10s %s\n", c.name, c.usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const auto& c : tool::commands()) {
        if (std::strcmp(c.name, argv[1]) == 0) return c.run(tool::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tarvix: unknown command '%s'\n", argv[1]);
    return usage();
}
