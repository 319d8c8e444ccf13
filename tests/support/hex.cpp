// Hex helpers for tests.
#include "support/hex.h"

#include <cctype>
#include <cstdio>

namespace testsupport {

// Takes two digits per byte: high is -1 while the first digit is awaited, so "0C" gives 0x0C.
// Spaces may stand anywhere, and a digit left without a partner is dropped. The text must hold
// only hex digits and whitespace.
std::vector<std::uint8_t> fromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                            : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Room for a space, two digits and the terminating zero.
    char b[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", data[i]);
        out += b;
    }
    return out;
}

}  // namespace testsupport
