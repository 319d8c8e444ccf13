// "tarvix info | beep | led | rtc | spi-test": the system family of a terminal (or the virtual SP).
#include <cstdio>
#include <cstring>
#include <string>

#include "connection.h"
#include "line.h"
#include "report.h"
#include "table.h"
#include "tarvix/power.h"
#include "tarvix/system.h"
#include "tarvix/util.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;
using tool::locked;

// Implements the terminal's system commands: version and serial information, beeper, LEDs, clock
// and link test. Each handler validates its arguments first, connects, makes its SDK calls under
// locked and returns an exit code from tool::report. info differs in two ways: it prints two local
// values before connecting, and it carries on after a failed query, keeping the highest exit code.
// The single constant at the end registers all five commands during static initialisation.
constexpr std::size_t kBuf = 3088;
// Number of digits in YYYYMMDDhhmmss. It serves both as the required length of the argument to rtc
// set and, with one byte more for the terminator, as the size of the clock buffers.
constexpr std::size_t kRtcLen = 14;
constexpr unsigned long kU32Max = 0xFFFFFFFFul;

// True when all n bytes are ASCII from space to tilde. Zero bytes count as printable, so an empty
// field shows as a bare label and not as hex.
bool printable(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    }
    return true;
}

// Shows a field as text when it can be read as such, otherwise as hex pairs. A single byte outside
// the printable range, even a trailing NUL within n, switches the entire field to hex.
void printBytes(const char* label, const u8* p, std::size_t n) {
    if (printable(p, n)) {
        // The precision limits the output to n bytes, so the field needs no terminating NUL.
        std::printf("%-18s %.*s\n", label, static_cast<int>(n), reinterpret_cast<const char*>(p));
        return;
    }
    std::printf("%-18s", label);
    for (std::size_t i = 0; i < n; ++i) std::printf(" %02X", p[i]);
    std::printf("\n");
}

// Each line of info is its own call; a failed one is reported and the others still shown.
int info(const Command& self, const Args& args) {
    // The temporary Line is enough here because no argument is read afterwards.
    if (!Line(self, args).positional(0, 0)) return kUsage;
    std::printf("%-18s %d\n", "platform tag", getDeviceplatformTag());
    // Static storage keeps 3088 bytes off the stack and lets the lambdas below use buf without
    // capturing it. The queries share it, so each result must be printed before the next call
    // overwrites it.
    static u8 buf[kBuf];
    sdkSysReadBaseSDKVer(buf);
    std::printf("%-18s %s\n", "library", reinterpret_cast<char*>(buf));
    // The platform tag and library version above are already printed at this point, so they appear
    // even when no terminal answers.
    if (int e = tool::connect(); e != kOk) return e;
    int worst = kOk;
    // Reports a query's result, raises worst if its exit code is higher, and returns whether the
    // value may be printed. With exit codes 0, 1 and 0 in a row, info ends with 1.
    auto note = [&worst](const char* what, s32 ret) {
        const int e = tool::report(what, ret);
        if (e > worst) worst = e;
        return ret == 0;
    };
    if (note("firmware version", locked("sdkSysFirmwareVer", [] { return sdkSysFirmwareVer(buf); })))
        std::printf("%-18s %s\n", "firmware", reinterpret_cast<char*>(buf));
    // Zeroed so that the text is terminated as long as the call writes at most 24 bytes.
    u8 sn[25] = {};
    if (note("serial number", locked("sdkSysGetSn", [&] { return sdkSysGetSn(sn); })))
        std::printf("%-18s %s\n", "serial number", reinterpret_cast<char*>(sn));
    // Clears the firmware text left from the query above. strlen below then stops at the end of
    // the customer serial and does not run on into old bytes.
    std::memset(buf, 0, sizeof buf);
    if (note("customer serial", locked("sdkSysGetCustomerSn", [] { return sdkSysGetCustomerSn(buf); })))
        printBytes("customer serial", buf, std::strlen(reinterpret_cast<char*>(buf)));
    u8 len[2] = {};
    if (note("device info", locked("sdkGetDeviceInfo", [&] { return sdkGetDeviceInfo(buf, len); }))) {
        // The length arrives high byte first: 01 20 means 0x0120, 288 bytes. A length that does
        // not fit below kBuf is shown as an empty field, so printBytes does not read past the
        // buffer.
        const std::size_t n = static_cast<std::size_t>(len[0] << 8 | len[1]);
        printBytes("device info", buf, n < kBuf ? n : 0);
    }
    u8 status[8] = {};
    if (note("SP status", locked("sdkGetSpStatus", [&] { return sdkGetSpStatus(status); })))
        printBytes("SP status", status, sizeof status);
    u8 rtc[kRtcLen + 1] = {};
    if (note("SP clock", locked("sdkGetRtcDateTime", [&] { return sdkGetRtcDateTime(rtc); })))
        printBytes("SP clock", rtc, kRtcLen);
    return worst;
}

// Both numbers are optional but positional: "beep 5" sends 5 and 100, and SECOND cannot be given
// without FIRST. The help text repeats these defaults.
int beep(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long first = 1, second = 100;
    if (!line.positional(0, 2) || (line.size() > 0 && !line.number(0, "FIRST", kU32Max, first)) ||
        (line.size() > 1 && !line.number(1, "SECOND", kU32Max, second)))
        return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    return tool::report(
        "beep", locked("sdkSysBeep", [&] { return sdkSysBeep(static_cast<u32>(first), static_cast<u32>(second)); }));
}

int led(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long flags = 0;
    // The limit 0x0F keeps FLAGS to the four LED bits and makes the cast to u8 below lossless. For
    // example, 5 selects bits 0 and 2.
    if (!line.positional(2, 2) || !line.number(0, "FLAGS", 0x0F, flags) || !line.oneOf(1, "state", {"on", "off"}))
        return kUsage;
    const s32 on = line[1] == "on" ? 1 : 0;
    if (int e = tool::connect(); e != kOk) return e;
    return tool::report("led", locked("sdkSysSetLed", [&] { return sdkSysSetLed(static_cast<u8>(flags), on); }));
}

// Accepts an empty string too; rtc relies on its separate length check to rule that out.
bool digits(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// get reads the clock; set writes it and then falls through to the same read, so the printed value
// is what the SP now holds and not an echo of the argument.
int rtc(const Command& self, const Args& args) {
    Line line(self, args);
    if (!line.positional(1, 2) || !line.oneOf(0, "action", {"get", "set"})) return kUsage;
    const bool set = line[0] == "set";
    // refuse prints the message, and the comma operator then makes kUsage the returned value. The
    // count depends on the action, which is why positional alone cannot settle it.
    if (set && line.size() != 2) return line.refuse("set needs YYYYMMDDhhmmss"), kUsage;
    if (!set && line.size() != 1) return line.refuse("unexpected argument '%s'", line[1].c_str()), kUsage;
    if (set && (line[1].size() != kRtcLen || !digits(line[1])))
        return line.refuse("YYYYMMDDhhmmss '%s' is not 14 digits", line[1].c_str()), kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    if (set) {
        // Points into the string held by line, which outlives the call. The 14 digits go as ASCII
        // characters, not as packed BCD.
        const u8* when = reinterpret_cast<const u8*>(line[1].c_str());
        if (int e = tool::report("rtc set", locked("sdkSetRtcDateTime", [&] { return sdkSetRtcDateTime(when); }));
            e != kOk)
            return e;
    }
    // One byte longer than the 14 digits and zeroed, so the result can be printed as a C string.
    u8 now[kRtcLen + 1] = {};
    const int e = tool::report("rtc get", locked("sdkGetRtcDateTime", [&] { return sdkGetRtcDateTime(now); }));
    if (e == kOk) std::printf("%s\n", reinterpret_cast<char*>(now));
    return e;
}

// Tells three results apart: 0 is a full success, a positive value means that the echo matched but
// the SP returned a status, and a negative value goes to tool::report like other SDK errors.
int spiTest(const Command& self, const Args& args) {
    if (!Line(self, args).positional(0, 0)) return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    const s32 ret = locked("sdkSpiTest", sdkSpiTest);
    if (ret == 0) {
        std::printf("link test: 1024 bytes echoed intact\n");
        return kOk;
    }
    if (ret > 0) {
        tool::complain("spi-test: echo intact, but the SP answered status %d", static_cast<int>(ret));
        return kRefused;
    }
    return tool::report("spi-test", ret);
}

// The && chain registers from top to bottom and stops at the first registerCommand that returns
// false, so a command placed later depends on the ones before it.
const bool registered =
    tool::registerCommand({"info", "", "versions, serial numbers, platform tag, device info",
                           "Prints the platform tag, the library version, and from the SP: firmware version,\n"
                           "serial numbers, device information, the 8 SP status bytes and the SP clock.\n"
                           "A line the SP cannot answer is reported on stderr; the others are still shown.\n",
                           info}) &&
    tool::registerCommand({"beep", "[FIRST SECOND]", "sound the beeper",
                           "FIRST, SECOND  two numbers 0..4294967295 passed to the SP as they are (the SP reads\n"
                           "               them as its beep pattern; default 1 100).\n",
                           beep}) &&
    tool::registerCommand({"led", "FLAGS on|off", "switch LEDs",
                           "FLAGS  LED bits 0..3 as a number 0..15 (0x0F: all four LEDs)\n"
                           "on|off the state to set. Platform tag 2 drives the LED files, tags 0, 1, 10, 16 and 18\n"
                           "       the SP; other tags answer -1008.\n",
                           led}) &&
    tool::registerCommand({"rtc", "get | set YYYYMMDDhhmmss", "read or set the SP clock",
                           "get                 prints the SP clock as 14 digits YYYYMMDDhhmmss\n"
                           "set YYYYMMDDhhmmss  sets it (14 digits: year, month, day, hours, minutes, seconds),\n"
                           "                    then prints it as read back\n",
                           rtc}) &&
    tool::registerCommand({"spi-test", "", "1024-byte echo test of the SP link",
                           "Sends the 1024-byte pattern 00 01 .. FF 00 .. and checks the SP's echo.\n"
                           "Prints \"link test: 1024 bytes echoed intact\", or reports the difference.\n",
                           spiTest});

}  // namespace
