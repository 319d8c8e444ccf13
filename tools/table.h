// The tool's command table: each cmd_<family>.cpp registers its commands (name, synopsis, summary,
// the text of "tarvix help NAME" and the handler) from a static initialiser.
#pragma once
#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;
struct Command;
// Returns an exit code (report.h).
using Handler = int (*)(const Command& self, const Args& args);

struct Command {
    const char* name;
    const char* synopsis;  // the arguments, as in "tarvix NAME SYNOPSIS"
    const char* summary;   // one line for "tarvix help"
    const char* details;   // "tarvix help NAME": every argument with its unit, what is printed
    Handler run;
};

// Registers a command; returns true so it can initialise a static. Names are unique.
bool registerCommand(const Command& command);
const std::vector<Command>& commands();
const Command* findCommand(const std::string& name);

}  // namespace tool
