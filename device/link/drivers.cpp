// The driver table by connect mode.
#include "link/driver.h"
#include "link/state.h"

namespace sp {
namespace {
s32 nothing(u32, u32) { return 0; }
s32 nothingClose(u32) { return 0; }
s32 sendNothing(const u8*, u32) { return 0; }
s32 recvNothing(u8*, u32, u32) { return 0; }
const Driver kNoDriver{"none", nothing, nothingClose, sendNothing, recvNothing, false};

const Driver* const kDrivers[] = {&kSpiDriver,     &kUartDriver,   &kBluetoothDriver,
                                  &kUsbHostDriver, &kLibUsbDriver, &kI2cDriver};
}  // namespace

const Driver& driverFor(u8 connectMode) {
    return connectMode < sizeof kDrivers / sizeof kDrivers[0] ? *kDrivers[connectMode] : kNoDriver;
}

}  // namespace sp
