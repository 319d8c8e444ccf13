// "tarvix pin | keys | mac": PIN entry with its enciphered block, test keys into the PIN pad, and
// MACs the PIN pad computes. Keys here are test keys: a production key never goes on a command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "tarvix/errors.h"
#include "tarvix/link.h"
#include "tarvix/pad.h"
#include "tarvix/system.h"

namespace {

constexpr u8 kTestClass = 0x7E, kTestKeys = 0x10;  // the simulator's keypad
constexpr const char* kSimFirmware = "SPSIM";
constexpr s32 kPinPending = SDK_PADERR_BASE - 4;  // the virtual pad: entry still running
constexpr u32 kPinWaitMs = 60000, kPollMs = 200;

int fail(const char* what, s32 ret) {
    std::fprintf(stderr, "tarvix: %s failed: %s (%d)\n", what, tarvix_error_text(ret), static_cast<int>(ret));
    return 1;
}

int init() {
    s32 ret = sdkSysInit();
    if (ret == 0) return 0;
    std::fprintf(stderr, "tarvix: initialisation failed: %s (%d); check TARVIX_SYSROOT and the SP\n",
                 tarvix_error_text(ret), static_cast<int>(ret));
    return 3;
}

// Hex text, or the hex text in the file after '@'.
bool hexArg(const std::string& arg, std::vector<u8>& out) {
    std::string text = arg;
    if (!arg.empty() && arg[0] == '@') {
        std::ifstream f(arg.substr(1));
        if (!f) return false;
        std::stringstream s;
        s << f.rdbuf();
        text = s.str();
    }
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    if (digits.empty() || digits.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<u8>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

bool number(const std::string& text, long lo, long hi, long& v) {
    char* end = nullptr;
    v = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && v >= lo && v <= hi;
}

bool takeFlag(tool::Args& args, const char* name, std::string& value, bool& present) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        present = true;
        if (i + 1 >= args.size()) return false;
        value = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return true;
}

bool takeSwitch(tool::Args& args, const char* name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void printHex(const char* title, const u8* p, std::size_t n) {
    std::printf("%s", title);
    for (std::size_t i = 0; i < n; ++i) std::printf("%02X", p[i]);
    std::printf("\n");
}

bool onSimulator() {
    u8 ver[64] = {};
    return sdkSysFirmwareVer(ver) >= 0 && std::strncmp(reinterpret_cast<char*>(ver), kSimFirmware, 5) == 0;
}

// The simulator's keypad takes presses through its test command.
void feedSimulator(const std::string& keys) {
    const u8 code[2] = {kTestClass, kTestKeys};
    if (sdkDeviceOpen(3, 115200) != 0) return;
    sdkDeviceSendData(code, reinterpret_cast<const u8*>(keys.data()), static_cast<u32>(keys.size()));
    u8 body[3088];
    sdkDeviceRecvData(body, 1000);
    sdkDeviceClose(3);
}

int pinUsage() {
    std::fprintf(stderr, "usage: tarvix pin [--pan PAN] [--format 0|1|3|4] [--dukpt] [--index N] [--keys KEYS]\n");
    return 2;
}

int pin(const tool::Args& given) {
    tool::Args args = given;
    std::string pan = "5555555551234567", format = "0", index = "1", keys = "1234E";
    bool seen = false;
    if (!takeFlag(args, "--pan", pan, seen) || !takeFlag(args, "--format", format, seen) ||
        !takeFlag(args, "--index", index, seen) || !takeFlag(args, "--keys", keys, seen))
        return pinUsage();
    const bool dukpt = takeSwitch(args, "--dukpt");
    long fmt = 0, idx = 0;
    if (!args.empty() || !number(format, 0, 4, fmt) || fmt == 2 || !number(index, 0, 255, idx) || pan.empty() ||
        pan.size() > 19)
        return pinUsage();
    int rc = init();
    if (rc != 0) return rc;
    s32 ret = sdkPadInputPin(4, 12, 60, 0);
    if (ret != 0) return fail("PIN entry start", ret);
    if (onSimulator()) {
        std::printf("keying %zu presses on the simulator's keypad\n", keys.size());
        feedSimulator(keys);
    } else {
        std::printf("enter the PIN on the terminal's keypad\n");
    }
    std::fflush(stdout);
    u8 block[SDK_PAD_PIN_BLOCK_MAX] = {}, ksn[SDK_PAD_KSN_LEN] = {};
    u8 len = 0;
    const u8* p = reinterpret_cast<const u8*>(pan.c_str());
    for (u32 waited = 0;; waited += kPollMs) {
        ret = dukpt ? sdkPedDukptGetOnlinePin(static_cast<u8>(idx), static_cast<u8>(pan.size()), p,
                                              static_cast<u8>(fmt), 0, block, ksn)
                    : sdkPedGetPinBlock(static_cast<u8>(idx), p, static_cast<u32>(pan.size()), static_cast<u8>(fmt), 0,
                                        block, &len);
        if (ret != kPinPending || waited >= kPinWaitMs) break;
        sdkSysDelayMs(kPollMs);
    }
    if (ret != 0) {
        sdkPadInputCancel();
        return fail("PIN block", ret);
    }
    printHex("PIN block: ", block, dukpt ? SDK_PAD_DUKPT_BLOCK_LEN : len);
    if (dukpt) printHex("KSN: ", ksn, SDK_PAD_KSN_LEN);
    return 0;
}

int keysUsage() {
    std::fprintf(
        stderr,
        "usage: tarvix keys load-master INDEX KEY | load-work INDEX PINKEY MACKEY DATAKEY |"
        " load-dukpt INDEX IPEK KSN\n"
        "  keys in hex, or @FILE holding the hex; test keys only (working keys enciphered under the master)\n");
    return 2;
}

int keys(const tool::Args& args) {
    long idx = 0;
    if (args.size() < 3 || !number(args[1], 0, 255, idx)) return keysUsage();
    std::vector<std::vector<u8>> k(args.size() - 2);
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (!hexArg(args[i], k[i - 2]) || k[i - 2].size() > SDK_PAD_KEY_MAX) return keysUsage();
    }
    const u8 index = static_cast<u8>(idx);
    const std::string& what = args[0];
    const bool known = (what == "load-master" && k.size() == 1) || (what == "load-work" && k.size() == 3) ||
                       (what == "load-dukpt" && k.size() == 2 && k[1].size() == SDK_PAD_KSN_LEN);
    if (!known) return keysUsage();
    // Initialised after parsing, so a usage error never touches the terminal.
    if (int rc = init(); rc != 0) return rc;
    s32 ret;
    if (what == "load-master") {
        ret = sdkPadUpMastKey(index, k[0].data(), static_cast<u32>(k[0].size()));
    } else if (what == "load-work") {
        ret = sdkPadUpWorkKey(index, k[0].data(), static_cast<u32>(k[0].size()), k[1].data(),
                              static_cast<u32>(k[1].size()), k[2].data(), static_cast<u32>(k[2].size()));
    } else {
        ret = sdkDownLoadDukptKey(index, static_cast<u32>(k[0].size()), k[0].data(), k[1].data());
    }
    if (ret != 0) return fail(what.c_str(), ret);
    std::printf("%s: slot %ld loaded\n", what.c_str(), idx);
    return 0;
}

int macUsage() {
    std::fprintf(stderr,
                 "usage: tarvix mac INDEX MODE HEX | --text TEXT\n  modes 0 ISO 9797-1 alg. 1, 1 alg. 3, 2 X9.19\n");
    return 2;
}

int mac(const tool::Args& args) {
    long idx = 0, mode = 0;
    if (args.size() < 3 || !number(args[0], 0, 255, idx) || !number(args[1], 0, 255, mode)) return macUsage();
    std::vector<u8> data;
    if (args[2] == "--text" && args.size() == 4) {
        data.assign(args[3].begin(), args[3].end());
    } else if (args.size() != 3 || !hexArg(args[2], data)) {
        return macUsage();
    }
    if (int rc = init(); rc != 0) return rc;
    u8 out[SDK_PAD_MAC_MAX] = {}, len = 0;
    s32 ret = sdkPadNewMac(static_cast<u8>(idx), static_cast<u8>(mode), data.data(), static_cast<u32>(data.size()), out,
                           &len);
    if (ret != 0) return fail("MAC", ret);
    printHex("MAC: ", out, len);
    return 0;
}

const bool registered =
    tool::registerCommand({"pin", "pin [--pan PAN] [--format 0|1|3|4] [--dukpt]   PIN entry and its block", pin}) &&
    tool::registerCommand({"keys", "keys load-master|load-work|load-dukpt INDEX ...   test keys", keys}) &&
    tool::registerCommand({"mac", "mac INDEX MODE HEX|--text TEXT   MAC by the PIN pad", mac});

}  // namespace
