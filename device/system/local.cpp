// Local system functions (no SP exchange): random fill, delay, the clock diagnostic.
#include <ctime>

#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/system.h"

namespace sys {
namespace {
constexpr std::int64_t kClockStepSeconds = 60;

void logNow(const char* when) {
    struct timeval now {};
    platform::wallClock(&now);
    std::time_t secs = now.tv_sec;
    struct tm local {};
    localtime_r(&secs, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
    sdkDebug("%s: %s (UTC%+ld s)\n", when, text, static_cast<long>(local.tm_gmtoff));
}
}  // namespace
}  // namespace sys

extern "C" {

TARVIX_API s32 sdkSysRandom(u8* pucBuf, s32 siCount) {
    if (pucBuf == nullptr) return SDK_PARAMERR;
    // The count has always been read as a signed byte: 128..255 write nothing.
    s8 count = static_cast<s8>(siCount);
    if (count <= 0) return 0;
    return platform::randomBytes(pucBuf, static_cast<std::size_t>(count)) ? 0 : SDK_ERR;
}

TARVIX_API void sdkSysDelayMs(u32 uiMs) { platform::sleepMs(uiMs); }

TARVIX_API s32 sdkSysSetTime(void) {
    sys::logNow("time before");
    struct timeval now {};
    platform::wallClock(&now);
    now.tv_sec += sys::kClockStepSeconds;
    s32 ret = platform::setWallClock(&now);
    if (ret != 0) sdkDebug("set clock failed\n");
    sys::logNow("time after");
    return ret;
}
}
