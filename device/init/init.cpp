// Initialisation: platform tag to connect mode, the families' own state started afresh, and the
// transport-key handshake that proves the SP holds the same key as the library (and lets the SP
// check the library in turn). It stands above the families it resets and the boot loader it calls.
#include <cstring>

#include "board/board.h"
#include "common/crypto/wipe.h"
#include "link/state.h"
#include "platform/platform.h"
#include "printer/printer.h"
#include "system/commands.h"
#include "system/keys.h"
#include "tarvix/crypto.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/load.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace init {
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

}  // namespace
}  // namespace init

extern "C" {

TARVIX_API s32 sdkSysInit(void) {
    s32 tag = getDeviceplatformTag();
    const board::Board& b = board::forTag(tag);
    if (b.connectMode == board::kNoConnectMode) {
        sdkDebug("platform tag %d has no connect mode\n", static_cast<int>(tag));
        return board::kNoConnectMode;
    }
    if (b.uartNode != nullptr) sdkSetUartName(b.uartNode);
    if (b.uartRate != 0) sdkSetUartSpeed(b.uartRate);
    return sdkSysInitialize(b.connectMode);
}

TARVIX_API s32 sdkSysInitialize(s32 siMode) {
    if (siMode < 0 || siMode > init::kModeMax) return SDK_PARAMERR;
    sdkDebug("Tarvix SDK Versin :%s,Compiled on %s at %s\n", init::kLibraryVersion, __DATE__, __TIME__);
    prn::resetStreams();
    sysInitFlag = 1;
    init::gInitialised = 0;
    _gConnect_mode = static_cast<u8>(siMode);

    int attempts = init::kOtherAttempts;
    u32 timeoutMs = init::kOtherAttemptTimeoutMs;
    if (_gConnect_mode == sp::kModeUart) {
        DeviceJuntoApp();
        attempts = init::kUartAttempts;
        timeoutMs = init::kUartAttemptTimeoutMs;
    }
    s32 ret = SDK_ERR;
    while (attempts > 0) {
        --attempts;
        ret = init::handshakeOnce(timeoutMs);
        sdkDebug("SysInitialize iRet=%d\n", static_cast<int>(ret));
        if (ret == 0) {
            init::gInitialised = 1;
            break;
        }
        if (attempts == 0) {
            attempts = init::kAttemptsExhausted;
            break;
        }
        platform::sleepMs(init::kRetryPauseMs);
    }
    sdkDebug("cnt=%d,iRet=%d\n", attempts, static_cast<int>(ret));
    return ret;
}

TARVIX_API s32 checkDevice(void) { return init::gInitialised; }

TARVIX_API s32 proThreadInit(void) { return 0; }
TARVIX_API void proThreadLock(void) {}
TARVIX_API void proThreaduLock(void) {}

TARVIX_API s32 sdkSysReadBaseSDKVer(u8* pcVer) {
    if (pcVer == nullptr) return SDK_PARAMERR;
    std::memcpy(pcVer, init::kLibraryVersion, sizeof init::kLibraryVersion);
    return 0;
}
}
