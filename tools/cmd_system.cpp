// "tarvix info | beep | led | rtc | spi-test": the system family of a terminal (or the virtual SP).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"
#include "tarvix/power.h"
#include "tarvix/system.h"
#include "tarvix/util.h"

namespace {

constexpr std::size_t kBuf = 3088;
constexpr std::size_t kRtcLen = 14;

// Every command starts by initialising, as an application does.
bool boot() {
    s32 ret = sdkSysInit();
    if (ret != 0) {
        std::fprintf(stderr, "tarvix: initialisation failed (%d); check TARVIX_SYSROOT and the SP\n", ret);
        return false;
    }
    return true;
}

int report(const char* what, s32 ret) {
    if (ret == 0) return 0;
    std::fprintf(stderr, "tarvix: %s failed (%d)\n", what, ret);
    return 1;
}

bool printable(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    }
    return true;
}

void printBytes(const char* label, const u8* p, std::size_t n) {
    if (printable(p, n)) {
        std::printf("%-18s %.*s\n", label, static_cast<int>(n), reinterpret_cast<const char*>(p));
        return;
    }
    std::printf("%-18s", label);
    for (std::size_t i = 0; i < n; ++i) std::printf(" %02X", p[i]);
    std::printf("\n");
}

int info(const tool::Args&) {
    std::printf("%-18s %d\n", "platform tag", getDeviceplatformTag());
    if (!boot()) return 1;
    static u8 buf[kBuf];
    sdkSysReadBaseSDKVer(buf);
    std::printf("%-18s %s\n", "library", reinterpret_cast<char*>(buf));
    s32 ret = sdkSysFirmwareVer(buf);
    if (ret == 0) {
        std::printf("%-18s %s\n", "firmware", reinterpret_cast<char*>(buf));
    } else {
        std::printf("%-18s error %d\n", "firmware", ret);
    }
    u8 sn[25] = {};
    ret = sdkSysGetSn(sn);
    std::printf("%-18s %s\n", "serial number", ret == 0 ? reinterpret_cast<char*>(sn) : "(unavailable)");
    std::memset(buf, 0, sizeof buf);
    ret = sdkSysGetCustomerSn(buf);
    if (ret == 0) {
        printBytes("customer serial", buf, std::strlen(reinterpret_cast<char*>(buf)));
    } else {
        std::printf("%-18s error %d\n", "customer serial", ret);
    }
    u8 len[2] = {};
    ret = sdkGetDeviceInfo(buf, len);
    std::size_t n = static_cast<std::size_t>(len[0] << 8 | len[1]);
    if (ret == 0 && n < kBuf) {
        printBytes("device info", buf, n);
    } else {
        std::printf("%-18s error %d\n", "device info", ret);
    }
    u8 status[8] = {};
    if (sdkGetSpStatus(status) == 0) printBytes("SP status", status, sizeof status);
    u8 rtc[kRtcLen + 1] = {};
    if (sdkGetRtcDateTime(rtc) == 0) printBytes("SP clock", rtc, kRtcLen);
    return 0;
}

int beep(const tool::Args& args) {
    if (!boot()) return 1;
    u32 first = args.size() > 0 ? static_cast<u32>(std::strtoul(args[0].c_str(), nullptr, 0)) : 1;
    u32 second = args.size() > 1 ? static_cast<u32>(std::strtoul(args[1].c_str(), nullptr, 0)) : 100;
    return report("beep", sdkSysBeep(first, second));
}

int led(const tool::Args& args) {
    if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
        std::fprintf(stderr, "usage: tarvix led FLAGS on|off   (FLAGS: bit 0..3, e.g. 0x0F)\n");
        return 2;
    }
    if (!boot()) return 1;
    u8 flags = static_cast<u8>(std::strtoul(args[0].c_str(), nullptr, 0));
    return report("led", sdkSysSetLed(flags, args[1] == "on" ? 1 : 0));
}

int rtc(const tool::Args& args) {
    bool get = args.size() == 1 && args[0] == "get";
    bool set = args.size() == 2 && args[0] == "set" && args[1].size() == kRtcLen;
    if (!get && !set) {
        std::fprintf(stderr, "usage: tarvix rtc get | rtc set YYYYMMDDhhmmss\n");
        return 2;
    }
    if (!boot()) return 1;
    if (set) {
        int r = report("rtc set", sdkSetRtcDateTime(reinterpret_cast<const u8*>(args[1].c_str())));
        if (r != 0) return r;
    }
    u8 now[kRtcLen + 1] = {};
    int r = report("rtc get", sdkGetRtcDateTime(now));
    if (r == 0) std::printf("%s\n", reinterpret_cast<char*>(now));
    return r;
}

int spiTest(const tool::Args&) {
    if (!boot()) return 1;
    s32 ret = sdkSpiTest();
    if (ret == 0) {
        std::printf("link test: 1024 bytes echoed intact\n");
        return 0;
    }
    if (ret > 0) {
        std::printf("link test: echo intact, SP status %d\n", ret);
    } else {
        std::printf("link test failed (%d)\n", ret);
    }
    return 1;
}

const bool registered = tool::registerCommand({"info", "versions, serial numbers, platform tag, device info", info}) &&
                        tool::registerCommand({"beep", "[FIRST SECOND] sound the beeper", beep}) &&
                        tool::registerCommand({"led", "FLAGS on|off switch LEDs", led}) &&
                        tool::registerCommand({"rtc", "get | set YYYYMMDDhhmmss the SP clock", rtc}) &&
                        tool::registerCommand({"spi-test", "1024-byte echo test of the SP link", spiTest});

}  // namespace
