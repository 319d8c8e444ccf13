// "tarvix mifare | ntag": blocks and values of a Mifare Classic card, pages of an NTAG, on the
// card in the contactless field.
#include <cstdio>
#include <string>
#include <vector>

#include "connection.h"
#include "field_card.h"
#include "line.h"
#include "report.h"
#include "table.h"
#include "tarvix/errors.h"
#include "tarvix/mifare.h"
#include "tarvix/rf.h"
#include "tarvix/system.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kUsage;
using tool::Line;
using tool::locked;

// These are the card's own authentication command codes, and the letter in --key selects which one
// goes to sdkMifVerifyKey.
constexpr u8 kKeyA = 0x60, kKeyB = 0x61;
constexpr u8 kDecrement = 0xC0, kIncrement = 0xC1;

// Exactly want bytes of hexadecimal text.
bool exactHex(const Line& line, std::size_t i, const char* what, std::size_t want, std::vector<u8>& out) {
    // The reader gets want as its limit, and the size test below then refuses shorter input. A
    // five-byte key, for example, ends with "must be 6 bytes, not 5".
    if (!line.hex(i, what, want, out)) return false;
    if (out.size() != want) return line.refuse("%s must be %zu bytes, not %zu", what, want, out.size());
    return true;
}

// Everything typed is checked before cardInField, so a bad command line never reaches the card.
// After that the order is fixed: find the card, open the sector with the key, then read, write or
// change the block.
int mifare(const Command& self, const Args& args) {
    Line line(self, args);
    std::string keyText = "A:FFFFFFFFFFFF";
    unsigned long block = 0, amount = 0;
    if (!line.option("--key", keyText) || !line.positional(2, 4) ||
        !line.oneOf(0, "action", {"read", "write", "value"}) || !line.number(1, "BLOCK", 255, block))
        return kUsage;
    const std::string verb = line[0];
    // The length test comes first because keyText[1] is read next. In "B:A0A1A2A3A4A5" the letter
    // is at 0, the colon at 1 and the key starts at 2.
    if (keyText.size() < 2 || keyText[1] != ':' || (keyText[0] != 'A' && keyText[0] != 'B'))
        return line.refuse("--key '%s' is not A:KEY or B:KEY", keyText.c_str()), kUsage;
    std::vector<u8> key, data;
    // Wrapping the key text in a Line of one argument lets exactHex check it like a positional
    // argument and report errors the same way.
    Line keyLine(self, {keyText.substr(2)});
    if (!exactHex(keyLine, 0, "KEY", SDK_MIF_KEY_LEN, key)) return kUsage;
    std::string op = "get";
    // positional(2, 4) admits the longest form of value, so each action has to check its own
    // count. For read, line[2] is the first argument too many.
    if (verb == "read" && line.size() != 2) return line.refuse("unexpected argument '%s'", line[2].c_str()), kUsage;
    // The count is tested first, so line[2] is parsed only when it exists. exactHex reports its
    // own errors, which is why the message below is for a wrong count alone.
    if (verb == "write" && (line.size() != 3 || !exactHex(line, 2, "HEX16", SDK_MIF_BLOCK_LEN, data))) {
        if (line.size() != 3) line.refuse("write needs BLOCK HEX16");
        return kUsage;
    }
    // Without an operation, "value BLOCK" keeps the default "get".
    if (verb == "value" && line.size() > 2) {
        if (!line.oneOf(2, "operation", {"get", "inc", "dec"})) return kUsage;
        op = line[2];
        // Here the size is 3 or 4. "value 4 inc" gives false != true and is refused, and so does
        // "value 4 get 7" with true != false.
        if ((op == "get") != (line.size() == 3)) return line.refuse("inc and dec need N, get takes none"), kUsage;
        // The limit is the largest s32, so the cast further down cannot turn N negative.
        if (op != "get" && !line.number(3, "N", 0x7FFFFFFF, amount)) return kUsage;
    }
    if (int e = tool::cardInField(); e != kOk) return e;
    const u8 b = static_cast<u8>(block);
    const u8 which = keyText[0] == 'A' ? kKeyA : kKeyB;
    // A Classic card opens a sector only after authentication, so this must succeed before any
    // block access. The key is checked against the same block that is used afterwards.
    if (int e = tool::report(
            "key", locked("sdkMifVerifyKey", [&] { return sdkMifVerifyKey(which, b, key.data(), SDK_MIF_KEY_LEN); }));
        e != kOk)
        return e;
    if (verb == "read") {
        u8 out[SDK_MIF_BLOCK_LEN];
        const int e = tool::report("read", locked("sdkMifReadBlock", [&] { return sdkMifReadBlock(b, out); }));
        // out is not initialised, so it is printed only after a successful read.
        if (e == kOk) tool::printBytes(out, sizeof out);
        return e;
    }
    if (verb == "write")
        return tool::report("write", locked("sdkMifWriteBlock", [&] { return sdkMifWriteBlock(b, data.data()); }));
    // inc and dec do not return on success. They fall through to the read below, so the number
    // printed is the one after the change.
    if (op != "get") {
        const u8 code = op == "inc" ? kIncrement : kDecrement;
        if (int e = tool::report(
                "value operation",
                locked("sdkMifValueOperate", [&] { return sdkMifValueOperate(b, code, static_cast<s32>(amount)); }));
            e != kOk)
            return e;
    }
    s32 v = 0;
    const int e = tool::report("value read", locked("sdkMifReadValue", [&] { return sdkMifReadValue(b, &v); }));
    if (e == kOk) std::printf("%d\n", static_cast<int>(v));
    return e;
}

int ntag(const Command& self, const Args& args) {
    Line line(self, args);
    std::string pwdText;
    unsigned long page = 0, last = 0;
    if (!line.option("--pwd", pwdText) || !line.positional(2, 3) || !line.oneOf(0, "action", {"read", "write"}) ||
        !line.number(1, "PAGE", 255, page))
        return kUsage;
    std::vector<u8> pwd, data;
    // An empty text means no password was given. pwd then stays empty and the password step is
    // skipped.
    if (!pwdText.empty()) {
        Line pwdLine(self, {pwdText});
        if (!exactHex(pwdLine, 0, "--pwd", SDK_NTAG_PWD_LEN, pwd)) return kUsage;
    }
    // With LAST left out, the range is the single page PAGE.
    last = page;
    if (line[0] == "read" && line.size() == 3) {
        if (!line.number(2, "LAST", 255, last)) return kUsage;
        // Equal numbers are accepted and read one page, while "read 9 4" stops here.
        if (last < page) return line.refuse("LAST %lu is before PAGE %lu", last, page), kUsage;
    }
    if (line[0] == "write" && (line.size() != 3 || !exactHex(line, 2, "HEX8", SDK_NTAG_PAGE_LEN, data))) {
        if (line.size() != 3) line.refuse("write needs PAGE HEX8");
        return kUsage;
    }
    if (int e = tool::cardInField(); e != kOk) return e;
    // The password goes to the card before any page is touched, and a refusal ends the command.
    if (!pwd.empty()) {
        if (int e = tool::report("password", locked("sdkNtagVerifyKey", [&] { return sdkNtagVerifyKey(pwd.data()); }));
            e != kOk)
            return e;
    }
    const u8 p = static_cast<u8>(page);
    if (line[0] == "write")
        return tool::report("write", locked("sdkNtagFastWrite", [&] { return sdkNtagFastWrite(p, data.data()); }));
    // Room for the widest range the arguments allow, pages 0 to 255. Being static keeps the buffer
    // off the stack.
    static u8 out[256 * SDK_NTAG_PAGE_LEN];
    u32 len = 0;
    const int e = tool::report(
        "read", locked("sdkNtagFastRead", [&] { return sdkNtagFastRead(p, static_cast<u8>(last), out, &len); }));
    if (e != kOk) return e;
    // One line per page, numbered from PAGE. Reading 4 to 6 with len 12 gives i = 0, 4, 8 and the
    // labels 4, 5, 6.
    for (u32 i = 0; i < len; i += SDK_NTAG_PAGE_LEN) {
        std::printf("%3lu: ", page + i / SDK_NTAG_PAGE_LEN);
        // If len is not a multiple of the page size, the last line prints just the bytes that
        // remain.
        tool::printBytes(out + i, len - i < SDK_NTAG_PAGE_LEN ? len - i : SDK_NTAG_PAGE_LEN);
    }
    return kOk;
}

// The constant exists so that registerCommand runs during static initialisation, before main looks
// for a command.
const bool registeredMifare = tool::registerCommand(
    {"mifare", "read BLOCK | write BLOCK HEX16 | value BLOCK [get|inc N|dec N] [--key A:KEY]", "Mifare Classic card",
     "BLOCK        block number 0..255 of the card found in the field\n"
     "read         prints the block's 16 bytes\n"
     "write HEX16  writes 16 bytes (32 hexadecimal digits)\n"
     "value        prints the value block as a signed number; inc N / dec N (0..2147483647) first\n"
     "             change it by N\n"
     "--key A:KEY  the key that opens the block's sector, A or B and 6 bytes (12 hexadecimal digits);\n"
     "             default A:FFFFFFFFFFFF\n",
     mifare});
const bool registeredNtag =
    tool::registerCommand({"ntag", "read PAGE [LAST] | write PAGE HEX8 [--pwd HEX8]", "NTAG pages",
                           "PAGE, LAST   page numbers 0..255 of the card found in the field\n"
                           "read         prints the pages PAGE to LAST (default PAGE), 4 bytes each\n"
                           "write HEX8   writes one page of 4 bytes (8 hexadecimal digits)\n"
                           "--pwd HEX8   the 4-byte password, checked first\n",
                           ntag});

}  // namespace
