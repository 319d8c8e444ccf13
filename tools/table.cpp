// The command table.
#include "table.h"

namespace tool {
namespace {
std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}
}  // namespace

bool registerCommand(const Command& command) {
    table().push_back(command);
    return true;
}
const std::vector<Command>& commands() { return table(); }

const Command* findCommand(const std::string& name) {
    for (const auto& c : table()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

}  // namespace tool
