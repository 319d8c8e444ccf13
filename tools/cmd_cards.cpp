// "tarvix icc|rf|thaiid": the contact slot, the contactless field and the Thai ID card.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "tarvix/icc.h"
#include "tarvix/rf.h"
#include "tarvix/thaiid.h"

// Initialisation belongs to the system family; until the library carries it the commands say so.
extern "C" __attribute__((weak)) s32 sdkSysInit(void);

namespace {

bool init() {
    if (sdkSysInit == nullptr) {
        std::fprintf(stderr, "tarvix: this library cannot initialise the SP link\n");
        return false;
    }
    s32 ret = sdkSysInit();
    if (ret != 0) std::fprintf(stderr, "tarvix: initialisation failed: %d\n", static_cast<int>(ret));
    return ret == 0;
}

bool parseHex(const std::string& text, std::vector<u8>& out) {
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ' && c != ':') {
            return false;
        }
    }
    if (digits.empty() || digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<u8>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

void printHex(const char* title, const u8* p, std::size_t n) {
    std::printf("%s (%zu):", title, n);
    for (std::size_t i = 0; i < n; ++i) std::printf(" %02X", p[i]);
    std::printf("\n");
}

int result(const char* what, s32 ret) {
    if (ret != 0) std::printf("%s failed: %d\n", what, static_cast<int>(ret));
    return ret == 0 ? 0 : 1;
}

// "--slot N" anywhere in args (removed from them); slot 0 when absent.
bool takeSlot(tool::Args& args, u8& slot) {
    slot = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--slot") continue;
        if (i + 1 >= args.size() || args[i + 1].size() != 1 ||
            !std::isdigit(static_cast<unsigned char>(args[i + 1][0])))
            return false;
        slot = static_cast<u8>(args[i + 1][0] - '0');
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return true;
}

int iccUsage() {
    std::fprintf(stderr, "usage: tarvix icc [--slot N] reset | apdu HEX | off\n");
    return 2;
}

int icc(const tool::Args& given) {
    tool::Args args = given;
    u8 slot = 0;
    if (!takeSlot(args, slot) || args.empty()) return iccUsage();
    std::vector<u8> apdu;
    if (args[0] == "apdu" && (args.size() != 2 || !parseHex(args[1], apdu))) return iccUsage();
    if (args[0] != "apdu" && (args.size() != 1 || (args[0] != "reset" && args[0] != "off"))) return iccUsage();
    if (!init()) return 1;
    if (args[0] == "reset") {
        u8 atr[SDK_ICC_ATR_MAX];
        s32 len = 0;
        s32 ret = sdkIccReset(slot, &len, atr);
        if (ret == 0) printHex("ATR", atr, static_cast<std::size_t>(len));
        return result("reset", ret);
    }
    if (args[0] == "off") return result("power down", sdkIccPowerDown(slot));
    static u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    s32 ret = sdkIccExchangeAPDU(slot, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len);
    if (ret == 0) printHex("response", rsp, static_cast<std::size_t>(len));
    return result("exchange", ret);
}

int rfUsage() {
    std::fprintf(stderr, "usage: tarvix rf search | apdu HEX | remove\n");
    return 2;
}

int rf(const tool::Args& args) {
    std::vector<u8> apdu;
    if (args.empty()) return rfUsage();
    if (args[0] == "apdu" && (args.size() != 2 || !parseHex(args[1], apdu))) return rfUsage();
    if (args[0] != "apdu" && (args.size() != 1 || (args[0] != "search" && args[0] != "remove"))) return rfUsage();
    if (!init()) return 1;
    if (args[0] == "search") {
        s32 ret = sdkRfPowerOn();
        if (ret != 0) return result("field on", ret);
        u8 type = 0, uidLen = 0, infoLen = 0;
        u8 uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX];
        ret = sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info);
        if (ret != 0) return result("search", ret);
        std::printf("card type %02X\n", type);
        printHex("UID", uid, uidLen <= SDK_RF_UID_MAX ? uidLen : 0);
        printHex("info", info, infoLen <= SDK_RF_UID_MAX ? infoLen : 0);
        u8 ats[SDK_RF_ATS_MAX];
        s32 atsLen = 0;
        ret = sdkRfCpuReset(&atsLen, ats);
        if (ret == 0) printHex("ATS", ats, static_cast<std::size_t>(atsLen));
        return result("answer to select", ret);
    }
    if (args[0] == "remove") {
        s32 ret = sdkRfMoveCard();
        if (ret != 0) return result("card removal", ret);
        std::printf("card removed\n");
        return result("field off", sdkRfPowerDown());
    }
    u8 rsp[SDK_RF_RSP_MAX];
    s32 len = 0;
    s32 ret = sdkRfExchangeAPDU(apdu.data(), static_cast<u32>(apdu.size()), rsp, &len);
    if (ret == 0) printHex("response", rsp, static_cast<std::size_t>(len));
    return result("exchange", ret);
}

// The card's bytes as text where they are printable.
void printField(const char* name, const u8* p, std::size_t n) {
    std::printf("%-8s ", name);
    for (std::size_t i = 0; i < n; ++i) std::putchar(std::isprint(p[i]) ? p[i] : '.');
    std::printf("\n");
}

int thaiid(const tool::Args& given) {
    tool::Args args = given;
    u8 slot = 0;
    std::string photoPath;
    if (!takeSlot(args, slot)) return 2;
    if (args.size() == 2 && args[0] == "--photo") {
        photoPath = args[1];
    } else if (!args.empty()) {
        std::fprintf(stderr, "usage: tarvix thaiid [--slot N] [--photo FILE]\n");
        return 2;
    }
    if (!init()) return 1;
    u8 f1[SDK_THAIID_FIELD1_LEN], f2[SDK_THAIID_FIELD2_LEN], f3[SDK_THAIID_FIELD3_LEN], f4[SDK_THAIID_FIELD4_LEN];
    static u8 photo[SDK_THAIID_PHOTO_LEN];
    s32 ret = photoPath.empty() ? sdkGetThailandIDInfo(slot, f1, f2, f3, f4)
                                : sdkGetThailandIDInfoWithPhoto(slot, f1, f2, f3, f4, photo);
    if (ret != 0) return result("Thai ID read", ret);
    printField("id", f1, sizeof f1);
    printField("name", f2, sizeof f2);
    printField("address", f3, sizeof f3);
    printField("dates", f4, sizeof f4);
    if (!photoPath.empty()) {
        std::FILE* f = std::fopen(photoPath.c_str(), "wb");
        bool ok = f != nullptr && std::fwrite(photo, 1, sizeof photo, f) == sizeof photo;
        if (f != nullptr) ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "tarvix: cannot write %s\n", photoPath.c_str());
            return 1;
        }
        std::printf("photograph: %zu bytes written to %s\n", sizeof photo, photoPath.c_str());
    }
    return 0;
}

const bool registeredIcc = tool::registerCommand({"icc", "[--slot N] reset | apdu HEX | off: contact card", icc});
const bool registeredRf = tool::registerCommand({"rf", "search | apdu HEX | remove: contactless card", rf});
const bool registeredThai =
    tool::registerCommand({"thaiid", "[--slot N] [--photo FILE]: read a Thai national ID card", thaiid});

}  // namespace
