// Request frames: STX, LEN = N + 2, command code, data, LRC over LEN..data.
#include "link/frame.h"

#include <cstring>

#include "common/crypto/wipe.h"
#include "link/driver.h"
#include "link/dump.h"
#include "link/state.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {
// Builds request frames in two static buffers and passes them on for sending. sdkAPSendData uses
// the first buffer and the driver picked by the connect mode; sdkAPSendDataT uses the second and
// the package stream of the external port. Both rely on buildFrame, whose result 0 stops the call
// before anything is sent. A frame stays in its buffer after the send, until the next build or
// wipeSendFrames.
u8 gSpFrame[kFrameBuf];  // zero-filled beyond the frame: the USB path sends the padding
u8 gPortFrame[kFrameBuf];
}  // namespace

Buffer spSendFrame() { return Buffer{gSpFrame, sizeof gSpFrame}; }
Buffer portSendFrame() { return Buffer{gPortFrame, sizeof gPortFrame}; }

void wipeSendFrames() {
    crypto::wipe(gSpFrame, sizeof gSpFrame);
    crypto::wipe(gPortFrame, sizeof gPortFrame);
}

u8 lrc(const u8* data, std::size_t size, u8 seed) {
    for (std::size_t i = 0; i < size; ++i) seed ^= data[i];
    return seed;
}

std::size_t buildFrame(const u8* cmd, const u8* data, std::size_t size, u8* out) {
    // 4090 data bytes at most, so that the frame with its 6 bytes of overhead just fills the
    // buffer. Checked before the memset, so a refused request leaves out as it was.
    if (cmd == nullptr || size > kMaxRequestData || (size > 0 && data == nullptr)) return 0;
    std::memset(out, 0, kFrameBuf);
    // LEN counts the command and the data, not STX, itself or the LRC: 16 data bytes give 18, sent
    // as 00 12.
    std::size_t len = size + 2;
    out[0] = kStx;
    out[1] = static_cast<u8>(len >> 8);
    out[2] = static_cast<u8>(len);
    out[3] = cmd[0];
    out[4] = cmd[1];
    if (size > 0) std::memcpy(out + 5, data, size);
    out[5 + size] = lrc(out + 1, size + 4);
    return size + kFrameOverhead;
}

s32 deliverBody(const u8* body, u32 length, u8* out, u32 outSize) {
    if (length > outSize) {
        sdkDebug("rcvLen error = %d", static_cast<int>(length));
        return SDK_RECVERR;
    }
    // memmove, because body and out may overlap.
    std::memmove(out, body, length);
    return static_cast<s32>(length);
}

s32 sendFrame(const Driver& d, const u8* code, const u8* data, u32 len) {
    u8* frame = gSpFrame;
    std::size_t size = buildFrame(code, data, len, frame);
    if (size == 0) return SDK_PARAMERR;
    dumpFrame("Send Data =", frame, static_cast<s32>(size));
    sdkDebug("_gConnect_mode=%d", _gConnect_mode);
    return d.send(frame, static_cast<u32>(size));
}

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkAPSendData(const u8* pucCmd, const u8* pucData, u32 uiLen) {
    return sp::sendFrame(sp::driverFor(_gConnect_mode), pucCmd, pucData, uiLen);
}

TARVIX_API s32 sdkDeviceSendData(const u8* pucCmd, const u8* pucData, u32 uiLen) {
    return sdkAPSendData(pucCmd, pucData, uiLen);
}

TARVIX_API s32 sdkAPSendDataT(const u8* pucCmd, const u8* pucData, u32 uiLen) {
    u8* frame = sp::gPortFrame;
    std::size_t size = sp::buildFrame(pucCmd, pucData, uiLen, frame);
    if (size == 0) return SDK_PARAMERR;
    return sdkExternalPortSend(static_cast<u32>(size), frame);
}
}
