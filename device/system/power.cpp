// Power of the QR scanner, fingerprint sensor, UARTs and USB, and the tag-2 LEDs, through the
// kernel files the board and model rows name.
#include "tarvix/power.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"
#include "system/commands.h"
#include "tarvix/debug.h"
#include "tarvix/util.h"

namespace sys {
namespace {

// Switches peripherals by writing short texts to kernel files. The paths come from the board row
// of the platform tag, from the row of the current model, or are fixed here for the LEDs and the
// fingerprint sensor. Small helpers pick the row and the text, then board::writeFixed does the
// write and its result goes back to the caller. DevicePowerOperate is the exception: it takes both
// path and value from its caller.
constexpr s32 kFail = -1;
constexpr char kOn[] = "1";
constexpr char kOff[] = "0";

// On the shared scan_gpio node "0"/"1" switch the power, "2"/"3" the trigger.
constexpr char kTriggerOnShared[] = "2";
constexpr char kTriggerOffShared[] = "3";

const char* onOff(s32 on) { return on != 0 ? kOn : kOff; }

// Reads the system property again on every call and stores the resulting tag as a side effect,
// because getDeviceplatformTag does both.
const board::Board& current() { return board::forTag(getDeviceplatformTag()); }

// Copies the name with its terminating NUL and is given no buffer size, so a name of 10 characters
// needs 11 bytes at out.
s32 copyModelName(const char* board::Model::*name, char* out) {
    if (out == nullptr) return SDK_PARAMERR;
    const board::Model* m = board::currentModel();
    if (m == nullptr) return kFail;
    const char* text = m->*name;
    std::memcpy(out, text, std::strlen(text) + 1);
    return 0;
}

// The member pointer selects the column, so one body serves both UARTs and USB. The text for "on"
// belongs to the model row, while "off" is "0" for each model.
s32 powerByModel(const char* board::Model::*file, s32 on) {
    const board::Model* m = board::currentModel();
    if (m == nullptr || m->*file == nullptr) return kFail;
    return board::writeFixed(m->*file, on != 0 ? m->powerOn : kOff);
}

// ---- LEDs of tag 2 -------------------------------------------------------------------------
constexpr char kLedPowerEnable[] = "/sys/bus/platform/drivers/test_led/led_pwr_en";
// By flag bit 0..3; the driver numbers the third and fourth LED the other way round.
constexpr const char* kLedFiles[] = {
    "/sys/bus/platform/drivers/test_led/led1",
    "/sys/bus/platform/drivers/test_led/led2",
    "/sys/bus/platform/drivers/test_led/led4",
    "/sys/bus/platform/drivers/test_led/led3",
};

}  // namespace

s32 setLedByFiles(u8 flags, s32 on) {
    // The LED supply is enabled first, even when LEDs are being switched off; if that fails, no
    // LED file is touched.
    s32 ret = board::writeFixed(kLedPowerEnable, kOn);
    if (ret != 0) return ret;
    for (std::size_t bit = 0; bit < sizeof kLedFiles / sizeof kLedFiles[0]; ++bit) {
        // Flags 0x05 writes led1 and led4. Bits 4 to 7 select nothing.
        if ((flags & (1u << bit)) != 0) ret = board::writeFixed(kLedFiles[bit], onOff(on));
    }
    return ret;
}

}  // namespace sys

extern "C" {

TARVIX_API s32 sdkSysQRScanerPowerCtrl(s32 siOn) {
    const char* path = sys::current().scanPower;
    // Only the low byte counts, so 0x100 switches the power off.
    return board::writeFixed(path, sys::onOff(siOn & 0xFF));
}

TARVIX_API s32 sdkQRScanerCtrl(s32 siOn) {
    const char* path = sys::current().scanTrigger;
    bool on = (siOn & 0xFF) != 0;
    if (path == board::kSharedScanNode)
        return board::writeFixed(path, on ? sys::kTriggerOnShared : sys::kTriggerOffShared);
    return board::writeFixed(path, sys::onOff(on ? 1 : 0));
}

TARVIX_API s32 sdkFingerPrintPower(s32 siOn) { return board::writeFixed("/dev/fingerVcc", sys::onOff(siOn)); }

TARVIX_API s32 DevicePowerOperate(const char* pcPath, s32 siValue) {
    if (pcPath == nullptr) return SDK_PARAMERR;
    char text[16];
    // The longest value, -2147483648, takes 11 characters plus the NUL, so the text always fits
    // and len is its exact length.
    int len = std::snprintf(text, sizeof text, "%d", static_cast<int>(siValue));
    sdkDebug("name=%s,op=%d,sysFile=%s,len=%d", "DevicePowerOperate", static_cast<int>(siValue), pcPath, len);
    return sdkFileWrite(pcPath, reinterpret_cast<const u8*>(text), len);
}

TARVIX_API s32 getDeviceType(void) {
    const board::Model* m = board::currentModel();
    return m != nullptr ? m->deviceType : sys::kFail;
}

TARVIX_API s32 getUart0InterfaceName(char* pcName) { return sys::copyModelName(&board::Model::uart0Name, pcName); }
TARVIX_API s32 getUart1InterfaceName(char* pcName) { return sys::copyModelName(&board::Model::uart1Name, pcName); }

TARVIX_API s32 Uart0PowerOperate(s32 siOn) { return sys::powerByModel(&board::Model::uart0Power, siOn); }
TARVIX_API s32 Uart1PowerOperate(s32 siOn) { return sys::powerByModel(&board::Model::uart1Power, siOn); }
TARVIX_API s32 UsbDevicePowerOperate(s32 siOn) { return sys::powerByModel(&board::Model::usbPower, siOn); }
}
