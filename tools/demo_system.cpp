// Demo step of the system family: detect the platform and run the transport-key handshake.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "connection.h"
#include "demo.h"
#include "report.h"
#include "tarvix/debug.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace {

// The step passes only when sdkSysInit returns 0; what checkDevice reports is printed but does not
// change the result. Without TARVIX_SYSROOT it gives up before any library call.
bool bootTerminal() {
    if (std::getenv("TARVIX_SYSROOT") == nullptr) {
        tool::complain("demo: no virtual terminal: TARVIX_SYSROOT is not set");
        return false;
    }
    std::printf("platform tag %d\n", getDeviceplatformTag());
    std::fflush(stdout);
    sdkShowLog(1);
    struct timespec t0 {
    }, t1{};
    // The measured span includes any wait for the process lock, because locked() takes it inside
    // the call. The monotonic clock is not moved by changes to the wall time.
    clock_gettime(CLOCK_MONOTONIC, &t0);
    s32 ret = tool::locked("sdkSysInit", sdkSysInit);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    sdkShowLog(0);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 3.1 s gives 2000 - 800
    // = 1200 ms.
    long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
    std::printf("sdkSysInit gives %d after %ld ms; the SP %s the transport key\n", ret, ms,
                checkDevice() == 1 ? "proved it holds" : "did not prove");
    return ret == 0;
}

const bool registered = tool::registerDemoStep({40, "booting the virtual terminal", bootTerminal});

}  // namespace
