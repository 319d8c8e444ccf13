// Demo steps of the utility layer: conversions and the debug log.
#include <cstdio>

#include "demo.h"
#include "tarvix/debug.h"
#include "tarvix/util.h"

namespace {

const u8* text(const char* s) { return reinterpret_cast<const u8*>(s); }

// Passes when the PAN is found in the track data and the altered PAN fails its Luhn check. The
// amount and BCD results are only printed, for the reader to judge.
bool conversions() {
    u8 amount[82];
    sdkFormatAmt(text("000000012345"), amount);
    std::printf("amount 000000012345 formats as %s\n", reinterpret_cast<char*>(amount));

    // PANs are shown as the first 6 and last 4 digits only, as the tool prints every PAN.
    const char* track2 = "4111111111111111=25121010000";
    u8 pan[20] = {};
    s32 panLen = 0;
    // At least 10 digits are required so that the first six and last four shown below cannot
    // overlap.
    const bool found = sdkGetCarNO(text(track2), pan, &panLen) == 0 && panLen >= 10;
    if (found) {
        pan[panLen] = 0;
        // The precision cuts the star string to the hidden digits: a 16-digit PAN prints 6 stars.
        // The nine stars in the literal cover up to 19 digits.
        std::printf("track 2 411111...=2512... holds PAN %.6s%.*s%s, Luhn check %s\n", reinterpret_cast<char*>(pan),
                    static_cast<int>(panLen - 10), "*********", reinterpret_cast<char*>(pan) + panLen - 4,
                    sdkCardNOVerify(pan) == 0 ? "passes" : "fails");
    }
    // Changing the last digit from 1 to 2 raises the Luhn sum from 30 to 31, no longer a multiple
    // of 10.
    const s32 wrong = sdkCardNOVerify(text("4111111111111112"));
    std::printf("PAN 411111******1112 Luhn check gives %d\n", wrong);

    u8 bcd[3];
    // Two characters for each BCD byte, plus one for the terminator that %s needs.
    u8 hex[7];
    sdkU32ToBcd(1234, sizeof bcd, bcd);
    sdkBcdToAsc(bcd, sizeof bcd, hex);
    std::printf("1234 packed into 3 BCD bytes: %s\n", reinterpret_cast<char*>(hex));
    return found && wrong != 0;
}

bool debugDump() {
    // The level is raised for this one dump and set back to 0, so later steps do not inherit it.
    sdkShowLog(2);
    const u8 frame[] = {0x02, 0x00, 0x02, 0x0C, 0x00, 0x0E};
    sdkDebugHexMsg("Send Data =", frame, sizeof frame);
    sdkShowLog(0);
    return true;
}

const bool r1 = tool::registerDemoStep({10, "conversions", conversions});
const bool r2 = tool::registerDemoStep({20, "debug log (level 2): a titled hex dump", debugDump});

}  // namespace
