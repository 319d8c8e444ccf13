// "tarvix pin | keys | mac": PIN entry with its enciphered block, test keys into the PIN pad, and
// MACs the PIN pad computes. Keys here are test keys: a production key never goes on a command line.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connection.h"
#include "line.h"
#include "pad_sim.h"
#include "report.h"
#include "table.h"
#include "tarvix/link.h"
#include "tarvix/pad.h"
#include "tarvix/system.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kUsage;
using tool::Line;
using tool::locked;

// The longest wait for a PIN is 60000 / 200 = 300 pauses between polls.
constexpr u32 kPinWaitMs = 60000, kPollMs = 200;

void printHex(const char* title, const u8* p, std::size_t n) {
    std::printf("%s", title);
    for (std::size_t i = 0; i < n; ++i) std::printf("%02X", p[i]);
    std::printf("\n");
}

// Argument i as hexadecimal bytes, or as the hexadecimal text of the file named after '@'.
bool keyArg(const Command& self, const Line& line, std::size_t i, const char* what, std::vector<u8>& out) {
    // A key can come from a file so that long values need not be typed. All white space in the
    // file is dropped, so the digits may be grouped or spread over lines.
    std::string text = line[i];
    if (!text.empty() && text[0] == '@') {
        std::ifstream f(text.substr(1));
        if (!f) return line.refuse("%s: cannot read %s", what, text.c_str() + 1);
        std::stringstream s;
        s << f.rdbuf();
        text.clear();
        for (char c : s.str()) {
            // The cast is required: isspace is undefined for negative values, which a plain char
            // can hold.
            if (!std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
        }
    }
    // Text from either source is put into a Line of its own, so typed and file keys pass the same
    // hexadecimal check.
    Line one(self, {text});
    return one.hex(0, what, SDK_PAD_KEY_MAX, out);
}

// Starts the entry, then asks for the finished block again and again until the keypad answers or
// time runs out. This code receives the enciphered block only, never the PIN.
int pin(const Command& self, const Args& args) {
    Line line(self, args);
    std::string pan = "5555555551234567", keys = "1234E";
    unsigned long format = 0, index = 1;
    bool dukpt = false;
    if (!line.option("--pan", pan) || !line.numberOption("--format", 4, format) ||
        !line.numberOption("--index", 255, index) || !line.option("--keys", keys) || !line.flag("--dukpt", dukpt) ||
        !line.positional(0, 0))
        return kUsage;
    // numberOption admits 0 to 4, so the one format in that range that is not offered must be
    // excluded here.
    if (format == 2) return line.refuse("--format 2 is the card's own plaintext block: 0, 1, 3 or 4"), kUsage;
    if (pan.empty() || pan.size() > 19 || pan.find_first_not_of("0123456789") != std::string::npos)
        return line.refuse("--pan '%s' is not 1 to 19 digits", pan.c_str()), kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    // The entry is opened before any key is fed or the prompt is shown, so that the presses find
    // it waiting.
    if (int e = tool::report("PIN entry start", locked("sdkPadInputPin", [] { return sdkPadInputPin(4, 12, 60, 0); }));
        e != kOk)
        return e;
    if (tool::onSimulator()) {
        std::printf("keying %zu presses on the simulator's keypad\n", keys.size());
        // The simulator has no one at its keypad, so the presses are supplied here. The default
        // "1234E" is four digits and Enter.
        tool::simFeed(tool::kSimKeys, keys);
    } else {
        std::printf("enter the PIN on the terminal's keypad\n");
    }
    // Without the flush, output to a pipe or file could stay in the buffer during the whole wait
    // and the prompt would come too late.
    std::fflush(stdout);
    u8 block[SDK_PAD_PIN_BLOCK_MAX] = {}, ksn[SDK_PAD_KSN_LEN] = {};
    u8 len = 0;
    const u8* p = reinterpret_cast<const u8*>(pan.c_str());
    const u8 idx = static_cast<u8>(index), fmt = static_cast<u8>(format);
    s32 ret = 0;
    // waited adds up the pauses, not the time spent in the calls. The block is requested at 0,
    // 200, 400 and so on up to 60000, at most 301 times.
    for (u32 waited = 0;; waited += kPollMs) {
        // The lock is taken for each poll and is free during the pause. The DUKPT call fills block
        // and ksn but has no length to return, so len stays 0 on that path.
        ret = locked("PIN block", [&] {
            return dukpt ? sdkPedDukptGetOnlinePin(idx, static_cast<u8>(pan.size()), p, fmt, 0, block, ksn)
                         : sdkPedGetPinBlock(idx, p, static_cast<u32>(pan.size()), fmt, 0, block, &len);
        });
        // Any answer other than "pending" ends the loop, be it success or an error. After the last
        // poll ret may still be "pending", which counts as a failure below.
        if (ret != SDK_PAD_PINPENDING || waited >= kPinWaitMs) break;
        sdkSysDelayMs(kPollMs);
    }
    if (ret != 0) {
        // Closes an entry that may still be open, so the keypad is not left waiting. The error
        // reported is the one in ret, not the result of the cancel.
        locked("sdkPadInputCancel", sdkPadInputCancel);
        return tool::report("PIN block", ret);
    }
    // The DUKPT length is a constant because len is not set there. Otherwise len tells how much of
    // block is valid, which depends on the format.
    printHex("PIN block: ", block, dukpt ? SDK_PAD_DUKPT_BLOCK_LEN : len);
    if (dukpt) printHex("KSN: ", ksn, SDK_PAD_KSN_LEN);
    return kOk;
}

// Checks the action, the number of keys and every key's text before connecting, so a mistake in
// the last key leaves the PIN pad unchanged.
int keys(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long index = 0;
    if (!line.positional(3, 5) || !line.oneOf(0, "action", {"load-master", "load-work", "load-dukpt"}) ||
        !line.number(1, "INDEX", 255, index))
        return kUsage;
    const std::string what = line[0];
    // The number of key arguments each action takes: one master key, three working keys, or a
    // DUKPT key with its serial number.
    const std::size_t want = what == "load-master" ? 1 : what == "load-work" ? 3 : 2;
    // Action and INDEX make up the 2. positional(3, 5) only bounds the total, so "load-work 1 KEY"
    // passes there and is refused here, where 5 are needed.
    if (line.size() != 2 + want) return line.refuse("%s takes INDEX and %zu keys", what.c_str(), want), kUsage;
    std::vector<std::vector<u8>> k(want);
    for (std::size_t i = 0; i < want; ++i) {
        if (!keyArg(self, line, 2 + i, "KEY", k[i])) return kUsage;
    }
    // The load call below passes the serial number without a length, so its size has to be right
    // beforehand.
    if (what == "load-dukpt" && k[1].size() != SDK_PAD_KSN_LEN) return line.refuse("KSN must be 10 bytes"), kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    const u8 idx = static_cast<u8>(index);
    auto n = [&](std::size_t i) { return static_cast<u32>(k[i].size()); };
    s32 ret = locked(what.c_str(), [&] {
        if (what == "load-master") return sdkPadUpMastKey(idx, k[0].data(), n(0));
        // The order is PIN, MAC, data, as on the command line. Swapping two would store them under
        // the wrong use.
        if (what == "load-work") return sdkPadUpWorkKey(idx, k[0].data(), n(0), k[1].data(), n(1), k[2].data(), n(2));
        // This call takes the key's length ahead of its pointer, unlike the two above.
        return sdkDownLoadDukptKey(idx, n(0), k[0].data(), k[1].data());
    });
    if (int e = tool::report(what.c_str(), ret); e != kOk) return e;
    // Names the slot only; no key material is printed.
    std::printf("%s: slot %lu loaded\n", what.c_str(), index);
    return kOk;
}

int mac(const Command& self, const Args& args) {
    Line line(self, args);
    std::string text;
    unsigned long index = 0, mode = 0;
    if (!line.option("--text", text) || !line.positional(2, 3) || !line.number(0, "INDEX", 255, index) ||
        !line.number(1, "MODE", 255, mode))
        return kUsage;
    // The text's bytes are used as they are, without a terminator. When HEX is given instead, text
    // is empty and line.hex fills data.
    std::vector<u8> data(text.begin(), text.end());
    // If both forms are given, the first test decides and HEX is not parsed. If HEX itself is
    // wrong, line.hex has already reported it, so the return adds a message only for the first
    // case.
    if (line.size() == 3 && (!text.empty() || !line.hex(2, "HEX", SDK_PAD_DATA_MAX, data)))
        return text.empty() ? kUsage : (line.refuse("give HEX or --text, not both"), kUsage);
    if (line.size() == 2 && text.empty()) return line.refuse("no data: give HEX or --text TEXT"), kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    u8 out[SDK_PAD_MAC_MAX] = {}, len = 0;
    s32 ret = locked("sdkPadNewMac", [&] {
        return sdkPadNewMac(static_cast<u8>(index), static_cast<u8>(mode), data.data(), static_cast<u32>(data.size()),
                            out, &len);
    });
    if (int e = tool::report("MAC", ret); e != kOk) return e;
    // Prints as many bytes as the PIN pad reported in len, not the whole buffer.
    printHex("MAC: ", out, len);
    return kOk;
}

// The three registrations are chained with &&, so each runs only if the one before it returned
// true. The constant makes them happen during static initialisation.
const bool registered =
    tool::registerCommand({"pin", "[--pan PAN] [--format 0|1|3|4] [--dukpt] [--index N] [--keys KEYS]",
                           "PIN entry on the keypad and its enciphered block",
                           "--pan PAN     the card number the block is formed with (default 5555555551234567)\n"
                           "--format F    ISO 9564 format 0, 1, 3 or 4 (default 0; 4 gives 16 bytes)\n"
                           "--dukpt       the DUKPT block of key slot --index, printed with its KSN\n"
                           "--index N     key slot 0..255 (default 1)\n"
                           "--keys KEYS   on the simulator: the presses keyed (digits, C clear, B backspace,\n"
                           "              E enter, X cancel, T timeout; default 1234E)\n"
                           "prints the enciphered block in hexadecimal; the PIN never leaves the keypad\n",
                           pin}) &&
    tool::registerCommand({"keys",
                           "load-master INDEX KEY | load-work INDEX PINKEY MACKEY DATAKEY | load-dukpt INDEX IPEK KSN",
                           "test keys into the PIN pad",
                           "INDEX        key slot 0..255\n"
                           "KEY ...      hexadecimal, or @FILE holding the hexadecimal text; at most 255 bytes\n"
                           "load-master  a master key in the clear\n"
                           "load-work    the PIN, MAC and data keys, each enciphered under the slot's master key\n"
                           "load-dukpt   a DUKPT initial key and its 10-byte key serial number\n"
                           "test keys only: a production key never goes on a command line\n",
                           keys}) &&
    tool::registerCommand({"mac", "INDEX MODE HEX | INDEX MODE --text TEXT", "a MAC computed by the PIN pad",
                           "INDEX        key slot 0..255 whose MAC key is used\n"
                           "MODE         0 ISO 9797-1 algorithm 1, 1 algorithm 3, 2 ANSI X9.19 (on the simulator)\n"
                           "HEX / TEXT   the data, as hexadecimal bytes or as text\n"
                           "prints the MAC in hexadecimal\n",
                           mac});

}  // namespace
