// Demo steps of the utility layer: conversions and the debug log.
#include <cstdio>

#include "command.h"
#include "tarvix/debug.h"
#include "tarvix/util.h"

namespace {

const u8* text(const char* s) { return reinterpret_cast<const u8*>(s); }

void conversions() {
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

void debugDump() {
    sdkShowLog(2);
    const u8 frame[] = {0x02, 0x00, 0x02, 0x0C, 0x00, 0x0E};
    sdkDebugHexMsg("Send Data =", frame, sizeof frame);
    sdkShowLog(0);
}

const bool r1 = tool::registerDemoStep({10, "conversions", conversions});
const bool r2 = tool::registerDemoStep({20, "debug log (level 2): a titled hex dump", debugDump});

}  // namespace
