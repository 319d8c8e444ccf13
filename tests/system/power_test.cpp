// Power, scanner, voltage and model files per platform tag, on real files under a temporary sysroot.
#include "tarvix/power.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hosts/sysroot.h"
#include "link/state.h"

namespace systest {
namespace {

constexpr char kDir[] = "<dir>";  // preset: a directory stands there, so writing it fails

// Paths are written as on the device. The fixtures map them below the temporary sysroot with
// root.at(), and the same strings serve as keys when the file maps are compared.
constexpr char kDirection[] = "/sys/class/gpio/gpio1003/direction";
constexpr char kGpio1003[] = "/sys/class/gpio/gpio1003/value";
constexpr char kGpio1256[] = "/sys/class/gpio/gpio1256/value";
constexpr char kGpio85[] = "/sys/class/gpio/gpio85/value";
constexpr char kPrinterPd[] = "/sys/devices/platform/printer_pinctrl/printerpd";
constexpr char kMdLdo[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_ldo_en";
constexpr char kMdEn[] = "/sys/bus/platform/devices/soc:printer_pinctrl@/md_en";
constexpr char kPowerControl[] = "/sys/class/printer/devpowerctrol/power_control";
constexpr char kUart3v3[] = "/sys/devices/platform/printer_gpio_pin/uart_1v8to3v3";
constexpr char kGpio3v3[] = "/sys/devices/platform/printer_gpio_pin/gpio3v3";
constexpr char kPrinterCtrl[] = "/dev/printer_power_ctrl";
constexpr char kScanGpio[] = "/dev/scan_gpio";

using Files = std::map<std::string, std::string>;

// One row of the table. The row's files are laid out first, then call runs once, then its result
// and the whole file tree are checked.
struct PowerCase {
    const char* name;
    const char* tag;  // property value
    Files preset;     // files before the call
    s32 (*call)();
    s32 result;
    Files after;  // files expected after the call (preset ones included)
};

// Wrappers that fix the argument, so that functions with different signatures all fit the
// no-argument pointer in PowerCase::call.
s32 on() { return sdkSysPowerOn(); }
s32 off() { return sdkSysPowerOff(); }
s32 status() { return getDevicePowerStatus(); }
s32 qrPowerOn() { return sdkSysQRScanerPowerCtrl(1); }
// 0x100 is non-zero but its low byte is 0. The tag0PowerDefault case expects "0" in
// /dev/scan_power, so only the low byte decides between on and off.
s32 qrPowerOffByLowByte() { return sdkSysQRScanerPowerCtrl(0x100); }
s32 qrTriggerOn() { return sdkQRScanerCtrl(1); }
s32 qrTriggerOff() { return sdkQRScanerCtrl(0); }
s32 voltsOn() { return sdkK47mVoltsOn(); }
s32 voltsOff() { return sdkK47mVoltsOff(); }

// Names must be unique and use only letters, digits and underscores, as they become test names.
// Files not listed in preset or after must not appear. In tag0DirectionFailureLeavesValue the
// direction write fails, so the value stays "0" and the call gives -1. In tag9SecondFileDecides
// the write to md_ldo_en fails, yet the result is 0 because md_en was written. A status call may
// also return the tag itself, 2 or 9, so a non-zero status is not always an error.
const PowerCase kCases[] = {
    // printer module
    {"tag0OnDirectionThenValue", "qmrpt000", {{kGpio1003, "0"}}, on, 0, {{kDirection, "out"}, {kGpio1003, "1"}}},
    {"tag0DirectionFailureLeavesValue", "qmrpt000", {{kGpio1003, "0"}, {kDirection, kDir}}, on, -1, {{kGpio1003, "0"}}},
    {"tag4AlreadyPowered", "qmrpt004", {{kGpio1003, "1"}}, on, 0, {{kGpio1003, "1"}}},
    {"tag1Off", "qmrpt001", {}, off, 0, {{kDirection, "out"}, {kGpio1003, "0"}}},
    {"tag16AlreadyPoweredWritesNothing", "qmrpt016", {{kGpio1256, "1"}}, on, 0, {{kGpio1256, "1"}}},
    {"tag16Unpowered", "qmrpt016", {{kGpio1256, "0"}}, on, 0, {{kGpio1256, "1"}}},
    {"tag16UnreadableStatusMeansWrite", "qmrpt016", {}, on, 0, {{kGpio1256, "1"}}},
    {"tag16StatusUnpowered", "qmrpt016", {{kGpio1256, "0"}}, status, -1, {{kGpio1256, "0"}}},
    {"tag16StatusPowered", "qmrpt016", {{kGpio1256, "1"}}, status, 0, {}},
    {"tag16StatusUnreadable", "qmrpt016", {}, status, -1, {}},
    {"tag2StatusIsTheTag", "qmrpt002", {}, status, 2, {}},
    {"tag11AlwaysWrites", "qmrpt011", {}, on, 0, {{kPrinterPd, "1"}}},
    {"tag9TwoFiles", "qmrpt009", {}, on, 0, {{kMdLdo, "1"}, {kMdEn, "1"}}},
    {"tag9SecondFileDecides", "qmrpt009", {{kMdLdo, kDir}}, off, 0, {{kMdEn, "0"}}},
    {"tag9StatusIsNine", "qmrpt009", {}, status, 9, {}},
    {"tag10", "qmrpt010", {{kPowerControl, "0"}}, on, 0, {{kPowerControl, "1"}}},
    {"tag13TwoFiles", "qmrpt013", {{kGpio3v3, "0"}}, on, 0, {{kUart3v3, "1"}, {kGpio3v3, "1"}}},
    {"tag19Off", "qmrpt019", {}, off, 0, {{kUart3v3, "0"}, {kGpio3v3, "0"}}},
    {"tag18OnIs255AndWritesNothing", "qmrpt018", {}, on, 255, {}},
    {"tag18OffDirectionFirst", "qmrpt018", {}, off, 0, {{kDirection, "out"}, {kGpio85, "0"}}},
    {"tag20", "qmrpt020", {{kPrinterCtrl, "0"}}, on, 0, {{kPrinterCtrl, "1"}}},
    {"tag23StatusUnpowered", "qmrpt023", {{kPrinterCtrl, "0"}}, status, -1, {}},
    {"tag3NothingToDo", "qmrpt003", {}, on, 0, {}},
    {"tag15OffNothingToDo", "qmrpt015", {}, off, 0, {}},
    // QR scanner
    {"tag20TriggerOnShared", "qmrpt020", {}, qrTriggerOn, 0, {{kScanGpio, "2"}}},
    {"tag20PowerOnShared", "qmrpt020", {}, qrPowerOn, 0, {{kScanGpio, "1"}}},
    {"tag18TriggerOffShared", "qmrpt018", {}, qrTriggerOff, 0, {{kScanGpio, "3"}}},
    {"tag14PowerOnlyShared", "qmrpt014", {}, qrTriggerOn, 0, {{"/dev/scan_ntrig", "1"}}},
    {"tag3Power", "qmrpt003", {}, qrPowerOn, 0, {{kScanGpio, "1"}}},
    {"tag9Power",
     "qmrpt009",
     {},
     qrPowerOn,
     0,
     {{"/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio1", "1"}}},
    {"tag9Trigger",
     "qmrpt009",
     {},
     qrTriggerOn,
     0,
     {{"/sys/bus/platform/devices/soc:printer_pinctrl@/scanhead_gpio3", "1"}}},
    {"tag17Power", "qmrpt017", {}, qrPowerOn, 0, {{"/sys/devices/platform/printer_gpio_pin/scan_power", "1"}}},
    {"tag17Trigger", "qmrpt017", {}, qrTriggerOff, 0, {{"/sys/devices/platform/printer_gpio_pin/scan_ntrig", "0"}}},
    {"tag1Power", "qmrpt001", {}, qrPowerOn, 0, {{"/dev/deviceOpr", "1"}}},
    {"tag12Power", "qmrpt012", {}, qrPowerOn, 0, {{"/sys/class/gpio/gpio495/value", "1"}}},
    {"tag22Power", "qmrpt022", {}, qrPowerOn, 0, {{"/sys/bus/platform/drivers/varnel/varnel_spec/scam_vcc_en", "1"}}},
    {"tag22Trigger", "qmrpt022", {}, qrTriggerOn, 0, {{"/sys/bus/platform/drivers/varnel/varnel_spec/scam_trig", "1"}}},
    {"tag0PowerDefault", "qmrpt000", {}, qrPowerOffByLowByte, 0, {{"/dev/scan_power", "0"}}},
    {"tag0TriggerDefault", "qmrpt000", {}, qrTriggerOn, 0, {{"/dev/scan_ntrig", "1"}}},
    {"scannerWriteFailure", "qmrpt000", {{"/dev/scan_power", kDir}}, qrPowerOn, -1, {}},
    // printer-module voltage
    {"tag2VoltsOn", "qmrpt002", {}, voltsOn, 0, {{kPrinterPd, "4"}}},
    {"tag11VoltsOff", "qmrpt011", {}, voltsOff, 0, {{kPrinterPd, "3"}}},
    {"tag9VoltsOn", "qmrpt009", {}, voltsOn, 0, {{kMdLdo, "4"}}},
    {"tag0NoVoltage", "qmrpt000", {}, voltsOn, -1, {}},
};

class PowerFiles : public ::testing::TestWithParam<PowerCase> {
protected:
    void SetUp() override { _gConnect_mode = sp::kModeSpi; }
    // Every regular file under the sysroot except build.prop.
    Files present() const {
        Files out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.root())) {
            if (!e.is_regular_file()) continue;
            std::string fixed = "/" + std::filesystem::relative(e.path(), root.root()).string();
            if (fixed != "/system/build.prop") out[fixed] = root.read(fixed);
        }
        return out;
    }
    hosts::Sysroot root;
};

// Compares the complete set of files, not just the listed ones, so a stray write fails a case just
// as a missing or wrong one does.
TEST_P(PowerFiles, WritesExactlyTheTableFiles) {
    const PowerCase& c = GetParam();
    root.setProperty("ro.qmr.platform.tag", c.tag);
    // Starts from the after files, because the emplace below keeps an entry that is already there.
    Files expected = c.after;
    // The kernel's folders exist on a terminal; only the files are the library's business.
    for (const auto& [path, content] : c.after) std::filesystem::create_directories(root.at(path).parent_path());
    for (const auto& [path, content] : c.preset) {
        if (content == kDir) {
            // Not added to expected, since present() reports regular files only.
            std::filesystem::create_directories(root.at(path));
        } else {
            root.write(path, content);
            // With preset gpio1003 "0" and after "1", emplace changes nothing and "1" is expected.
            // If after does not name the file, the preset content is expected back.
            expected.emplace(path, content);  // unchanged unless the case says otherwise
        }
    }
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(present(), expected);
}

INSTANTIATE_TEST_SUITE_P(Tags, PowerFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PowerStatus, HostChannelsAnswerAtOnce) {
    hosts::Sysroot root;
    root.setProperty("ro.qmr.platform.tag", "qmrpt016");
    root.write(kGpio1256, "0");
    for (u8 mode : {sp::kModeBluetooth, sp::kModeUsbHost}) {
        _gConnect_mode = mode;
        EXPECT_EQ(getDevicePowerStatus(), 0);
    }
    _gConnect_mode = sp::kModeSpi;
    EXPECT_EQ(getDevicePowerStatus(), -1);
}

// ---- model-dependent ---------------------------------------------------------------------------
struct ModelCase {
    const char* model;
    s32 type;
    const char* uart0;  // nullptr: -1
    const char* uart1;
    Files power;  // after Uart0, Uart1 and UsbDevice power on
    // Results of the three power-on calls, made in this order. -1 means the model has no such
    // supply.
    s32 uart0On, uart1On, usbOn;
};

// Q52M has a file for each of the three supplies, Q52R only one for UART 0, and Q52X stands for an
// unknown model, where every call gives -1.
const ModelCase kModels[] = {
    {"Q52M",
     0,
     "dev/tty/MT0",
     "dev/tty/MT1",
     {{"/sys/bus/platform/drivers/peripheral/peripheral/uart1_power", "1"},
      {"/sys/bus/platform/drivers/peripheral/peripheral/uart2_power", "1"},
      {"/sys/class/leds/UART_PWREN1/brightness", "1"}},
     0,
     0,
     0},
    {"Q52R", 1, "dev/ttyS1", "dev/ttyS4", {{"/sys/class/leds/UART_PWREN2/brightness", "255"}}, 0, -1, -1},
    {"Q52X", -1, nullptr, nullptr, {}, -1, -1, -1},
};

class Models : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Models, NamesAndPowerFiles) {
    const ModelCase& c = GetParam();
    hosts::Sysroot root;
    root.setProperty("ro.product.model", c.model);
    for (const auto& [path, content] : c.power) std::filesystem::create_directories(root.at(path).parent_path());
    EXPECT_EQ(getDeviceType(), c.type);
    char name[12] = {};
    EXPECT_EQ(getUart0InterfaceName(name), c.uart0 != nullptr ? 0 : -1);
    if (c.uart0 != nullptr) {
        EXPECT_STREQ(name, c.uart0);
    }
    EXPECT_EQ(getUart1InterfaceName(name), c.uart1 != nullptr ? 0 : -1);
    if (c.uart1 != nullptr) {
        EXPECT_STREQ(name, c.uart1);
    }
    EXPECT_EQ(Uart0PowerOperate(1), c.uart0On);
    EXPECT_EQ(Uart1PowerOperate(1), c.uart1On);
    EXPECT_EQ(UsbDevicePowerOperate(1), c.usbOn);
    for (const auto& [path, content] : c.power) EXPECT_EQ(root.read(path), content) << path;
    if (c.type == 1) {
        EXPECT_EQ(Uart0PowerOperate(0), 0);
        EXPECT_EQ(root.read("/sys/class/leds/UART_PWREN2/brightness"), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Power, Models, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.model); });

TEST(PowerMisc, FingerprintSupply) {
    hosts::Sysroot root;
    EXPECT_EQ(sdkFingerPrintPower(1), 0);
    EXPECT_EQ(root.read("/dev/fingerVcc"), "1");
    EXPECT_EQ(sdkFingerPrintPower(0), 0);
    EXPECT_EQ(root.read("/dev/fingerVcc"), "0");
}

TEST(PowerMisc, DevicePowerOperateWritesDecimalText) {
    hosts::TempDir dir;
    std::string file = (dir.path() / "op").string();
    const std::pair<s32, const char*> values[] = {{0, "0"},     {7, "7"},       {42, "42"},
                                                  {255, "255"}, {1000, "1000"}, {12345, "12345"}};
    for (const auto& [value, text] : values) {
        ASSERT_EQ(DevicePowerOperate(file.c_str(), value), 0);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        char buf[16] = {};
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, n), text);
    }
    EXPECT_EQ(DevicePowerOperate(nullptr, 1), -1002);
}

}  // namespace
}  // namespace systest
