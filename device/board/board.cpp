// The board rows, indexed by platform tag, and the model rows.
#include "board/board.h"

#include <cstring>

#include "platform/platform.h"
#include "tarvix/util.h"

namespace board {
namespace {

constexpr char kTtyS1[] = "/dev/ttyS1";
constexpr u32 kRate460800 = 460800;
constexpr u32 kRate921600 = 921600;
constexpr char kSpidev0[] = "/dev/spidev0.0";
constexpr char kSpidev2[] = "/dev/spidev2.0";

// Printer-module power, one record per kind of board.
constexpr char kGpio1003Value[] = "/sys/class/gpio/gpio1003/value";
// Serves tags 2 and 11 twice, as the file power on/off writes and as their printerVoltage file, so
// a change of this path moves both functions.
constexpr char kPrinterPd[] = "/sys/devices/platform/printer_pinctrl/printerpd";
// Also shared: tag 9 uses it as the first of its two power files and as its voltage file.
constexpr char kMdLdoEn[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_ldo_en";
constexpr char kPowerControl[] = "/sys/class/printer/devpowerctrol/power_control";
constexpr char kGpio3v3[] = "/sys/devices/platform/printer_gpio_pin/gpio3v3";
constexpr char kGpio1256Value[] = "/sys/class/gpio/gpio1256/value";
constexpr char kPrinterPowerCtrl[] = "/dev/printer_power_ctrl";

// Status is read from the same value file that power on/off writes. The direction has to be "out"
// before the value is written, hence directionFirst.
constexpr PrinterPower kPowerGpio1003{
    .controlled = true, .status = kGpio1003Value, .directionFirst = true, .first = kGpio1003Value};
// There is no file to read a status from, so the tag itself is reported: 2 on tag 2 and 11 on tag
// 11.
constexpr PrinterPower kPowerPrinterPd{.controlled = true, .noStatus = kStatusIsTag, .first = kPrinterPd};
constexpr PrinterPower kPowerMdLdo{.controlled = true,
                                   .noStatus = kStatusIsTag,
                                   .first = kMdLdoEn,
                                   .second = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_en"};
constexpr PrinterPower kPowerControlFile{.controlled = true, .status = kPowerControl, .first = kPowerControl};
// The second file is both the one whose write decides the result and the one the status is read
// from, so the order of the two paths matters.
constexpr PrinterPower kPowerGpio3v3{.controlled = true,
                                     .status = kGpio3v3,
                                     .first = "/sys/devices/platform/printer_gpio_pin/uart_1v8to3v3",
                                     .second = kGpio3v3};
constexpr PrinterPower kPowerGpio1256{.controlled = true, .status = kGpio1256Value, .first = kGpio1256Value};
// Power can be switched, but there is no status file, so the status reads 255, the same number an
// uncontrolled board reports.
constexpr PrinterPower kPowerGpio85{
    .controlled = true, .noStatus = kNoPowerControl, .directionFirst = true, .first = "/sys/class/gpio/gpio85/value"};
constexpr PrinterPower kPowerCtrlNode{.controlled = true, .status = kPrinterPowerCtrl, .first = kPrinterPowerCtrl};
// Stays controlled so that it does not fall into the uncontrolled case, where status and power on
// give 255 and power off gives -1.
constexpr PrinterPower kPowerAlwaysOn{.controlled = true};  // status 0, nothing to write

// QR scanner files.
constexpr char kPinctrlScanPower[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio1";
constexpr char kPinctrlScanTrigger[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio3";
constexpr char kGpioPinScanPower[] = "/sys/devices/platform/printer_gpio_pin/scan_power";
constexpr char kGpioPinScanTrigger[] = "/sys/devices/platform/printer_gpio_pin/scan_ntrig";
constexpr char kVarnelScanPower[] = "/sys/bus/platform/drivers/varnel/varnel_spec/scam_vcc_en";
constexpr char kVarnelScanTrigger[] = "/sys/bus/platform/drivers/varnel/varnel_spec/scam_trig";

// Tags 13, 17 and 19 are one board.
constexpr Board kGpioPinBoard{.tag = -1,
                              .connectMode = 1,
                              .uartRate = kRate460800,
                              .uartNode = kTtyS1,
                              .printerPower = kPowerGpio3v3,
                              .scanPower = kGpioPinScanPower,
                              .scanTrigger = kGpioPinScanTrigger};

// Works on its own copy, so kGpioPinBoard keeps its tag of -1 and can be reused for further tags.
// Being constexpr, it lets the table still be checked at compile time.
constexpr Board retagged(Board b, s32 tag) {
    b.tag = tag;
    return b;
}

// The position in the array is the tag, so rows may not be reordered or left out; tags 5 to 8 hold
// their places with known = false. Fields a row omits take the defaults of Board: tag 0 gets
// "/dev/spidev1.0" at 5000000 Hz, while tag 22 overrides both. Tag 23 is known but names no
// connect mode, so it is accepted as a tag yet cannot be started by sdkSysInit.
constexpr Board kBoards[] = {
    {.tag = 0, .connectMode = 0, .printerPower = kPowerGpio1003, .leds = Leds::kCommand},
    {.tag = 1, .connectMode = 0, .printerPower = kPowerGpio1003, .scanPower = "/dev/deviceOpr", .leds = Leds::kCommand},
    {.tag = 2,
     .connectMode = 1,
     .uartRate = kRate460800,
     .printerPower = kPowerPrinterPd,
     .printerVoltage = kPrinterPd,
     .leds = Leds::kFiles},
    {.tag = 3, .connectMode = 4, .printerPower = kPowerAlwaysOn, .scanPower = kSharedScanNode},
    {.tag = 4, .connectMode = 0, .printerPower = kPowerGpio1003},
    {.tag = 5, .known = false},
    {.tag = 6, .known = false},
    {.tag = 7, .known = false},
    {.tag = 8, .known = false},
    {.tag = 9,
     .connectMode = 1,
     .uartRate = kRate460800,
     .printerPower = kPowerMdLdo,
     .printerVoltage = kMdLdoEn,
     .scanPower = kPinctrlScanPower,
     .scanTrigger = kPinctrlScanTrigger},
    {.tag = 10,
     .connectMode = 0,
     .spiNode = kSpidev2,
     .spiBytewiseSend = true,
     .printerPower = kPowerControlFile,
     .leds = Leds::kCommand},
    {.tag = 11,
     .connectMode = 1,
     .uartRate = kRate460800,
     .printerPower = kPowerPrinterPd,
     .printerVoltage = kPrinterPd},
    {.tag = 12,
     .connectMode = 4,
     .uartNode = kTtyS1,
     .printerPower = kPowerAlwaysOn,
     .scanPower = "/sys/class/gpio/gpio495/value"},
    retagged(kGpioPinBoard, 13),
    {.tag = 14, .connectMode = 0, .uartNode = kTtyS1, .printerPower = kPowerAlwaysOn, .scanPower = kSharedScanNode},
    {.tag = 15, .connectMode = 1, .uartRate = kRate921600, .printerPower = kPowerAlwaysOn},
    {.tag = 16, .connectMode = 0, .printerPower = kPowerGpio1256, .leds = Leds::kCommand},
    retagged(kGpioPinBoard, 17),
    {.tag = 18,
     .connectMode = 0,
     .spiNode = kSpidev0,
     .printerPower = kPowerGpio85,
     .scanPower = kSharedScanNode,
     .scanTrigger = kSharedScanNode,
     .leds = Leds::kCommand},
    retagged(kGpioPinBoard, 19),
    {.tag = 20,
     .connectMode = 0,
     .uartNode = kTtyS1,
     .spiNode = kSpidev0,
     .printerPower = kPowerCtrlNode,
     .scanPower = kSharedScanNode,
     .scanTrigger = kSharedScanNode},
    {.tag = 21, .connectMode = 0, .uartNode = kTtyS1, .spiNode = kSpidev0, .printerPower = kPowerCtrlNode},
    {.tag = 22,
     .connectMode = 0,
     .uartNode = kTtyS1,
     .spiNode = kSpidev2,
     .spiClockHz = 3000000,
     .printerPower = kPowerCtrlNode,
     .scanPower = kVarnelScanPower,
     .scanTrigger = kVarnelScanTrigger},
    {.tag = 23, .printerPower = kPowerCtrlNode},
};

// Compares each row's tag with its index during compilation. A row inserted in the middle would
// otherwise shift the later ones, and forTag would hand out another board's device files.
constexpr bool rowsByTag() {
    for (std::size_t i = 0; i < sizeof kBoards / sizeof kBoards[0]; ++i) {
        if (kBoards[i].tag != static_cast<s32>(i)) return false;
    }
    return true;
}
// forTag bounds its index by kTagCount, so a table shorter than that would be read past its end.
static_assert(sizeof kBoards / sizeof kBoards[0] == kTagCount, "a row for every tag");
static_assert(rowsByTag(), "rows in tag order");
// This is the row used when the platform property is absent or unrecognised, so there is no
// further fallback behind it. Tag 19 passes with connect mode 1.
static_assert(kBoards[kDefaultTag].known && kBoards[kDefaultTag].connectMode != kNoConnectMode,
              "the default board can be started");

// The remaining fields keep their defaults: no connect mode, uncontrolled printer power, no
// voltage selection and no LEDs.
constexpr Board kUnknown{.tag = -1, .known = false};

// Q52M switches every UART and USB power with "1"; Q52R only its first UART, with "255".
constexpr Model kModels[] = {
    {.name = "Q52M",
     .deviceType = 0,
     .uart0Name = "dev/tty/MT0",
     .uart1Name = "dev/tty/MT1",
     .uart0Power = "/sys/bus/platform/drivers/peripheral/peripheral/uart1_power",
     .uart1Power = "/sys/bus/platform/drivers/peripheral/peripheral/uart2_power",
     .usbPower = "/sys/class/leds/UART_PWREN1/brightness",
     .powerOn = "1"},
    {.name = "Q52R",
     .deviceType = 1,
     .uart0Name = "dev/ttyS1",
     .uart1Name = "dev/ttyS4",
     .uart0Power = "/sys/class/leds/UART_PWREN2/brightness",
     .uart1Power = nullptr,
     .usbPower = nullptr,
     .powerOn = "255"},
};
constexpr char kModelProperty[] = "ro.product.model";
constexpr std::size_t kPropertyMax = 92;

}  // namespace

// The range test comes before the indexing, so negative tags and those from 24 up get kUnknown.
// Both results are static objects, so the reference stays valid and needs no release.
const Board& forTag(s32 tag) { return tag >= 0 && tag < kTagCount ? kBoards[tag] : kUnknown; }

const Model* currentModel() {
    // Zeroed first, so the comparison below has terminated text even if the property call writes
    // nothing.
    char value[kPropertyMax] = {};
    platform::getProperty(kModelProperty, value, sizeof value);
    for (const auto& m : kModels) {
        // The match is exact and case-sensitive; a name with a suffix, such as "Q52M2", finds no
        // row. The pointer leads into the static table and must not be freed.
        if (std::strcmp(value, m.name) == 0) return &m;
    }
    return nullptr;
}

s32 writeFixed(const char* fixedPath, const char* text) {
    platform::FixedPath path(fixedPath);
    // The path has to be tested before c_str() is used; a failed resolution ends here without
    // touching any file.
    if (!path.ok) return -1;
    // The length comes from strlen, so "255" writes three bytes and no NUL. text must not be null.
    return sdkFileWrite(path.c_str(), reinterpret_cast<const u8*>(text), static_cast<s32>(std::strlen(text)));
}

}  // namespace board
