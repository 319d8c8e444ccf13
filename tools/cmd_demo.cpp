// "tarvix demo": a short tour of what the libraries do, for the README's demo command.
#include <cstdio>

#include "command.h"
#include "tarvix/debug.h"

namespace {

int demo(const tool::Args&) {
    std::printf("== debug log (level 2): a titled hex dump\n");
    std::fflush(stdout);
    sdkShowLog(2);
    const u8 frame[] = {0x02, 0x00, 0x02, 0x0C, 0x00, 0x0E};
    sdkDebugHexMsg("Send Data =", frame, sizeof frame);
    sdkShowLog(0);
    return 0;
}

const bool registered = tool::registerCommand({"demo", "run the demonstration", demo});

}  // namespace
