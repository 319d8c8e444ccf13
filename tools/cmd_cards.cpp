// "tarvix icc|rf|thaiid": the contact slot, the contactless field and the Thai ID card; with the
// virtual SP also cards put in and taken out while it runs.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card_reader.h"
#include "connection.h"
#include "line.h"
#include "masked.h"
#include "report.h"
#include "simulator.h"
#include "table.h"
#include "tarvix/icc.h"
#include "tarvix/rf.h"
#include "tarvix/thaiid.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;
using tool::locked;

// Implements three card commands with one common course. A Line checks the arguments and returns
// kUsage before anything is contacted, tool::connect() comes next, and each SDK call then goes
// through locked(), with tool::report() turning its code into the exit code. The actions that
// place or take out virtual cards go to simPlaceCard instead and return before connect(). The
// constants at the end register the handlers through their initialisers.
constexpr unsigned long kSlotMax = 255;

// Prints the bytes unmasked, so it serves ATR, UID, info and ATS; APDU answers go through
// printAnswer.
void printHex(const char* title, const u8* p, std::size_t n) {
    std::printf("%s (%zu):", title, n);
    for (std::size_t i = 0; i < n; ++i) std::printf(" %02X", p[i]);
    std::printf("\n");
}

// An APDU answer, PANs masked.
void printAnswer(const u8* p, std::size_t n) { std::printf("response (%zu): %s\n", n, tool::maskedHex(p, n).c_str()); }

int icc(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long slot = 0;
    std::string reader;
    if (!line.numberOption("--slot", kSlotMax, slot) || !line.option("--reader", reader) || !line.positional(1, 2) ||
        !line.oneOf(0, "action", {"reset", "apdu", "off", "insert", "eject"}))
        return kUsage;
    const std::string action = line[0];
    const bool takesValue = action == "apdu" || action == "insert";
    if (takesValue != (line.size() == 2)) {
        if (takesValue) line.refuse("%s needs %s", action.c_str(), action == "apdu" ? "HEX" : "KIND");
        if (!takesValue) line.refuse("unexpected argument '%s'", line[1].c_str());
        return kUsage;
    }
    std::vector<u8> apdu;
    if (action == "apdu" && !line.hex(1, "HEX", SDK_ICC_APDU_MAX, apdu)) return kUsage;
    const u8 s = static_cast<u8>(slot);
    if (!reader.empty()) {
        if (action != "apdu")
            return line.refuse("--reader takes apdu only (the reader resets the card itself)"), kUsage;
        if (int e = tool::reader::open(reader); e != kOk) return e;
        static u8 rsp[SDK_ICC_RSP_MAX];
        u32 len = sizeof rsp;
        const s32 ret = tool::reader::exchange(apdu.data(), static_cast<u32>(apdu.size()), rsp, &len);
        if (ret == 0) printAnswer(rsp, len);
        const char* why = tool::reader::failure();
        tool::reader::close();
        if (ret == 0) return kOk;
        tool::complain("icc apdu: %s", why != nullptr ? why : "the card channel failed");
        return kRefused;
    }
    if (action == "insert") return tool::simPlaceCard("icc insert", s, line[1]);
    if (action == "eject") return tool::simPlaceCard("icc eject", s, "");
    if (int e = tool::connect(); e != kOk) return e;
    if (action == "reset") {
        u8 atr[SDK_ICC_ATR_MAX];
        s32 len = 0;
        const s32 ret = locked("sdkIccReset", [&] { return sdkIccReset(s, &len, atr); });
        if (ret == 0) printHex("ATR", atr, static_cast<std::size_t>(len));
        return tool::report("icc reset", ret);
    }
    if (action == "off") return tool::report("icc off", locked("sdkIccPowerDown", [&] { return sdkIccPowerDown(s); }));
    static u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    const s32 ret = locked("sdkIccExchangeAPDU", [&] {
        return sdkIccExchangeAPDU(s, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len);
    });
    if (ret == 0) printAnswer(rsp, static_cast<std::size_t>(len));
    return tool::report("icc apdu", ret);
}

// Leaves the field switched on whether or not a card was found, unlike rfRemove, which ends by
// switching it off.
int rfSearch() {
    if (int e = tool::report("rf search: field on", locked("sdkRfPowerOn", sdkRfPowerOn)); e != kOk) return e;
    u8 type = 0, uidLen = 0, infoLen = 0;
    u8 uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX];
    s32 ret = locked("sdkRfSearchCard", [&] { return sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info); });
    if (ret != 0) return tool::report("rf search", ret);
    std::printf("card type %02X\n", type);
    // The length comes back as a byte and could exceed the array. A value above SDK_RF_UID_MAX
    // prints no bytes instead of reading past the end; the info line below does the same.
    printHex("UID", uid, uidLen <= SDK_RF_UID_MAX ? uidLen : 0);
    printHex("info", info, infoLen <= SDK_RF_UID_MAX ? infoLen : 0);
    u8 ats[SDK_RF_ATS_MAX];
    s32 atsLen = 0;
    // This last step decides the exit code: a card that was found but does not answer here still
    // has its type, UID and info printed, yet the command reports the failure.
    ret = locked("sdkRfCpuReset", [&] { return sdkRfCpuReset(&atsLen, ats); });
    if (ret == 0) printHex("ATS", ats, static_cast<std::size_t>(atsLen));
    return tool::report("rf search: answer to select", ret);
}

// The SP's removal command waits for the field to be empty; with nothing there the tool says so.
int rfRemove() {
    // If the field cannot be switched on, the function returns at once. Every path after this line
    // reaches the power-down.
    if (int e = tool::report("rf remove: field on", locked("sdkRfPowerOn", sdkRfPowerOn)); e != kOk) return e;
    u8 type = 0, uidLen = 0, infoLen = 0;
    u8 uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX];
    const s32 found =
        locked("sdkRfSearchCard", [&] { return sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info); });
    // Only SDK_RF_NOCARD ends the attempt here. Any other search result goes on to sdkRfMoveCard,
    // whose own code then decides.
    int e = found == SDK_RF_NOCARD ? tool::report("rf remove", found) : kOk;
    if (e == kOk) e = tool::report("rf remove", locked("sdkRfMoveCard", sdkRfMoveCard));
    if (e == kOk) std::printf("card removed\n");
    const int off = tool::report("rf remove: field off", locked("sdkRfPowerDown", sdkRfPowerDown));
    // The first failure wins; the power-down result counts only when everything before it
    // succeeded.
    return e != kOk ? e : off;
}

int rf(const Command& self, const Args& args) {
    Line line(self, args);
    // This command has no options, so positional() refuses anything that looks like one.
    if (!line.positional(1, 2) || !line.oneOf(0, "action", {"search", "apdu", "remove", "present"})) return kUsage;
    const std::string action = line[0];
    const bool takesValue = action == "apdu" || action == "present";
    // The same two-way check as in icc: "present" without KIND and "search" with an extra word are
    // both refused.
    if (takesValue != (line.size() == 2)) {
        if (takesValue) line.refuse("%s needs %s", action.c_str(), action == "apdu" ? "HEX" : "KIND");
        if (!takesValue) line.refuse("unexpected argument '%s'", line[1].c_str());
        return kUsage;
    }
    std::vector<u8> apdu;
    if (action == "apdu" && !line.hex(1, "HEX", SDK_RF_APDU_MAX, apdu)) return kUsage;
    // Uses the fixed position kSimField where the contact slot passes its slot number.
    if (action == "present") return tool::simPlaceCard("rf present", tool::kSimField, line[1]);
    if (int e = tool::connect(); e != kOk) return e;
    if (action == "search") return rfSearch();
    if (action == "remove") return rfRemove();
    u8 rsp[SDK_RF_RSP_MAX];
    s32 len = 0;
    // Sends without switching the field on or searching, so it builds on the state that an earlier
    // "rf search" left behind.
    const s32 ret = locked("sdkRfExchangeAPDU",
                           [&] { return sdkRfExchangeAPDU(apdu.data(), static_cast<u32>(apdu.size()), rsp, &len); });
    if (ret == 0) printAnswer(rsp, static_cast<std::size_t>(len));
    return tool::report("rf apdu", ret);
}

// The card's bytes as text where they are printable, without the field's trailing padding.
void printField(const char* name, const u8* p, std::size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    std::printf("%-8s ", name);
    // Bytes that isprint() rejects become dots, so control codes from the card never reach the
    // terminal. The bytes are unsigned, which keeps them in the range isprint() requires.
    for (std::size_t i = 0; i < n; ++i) std::putchar(std::isprint(p[i]) ? p[i] : '.');
    std::printf("\n");
}

int thaiid(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long slot = 0;
    std::string photoPath;
    // Both options are taken out first; positional(0, 0) then refuses whatever is left.
    if (!line.numberOption("--slot", kSlotMax, slot) || !line.option("--photo", photoPath) || !line.positional(0, 0))
        return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    const u8 s = static_cast<u8>(slot);
    u8 f1[SDK_THAIID_FIELD1_LEN], f2[SDK_THAIID_FIELD2_LEN], f3[SDK_THAIID_FIELD3_LEN], f4[SDK_THAIID_FIELD4_LEN];
    // Filled only when a photograph was asked for, and read below under the same photoPath test.
    static u8 photo[SDK_THAIID_PHOTO_LEN];
    const s32 ret = locked("the Thai ID card", [&] {
        // An empty --photo value counts as no photograph, the same as leaving the option out.
        return photoPath.empty() ? sdkGetThailandIDInfo(s, f1, f2, f3, f4)
                                 : sdkGetThailandIDInfoWithPhoto(s, f1, f2, f3, f4, photo);
    });
    if (ret != 0) return tool::report("thaiid", ret);
    printField("id", f1, sizeof f1);
    printField("name", f2, sizeof f2);
    printField("address", f3, sizeof f3);
    printField("dates", f4, sizeof f4);
    if (!photoPath.empty()) {
        // Opened only after the card was read successfully, so a failed read does not truncate an
        // existing file.
        std::FILE* f = std::fopen(photoPath.c_str(), "wb");
        bool ok = f != nullptr && std::fwrite(photo, 1, sizeof photo, f) == sizeof photo;
        // fclose() stands left of the && so that it runs even after a short write. Its result
        // counts because buffered data may only reach the disk here, for example when the disk is
        // full.
        if (f != nullptr) ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            tool::complain("thaiid: cannot write %s: %s", photoPath.c_str(), std::strerror(errno));
            return kRefused;
        }
        std::printf("photograph: %zu bytes written to %s\n", sizeof photo, photoPath.c_str());
    }
    return kOk;
}

const bool registeredIcc = tool::registerCommand(
    {"icc", "[--slot N] reset|apdu HEX|off|insert KIND|eject | --reader NAME|INDEX apdu HEX", "contact card",
     "--slot N    the card slot 0..255 (default 0, the customer slot)\n"
     "--reader R  the card in PC/SC reader R instead (a name or an index of 'tarvix readers'; apdu only):\n"
     "            the command goes whole, answered whole (61 XX and 6C XX followed, case 4 on T=0)\n"
     "reset       powers the card and prints its ATR (at most 30 bytes)\n"
     "apdu HEX    sends one command APDU (hexadecimal, spaces allowed, at most 3085 bytes) and prints\n"
     "            the response with SW1 SW2 last\n"
     "off         powers the card down\n"
     "insert KIND virtual SP only: puts a card of KIND (see tarvix-spsim --help) into the slot\n"
     "eject       virtual SP only: takes the slot's card out\n",
     icc});
const bool registeredRf = tool::registerCommand(
    {"rf", "search|apdu HEX|remove|present KIND", "contactless card",
     "search        switches the field on, finds one card and prints its type, UID, info and ATS\n"
     "apdu HEX      sends one command APDU (at most 3086 bytes) and prints the response (at most 512)\n"
     "remove        waits for the card to leave the field (the virtual SP takes it out), field off;\n"
     "              with no card in the field it says so\n"
     "present KIND  virtual SP only: a card of KIND enters the field (cards there leave first)\n",
     rf});
const bool registeredThai =
    tool::registerCommand({"thaiid", "[--slot N] [--photo FILE]", "read a Thai national ID card",
                           "--slot N      the contact slot 0..255 holding the card (default 0)\n"
                           "--photo FILE  also reads the photograph and writes its 5100 bytes to FILE\n"
                           "Prints the four fields (id, name, address, dates) as text.\n",
                           thaiid});

}  // namespace
