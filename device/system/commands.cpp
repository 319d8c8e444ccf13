// System commands: one SP exchange each, status mapped to -s. Outputs the SP's table does not
// say are written whatever the status are written on status 0 only.
#include "system/commands.h"

#include <cstring>

#include "board/board.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/power.h"
#include "tarvix/system.h"
#include "tarvix/util.h"

namespace sys {
namespace {

constexpr std::size_t kRandLen = 8;
constexpr std::size_t kSpStatusLen = 8;
constexpr std::size_t kRtcLen = 14;
constexpr std::size_t kInfoLenOffset = 1;
constexpr std::size_t kInfoDataOffset = 3;
constexpr std::size_t kSnBcdMax = 12;
constexpr std::size_t kDevNameLen = 12;
constexpr std::size_t kLinkTestLen = 1024;

s32 simple(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, sp::kDefaultTimeout, processSysSpRet); }

u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFFu); }

}  // namespace
}  // namespace sys

extern "C" {

TARVIX_API s32 sdkSysFirmwareVer(u8* pcVer) {
    if (pcVer == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_FIRMWARE_VER, sp::req(), sys::kFirmwareVerTimeoutMs, processSysSpRet,
                    sp::onSuccess([pcVer](const sp::Response& r) {
                        u32 n = 0;
                        s32 ret = r.copyData(pcVer, sp::kMsgBuf - 1, &n);
                        if (ret == 0) pcVer[n] = 0;
                        return ret;
                    }));
}

TARVIX_API s32 sdkSysSetLed(u8 ucFlags, s32 siOn) {
    board::Leds leds = board::forTag(getDeviceplatformTag()).leds;
    if (leds == board::Leds::kFiles) return sys::setLedByFiles(ucFlags, siOn);
    if (leds != board::Leds::kCommand) return SDK_NOTSUPPORT;
    return sys::simple(cmd::SYS_SET_LED, sp::req(ucFlags, static_cast<u8>(siOn == 1 ? 1 : 0)));
}

TARVIX_API s32 sdkChangeBtName(u8 ucLen, const u8* pucName) {
    if (pucName == nullptr && ucLen > 0) return SDK_PARAMERR;
    return sys::simple(cmd::SYS_BT_NAME, sp::req(ucLen, sp::bytes(pucName, ucLen)));
}

TARVIX_API s32 sdkSetDeviceBaudRate(u8 ucCode) { return sys::simple(cmd::SYS_BAUD_RATE, sp::req(ucCode)); }

TARVIX_API s32 sdkGetDeviceRand(u8* pucRand) {
    if (pucRand == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_DEVICE_RAND, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess(sp::field(1, sys::kRandLen, pucRand, sys::kRandLen)));
}

TARVIX_API s32 sdkFirstRun(void) { return sys::simple(cmd::SYS_FIRST_RUN, sp::req()); }

TARVIX_API s32 sdkSysBeep(u32 uiFirst, u32 uiSecond) {
    return sys::simple(cmd::SYS_BEEP, sp::req(sp::be32(uiFirst), sp::be32(uiSecond)));
}

TARVIX_API s32 sdkGetSpStatus(u8* pucStatus) {
    if (pucStatus == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_SP_STATUS, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::always(sp::field(1, sys::kSpStatusLen, pucStatus, sys::kSpStatusLen)));
}

TARVIX_API s32 sdkGetRtcDateTime(u8* pucDateTime) {
    if (pucDateTime == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_RTC_GET, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::always(sp::field(1, sys::kRtcLen, pucDateTime, sys::kRtcLen)));
}

TARVIX_API s32 sdkSetRtcDateTime(const u8* pucDateTime) {
    if (pucDateTime == nullptr) return SDK_PARAMERR;
    return sys::simple(cmd::SYS_RTC_SET, sp::req(sp::bytes(pucDateTime, sys::kRtcLen)));
}

TARVIX_API s32 sdkGetDeviceInfo(u8* pucOut, u8* pucLen) {
    if (pucOut == nullptr || pucLen == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_DEVINFO_GET, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess([pucOut, pucLen](const sp::Response& r) {
                        u16 n = 0;
                        if (!r.be16(sys::kInfoLenOffset, &n)) return SDK_RECVERR;
                        pucLen[0] = static_cast<u8>(n >> 8);
                        pucLen[1] = static_cast<u8>(n);
                        // A record too long for any body is announced but not copied.
                        if (n > sys::kDataMax) return 0;
                        return r.copy(sys::kInfoDataOffset, n, pucOut, sys::kDataMax);
                    }));
}

TARVIX_API s32 sdkSetDeviceInfo(const u8* pucData, u32 uiLen) {
    if (pucData == nullptr && uiLen > 0) return SDK_PARAMERR;
    return sys::simple(cmd::SYS_DEVINFO_SET, sp::req(sp::be16(sys::low16(uiLen)), sp::bytes(pucData, uiLen)));
}

TARVIX_API s32 sdkSetUserDeviceInfo(u32 uiIndex, const u8* pucData, u32 uiLen) {
    if (pucData == nullptr && uiLen > 0) return SDK_PARAMERR;
    return sys::simple(cmd::SYS_USERINFO_SET,
                       sp::req(sp::be16(sys::low16(uiIndex)), sp::be16(sys::low16(uiLen)), sp::bytes(pucData, uiLen)));
}

TARVIX_API s32 sdkGetUserDeviceInfo(u32 uiIndex, u8* pucOut, u32 uiOutSize) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_USERINFO_GET, sp::req(sp::be16(sys::low16(uiIndex)), sp::be16(sys::low16(uiOutSize))),
                    sp::kDefaultTimeout, processSysSpRet, sp::onSuccess(sp::data(pucOut, uiOutSize)));
}

TARVIX_API s32 sdkSysBeepOn(u8 ucValue) { return sys::simple(cmd::SYS_BEEP_ON, sp::req(ucValue)); }

TARVIX_API s32 sdkSysBeepFrequence(u32 uiFrequency) {
    return sys::simple(cmd::SYS_BEEP_FREQ, sp::req(sp::be32(uiFrequency)));
}

TARVIX_API s32 sdkSysGetCustomerSn(u8* pucSn) {
    if (pucSn == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_CUSTOMER_SN, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess(sp::data(pucSn, sys::kDataMax)));
}

TARVIX_API s32 sdkSysGetSn(u8* pcSn) {
    if (pcSn == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SYS_SN, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess([pcSn](const sp::Response& r) {
                        std::size_t n = r.dataLength() < sys::kSnBcdMax ? r.dataLength() : sys::kSnBcdMax;
                        sdkBcdToAsc(r.at(1, n), static_cast<s32>(n), pcSn);
                        return 0;
                    }));
}

TARVIX_API s32 sdkGetDevName(u8* pucName) {
    if (pucName == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::BOOT_DEV_NAME, sp::req(), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    std::size_t take = rsp.length() < sys::kDevNameLen ? rsp.length() : sys::kDevNameLen;
    std::memset(pucName, 0, sys::kDevNameLen + 1);
    std::memcpy(pucName, rsp.at(0, take), take);
    return 0;
}

TARVIX_API s32 sdkSpiTest(void) {
    u8 pattern[sys::kLinkTestLen];
    for (std::size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<u8>(i);
    sp::Response rsp;
    u32 start = sdkSysGetTimer();
    s32 ret = sp::exchange(cmd::SYS_LINK_TEST, sp::req(sp::bytes(pattern, sizeof pattern)), sp::kDefaultTimeout, rsp);
    sdkDebug("Send Time ********* %d\n", static_cast<int>(sdkSysGetTimer() - start));
    if (ret < 0) return ret;
    for (std::size_t i = 0; i < sizeof pattern; ++i) {
        u8 b = 0;
        if (!rsp.u8(1 + i, &b) || b != pattern[i]) {
            sdkDebug("ucRecvParam[%d] = %02X\n", static_cast<int>(i + 1), b);
            return SDK_LINKTEST_MISMATCH;
        }
    }
    sdkDebug("Succeed\n");
    // The link test answers with the SP's raw status, not negated like the other system commands.
    return rsp.status();
}
}
