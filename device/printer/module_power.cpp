// Power and voltage of the printer module, through the kernel files its board row names.
#include "board/board.h"
#include "link/state.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/power.h"
#include "tarvix/util.h"

namespace prn {
namespace {

constexpr s32 kFail = -1;
constexpr char kGpio1003Direction[] = "/sys/class/gpio/gpio1003/direction";
constexpr char kDirectionOut[] = "out";
constexpr char kOn[] = "1";
constexpr char kOff[] = "0";
constexpr char kVoltsOn[] = "4";
constexpr char kVoltsOff[] = "3";

const board::PrinterPower& powerRow() { return board::forTag(getDeviceplatformTag()).printerPower; }

s32 writePower(const board::PrinterPower& row, const char* value) {
    if (row.directionFirst) {
        s32 ret = board::writeFixed(kGpio1003Direction, kDirectionOut);
        if (ret != 0) return ret;
    }
    if (row.first == nullptr) return 0;
    s32 ret = board::writeFixed(row.first, value);
    if (row.second != nullptr) ret = board::writeFixed(row.second, value);
    return ret;
}

s32 setVoltage(const char* value) {
    const char* path = board::forTag(getDeviceplatformTag()).printerVoltage;
    return path != nullptr ? board::writeFixed(path, value) : kFail;
}

}  // namespace
}  // namespace prn

extern "C" {

TARVIX_API s32 getDevicePowerStatus(void) {
    if (_gConnect_mode == sp::kModeBluetooth || _gConnect_mode == sp::kModeUsbHost) return 0;
    s32 tag = getDeviceplatformTag();
    const board::PrinterPower& row = board::forTag(tag).printerPower;
    if (!row.controlled) return board::kNoPowerControl;
    if (row.status == nullptr) return row.noStatus == board::kStatusIsTag ? tag : row.noStatus;
    platform::FixedPath path(row.status);
    if (!path.ok) return prn::kFail;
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
    if (status == board::kNoPowerControl) return status;
    if (status == 0) {
        sdkDebug("has power on \n");
        return 0;
    }
    const board::PrinterPower& row = prn::powerRow();
    return row.controlled ? prn::writePower(row, prn::kOn) : board::kNoPowerControl;
}

TARVIX_API s32 sdkSysPowerOff(void) {
    const board::PrinterPower& row = prn::powerRow();
    return row.controlled ? prn::writePower(row, prn::kOff) : prn::kFail;
}

TARVIX_API s32 sdkK47mVoltsOn(void) { return prn::setVoltage(prn::kVoltsOn); }
TARVIX_API s32 sdkK47mVoltsOff(void) { return prn::setVoltage(prn::kVoltsOff); }
}
