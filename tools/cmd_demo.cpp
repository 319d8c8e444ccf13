// "tarvix demo": a short tour of what the libraries do, for the README's demo command.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "command.h"
#include "tarvix/debug.h"
#include "tarvix/power.h"
#include "tarvix/system.h"
#include "tarvix/util.h"

namespace {

const u8* text(const char* s) { return reinterpret_cast<const u8*>(s); }

void utilityLayer() {
    std::printf("== conversions\n");
    u8 amount[82];
    sdkFormatAmt(text("000000012345"), amount);
    std::printf("amount 000000012345 formats as %s\n", reinterpret_cast<char*>(amount));

    const char* track2 = "4111111111111111=25121010000";
    u8 pan[20] = {};
    s32 panLen = 0;
    if (sdkGetCarNO(text(track2), pan, &panLen) == 0) {
        pan[panLen] = 0;
        std::printf("track 2 %s holds PAN %s, Luhn check %s\n", track2, reinterpret_cast<char*>(pan),
                    sdkCardNOVerify(pan) == 0 ? "passes" : "fails");
    }
    std::printf("PAN 4111111111111112 Luhn check gives %d\n", sdkCardNOVerify(text("4111111111111112")));

    u8 bcd[3];
    u8 hex[7];
    sdkU32ToBcd(1234, sizeof bcd, bcd);
    sdkBcdToAsc(bcd, sizeof bcd, hex);
    std::printf("1234 packed into 3 BCD bytes: %s\n", reinterpret_cast<char*>(hex));
}

// With a (virtual) terminal under TARVIX_SYSROOT: detect the platform and run the handshake.
void bootTerminal() {
    if (std::getenv("TARVIX_SYSROOT") == nullptr) return;
    std::printf("== booting the terminal under %s\n", std::getenv("TARVIX_SYSROOT"));
    std::printf("platform tag %d\n", getDeviceplatformTag());
    std::fflush(stdout);
    sdkShowLog(1);
    struct timespec t0 {
    }, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    s32 ret = sdkSysInit();
    clock_gettime(CLOCK_MONOTONIC, &t1);
    sdkShowLog(0);
    long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
    std::printf("sdkSysInit gives %d after %ld ms; the SP %s the transport key\n", ret, ms,
                checkDevice() == 1 ? "proved it holds" : "did not prove");
}

int demo(const tool::Args&) {
    utilityLayer();
    bootTerminal();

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
