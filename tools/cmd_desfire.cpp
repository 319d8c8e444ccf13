// "tarvix desfire": applications and files of the DESFire card in the contactless field.
#include <cstdio>
#include <string>
#include <vector>

#include "connection.h"
#include "field_card.h"
#include "line.h"
#include "report.h"
#include "table.h"
#include "tarvix/desfire.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kUsage;
using tool::Line;
using tool::locked;
using tool::report;

// Checks the whole command line first and only then goes to the card, in a fixed order: card in
// the field, application selected, key authenticated, action carried out. Any step that fails ends
// the command with its exit code. The verb and the number of arguments together decide the action,
// as "create" makes an application with two arguments and a file with four. Numbers travel to the
// card as three bytes made by put3().
constexpr u8 kTwoAesKeys = 0x82;
constexpr u8 kFreeSettings = 0x0F;  // keys changeable, free listing and creation
const u8 kRightsKey0[SDK_DESFIRE_RIGHTS_LEN] = {0x00, 0x00};
// kThreeBytes is the largest value put3() can carry; sizes and offsets are held to it during
// parsing, as higher bits would be dropped silently.
constexpr unsigned long kLastFile = 31, kLastKey = 13, kThreeBytes = 0xFFFFFF;

// Holds a checked kind, number and length only after parseKey() returned true. Without --key it
// keeps its defaults and authenticate() is not called.
struct Key {
    std::string kind;  // des, iso or aes
    unsigned long number = 0;
    std::vector<u8> bytes;
};

// "--key KIND:KEYNO:HEX".
bool parseKey(const Command& self, const std::string& text, Key& k) {
    // Without a first colon b is npos as well, so testing b alone covers both. For "aes:0:00..." a
    // is 3 and b is 5, which makes KEYNO the one character at index 4.
    std::size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    // A second Line over the two parts lets number() and hex() check them, with refusals that name
    // the same command. Index 0 is KEYNO, index 1 the key bytes.
    Line line(self, {a == std::string::npos ? "" : text.substr(a + 1, b == std::string::npos ? b : b - a - 1),
                     b == std::string::npos ? "" : text.substr(b + 1)});
    if (b == std::string::npos) return line.refuse("--key '%s' is not KIND:KEYNO:HEX", text.c_str());
    k.kind = text.substr(0, a);
    if (k.kind != "des" && k.kind != "iso" && k.kind != "aes")
        return line.refuse("--key kind '%s' is not des, iso or aes", k.kind.c_str());
    if (!line.number(0, "KEYNO", kLastKey, k.number) || !line.hex(1, "key", 24, k.bytes)) return false;
    // hex() has only capped the length at 24, so sizes in between, such as 10, are refused here.
    if (k.bytes.size() != 8 && k.bytes.size() != 16 && k.bytes.size() != 24)
        return line.refuse("the key is %zu bytes, not 8, 16 or 24", k.bytes.size());
    return true;
}

// Any kind other than des or iso selects the AES call, which relies on parseKey() having refused
// unknown kinds.
int authenticate(const Key& k) {
    auto auth = k.kind == "des"   ? sdkDesfireAuthenticate
                : k.kind == "iso" ? sdkDesfireAuthenticateISO
                                  : sdkDesfireAuthenticateAES;
    return report("authentication", locked("sdkDesfireAuthenticate", [&] {
                      return auth(static_cast<u8>(k.number), k.bytes.data(), static_cast<u32>(k.bytes.size()));
                  }));
}

// Lowest byte first: 300 is 0x00012C and becomes 2C 01 00. Bits above the third byte are lost.
void put3(unsigned long v, u8* out) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<u8>(v >> (8 * i));
}

// What each action takes after the AID.
struct Shape {
    const char* action;
    bool aid;
    std::size_t min, max;  // positional arguments, the action included
};
constexpr Shape kShapes[] = {{"apps", false, 1, 1},  {"files", true, 2, 2}, {"auth", false, 1, 2},
                             {"create", true, 2, 4}, {"read", true, 3, 5},  {"write", true, 5, 5}};

int desfire(const Command& self, const Args& args) {
    Line line(self, args);
    std::string keyText;
    if (!line.option("--key", keyText) || !line.positional(1, 5) ||
        !line.oneOf(0, "action", {"apps", "files", "auth", "create", "read", "write"}))
        return kUsage;
    const std::string verb = line[0];
    // Stays null for a verb without a row in kShapes and is dereferenced right after the loop, so
    // a verb added to the oneOf() list needs a row there too.
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
        if (verb == s.action) shape = &s;
    }
    // The table counts the action itself, the message does not: "write" has 5 in the table and is
    // told 4. The comma discards the false from refuse() and returns kUsage.
    if (line.size() < shape->min || line.size() > shape->max)
        return line.refuse("%s takes %zu to %zu arguments", verb.c_str(), shape->min - 1, shape->max - 1), kUsage;
    Key key;
    if (!keyText.empty() && !parseKey(self, keyText, key)) return kUsage;
    if (verb == "auth" && keyText.empty()) return line.refuse("auth needs --key"), kUsage;
    std::vector<u8> aid, data;
    if (line.size() >= 2 && !line.hex(1, "AID", SDK_DESFIRE_AID_LEN, aid)) return kUsage;
    // hex() only sets the upper limit, so one or two bytes are caught here. An empty aid can only
    // mean that no AID was given, because hex() refuses empty text.
    if (!aid.empty() && aid.size() != SDK_DESFIRE_AID_LEN) return line.refuse("AID must be 3 bytes"), kUsage;
    unsigned long file = 0, offset = 0, length = 0, size = 0;
    // Only create, read and write get this far with three arguments; the table holds the other
    // verbs to two at most.
    if (line.size() >= 3 && !line.number(2, "FILE", kLastFile, file)) return kUsage;
    // The table allows 2 to 4 arguments for create, but 3 would name a file without its size.
    if (verb == "create" && line.size() == 3) return line.refuse("create AID FILE needs SIZE"), kUsage;
    if (verb == "create" && line.size() == 4 && !line.number(3, "SIZE", kThreeBytes, size)) return kUsage;
    if (verb == "read" && line.size() == 4) return line.refuse("read needs both OFFSET and LENGTH"), kUsage;
    if (verb == "read" && line.size() == 5 &&
        (!line.number(3, "OFFSET", kThreeBytes, offset) || !line.number(4, "LENGTH", SDK_DESFIRE_DATA_MAX, length)))
        return kUsage;
    if (verb == "write" &&
        (!line.number(3, "OFFSET", kThreeBytes, offset) || !line.hex(4, "HEX", SDK_DESFIRE_DATA_MAX - 8, data)))
        return kUsage;

    // Everything above works on text alone, so a usage error never touches the card.
    if (int e = tool::cardInField(); e != kOk) return e;
    // The card level for the directory and a new application; the application named otherwise.
    const bool atCard = aid.empty() || (verb == "create" && line.size() == 2);
    // Selection has to come before authentication: the key number refers to the selected
    // application, and a DESFire card drops its authentication when another one is selected.
    if (!atCard) {
        if (int e = report("application select", locked("sdkDesfireSelectApplication",
                                                        [&] { return sdkDesfireSelectApplication(aid.data()); }));
            e != kOk)
            return e;
    }
    if (!keyText.empty()) {
        if (int e = authenticate(key); e != kOk) return e;
    }
    // Shared by the lists, the file settings and the data read; each call overwrites what was
    // there.
    static u8 out[SDK_DESFIRE_DATA_MAX];
    u32 len = 0;
    // Reaching this point means authenticate() succeeded, since --key is mandatory for this verb.
    if (verb == "auth") {
        std::printf("authenticated with key %lu\n", key.number);
        return kOk;
    }
    if (verb == "apps" || verb == "files") {
        const bool apps = verb == "apps";
        int e = report(apps ? "application list" : "file list",
                       locked(apps ? "sdkDesfireGetApplicationIDs" : "sdkDesfireGetFileIDs", [&] {
                           return apps ? sdkDesfireGetApplicationIDs(out, &len) : sdkDesfireGetFileIDs(out, &len);
                       }));
        const std::size_t step = apps ? SDK_DESFIRE_AID_LEN : 1;
        // Steps by one whole entry, three bytes for an AID or one for a file number. An incomplete
        // entry at the end is left out: 7 bytes print two AIDs. After a failed call nothing is
        // printed.
        for (u32 i = 0; e == kOk && i + step <= len; i += static_cast<u32>(step)) {
            for (std::size_t j = 0; j < step; ++j) std::printf("%02X", out[i + j]);
            std::printf("\n");
        }
        return e;
    }
    if (verb == "create" && atCard)
        return report("application creation", locked("sdkDesfireCreateApplication", [&] {
                          return sdkDesfireCreateApplication(aid.data(), kFreeSettings, kTwoAesKeys);
                      }));
    // The first carries the size for create and the offset for read and write; the second carries
    // the length.
    u8 a[3], b[3];
    if (verb == "create") {
        put3(size, a);
        return report("file creation", locked("sdkDesfireCreateStdDataFile", [&] {
                          return sdkDesfireCreateStdDataFile(static_cast<u8>(file), 0, kRightsKey0, a);
                      }));
    }
    put3(offset, a);
    if (verb == "write") {
        put3(data.size(), b);
        return report("write", locked("sdkDesfireWriteData",
                                      [&] { return sdkDesfireWriteData(static_cast<u8>(file), a, b, data.data()); }));
    }
    // A whole-file read gets as much as the file holds from the offset on: its size says how much.
    if (length == 0) {
        const s32 ret = locked("sdkDesfireGetFileSettings",
                               [&] { return sdkDesfireGetFileSettings(static_cast<u8>(file), out, &len); });
        // The size sits in bytes 4 to 6, lowest first, so at least 7 bytes are needed: 00 01 00
        // there means 256.
        if (ret == 0 && len >= 7) {
            const unsigned long fileSize = out[4] | (out[5] << 8) | (out[6] << 16);
            // The comparison keeps the unsigned subtraction from wrapping when the offset lies at
            // or beyond the end.
            length = fileSize > offset ? fileSize - offset : 0;
        }
    }
    put3(length, b);
    const int e = report(
        "read", locked("sdkDesfireReadData", [&] { return sdkDesfireReadData(static_cast<u8>(file), a, b, out); }));
    // The read call hands back no count, so the length that was requested is what gets printed.
    if (e == kOk) tool::printBytes(out, length);
    return e;
}

// Registers the handler through the initialiser. The limits quoted in the help text are typed by
// hand and must follow changes to the constants above.
const bool registered = tool::registerCommand(
    {"desfire",
     "apps | files AID | auth [AID] | create AID [FILE SIZE] | read AID FILE [OFFSET LENGTH] | write AID FILE OFFSET "
     "HEX [--key KIND:KEYNO:HEX]",
     "DESFire card",
     "AID          application, 3 bytes (6 hexadecimal digits) in the card's order; absent: the card level\n"
     "apps         prints the applications of the card, one AID a line\n"
     "files AID    prints the file numbers of an application\n"
     "auth [AID]   authenticates with --key (at the card level without AID)\n"
     "create AID   creates an application with two AES keys (all zeros) and free settings;\n"
     "             create AID FILE SIZE a standard data file of SIZE bytes open to key 0\n"
     "read         prints LENGTH bytes (0..3087) from OFFSET; without them the whole file\n"
     "write        writes HEX bytes at OFFSET (FILE 0..31, OFFSET 0..16777215)\n"
     "--key        des|iso|aes, the key number 0..13 and 8, 16 or 24 key bytes, checked after the\n"
     "             selection, e.g. aes:0:00000000000000000000000000000000\n",
     desfire});

}  // namespace
