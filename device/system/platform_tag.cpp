// Platform tag from the system property, and the model-dependent UART node names.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "link/state.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/power.h"

namespace sys {
namespace {
constexpr char kTagProperty[] = "ro.qmr.platform.tag";
constexpr char kTagPrefix[] = "qmrpt";
constexpr std::size_t kTagDigits = 3;

// "qmrptNNN" -> NNN, or -1 when the text is not of that shape.
s32 tagNumber(const char* value) {
    const std::size_t prefix = sizeof kTagPrefix - 1;
    if (std::strlen(value) != prefix + kTagDigits || std::strncmp(value, kTagPrefix, prefix) != 0) return -1;
    s32 n = 0;
    for (std::size_t i = prefix; i < prefix + kTagDigits; ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        n = n * 10 + (value[i] - '0');
    }
    return n;
}
}  // namespace
}  // namespace sys

extern "C" {

TARVIX_API s32 getDeviceplatformTag(void) {
    char value[92] = {};
    platform::getProperty(sys::kTagProperty, value, sizeof value);
    s32 n = sys::tagNumber(value);
    s32 tag = n >= 0 && board::forTag(n).known ? n : board::kDefaultTag;
    sp::setPlatformTag(tag);
    sdkDebug("getDeviceplatformTag=%d", static_cast<int>(tag));
    return tag;
}

TARVIX_API s32 getgdevicePlatform(void) { return sp::platformTag(); }
}
