// Customer display (class 0x26, the clock on 0C 23): one-line commands, and the picture transfer
// on the twin exchange path.
#include <cstring>

#include "link/exchange.h"
#include "link/state.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/lcd.h"
#include "tarvix/link.h"

namespace cmd {
inline constexpr sp::Cmd LCD_MAIN{0x26, 0x01};
inline constexpr sp::Cmd LCD_AMOUNT{0x26, 0x02};
inline constexpr sp::Cmd LCD_QR{0x26, 0x03};
inline constexpr sp::Cmd LCD_STR{0x26, 0x04};
inline constexpr sp::Cmd LCD_BITMAP{0x26, 0x05};
inline constexpr sp::Cmd LCD_INFO{0x26, 0x06};
inline constexpr sp::Cmd LCD_PACKAGE{0x26, 0x07};
// Shared by both paths: sdkLcdStartShow sends it through sp::call, sysLcdStartShow through
// twinCall.
inline constexpr sp::Cmd LCD_START{0x26, 0x08};
inline constexpr sp::Cmd LCD_SLIDES{0x26, 0x09};
inline constexpr sp::Cmd LCD_TWIN_PACKAGE{0x26, 0x0A};
// The SP tells the display clock from the first-run command by its 7-byte body.
inline constexpr sp::Cmd LCD_CLOCK{0x0C, 0x23};
}  // namespace cmd

namespace lcd {
namespace {

// Applies to picture packages; the start command on the same path waits for sp::kDefaultTimeout.
constexpr u32 kTwinPackageTimeoutMs = 50;
constexpr u32 kRetryPauseMs = 10;
constexpr std::size_t kClockLen = 7;
constexpr u8 kShowPicture = 1;

s32 one(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, sp::kDefaultTimeout, processSysSpRet); }

// The twin path opens and closes with sysDeviceOpen / sysDeviceClose, on every path.
class TwinSession {
public:
    // A constructor cannot return the open result, so it is kept for twinCall to check before
    // sending.
    TwinSession() : open_(sysDeviceOpen(sp::kSpPort, static_cast<u32>(SDK_COM_SPEED_115200))) {}
    // Runs even when the open failed, so the close is paired with the attempt and not with its
    // success.
    ~TwinSession() { sysDeviceClose(sp::kSpPort); }
    TwinSession(const TwinSession&) = delete;
    TwinSession& operator=(const TwinSession&) = delete;
    s32 openResult() const { return open_; }

private:
    s32 open_;
};

// One exchange on the twin path: no recovery, and the receive's timer starts once the request has
// left, so a short limit measures the SP and not the wire (3,081 bytes take about 270 ms at
// 115,200 bit/s).
s32 twinCall(sp::Cmd c, const sp::Request& r, u32 timeoutMs) {
    if (!r.ok()) return SDK_PARAMERR;
    sp::LinkHold oneAtATime;
    TwinSession session;
    if (session.openResult() != 0) return session.openResult();
    const u8 code[2] = {c.cls, c.num};
    s32 ret = sdkDeviceSendData(code, r.data(), static_cast<u32>(r.size()));
    if (ret < 0) return ret;
    sp::drainOutput();
    sp::Response rsp;
    ret = sdkDeviceRecvData2(rsp.raw(), timeoutMs);
    if (ret < 0) return ret;
    // Links without this receive path answer nothing, which is no success.
    if (ret == 0) return SDK_RECVERR;
    return processSysSpRet(rsp.raw()[0]);
}

// Body of a picture package on either path: the offset in four bytes, then the data.
sp::Request package(u32 offset, const u8* data, u32 len) { return sp::req(sp::be32(offset), sp::bytes(data, len)); }

}  // namespace
}  // namespace lcd

extern "C" {

TARVIX_API s32 sdkLCDMainScreen(void) { return lcd::one(cmd::LCD_MAIN, sp::Request()); }
TARVIX_API s32 sdkLCDAmount(u32 uiAmount) { return lcd::one(cmd::LCD_AMOUNT, sp::req(sp::be32(uiAmount))); }

TARVIX_API s32 sdkLCDQRCodeShow(u32 uiParam, const u8* pucData, u32 uiLen) {
    return lcd::one(cmd::LCD_QR, sp::req(sp::be32(uiParam), sp::bytes(pucData, uiLen)));
}

TARVIX_API s32 sdkLCDStrShow(u8 ucValue1, u8 ucValue2, const char* pcText, u8 ucValue3) {
    if (pcText == nullptr) return SDK_PARAMERR;
    // The body order differs from the parameter order: ucValue3 goes first. The text is sent
    // without its terminator, and strnlen stops at sp::kMsgBuf if none is found.
    return lcd::one(cmd::LCD_STR,
                    sp::req(ucValue3, ucValue1, ucValue2, sp::bytes(pcText, strnlen(pcText, sp::kMsgBuf))));
}

TARVIX_API s32 sdkLCDBitmapShow(u32 uiLen, const u8* pucData) {
    return lcd::one(cmd::LCD_BITMAP, sp::req(sp::bytes(pucData, uiLen)));
}

TARVIX_API s32 sdkGetLcdInfo(u32* puiInfo) {
    if (puiInfo == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::LCD_INFO, sp::Request(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess(sp::field(1, sizeof *puiInfo, puiInfo, sizeof *puiInfo)));
}

TARVIX_API s32 sdkLcdBitPackage(u32 uiOffset, const u8* pucData, u32 uiLen) {
    sdkDebug("offset =  %d,len=%d\n", static_cast<int>(uiOffset), static_cast<int>(uiLen));
    // Same body as sysLcdBitPackage, but under its own command number and over the ordinary
    // exchange.
    return lcd::one(cmd::LCD_PACKAGE, lcd::package(uiOffset, pucData, uiLen));
}

TARVIX_API s32 sdkLcdStartShow(u8 ucMode) { return lcd::one(cmd::LCD_START, sp::req(ucMode)); }

TARVIX_API s32 sdkImageSlideShow(u8 ucMode, u32 uiInterval) {
    return lcd::one(cmd::LCD_SLIDES, sp::req(ucMode, sp::be32(uiInterval)));
}

TARVIX_API s32 sdkUpdateClock(const u8* pucClock) {
    if (pucClock == nullptr) return SDK_PARAMERR;
    // Seven bytes are taken whatever the caller has, so pucClock must point to at least that many;
    // the length is also what marks the command as a clock setting.
    return lcd::one(cmd::LCD_CLOCK, sp::req(sp::bytes(pucClock, lcd::kClockLen)));
}

TARVIX_API s32 sysLcdBitPackage(u32 uiOffset, const u8* pucData, u32 uiLen) {
    sdkDebug("offset =  %d,len=%d\n", static_cast<int>(uiOffset), static_cast<int>(uiLen));
    return lcd::twinCall(cmd::LCD_TWIN_PACKAGE, lcd::package(uiOffset, pucData, uiLen), lcd::kTwinPackageTimeoutMs);
}

TARVIX_API s32 sysLcdStartShow(u8 ucMode) {
    return lcd::twinCall(cmd::LCD_START, sp::req(ucMode), sp::kDefaultTimeout);
}

TARVIX_API s32 sendWithRetry(u32 uiOffset, const u8* pucData, u32 uiLen, u32 uiAttempts) {
    // Stays the result when uiAttempts is zero: the loop is skipped and nothing is sent.
    s32 ret = SDK_PARAMERR;
    for (u32 attempt = 1; attempt <= uiAttempts; ++attempt) {
        // Each attempt is a complete exchange that opens and closes the port again.
        ret = sysLcdBitPackage(uiOffset, pucData, uiLen);
        if (ret == 0) {
            sdkDebug("Successfully sent data at offset %d, length: %d", static_cast<int>(uiOffset),
                     static_cast<int>(uiLen));
            return 0;
        }
        sdkDebug("Failed to send data at offset %d, ret = %d, retry %d/%d", static_cast<int>(uiOffset),
                 static_cast<int>(ret), static_cast<int>(attempt), static_cast<int>(uiAttempts));
        // The pause follows every failed attempt, the last included, so even a single failed try
        // costs an extra 10 ms.
        platform::sleepMs(lcd::kRetryPauseMs);
    }
    sdkDebug("Failed to send data at offset %d after %d retries", static_cast<int>(uiOffset),
             static_cast<int>(uiAttempts));
    return ret;
}

TARVIX_API s32 transferPicData(const u8* pucData, u32 uiLen) {
    if (pucData == nullptr || uiLen == 0) {
        sdkDebug("transferPicData: picData is null or empty");
        return SDK_LCD_NOPICTURE;
    }
    // One try per block: sendWithRetry is used here for its logging and error result, without a
    // second attempt.
    constexpr u32 kAttempts = 1;
    // On the stack: nothing to allocate, and two callers never share it.
    u8 work[SDK_LCD_PIC_PACKAGE];
    // Rounds up, so a picture one byte longer than a package takes two blocks, the second carrying
    // a single byte.
    u32 blocks = (uiLen + SDK_LCD_PIC_PACKAGE - 1) / SDK_LCD_PIC_PACKAGE;
    for (u32 i = 0; i < blocks; ++i) {
        u32 offset = i * SDK_LCD_PIC_PACKAGE;
        // Full packages until the last, which takes what is left; a length that is an exact
        // multiple ends with a full one.
        u32 n = uiLen - offset < SDK_LCD_PIC_PACKAGE ? uiLen - offset : SDK_LCD_PIC_PACKAGE;
        std::memcpy(work, pucData + offset, n);
        s32 ret = sendWithRetry(offset, work, n, kAttempts);
        // The first failing block ends the transfer. Blocks already sent are not withdrawn, but
        // the start command is not issued.
        if (ret != 0) {
            if (blocks > 1) {
                sdkDebug("Failed to send block %d after %d retries", static_cast<int>(i), static_cast<int>(kAttempts));
            }
            sdkDebug("Send bitmap data error, ret = %d", static_cast<int>(ret));
            return ret;
        }
    }
    sdkDebug("Successfully sent bitmap data, total size: %d bytes", static_cast<int>(uiLen));
    // Sent after the last block has been accepted, so the display is not told to show a partial
    // picture. Its result becomes the result of the whole transfer.
    s32 ret = sysLcdStartShow(lcd::kShowPicture);
    sdkDebug("sysLcdStartShow, ret = %d", static_cast<int>(ret));
    return ret;
}
}
