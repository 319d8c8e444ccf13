// "tarvix demo": a short tour of what the libraries do, for the README's demo command.
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "link_ping.h"
#include "tarvix/debug.h"

namespace {

// A framed exchange with the virtual SP that tools/demo.sh started on the pty.
void demoLink() {
    std::printf("== SP link: echo command 7E 01 over the pty, then 0C 00 (repeat last response)\n");
    std::fflush(stdout);
    sdkShowLog(2);
    static u8 body[3088];
    const u8 hello[] = {'d', 'e', 'm', 'o'};
    int echo = tool::pingSp(0x7E, 0x01, hello, sizeof hello, body, 3500);
    int again = tool::pingSp(0x0C, 0x00, nullptr, 0, body, 3500);
    sdkShowLog(0);
    std::printf("echo: %d bytes, last response: %d bytes\n", echo, again);
}

int demo(const tool::Args&) {
    std::printf("== debug log (level 2): a titled hex dump\n");
    std::fflush(stdout);
    sdkShowLog(2);
    const u8 frame[] = {0x02, 0x00, 0x02, 0x0C, 0x00, 0x0E};
    sdkDebugHexMsg("Send Data =", frame, sizeof frame);
    sdkShowLog(0);
    if (std::getenv("TARVIX_SYSROOT") != nullptr) demoLink();
    return 0;
}

const bool registered = tool::registerCommand({"demo", "run the demonstration", demo});

}  // namespace
