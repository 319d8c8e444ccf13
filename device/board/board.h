// What differs between terminal boards, one row per platform tag: how the SP is reached, the
// kernel files of the printer module, the QR scanner and the LEDs. Adding a board is adding a row;
// a family that needs a new per-board fact adds a field with a default here.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace board {

inline constexpr s32 kTagCount = 24;       // tags 0 to 23 have rows
inline constexpr s32 kDefaultTag = 19;     // an absent or unrecognised platform property
inline constexpr s32 kNoConnectMode = -1;  // sdkSysInit's result for a tag it cannot start
inline constexpr s32 kNoPowerControl = 255;
inline constexpr s32 kStatusIsTag = -2;  // a status-less printer row whose status is the tag itself

// Printer-module power: the file its status is read from and the files power on/off write.
struct PrinterPower {
    bool controlled = false;       // false: status 255, power on 255, power off -1
    const char* status = nullptr;  // file read by getDevicePowerStatus, or nullptr
    s32 noStatus = 0;              // status without a file (kStatusIsTag: the tag)
    bool directionFirst = false;   // "out" to the gpio1003 direction file before the value
    const char* first = nullptr;   // files written by power on/off, nullptr: none
    const char* second = nullptr;  // with two files the second write decides the result
};

enum class Leds : u8 {
    kNone,     // sdkSysSetLed: not supported
    kCommand,  // through the SP
    kFiles,    // through the LED driver's files
};

struct Board {
    s32 tag;
    bool known = true;  // a property naming this tag is taken as it stands (else: the default tag)
    // How sdkSysInit reaches the SP: the connect mode and the UART settings it makes first.
    s32 connectMode = kNoConnectMode;
    u32 uartRate = 0;                // 0: left as it is
    const char* uartNode = nullptr;  // port 3's node, nullptr: left as it is
    // Connect mode 0.
    const char* spiNode = "/dev/spidev1.0";
    u32 spiClockHz = 5000000;
    bool spiBytewiseSend = false;  // its SPI controller takes one byte per transfer
    PrinterPower printerPower{};
    const char* printerVoltage = nullptr;  // nullptr: no voltage selection (-1)
    const char* scanPower = "/dev/scan_power";
    const char* scanTrigger = "/dev/scan_ntrig";
    Leds leds = Leds::kNone;
};

// The row of a tag; a tag without one (negative, 24 and above) gets an unknown, unsupported row.
const Board& forTag(s32 tag);

// Boards told apart by "ro.product.model" rather than by tag.
struct Model {
    const char* name;
    s32 deviceType;
    const char* uart0Name;  // written as they stand, no leading slash
    const char* uart1Name;
    const char* uart0Power;  // nullptr: that model has none
    const char* uart1Power;
    const char* usbPower;
    const char* powerOn;  // the text that switches those on ("0" switches them off)
};

// The row of the current model, or nullptr for any other.
const Model* currentModel();

// On the shared scan_gpio node "0"/"1" switch the scanner power, "2"/"3" its trigger.
inline constexpr char kSharedScanNode[] = "/dev/scan_gpio";

// Writes text (no terminator) to a fixed system path; the file helper's result, -1 when the path
// cannot be resolved.
s32 writeFixed(const char* fixedPath, const char* text);

}  // namespace board
