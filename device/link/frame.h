// Request frame layout and the LRC shared by every receive path.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace sp {

inline constexpr u8 kStx = 0x02;
inline constexpr u8 kNak = 0xA5;                  // SP's "exchange broken" in place of STX (UART)
inline constexpr std::size_t kFrameBuf = 4096;    // request frames are built in a buffer this size
inline constexpr std::size_t kFrameOverhead = 6;  // STX, LEN(2), command(2), LRC
inline constexpr std::size_t kMaxRequestData = kFrameBuf - kFrameOverhead;
inline constexpr std::size_t kMsgBuf = 3088;  // a request's data and a response body: every caller's buffer

// XOR of the bytes.
u8 lrc(const u8* data, std::size_t size, u8 seed = 0);

// Writes the frame for command code cmd[0..1] with data into out (kFrameBuf bytes, zero-filled
// beyond the frame); result the frame size, or 0 when the data does not fit.
std::size_t buildFrame(const u8* cmd, const u8* data, std::size_t size, u8* out);

struct Driver;
// Builds the request frame in the SP send buffer, dumps it and hands it to the driver; the driver's
// result, or SDK_PARAMERR when the data does not fit a frame.
s32 sendFrame(const Driver& d, const u8* code, const u8* data, u32 len);

// Moves a received body to the caller's buffer when it fits; result L or SDK_RECVERR.
s32 deliverBody(const u8* body, u32 length, u8* out, u32 outSize);

// A process-wide buffer of the link, as the wipe after a secret exchange and its test see it.
struct Buffer {
    const u8* data;
    std::size_t size;
};
// The frame layer's static send buffers: to the SP, and through its external port.
Buffer spSendFrame();
Buffer portSendFrame();
void wipeSendFrames();

}  // namespace sp
