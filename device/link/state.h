// Process-wide state of the SP link: connect mode, initialisation flag, USB open flag,
// the SP port's bit rate and the platform tag the SPI table is chosen by.
#pragma once
#include "tarvix/types.h"

extern "C" {
extern u8 _gConnect_mode;
extern u8 sysInitFlag;
extern u8 uartConnected;
extern s32 SDK_COM_SPEED_115200;
}

namespace sp {

enum ConnectMode : u8 {
    kModeSpi = 0,
    kModeUart = 1,
    kModeBluetooth = 2,
    kModeUsbHost = 3,
    kModeLibUsb = 4,
    kModeI2c = 5,
    kModeCount,
};

inline constexpr u32 kSpPort = 3;  // the SP's UART port

// What initialisation leaves behind: sysInitFlag set and the connect mode chosen.
// Used by the system family's initialisation and by tests that start past it.
void markInitialised(u8 connectMode);

// The numeric platform tag (0 until the platform family has read it).
s32 platformTag();
void setPlatformTag(s32 tag);

}  // namespace sp
