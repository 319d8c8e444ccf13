// "tarvix mifare | ntag": blocks and values of a Mifare Classic card, pages of an NTAG, on the
// card in the contactless field.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "memory_cards.h"
#include "tarvix/mifare.h"
#include "tarvix/rf.h"

namespace {

using namespace tool::cards;

constexpr u8 kKeyA = 0x60, kKeyB = 0x61;
constexpr u8 kDecrement = 0xC0, kIncrement = 0xC1;

int mifareUsage() {
    std::fprintf(stderr,
                 "usage: tarvix mifare read BLOCK | write BLOCK HEX16 | value BLOCK [get | inc N | dec N]"
                 " [--key A:KEY12HEX | B:KEY12HEX]\n");
    return 2;
}

int mifare(const tool::Args& given) {
    tool::Args args = given;
    std::string keyText = "A:FFFFFFFFFFFF";
    if (!takeFlag(args, "--key", keyText) || args.size() < 2) return mifareUsage();
    std::vector<u8> key, data;
    long block = 0, amount = 0;
    if (keyText.size() < 2 || keyText[1] != ':' || (keyText[0] != 'A' && keyText[0] != 'B') ||
        !hexBytes(keyText.substr(2), key, SDK_MIF_KEY_LEN) || !number(args[1], 0, 255, block))
        return mifareUsage();
    const std::string& verb = args[0];
    std::string op = args.size() > 2 ? args[2] : "get";
    bool ok =
        (verb == "read" && args.size() == 2) ||
        (verb == "write" && args.size() == 3 && hexBytes(args[2], data, SDK_MIF_BLOCK_LEN)) ||
        (verb == "value" && args.size() == 2) || (verb == "value" && args.size() == 3 && op == "get") ||
        (verb == "value" && args.size() == 4 && (op == "inc" || op == "dec") && number(args[3], 0, 0x7FFFFFFF, amount));
    if (!ok) return mifareUsage();
    if (int ret = cardInField()) return ret;
    const u8 b = static_cast<u8>(block);
    s32 ret = sdkMifVerifyKey(keyText[0] == 'A' ? kKeyA : kKeyB, b, key.data(), SDK_MIF_KEY_LEN);
    if (ret != 0) return fail("key", ret);
    if (verb == "read") {
        u8 out[SDK_MIF_BLOCK_LEN];
        ret = sdkMifReadBlock(b, out);
        if (ret != 0) return fail("read", ret);
        printHex(out, sizeof out);
        return 0;
    }
    if (verb == "write") {
        ret = sdkMifWriteBlock(b, data.data());
        return ret != 0 ? fail("write", ret) : 0;
    }
    if (op != "get") {
        ret = sdkMifValueOperate(b, op == "inc" ? kIncrement : kDecrement, static_cast<s32>(amount));
        if (ret != 0) return fail("value operation", ret);
    }
    s32 v = 0;
    ret = sdkMifReadValue(b, &v);
    if (ret != 0) return fail("value read", ret);
    std::printf("%d\n", static_cast<int>(v));
    return 0;
}

int ntagUsage() {
    std::fprintf(stderr, "usage: tarvix ntag read PAGE [LAST] | write PAGE HEX8 [--pwd HEX8]\n");
    return 2;
}

int ntag(const tool::Args& given) {
    tool::Args args = given;
    std::string pwdText;
    std::vector<u8> pwd, data;
    long page = 0, last = 0;
    if (!takeFlag(args, "--pwd", pwdText) || args.size() < 2 || !number(args[1], 0, 255, page)) return ntagUsage();
    if (!pwdText.empty() && !hexBytes(pwdText, pwd, SDK_NTAG_PWD_LEN)) return ntagUsage();
    last = page;
    bool ok = (args[0] == "read" && (args.size() == 2 || (args.size() == 3 && number(args[2], page, 255, last)))) ||
              (args[0] == "write" && args.size() == 3 && hexBytes(args[2], data, SDK_NTAG_PAGE_LEN));
    if (!ok) return ntagUsage();
    if (int ret = cardInField()) return ret;
    if (!pwd.empty()) {
        s32 ret = sdkNtagVerifyKey(pwd.data());
        if (ret != 0) return fail("password", ret);
    }
    if (args[0] == "write") {
        s32 ret = sdkNtagFastWrite(static_cast<u8>(page), data.data());
        return ret != 0 ? fail("write", ret) : 0;
    }
    static u8 out[256 * SDK_NTAG_PAGE_LEN];
    u32 len = 0;
    s32 ret = sdkNtagFastRead(static_cast<u8>(page), static_cast<u8>(last), out, &len);
    if (ret != 0) return fail("read", ret);
    for (u32 i = 0; i < len; i += SDK_NTAG_PAGE_LEN) {
        std::printf("%3ld: ", page + static_cast<long>(i / SDK_NTAG_PAGE_LEN));
        printHex(out + i, len - i < SDK_NTAG_PAGE_LEN ? len - i : SDK_NTAG_PAGE_LEN);
    }
    return 0;
}

const bool registeredMifare = tool::registerCommand(
    {"mifare", "read BLOCK | write BLOCK HEX16 | value BLOCK [get|inc N|dec N] [--key A:KEY]: Mifare Classic", mifare});
const bool registeredNtag =
    tool::registerCommand({"ntag", "read PAGE [LAST] | write PAGE HEX8 [--pwd HEX8]: NTAG pages", ntag});

}  // namespace
