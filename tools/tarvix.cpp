// tarvix: a command-line tool over the device library and the kernel. Help and the dispatch; the
// commands live in cmd_*.cpp, one file per family, and register themselves in the table (table.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.h"
#include "table.h"
#include "tarvix/debug.h"

namespace tool {
namespace {
constexpr const char* kExitCodes =
    "exit codes: 0 done, 1 the device or card answered with an error, 2 bad command line,\n"
    "            3 no terminal reachable (initialisation failed, link down or timed out)\n";

void overview(std::FILE* out) {
    std::fprintf(out,
                 "usage: tarvix COMMAND [ARGUMENTS]\n"
                 "       tarvix help [COMMAND]\n\n"
                 "Drives a terminal's secure processor (or tarvix-spsim, found through TARVIX_SYSROOT).\n"
                 "Data goes to stdout, errors to stderr as \"tarvix: ...\" with the result code and its meaning.\n\n"
                 "commands:\n");
    std::vector<const Command*> sorted;
    for (const auto& c : commands()) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(),
              [](const Command* a, const Command* b) { return std::strcmp(a->name, b->name) < 0; });
    for (const Command* c : sorted)
        std::fprintf(out, "  %s%s%s\n        %s\n", c->name, *c->synopsis != '\0' ? " " : "", c->synopsis, c->summary);
    std::fprintf(out, "\n%s", kExitCodes);
}

int help(const Args& args) {
    if (args.empty()) {
        overview(stdout);
        return kOk;
    }
    // Two or more arguments also give null here, so the error branch checks the count again to
    // pick its message.
    const Command* c = args.size() == 1 ? findCommand(args[0]) : nullptr;
    if (c == nullptr) {
        // The joined string is a temporary that lives until the complain call ends, so its c_str()
        // is still valid inside.
        complain("help: %s (try 'tarvix help')",
                 args.size() == 1 ? ("no command '" + args[0] + "'").c_str() : "takes one COMMAND at most");
        return kUsage;
    }
    std::printf("usage: tarvix %s %s\n\n%s\n%s", c->name, c->synopsis, c->details, kExitCodes);
    return kOk;
}
}  // namespace

}  // namespace tool

int main(int argc, char** argv) {
    // The library's debug log for one run of the tool (to stderr, or $TARVIX_LOG_FILE): 1 or 2.
    if (const char* level = std::getenv("TARVIX_DEBUG_LEVEL"); level != nullptr && (level[0] == '1' || level[0] == '2'))
        sdkShowLog(level[0] - '0');
    if (argc < 2) {
        tool::complain("no command (usage: tarvix COMMAND [ARGUMENTS]; 'tarvix help' lists the commands)");
        return tool::kUsage;
    }
    const std::string first = argv[1];
    tool::Args rest(argv + 2, argv + argc);
    if (first == "help" || first == "--help" || first == "-h") return tool::help(rest);
    const tool::Command* c = tool::findCommand(first);
    if (c == nullptr) {
        tool::complain("unknown command '%s' (try 'tarvix help')", first.c_str());
        return tool::kUsage;
    }
    // "tarvix CMD --help" is help too, so a user never has to guess.
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) return tool::help({first});
    return c->run(*c, rest);
}
