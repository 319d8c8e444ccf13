// Power of the printer module, QR scanner, fingerprint sensor, UARTs and USB, and the tag-2 LEDs:
// each platform switches them through its own kernel files, named in the tables below.
#include "tarvix/power.h"

#include <cstdio>
#include <cstring>

#include "link/state.h"
#include "platform/platform.h"
#include "system/commands.h"
#include "tarvix/debug.h"
#include "tarvix/util.h"

namespace sys {
namespace {

constexpr s32 kFail = -1;
constexpr s32 kNoControl = 255;
constexpr s32 kTagItself = -2;  // a status-less row whose status is the platform tag
constexpr std::size_t kRowTags = 4;

constexpr char kGpio1003Direction[] = "/sys/class/gpio/gpio1003/direction";
constexpr char kDirectionOut[] = "out";
constexpr char kOn[] = "1";
constexpr char kOff[] = "0";

struct PowerRow {
    s32 tags[kRowTags];            // -1 ends the list
    const char* status = nullptr;  // file read by getDevicePowerStatus, or nullptr
    s32 noStatus = 0;              // status when there is no file (kTagItself: the tag)
    bool directionFirst = false;   // "out" to the gpio1003 direction file before the value
    const char* first = nullptr;   // files written by power on/off, nullptr: none
    const char* second = nullptr;
};

constexpr char kPrinterPd[] = "/sys/devices/platform/printer_pinctrl/printerpd";
constexpr char kMdLdoEn[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_ldo_en";
constexpr char kGpio3v3[] = "/sys/devices/platform/printer_gpio_pin/gpio3v3";
constexpr char kPowerControl[] = "/sys/class/printer/devpowerctrol/power_control";
constexpr char kGpio1003Value[] = "/sys/class/gpio/gpio1003/value";
constexpr char kGpio1256Value[] = "/sys/class/gpio/gpio1256/value";
constexpr char kPrinterPowerCtrl[] = "/dev/printer_power_ctrl";

constexpr PowerRow kPowerRows[] = {
    {.tags = {0, 1, 4, -1}, .status = kGpio1003Value, .directionFirst = true, .first = kGpio1003Value},
    {.tags = {2, 11, -1, -1}, .noStatus = kTagItself, .first = kPrinterPd},
    {.tags = {9, -1, -1, -1},
     .noStatus = kTagItself,
     .first = kMdLdoEn,
     .second = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_en"},
    {.tags = {10, -1, -1, -1}, .status = kPowerControl, .first = kPowerControl},
    {.tags = {13, 17, 19, -1},
     .status = kGpio3v3,
     .first = "/sys/devices/platform/printer_gpio_pin/uart_1v8to3v3",
     .second = kGpio3v3},
    {.tags = {16, -1, -1, -1}, .status = kGpio1256Value, .first = kGpio1256Value},
    {.tags = {18, -1, -1, -1}, .noStatus = kNoControl, .directionFirst = true, .first = "/sys/class/gpio/gpio85/value"},
    {.tags = {20, 21, 22, 23}, .status = kPrinterPowerCtrl, .first = kPrinterPowerCtrl},
    {.tags = {3, 12, 14, 15}},
};

bool listed(const s32 (&tags)[kRowTags], s32 tag) {
    for (s32 t : tags) {
        if (t == tag) return true;
    }
    return false;
}

const PowerRow* powerRow(s32 tag) {
    for (const auto& row : kPowerRows) {
        if (listed(row.tags, tag)) return &row;
    }
    return nullptr;
}

s32 writePower(const PowerRow* row, const char* value) {
    if (row->directionFirst) {
        s32 ret = writeFixed(kGpio1003Direction, kDirectionOut);
        if (ret != 0) return ret;
    }
    if (row->first == nullptr) return 0;
    s32 ret = writeFixed(row->first, value);
    // With two files both are written; the second decides the result.
    if (row->second != nullptr) ret = writeFixed(row->second, value);
    return ret;
}

// A file per group of tags, the rest falling to a default.
struct TagFile {
    s32 tags[kRowTags];
    const char* path;
};

template <std::size_t N>
const char* fileFor(const TagFile (&rows)[N], s32 tag, const char* fallback) {
    for (const auto& row : rows) {
        if (listed(row.tags, tag)) return row.path;
    }
    return fallback;
}

constexpr char kScanGpio[] = "/dev/scan_gpio";
constexpr TagFile kScanPower[] = {
    {{9, -1, -1, -1}, "/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio1"},
    {{13, 17, 19, -1}, "/sys/devices/platform/printer_gpio_pin/scan_power"},
    {{1, -1, -1, -1}, "/dev/deviceOpr"},
    {{12, -1, -1, -1}, "/sys/class/gpio/gpio495/value"},
    {{3, 14, 18, 20}, kScanGpio},
    {{22, -1, -1, -1}, "/sys/bus/platform/drivers/varnel/varnel_spec/scam_vcc_en"},
};
constexpr TagFile kScanTrigger[] = {
    {{9, -1, -1, -1}, "/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio3"},
    {{13, 17, 19, -1}, "/sys/devices/platform/printer_gpio_pin/scan_ntrig"},
    {{18, 20, -1, -1}, kScanGpio},
    {{22, -1, -1, -1}, "/sys/bus/platform/drivers/varnel/varnel_spec/scam_trig"},
};
// On the shared scan_gpio node "0"/"1" switch the power, "2"/"3" the trigger.
constexpr char kTriggerOnShared[] = "2";
constexpr char kTriggerOffShared[] = "3";

constexpr TagFile kVoltage[] = {
    {{2, 11, -1, -1}, kPrinterPd},
    {{9, -1, -1, -1}, kMdLdoEn},
};
constexpr char kVoltsOn[] = "4";
constexpr char kVoltsOff[] = "3";

s32 setVoltage(const char* value) {
    const char* path = fileFor(kVoltage, getDeviceplatformTag(), nullptr);
    return path != nullptr ? writeFixed(path, value) : kFail;
}

const char* onOff(s32 on) { return on != 0 ? kOn : kOff; }

// ---- model-dependent files ------------------------------------------------------------------
constexpr char kModelProperty[] = "ro.product.model";
enum Model : s32 { kModelQ52M = 0, kModelQ52R = 1, kModelOther = -1 };

Model model() {
    char value[92] = {};
    platform::getProperty(kModelProperty, value, sizeof value);
    if (std::strcmp(value, "Q52M") == 0) return kModelQ52M;
    if (std::strcmp(value, "Q52R") == 0) return kModelQ52R;
    return kModelOther;
}

struct ModelText {
    const char* q52m;
    const char* q52r;  // nullptr: that model has none
};

s32 copyByModel(const ModelText& t, char* out) {
    if (out == nullptr) return SDK_PARAMERR;
    Model m = model();
    const char* text = m == kModelQ52M ? t.q52m : m == kModelQ52R ? t.q52r : nullptr;
    if (text == nullptr) return kFail;
    std::memcpy(out, text, std::strlen(text) + 1);
    return 0;
}

// Q52M switches every UART and USB power with "1"/"0"; Q52R only its first UART, with "255"/"0".
constexpr char kQ52rOn[] = "255";

s32 powerByModel(const ModelText& files, s32 on) {
    Model m = model();
    if (m == kModelQ52M) return writeFixed(files.q52m, onOff(on));
    if (m == kModelQ52R && files.q52r != nullptr) return writeFixed(files.q52r, on != 0 ? kQ52rOn : kOff);
    return kFail;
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

s32 writeFixed(const char* fixedPath, const char* text) {
    platform::FixedPath path(fixedPath);
    if (!path.ok) return kFail;
    return sdkFileWrite(path.c_str(), reinterpret_cast<const u8*>(text), static_cast<s32>(std::strlen(text)));
}

s32 setLedByFiles(u8 flags, s32 on) {
    s32 ret = writeFixed(kLedPowerEnable, kOn);
    if (ret != 0) return ret;
    for (std::size_t bit = 0; bit < sizeof kLedFiles / sizeof kLedFiles[0]; ++bit) {
        if ((flags & (1u << bit)) != 0) ret = writeFixed(kLedFiles[bit], onOff(on));
    }
    return ret;
}

}  // namespace sys

extern "C" {

TARVIX_API s32 getDevicePowerStatus(void) {
    if (_gConnect_mode == sp::kModeBluetooth || _gConnect_mode == sp::kModeUsbHost) return 0;
    s32 tag = getDeviceplatformTag();
    const sys::PowerRow* row = sys::powerRow(tag);
    if (row == nullptr) return sys::kNoControl;
    if (row->status == nullptr) return row->noStatus == sys::kTagItself ? tag : row->noStatus;
    platform::FixedPath path(row->status);
    if (!path.ok) return sys::kFail;
    u8 first = 0;
    s32 len = 1;
    s32 res = sdkFileRead(path.c_str(), &first, 0, &len);
    sdkDebug("res = %d\n", static_cast<int>(res));
    sdkDebugHex(&first, len);
    if (res != 0) return res;
    return first == '0' ? -1 : 0;
}

TARVIX_API s32 sdkSysPowerOn(void) {
    s32 status = getDevicePowerStatus();
    if (status == sys::kNoControl) return status;
    if (status == 0) {
        sdkDebug("has power on \n");
        return 0;
    }
    const sys::PowerRow* row = sys::powerRow(getDeviceplatformTag());
    return row != nullptr ? sys::writePower(row, sys::kOn) : sys::kNoControl;
}

TARVIX_API s32 sdkSysPowerOff(void) {
    const sys::PowerRow* row = sys::powerRow(getDeviceplatformTag());
    return row != nullptr ? sys::writePower(row, sys::kOff) : sys::kFail;
}

TARVIX_API s32 sdkK47mVoltsOn(void) { return sys::setVoltage(sys::kVoltsOn); }
TARVIX_API s32 sdkK47mVoltsOff(void) { return sys::setVoltage(sys::kVoltsOff); }

TARVIX_API s32 sdkSysQRScanerPowerCtrl(s32 siOn) {
    const char* path = sys::fileFor(sys::kScanPower, getDeviceplatformTag(), "/dev/scan_power");
    return sys::writeFixed(path, sys::onOff(siOn & 0xFF));
}

TARVIX_API s32 sdkQRScanerCtrl(s32 siOn) {
    const char* path = sys::fileFor(sys::kScanTrigger, getDeviceplatformTag(), "/dev/scan_ntrig");
    bool on = (siOn & 0xFF) != 0;
    if (path == sys::kScanGpio) return sys::writeFixed(path, on ? sys::kTriggerOnShared : sys::kTriggerOffShared);
    return sys::writeFixed(path, sys::onOff(on ? 1 : 0));
}

TARVIX_API s32 sdkFingerPrintPower(s32 siOn) { return sys::writeFixed("/dev/fingerVcc", sys::onOff(siOn)); }

TARVIX_API s32 DevicePowerOperate(const char* pcPath, s32 siValue) {
    if (pcPath == nullptr) return SDK_PARAMERR;
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", static_cast<int>(siValue));
    sdkDebug("name=%s,op=%d,sysFile=%s,len=%d", "DevicePowerOperate", static_cast<int>(siValue), pcPath, len);
    return sdkFileWrite(pcPath, reinterpret_cast<const u8*>(text), len);
}

TARVIX_API s32 getDeviceType(void) { return sys::model(); }

TARVIX_API s32 getUart0InterfaceName(char* pcName) { return sys::copyByModel({"dev/tty/MT0", "dev/ttyS1"}, pcName); }
TARVIX_API s32 getUart1InterfaceName(char* pcName) { return sys::copyByModel({"dev/tty/MT1", "dev/ttyS4"}, pcName); }

TARVIX_API s32 Uart0PowerOperate(s32 siOn) {
    return sys::powerByModel(
        {"/sys/bus/platform/drivers/peripheral/peripheral/uart1_power", "/sys/class/leds/UART_PWREN2/brightness"},
        siOn);
}
TARVIX_API s32 Uart1PowerOperate(s32 siOn) {
    return sys::powerByModel({"/sys/bus/platform/drivers/peripheral/peripheral/uart2_power", nullptr}, siOn);
}
TARVIX_API s32 UsbDevicePowerOperate(s32 siOn) {
    return sys::powerByModel({"/sys/class/leds/UART_PWREN1/brightness", nullptr}, siOn);
}
}
