// Host channels (connect modes 2 and 3): the frame leaves and the body arrives through the
// callback table the host bridge fills.
#include "link/driver.h"
#include "link/frame.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

extern "C" {
SDK_CALLBACK_FUNC _gtCallBack = {nullptr, nullptr};
}

namespace sp {
namespace {
s32 openNothing(u32, u32) { return 0; }
s32 closeNothing(u32) { return 0; }

s32 hostSend(const char* logLine, const u8* frame, u32 size) {
    sdkDebug("%s", logLine);
    if (_gtCallBack.pSend == nullptr) {
        sdkDebug("SDK_PARAMERR\n");
        return SDK_PARAMERR;
    }
    return _gtCallBack.pSend(frame, size);
}

// The host hands back the body itself, without STX, LEN or LRC; its size is not known to it,
// so it receives a buffer of the full body size and an answer longer than the caller's is refused.
s32 hostRecv(const char* logLine, u8* buf, u32 size, u32 timeoutMs) {
    sdkDebug("%s", logLine);
    if (_gtCallBack.pRecv == nullptr) {
        sdkDebug("SDK_PARAMERR\n");
        return SDK_PARAMERR;
    }
    u8 body[kMsgBuf];
    s32 n = _gtCallBack.pRecv(body, timeoutMs);
    if (n <= 0) return n;
    if (static_cast<u32>(n) > size || static_cast<u32>(n) > kMsgBuf) return SDK_RECVERR;
    for (s32 i = 0; i < n; ++i) buf[i] = body[i];
    return n;
}

s32 bluetoothSendFrame(const u8* frame, u32 size) { return sdkBluetoothSend(frame, size); }
s32 usbSendFrame(const u8* frame, u32 size) { return sdkUsbSend(frame, size); }
s32 bluetoothRecv(u8* buf, u32 size, u32 timeoutMs) {
    return hostRecv("in sdkBluetoothRecvData\n", buf, size, timeoutMs);
}
s32 usbRecv(u8* buf, u32 size, u32 timeoutMs) { return hostRecv("in sdkUsbRecvData\n", buf, size, timeoutMs); }
}  // namespace

const Driver kBluetoothDriver{"bluetooth",   openNothing,     closeNothing, bluetoothSendFrame,
                              bluetoothRecv, handedOverWhole, false};
const Driver kUsbHostDriver{"usb-host", openNothing, closeNothing, usbSendFrame, usbRecv, handedOverWhole, false};

}  // namespace sp

extern "C" {

TARVIX_API void sdkSetCallBackFunc(const SDK_CALLBACK_FUNC* ptFunc) {
    if (ptFunc == nullptr) return;
    _gtCallBack = *ptFunc;
}

TARVIX_API SDK_CALLBACK_FUNC* sdkGetCallBackFunc(void) { return &_gtCallBack; }

TARVIX_API s32 sdkBluetoothSend(const u8* pucFrame, u32 uiSize) {
    return sp::hostSend("in sdkBluetoothSend\n", pucFrame, uiSize);
}
TARVIX_API s32 sdkUsbSend(const u8* pucFrame, u32 uiSize) { return sp::hostSend("in sdkUsbSend\n", pucFrame, uiSize); }

TARVIX_API s32 sdkBluetoothRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::bluetoothRecv(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}
TARVIX_API s32 sdkUsbRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::usbRecv(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}
}
