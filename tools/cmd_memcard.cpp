// "tarvix memcard": the synchronous memory cards in a contact slot, one table row per kind.
#include <cstdio>
#include <string>
#include <vector>

#include "connection.h"
#include "field_card.h"
#include "line.h"
#include "report.h"
#include "table.h"
#include "tarvix/memcard.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kUsage;
using tool::Line;
using tool::locked;
using tool::report;

// How one kind reads, writes and verifies; zone is the card's zone (or the AT24 type byte).
struct Kind {
    const char* name;
    // Exact length of the security code in bytes, 0 where verify is nullptr.
    std::size_t codeLen;
    // Inclusive limits that memcard applies to ADDR and to the byte count. For kinds with one-byte
    // addresses both must stay at 255, because their calls narrow the values with n8.
    unsigned long maxAddr, maxRead;
    s32 (*init)(u8 slot);
    s32 (*read)(u8 slot, u8 zone, u32 addr, u32 len, u8* out);
    s32 (*write)(u8 slot, u8 zone, u32 addr, u32 len, const u8* data);
    s32 (*verify)(u8 slot, u8 zone, const u8* code);  // nullptr: the kind has no code
};

// Cuts to the low byte without a check; it relies on the 255 limits in the rows that use it.
u8 n8(u32 v) { return static_cast<u8>(v); }

// Each row adapts one card's SDK calls to the common signatures of Kind. The lambdas capture
// nothing, so they convert to plain function pointers, and they drop the zone where the SDK call
// has none. at88sc1604 uses it only for the code. Where the signature already fits, the SDK
// function stands there directly.
const Kind kKinds[] = {
    {"at24", 0, 0xFFFF, SDK_MEMCARD_READ_MAX, sdkAt24xxInit,
     [](u8 s, u8 z, u32 a, u32 n, u8* o) { return sdkAt24xxReadData(s, z, a, n, o); },
     [](u8 s, u8 z, u32 a, u32 n, const u8* d) { return sdkAt24xxWriteData(s, z, a, n, d); }, nullptr},
    {"at88sc102", 2, 255, 255, sdkAt88sc102Init,
     [](u8 s, u8, u32 a, u32 n, u8* o) { return sdkAt88sc102ReadData(s, n8(a), n8(n), o); },
     [](u8 s, u8, u32 a, u32 n, const u8* d) { return sdkAt88sc102WriteData(s, n8(a), n8(n), d); },
     [](u8 s, u8, const u8* c) { return sdkAt88sc102VerifyKey(s, c); }},
    {"at88sc153", 3, 255, 255, sdkAt88sc153Init,
     [](u8 s, u8 z, u32 a, u32 n, u8* o) { return sdkAt88sc153ReadData(s, z, n8(a), n8(n), o); },
     [](u8 s, u8 z, u32 a, u32 n, const u8* d) { return sdkAt88sc153WriteData(s, z, n8(a), n8(n), d); },
     sdkAt88sc153VerifyKey},
    {"at88sc1604", 2, 0xFFFF, SDK_AT88SC1604_READ_MAX, sdkAt88sc1604Init,
     [](u8 s, u8, u32 a, u32 n, u8* o) { return sdkAt88sc1604ReadData(s, a, n, o); },
     [](u8 s, u8, u32 a, u32 n, const u8* d) { return sdkAt88sc1604WriteData(s, a, n, d); },
     [](u8 s, u8 z, const u8* c) { return sdkAt88sc1604VerifyKey(s, z, c); }},
    {"at88sc1608", 3, 255, 255, sdkAt88sc1608Init,
     [](u8 s, u8 z, u32 a, u32 n, u8* o) { return sdkAt88sc1608ReadData(s, z, n8(a), n8(n), o); },
     [](u8 s, u8 z, u32 a, u32 n, const u8* d) { return sdkAt88sc1608WriteData(s, z, n8(a), n8(n), d); },
     sdkAt88sc1608VerifyKey},
    {"sle4428", 2, 0xFFFF, SDK_MEMCARD_READ_MAX, sdkSle4428Init,
     [](u8 s, u8, u32 a, u32 n, u8* o) { return sdkSle4428ReadData(s, a, n, o); },
     [](u8 s, u8, u32 a, u32 n, const u8* d) { return sdkSle4428WriteData(s, a, n, d); },
     [](u8 s, u8, const u8* c) { return sdkSle4428VerifyKey(s, c); }},
    {"sle4442", 3, 255, 255, sdkSle4442Init,
     [](u8 s, u8, u32 a, u32 n, u8* o) { return sdkSle4442ReadData(s, n8(a), n8(n), o); },
     [](u8 s, u8, u32 a, u32 n, const u8* d) { return sdkSle4442WriteData(s, n8(a), n8(n), d); },
     [](u8 s, u8, const u8* c) { return sdkSle4442VerifyKey(s, c); }},
};

int memcard(const Command& self, const Args& args) {
    Line line(self, args);
    std::string type;
    unsigned long slot = 0, zone = 0, addr = 0, len = 0;
    std::string codeText;
    // Allows for the action and up to two operands; the exact number depends on the action and is
    // checked further down.
    if (!line.option("--type", type) || !line.numberOption("--slot", 3, slot) ||
        !line.numberOption("--zone", 0xFFFF, zone) || !line.option("--code", codeText) || !line.positional(1, 3) ||
        !line.oneOf(0, "action", {"read", "write", "verify"}))
        return kUsage;
    // Stays null when --type is missing as well as when it is unknown, since no row has an empty
    // name.
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (type == k.name) kind = &k;
    }
    if (kind == nullptr) return line.refuse("--type '%s' is not a memory card kind", type.c_str()), kUsage;
    const std::string verb = line[0];
    std::vector<u8> code, data;
    if (verb == "verify") {
        if (line.size() != 2) return line.refuse("verify needs CODE"), kUsage;
        // The operand takes the place of any --code value, so verify shares the parsing and
        // presenting below with the other two actions.
        codeText = line[1];
    }
    if (!codeText.empty()) {
        if (kind->verify == nullptr) return line.refuse("%s cards have no security code", kind->name), kUsage;
        // A second Line wraps the code text as its only argument, so the hex parser for positional
        // arguments can be used on an option's value too.
        Line codeLine(self, {codeText});
        if (!codeLine.hex(0, "CODE", kind->codeLen, code)) return kUsage;
        // Rejects a code that is too short: FFFF is 2 bytes, while sle4442 wants 3. This happens
        // before the card is touched, because a wrong code presented to it uses up a try.
        if (code.size() != kind->codeLen)
            return line.refuse("the %s code is %zu bytes", kind->name, kind->codeLen), kUsage;
    }
    // The size test has to come first, as it stops the evaluation before operands 1 and 2 are
    // fetched when they are absent. The return line repeats it to tell the two failures apart:
    // only a wrong count gets the "needs" message.
    if (verb == "read" && (line.size() != 3 || !line.number(1, "ADDR", kind->maxAddr, addr) ||
                           !line.number(2, "LEN", kind->maxRead, len)))
        return line.size() != 3 ? (line.refuse("read needs ADDR LEN"), kUsage) : kUsage;
    if (verb == "write" &&
        (line.size() != 3 || !line.number(1, "ADDR", kind->maxAddr, addr) || !line.hex(2, "HEX", kind->maxRead, data)))
        return line.size() != 3 ? (line.refuse("write needs ADDR HEX"), kUsage) : kUsage;

    // Everything above works on the arguments alone, so a usage error ends the command without
    // contacting the SP.
    if (int e = tool::connect(); e != kOk) return e;
    const u8 s = static_cast<u8>(slot), z = static_cast<u8>(zone);
    if (int e = report("card set-up", locked("memory card init", [&] { return kind->init(s); })); e != kOk) return e;
    // An empty code means none was given. Otherwise it is presented after the set-up and before
    // any read or write, and a refusal ends the command, so no data is written after a rejected
    // code.
    if (!code.empty()) {
        if (int e = report("code", locked("memory card verify", [&] { return kind->verify(s, z, code.data()); }));
            e != kOk)
            return e;
        // With read or write an accepted code is passed over silently, which leaves their output
        // to the data alone.
        if (verb == "verify") std::printf("code accepted\n");
    }
    if (verb == "write")
        return report("write", locked("memory card write", [&] {
                          return kind->write(s, z, static_cast<u32>(addr), static_cast<u32>(data.size()), data.data());
                      }));
    // Only verify gets past this point without being read, as its work was done when the code was
    // presented.
    if (verb != "read") return kOk;
    static u8 out[SDK_MEMCARD_READ_MAX];
    const int e = report("read", locked("memory card read", [&] {
                             return kind->read(s, z, static_cast<u32>(addr), static_cast<u32>(len), out);
                         }));
    // Printed only after success; otherwise out may not hold what the card contains.
    if (e == kOk) tool::printBytes(out, len);
    return e;
}

// The initialiser runs during static initialisation, so the command is registered without a call
// from elsewhere.
const bool registered = tool::registerCommand(
    {"memcard", "--type KIND [--slot N] [--zone Z] read ADDR LEN | write ADDR HEX | verify CODE [--code CODE]",
     "memory card in a contact slot",
     "--type KIND  at24, at88sc102, at88sc153, at88sc1604, at88sc1608, sle4428 or sle4442\n"
     "--slot N     contact slot 0..3 (default 0)\n"
     "--zone Z     zone of AT88SC153/1604/1608 cards, or the AT24 type byte (default 0)\n"
     "read         prints LEN bytes from ADDR (one-byte addresses: 0..255; AT24, AT88SC1604 and\n"
     "             SLE4428: 0..65535)\n"
     "write HEX    writes the bytes at ADDR; most cards need --code first\n"
     "verify CODE  presents the security code (2 or 3 bytes by kind); a wrong one uses a try\n"
     "--code CODE  presents the code before a read or write\n",
     memcard});

}  // namespace
