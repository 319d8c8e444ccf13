// Boot-loader probe run by sdkSysInitialize on UART: an SP left in its boot loader (it listens
// at 230400 bit/s) is handshaken with and sent back to its application.
#include "load/commands.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/load.h"

namespace load {
namespace {
constexpr u32 kAppRate = 460800;
constexpr u32 kBootRate = 230400;
constexpr int kHandshakeTries = 20;

// Any success of the version request means the application answers. The request is the one of
// sdkSysFirmwareVer; its text is not needed here.
bool applicationAnswers() {
    return sp::call(cmd::SYS_FIRMWARE_VERSION, sp::req(), kVersionTimeoutMs, processSysSpRet) == 0;
}

// The probe always leaves the SP port at the application's rate.
struct AppRateOnExit {
    ~AppRateOnExit() { sdkSetUartSpeed(kAppRate); }
};
}  // namespace
}  // namespace load

extern "C" TARVIX_API s32 DeviceJuntoApp(void) {
    load::AppRateOnExit rate;
    if (load::applicationAnswers()) return 0;

    sdkSetUartSpeed(load::kBootRate);
    s32 ret = SDK_TIMEOUT;
    for (int i = 0; i < load::kHandshakeTries && ret == SDK_TIMEOUT; ++i) ret = DeviceShakeHand_onBoot();
    if (ret == SDK_TIMEOUT) {
        sdkDebug("DeviceShakeHand_onBoot time out \n");
        return SDK_TIMEOUT;
    }
    if (ret != 0) return ret;

    ret = sdkJumpApp();
    sdkDebug("sdkJumpApp iRet=%d \n", static_cast<int>(ret));
    if (ret == SDK_TIMEOUT) sdkDebug("DeviceShakeHand_onBoot time out \n");
    return ret;
}
