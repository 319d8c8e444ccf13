// Demo step of the SP link: a framed exchange with the virtual SP that tools/demo.sh started on the pty.
#include <cstdio>
#include <cstdlib>

#include "demo.h"
#include "link_ping.h"
#include "report.h"
#include "tarvix/debug.h"

namespace {

bool framedExchange() {
    if (std::getenv("TARVIX_SYSROOT") == nullptr) {
        tool::complain("demo: no virtual SP: TARVIX_SYSROOT is not set");
        return false;
    }
    std::printf("echo command 7E 01 over the pty, then 0C 00 (repeat last response)\n");
    std::fflush(stdout);
    sdkShowLog(2);
    static u8 body[3088];
    const u8 hello[] = {'d', 'e', 'm', 'o'};
    int echo = tool::pingSp(0x7E, 0x01, hello, sizeof hello, body, 3500);
    int again = tool::pingSp(0x0C, 0x00, nullptr, 0, body, 3500);
    sdkShowLog(0);
    std::printf("echo: %d bytes, last response: %d bytes\n", echo, again);
    return echo > 0 && again > 0;
}

const bool registered = tool::registerDemoStep({30, "SP link: a framed exchange", framedExchange});

}  // namespace
