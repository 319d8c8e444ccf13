// Strict reading of the CA key file.
#include "hosts/capk_file.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "nalvo/crypto.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"

namespace hosts {
namespace {
// Turns a text file of CA keys into store records, all or nothing. The store is emptied first,
// then each line that is not blank or a comment is split into hex fields, checked for size,
// checksum and duplicates, and saved. The duplicate check looks in the store itself, so a key must
// be saved before the next line is parsed. The first bad line empties the store again and ends the
// load.
constexpr std::size_t kRidLen = 5;
constexpr std::size_t kModulusMax = 248;
constexpr std::size_t kExponentMax = 3;
constexpr std::size_t kChecksumLen = 20;
constexpr u8 kShaOne = 1, kRsa = 1;

// One field as hex bytes; false for anything but hex digit pairs and spaces.
bool hexField(const std::string& text, std::vector<u8>& out) {
    out.clear();
    // The first digit of a pair waiting for its second, or -1 when none waits. "9F 3" yields 9F,
    // then ends with 3 waiting and is refused.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r') {
            // Spaces may stand between bytes but not inside one: "A0 00" passes, "A 0" does not.
            if (high >= 0) return false;
            continue;
        }
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<u8>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

// Empty when the line is a key (filled into k), else what is wrong with it.
std::string parseKey(const std::string& line, EmvCapkRec& k) {
    std::vector<std::vector<u8>> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '|');) {
        f.emplace_back();
        if (!hexField(part, f.back())) return "field " + std::to_string(f.size()) + " is not hex bytes";
    }
    // getline yields no empty last field, so "a|b|" splits into two parts just like "a|b"; only
    // the raw line shows the stray bar.
    if (!line.empty() && line.back() == '|') return "a '|' with no field after it";
    if (f.size() != 4 && f.size() != 5)
        return "expected RID | index | modulus | exponent [| checksum], found " + std::to_string(f.size()) + " fields";
    if (f[0].size() != kRidLen) return "the RID is not 5 bytes";
    if (f[1].size() != 1) return "the index is not 1 byte";
    if (f[2].empty() || f[2].size() > kModulusMax) return "the modulus is not 1 to 248 bytes";
    if (f[3].empty() || f[3].size() > kExponentMax) return "the exponent is not 1 to 3 bytes";
    if (f.size() == 5 && f[4].size() != kChecksumLen) return "the checksum is not 20 bytes";
    k = EmvCapkRec{};
    std::memcpy(k.rid, f[0].data(), kRidLen);
    k.ucIndex = f[1][0];
    k.ucHashInd = kShaOne;
    k.ucArithInd = kRsa;
    // The cast loses nothing, as the size was limited to 248 above.
    k.ucModulLen = static_cast<u8>(f[2].size());
    std::memcpy(k.ucModul, f[2].data(), f[2].size());
    k.ucExponentLen = static_cast<u8>(f[3].size());
    std::memcpy(k.ucExponent, f[3].data(), f[3].size());
    // The file carries no expiry date, so every key gets the same one, in BCD as year, month, day.
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    if (f.size() == 5) {
        std::memcpy(k.ucCheckSum, f[4].data(), kChecksumLen);
    } else {
        // The hash runs over the fields in file order; the result is then verified below just like
        // a checksum given in the file.
        std::vector<u8> all(f[0]);
        for (int i = 1; i <= 3; ++i) all.insert(all.end(), f[i].begin(), f[i].end());
        EmvHash(all.data(), static_cast<u32>(all.size()), k.ucCheckSum);
    }
    if (sdkEmvVerifyCAPK(&k) != 0) return "the checksum does not match the key";
    u32 at = 0;
    if (FindCapkRec(k.rid, k.ucIndex, &at) == EMV_STORE_OK) return "a second key for the same RID and index";
    return "";
}
}  // namespace

CapkFile loadCapkFile(const std::string& path) {
    CapkFile r;
    // Cleared before the file is opened, so an unreadable file leaves no earlier keys behind
    // either.
    DeleteCapkRecFile();
    std::ifstream in(path);
    if (!in) return r;
    r.readable = true;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Skipped lines count too, so that the reported number is the line's place in the file.
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        EmvCapkRec k;
        std::string wrong = parseKey(line, k);
        // Saving is tried only when parsing found nothing wrong; a refused save is reported as a
        // full store.
        if (wrong.empty() && SaveCapkRecFile(&k) != EMV_STORE_OK)
            wrong = "more CA keys than the terminal holds (" + std::to_string(EMV_CAPK_LIST_MAX) + ")";
        if (!wrong.empty()) {
            DeleteCapkRecFile();
            r.line = number;
            r.error = wrong;
            return r;
        }
    }
    r.keys = static_cast<int>(GetCapkRecNum());
    return r;
}

s32 capkCountOrOne() {
    const u32 n = GetCapkRecNum();
    return n > 0 ? static_cast<s32>(n) : 1;
}

}  // namespace hosts
