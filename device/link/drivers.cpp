// The driver table by connect mode.
#include <cstddef>

#include "link/driver.h"
#include "link/state.h"

namespace sp {
namespace {
s32 nothing(u32, u32) { return 0; }
s32 nothingClose(u32) { return 0; }
s32 sendNothing(const u8*, u32) { return 0; }
s32 recvNothing(u8*, u32, u32) { return 0; }
const Driver kNoDriver{"none", nothing, nothingClose, sendNothing, recvNothing, handedOverWhole, false};

struct Slot {
    ConnectMode mode;
    const Driver* driver;
};

// Indexed by connect mode; each row names its mode so that the order is checked, not trusted.
constexpr Slot kDrivers[] = {
    {kModeSpi, &kSpiDriver},         {kModeUart, &kUartDriver},     {kModeBluetooth, &kBluetoothDriver},
    {kModeUsbHost, &kUsbHostDriver}, {kModeLibUsb, &kLibUsbDriver}, {kModeI2c, &kI2cDriver},
};

constexpr bool inModeOrder() {
    for (std::size_t i = 0; i < sizeof kDrivers / sizeof kDrivers[0]; ++i) {
        if (kDrivers[i].mode != i) return false;
    }
    return true;
}
static_assert(sizeof kDrivers / sizeof kDrivers[0] == kModeCount, "a driver for every connect mode");
static_assert(inModeOrder(), "driver rows in connect-mode order");
}  // namespace

const Driver& driverFor(u8 connectMode) { return connectMode < kModeCount ? *kDrivers[connectMode].driver : kNoDriver; }

}  // namespace sp
