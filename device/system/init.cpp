// Initialisation: platform tag to connect mode, and the transport-key handshake that proves
// the SP holds the same key as the library (and lets the SP check the library in turn).
#include <cstring>

#include "common/crypto/wipe.h"
#include "link/state.h"
#include "platform/platform.h"
#include "system/commands.h"
#include "system/keys.h"
#include "tarvix/crypto.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/load.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace sys {
namespace {

constexpr char kLibraryVersion[] = "V4.1.6_R260721";
constexpr u8 kModeMax = sp::kModeI2c;
constexpr int kUartAttempts = 26;
constexpr u32 kUartAttemptTimeoutMs = 100;
constexpr int kOtherAttempts = 7;
constexpr u32 kOtherAttemptTimeoutMs = 500;
constexpr u32 kRetryPauseMs = 10;
constexpr int kAttemptsExhausted = 255;  // what the log shows once every attempt failed
constexpr std::size_t kBlock = 8;
constexpr s32 kTdesEncrypt = 1;
constexpr s32 kTdesDecrypt = 0;
constexpr s32 kUnsupportedTag = -1;

u8 gInitialised = 0;

// One attempt: send R || E(R), check that the answer's Y decrypts to its X.
s32 handshakeOnce(u32 timeoutMs) {
    u8 challenge[2 * kBlock];
    if (!platform::randomBytes(challenge, kBlock)) return SDK_ERR;
    Tdes(challenge, challenge + kBlock, desKey, kTdesEncrypt, 1);
    sp::Response rsp;
    // R || E and X || Y are plaintext/ciphertext pairs under the transport key: never dumped in clear.
    s32 n = sp::exchange(cmd::SYS_HANDSHAKE, sp::req(sp::bytes(challenge, sizeof challenge)).secret(), timeoutMs, rsp);
    if (n < 0) return n;
    const u8* x = rsp.at(1, kBlock);
    const u8* y = rsp.at(1 + kBlock, kBlock);
    // An answer without both blocks proves nothing, like a wrong one.
    if (x == nullptr || y == nullptr) return SDK_ERR;
    u8 plain[kBlock];
    Tdes(y, plain, desKey, kTdesDecrypt, 1);
    bool proven = std::memcmp(plain, x, kBlock) == 0;
    crypto::wipe(plain, sizeof plain);
    if (!proven) return SDK_ERR;
    return processSysSpRet(rsp.status());
}

struct TagMode {
    s32 tag;
    u8 mode;
    u32 rate;          // 0: leave the bit rate
    const char* node;  // nullptr: leave port 3's node
};
constexpr u32 kRate460800 = 460800;
constexpr u32 kRate921600 = 921600;
constexpr char kTtyS1[] = "/dev/ttyS1";
constexpr TagMode kTagModes[] = {
    {0, sp::kModeSpi, 0, nullptr},
    {1, sp::kModeSpi, 0, nullptr},
    {4, sp::kModeSpi, 0, nullptr},
    {10, sp::kModeSpi, 0, nullptr},
    {16, sp::kModeSpi, 0, nullptr},
    {18, sp::kModeSpi, 0, nullptr},
    {14, sp::kModeSpi, 0, kTtyS1},
    {20, sp::kModeSpi, 0, kTtyS1},
    {21, sp::kModeSpi, 0, kTtyS1},
    {22, sp::kModeSpi, 0, kTtyS1},
    {2, sp::kModeUart, kRate460800, nullptr},
    {9, sp::kModeUart, kRate460800, nullptr},
    {11, sp::kModeUart, kRate460800, nullptr},
    {13, sp::kModeUart, kRate460800, kTtyS1},
    {17, sp::kModeUart, kRate460800, kTtyS1},
    {19, sp::kModeUart, kRate460800, kTtyS1},
    {15, sp::kModeUart, kRate921600, nullptr},
    {3, sp::kModeLibUsb, 0, nullptr},
    {12, sp::kModeLibUsb, 0, kTtyS1},
};

}  // namespace
}  // namespace sys

extern "C" {

TARVIX_API s32 sdkSysInit(void) {
    s32 tag = getDeviceplatformTag();
    for (const auto& row : sys::kTagModes) {
        if (row.tag != tag) continue;
        if (row.node != nullptr) sdkSetUartName(row.node);
        if (row.rate != 0) sdkSetUartSpeed(row.rate);
        return sdkSysInitialize(row.mode);
    }
    sdkDebug("platform tag %d has no connect mode\n", static_cast<int>(tag));
    return sys::kUnsupportedTag;
}

TARVIX_API s32 sdkSysInitialize(s32 siMode) {
    if (siMode < 0 || siMode > sys::kModeMax) return SDK_PARAMERR;
    sdkDebug("Tarvix SDK Versin :%s,Compiled on %s at %s\n", sys::kLibraryVersion, __DATE__, __TIME__);
    sys::resetPrinterStreams();
    sysInitFlag = 1;
    sys::gInitialised = 0;
    _gConnect_mode = static_cast<u8>(siMode);

    int attempts = sys::kOtherAttempts;
    u32 timeoutMs = sys::kOtherAttemptTimeoutMs;
    if (_gConnect_mode == sp::kModeUart) {
        DeviceJuntoApp();
        attempts = sys::kUartAttempts;
        timeoutMs = sys::kUartAttemptTimeoutMs;
    }
    s32 ret = SDK_ERR;
    while (attempts > 0) {
        --attempts;
        ret = sys::handshakeOnce(timeoutMs);
        sdkDebug("SysInitialize iRet=%d\n", static_cast<int>(ret));
        if (ret == 0) {
            sys::gInitialised = 1;
            break;
        }
        if (attempts == 0) {
            attempts = sys::kAttemptsExhausted;
            break;
        }
        platform::sleepMs(sys::kRetryPauseMs);
    }
    sdkDebug("cnt=%d,iRet=%d\n", attempts, static_cast<int>(ret));
    return ret;
}

TARVIX_API s32 checkDevice(void) { return sys::gInitialised; }

TARVIX_API s32 proThreadInit(void) { return 0; }
TARVIX_API void proThreadLock(void) {}
TARVIX_API void proThreaduLock(void) {}

TARVIX_API s32 sdkSysReadBaseSDKVer(u8* pcVer) {
    if (pcVer == nullptr) return SDK_PARAMERR;
    std::memcpy(pcVer, sys::kLibraryVersion, sizeof sys::kLibraryVersion);
    return 0;
}
}
