// The millisecond timer every receive timeout is measured with: 32 bits of wall clock.
#include <sys/time.h>

#include <cstdint>

#include "platform/platform.h"
#include "tarvix/link.h"

extern "C" {

TARVIX_API u32 sdkSysGetTimer(void) {
    struct timeval now {};
    platform::wallClock(&now);
    // Truncation to 32 bits is intended: expiry is judged on the unsigned difference, which wraps.
    std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_usec) / 1000u;
    return static_cast<u32>(ms);
}

TARVIX_API s32 sdkSysGetTimerEnd(u32 uiStart, u32 uiLimitMs) {
    return (sdkSysGetTimer() - uiStart) >= uiLimitMs ? 1 : 0;
}
}
