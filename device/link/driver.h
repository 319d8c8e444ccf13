// One driver per connect mode (open, close, send a frame, receive a body); the exchange
// picks the driver from the connect mode instead of switching on it everywhere.
#pragma once
#include "tarvix/types.h"

namespace sp {

struct Driver {
    const char* name;
    s32 (*open)(u32 port, u32 rate);
    s32 (*close)(u32 port);
    s32 (*send)(const u8* frame, u32 size);
    // Receives one body into buf (size bytes); result L or a negative code.
    s32 (*recv)(u8* buf, u32 size, u32 timeoutMs);
    // Returns once the frame just sent has left the port, within a bound of its own.
    void (*drain)();
    // The SP can signal a broken exchange on this link and repeat its last response (SPI, UART).
    bool recovers;
};

// The drain of the links that hand a frame over whole.
inline void handedOverWhole() {}

// Driver of a connect mode; an unknown mode gets a driver that does nothing and returns 0.
const Driver& driverFor(u8 connectMode);

// The drivers, each defined next to its transport.
extern const Driver kSpiDriver;
extern const Driver kUartDriver;
extern const Driver kBluetoothDriver;
extern const Driver kUsbHostDriver;
extern const Driver kLibUsbDriver;
extern const Driver kI2cDriver;

// Receive paths with the caller's buffer size (the public ones assume kMsgBuf).
s32 uartRecvBody(u8* buf, u32 size, u32 timeoutMs);
s32 spiRecvBody(u8* buf, u32 size, u32 timeoutMs);
s32 i2cRecvBody(u8* buf, u32 size, u32 maxLen, u32 timeoutMs);
s32 libUsbRecvBody(u8* buf, u32 size, u32 timeoutMs);

}  // namespace sp
