// Definitions of the SP link's process-wide state.
#include "link/state.h"

extern "C" {
u8 _gConnect_mode = 0;
u8 sysInitFlag = 0;
u8 uartConnected = 0;
s32 SDK_COM_SPEED_115200 = 115200;
}

namespace sp {
namespace {
s32 gPlatformTag = 0;
}

void markInitialised(u8 connectMode) {
    sysInitFlag = 1;
    _gConnect_mode = connectMode;
}

s32 platformTag() { return gPlatformTag; }
void setPlatformTag(s32 tag) { gPlatformTag = tag; }

}  // namespace sp
