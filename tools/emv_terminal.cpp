// The tool's EMV terminal helpers.
#include "emv_terminal.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nalvo/emv_store.h"
#include "nalvo/errors.h"

namespace tool::emv {
// Characters that are not hex digits are skipped, even between the two digits of a byte: "A0 0 1"
// gives A0 01. A single digit left at the end is dropped.
std::vector<u8> hexBytes(const std::string& s) {
    std::vector<u8> out;
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting.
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

// Falls back to the current directory when TARVIX_SYSROOT is not set.
std::string defaultCapkPath() {
    const char* root = std::getenv("TARVIX_SYSROOT");
    return std::string(root != nullptr ? root : ".") + "/emv-capk";
}
}  // namespace tool::emv
