// "tarvix desfire": applications and files of the DESFire card in the contactless field.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "memory_cards.h"
#include "tarvix/desfire.h"

namespace {

using namespace tool::cards;

constexpr u8 kAesKeys = 0x82;  // two AES keys
constexpr u8 kSettings = 0x0F;
const u8 kRightsKey0[SDK_DESFIRE_RIGHTS_LEN] = {0x00, 0x00};

int usage() {
    std::fprintf(stderr,
                 "usage: tarvix desfire apps | files AID | auth [AID] | read AID FILE [OFFSET LENGTH]\n"
                 "       | write AID FILE OFFSET HEX | create AID [FILE SIZE]   [--key des|iso|aes:KEYNO:HEX]\n");
    return 2;
}

struct Key {
    std::string kind;
    long number = 0;
    std::vector<u8> bytes;
};

bool parseKey(const std::string& text, Key& k) {
    std::size_t a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    k.kind = text.substr(0, a);
    return (k.kind == "des" || k.kind == "iso" || k.kind == "aes") &&
           number(text.substr(a + 1, b - a - 1), 0, 13, k.number) && hexBytes(text.substr(b + 1), k.bytes) &&
           (k.bytes.size() == 8 || k.bytes.size() == 16 || k.bytes.size() == 24);
}

s32 authenticate(const Key& k) {
    auto auth = k.kind == "des"   ? sdkDesfireAuthenticate
                : k.kind == "iso" ? sdkDesfireAuthenticateISO
                                  : sdkDesfireAuthenticateAES;
    return auth(static_cast<u8>(k.number), k.bytes.data(), static_cast<u32>(k.bytes.size()));
}

void put3(long v, u8* out) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<u8>(v >> (8 * i));
}

// AIDs are written as six hex digits in the card's byte order.
bool parseAid(const std::string& text, std::vector<u8>& aid) { return hexBytes(text, aid, SDK_DESFIRE_AID_LEN); }

int desfire(const tool::Args& given) {
    tool::Args args = given;
    std::string keyText;
    Key key;
    if (!takeFlag(args, "--key", keyText) || args.empty()) return usage();
    if (!keyText.empty() && !parseKey(keyText, key)) return usage();
    const std::string verb = args[0];
    std::vector<u8> aid, data;
    long file = 0, offset = 0, length = 0, size = 0;
    bool ok = (verb == "apps" && args.size() == 1) || (verb == "auth" && args.size() <= 2 && !keyText.empty());
    if (!ok && args.size() >= 2 && parseAid(args[1], aid)) {
        ok = (verb == "files" && args.size() == 2) || (verb == "auth" && args.size() == 2) ||
             (verb == "create" && args.size() == 2) ||
             (verb == "create" && args.size() == 4 && number(args[2], 0, 31, file) &&
              number(args[3], 1, 0xFFFFFF, size)) ||
             (verb == "read" && (args.size() == 3 || args.size() == 5) && number(args[2], 0, 31, file) &&
              (args.size() == 3 ||
               (number(args[3], 0, 0xFFFFFF, offset) && number(args[4], 0, SDK_DESFIRE_DATA_MAX, length)))) ||
             (verb == "write" && args.size() == 5 && number(args[2], 0, 31, file) &&
              number(args[3], 0, 0xFFFFFF, offset) && hexBytes(args[4], data));
    }
    if (!ok || (verb == "auth" && args.size() == 2 && keyText.empty())) return usage();
    if (int ret = cardInField()) return ret;
    s32 ret = 0;
    // The card level (no AID, or creating an application) or the application named.
    const bool atCard = aid.empty() || (verb == "create" && args.size() == 2);
    if (!atCard) {
        ret = sdkDesfireSelectApplication(aid.data());
        if (ret != 0) return fail("application select", ret);
    }
    if (!keyText.empty()) {
        ret = authenticate(key);
        if (ret != 0) return fail("authentication", ret);
    }
    static u8 out[SDK_DESFIRE_DATA_MAX];
    u32 len = 0;
    if (verb == "auth") {
        std::printf("authenticated with key %ld\n", key.number);
        return 0;
    }
    if (verb == "apps" || verb == "files") {
        ret = verb == "apps" ? sdkDesfireGetApplicationIDs(out, &len) : sdkDesfireGetFileIDs(out, &len);
        if (ret != 0) return fail(verb == "apps" ? "application list" : "file list", ret);
        const std::size_t step = verb == "apps" ? SDK_DESFIRE_AID_LEN : 1;
        for (u32 i = 0; i + step <= len; i += static_cast<u32>(step)) {
            for (std::size_t j = 0; j < step; ++j) std::printf("%02X", out[i + j]);
            std::printf("\n");
        }
        return 0;
    }
    if (verb == "create") {
        if (atCard) {
            ret = sdkDesfireCreateApplication(aid.data(), kSettings, kAesKeys);
            return ret != 0 ? fail("application creation", ret) : 0;
        }
        u8 s[3];
        put3(size, s);
        ret = sdkDesfireCreateStdDataFile(static_cast<u8>(file), 0, kRightsKey0, s);
        return ret != 0 ? fail("file creation", ret) : 0;
    }
    u8 o[3], n[3];
    put3(offset, o);
    if (verb == "write") {
        put3(static_cast<long>(data.size()), n);
        ret = sdkDesfireWriteData(static_cast<u8>(file), o, n, data.data());
        return ret != 0 ? fail("write", ret) : 0;
    }
    put3(length, n);
    ret = sdkDesfireReadData(static_cast<u8>(file), o, n, out);
    if (ret != 0) return fail("read", ret);
    // A whole-file read answers as much as the file holds, from the offset on.
    if (length == 0) {
        static u8 settings[SDK_DESFIRE_DATA_MAX];
        u32 slen = 0;
        if (sdkDesfireGetFileSettings(static_cast<u8>(file), settings, &slen) == 0 && slen >= 7)
            length = (settings[4] | (settings[5] << 8) | (settings[6] << 16)) - offset;
    }
    printHex(out, static_cast<std::size_t>(length));
    return 0;
}

const bool registered = tool::registerCommand(
    {"desfire",
     "apps | files AID | auth [AID] | read AID FILE [OFFSET LENGTH] | write AID FILE OFFSET HEX | create AID [FILE "
     "SIZE] [--key des|iso|aes:KEYNO:HEX]: DESFire card",
     desfire});

}  // namespace
