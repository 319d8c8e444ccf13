// Connect mode 4: the SP over the USB host library, kept open between exchanges.
#include "link/bus/usb_host.h"
#include "link/driver.h"
#include "link/dump.h"
#include "link/frame.h"
#include "link/state.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {
constexpr u16 kSpVendorId = 0x0802;
constexpr u16 kSpProductId = 0x0005;
constexpr u32 kByteLimitMs = 500;

s32 libUsbOpenForExchange(u32, u32) {
    if (uartConnected != 0) return 0;
    s32 ret = sdkLibUsbOpen(0, kSpVendorId, kSpProductId);
    if (ret != 0) {
        sdkLibUsbClose();
        uartConnected = 0;
        return ret;
    }
    uartConnected = 1;
    return 0;
}
s32 libUsbCloseForExchange(u32) { return 0; }
s32 libUsbSendFrame(const u8* frame, u32 size) { return sdkLibUsbSend(frame, size); }
}  // namespace

s32 libUsbRecvBody(u8* buf, u32 size, u32 timeoutMs) {
    if (!usb::isOpen()) {
        sdkDebug("libusb not open");
        return SDK_USBERR;
    }
    u8 b = 0;
    s32 r;
    do {
        r = sdkLibUsbRecv(&b, timeoutMs);
        if (r != 0) {
            sdkDebug("TimeOut 01 iRet=%d", static_cast<int>(r));
            return SDK_TIMEOUT;
        }
    } while (b != kStx);
    u8 lenBytes[2];
    for (u8& l : lenBytes) {
        if (sdkLibUsbRecv(&l, kByteLimitMs) != 0) {
            sdkDebug("TimeOut 02");
            return SDK_TIMEOUT;
        }
    }
    u32 len = (static_cast<u32>(lenBytes[0]) << 8) | lenBytes[1];
    // LEN is not bounded by the SP: a body longer than the caller's buffer is refused.
    if (len > size || len > kMsgBuf) {
        sdkDebug("rcvLen error = %d", static_cast<int>(len));
        return SDK_RECVERR;
    }
    u8 frame[kMsgBuf + 1];
    u8 check = static_cast<u8>(lenBytes[0] ^ lenBytes[1]);
    for (u32 i = 0; i < len + 1; ++i) {
        if (sdkLibUsbRecv(&frame[i], kByteLimitMs) != 0) {
            sdkDebug("TimeOut 03");
            return SDK_TIMEOUT;
        }
        check ^= frame[i];
    }
    if (check != 0) {
        sdkDebug("ucLRC error\n");
        return SDK_ERR;
    }
    dumpFrame("sdkLibRecv=", frame, static_cast<s32>(len));
    return deliverBody(frame, len, buf, size);
}

const Driver kLibUsbDriver{
    "libusb", libUsbOpenForExchange, libUsbCloseForExchange, libUsbSendFrame, libUsbRecvBody, handedOverWhole, false};

}  // namespace sp

extern "C" TARVIX_API s32 sdkLibUsbRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::libUsbRecvBody(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}
