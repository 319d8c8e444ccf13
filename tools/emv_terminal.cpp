// The tool's EMV terminal helpers.
#include "emv_terminal.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nalvo/emv_store.h"
#include "nalvo/errors.h"

namespace tool::emv {
std::vector<u8> hexBytes(const std::string& s) {
    std::vector<u8> out;
    int hi = -1;
    for (char c : s) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<u8>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

// "RID | index | modulus | exponent | checksum" as the virtual card leaves it.
bool loadCapk(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    std::vector<std::vector<u8>> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '|');) f.push_back(hexBytes(part));
    if (f.size() != 5 || f[0].size() != 5 || f[1].size() != 1 || f[2].empty() || f[2].size() > 248 || f[3].empty() ||
        f[3].size() > 3 || f[4].size() != 20)
        return false;
    EmvCapkRec k{};
    std::memcpy(k.rid, f[0].data(), 5);
    k.ucIndex = f[1][0];
    k.ucHashInd = 1;
    k.ucArithInd = 1;
    k.ucModulLen = static_cast<u8>(f[2].size());
    std::memcpy(k.ucModul, f[2].data(), f[2].size());
    k.ucExponentLen = static_cast<u8>(f[3].size());
    std::memcpy(k.ucExponent, f[3].data(), f[3].size());
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    std::memcpy(k.ucCheckSum, f[4].data(), 20);
    return sdkEmvVerifyCAPK(&k) == 0 && SaveCapkRecFile(&k) == EMV_STORE_OK;
}

std::string defaultCapkPath() {
    const char* root = std::getenv("TARVIX_SYSROOT");
    return std::string(root != nullptr ? root : ".") + "/emv-capk";
}
}  // namespace tool::emv
