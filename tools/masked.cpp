// PAN masking of card answers: a bounded BER-TLV walk over the answer, masks laid over the hex text.
#include "masked.h"

#include <vector>

namespace tool {
namespace {

constexpr std::size_t kKeepFirst = 6, kKeepLast = 4;
constexpr int kMaxDepth = 8;

// One mark per nibble (BCD fields) or per byte (text fields): true where a digit is hidden.
struct Masks {
    std::vector<bool> nibble;
};

// Hides the middle digits of the PAN that starts the BCD value at [at, at + len): digits run until a
// separator (D) or padding (F) nibble.
void maskBcd(const u8* p, std::size_t at, std::size_t len, Masks& m) {
    std::size_t digits = 0;
    while (digits < len * 2) {
        const u8 b = p[at + digits / 2];
        const u8 d = digits % 2 == 0 ? b >> 4 : b & 0x0F;
        if (d > 9) break;
        ++digits;
    }
    if (digits <= kKeepFirst + kKeepLast) return;
    for (std::size_t i = kKeepFirst; i < digits - kKeepLast; ++i) m.nibble[at * 2 + i] = true;
}

// Track 1 text: format code, then the PAN up to '^'.
void maskText(const u8* p, std::size_t at, std::size_t len, Masks& m) {
    std::size_t start = at + 1, end = start;
    while (end < at + len && p[end] >= '0' && p[end] <= '9') ++end;
    if (end - start <= kKeepFirst + kKeepLast) return;
    for (std::size_t i = start + kKeepFirst; i < end - kKeepLast; ++i) m.nibble[2 * i] = m.nibble[2 * i + 1] = true;
}

// Walks the objects in [at, end); false when something does not parse (the walk then stops).
bool walk(const u8* p, std::size_t at, std::size_t end, Masks& m, int depth) {
    while (at < end) {
        if (p[at] == 0x00 || p[at] == 0xFF) {  // padding between objects
            ++at;
            continue;
        }
        const std::size_t tagAt = at;
        u32 tag = p[at++];
        if ((tag & 0x1F) == 0x1F) {
            do {
                if (at >= end || tag > 0xFFFFFF) return false;
                tag = tag << 8 | p[at];
            } while ((p[at++] & 0x80) != 0);
        }
        if (at >= end) return false;
        std::size_t len = p[at++];
        if (len & 0x80) {
            const std::size_t bytes = len & 0x7F;
            if (bytes == 0 || bytes > 2 || at + bytes > end) return false;
            len = 0;
            for (std::size_t i = 0; i < bytes; ++i) len = len << 8 | p[at++];
        }
        if (len > end - at) return false;
        const bool constructed = (p[tagAt] & 0x20) != 0;
        if (constructed) {
            if (depth < kMaxDepth && !walk(p, at, at + len, m, depth + 1)) return false;
        } else if (tag == 0x5A || tag == 0x57 || tag == 0x9F6B) {
            maskBcd(p, at, len, m);
        } else if (tag == 0x56) {
            maskText(p, at, len, m);
        }
        at += len;
    }
    return true;
}

}  // namespace

std::string maskedHex(const u8* p, std::size_t n) {
    Masks m{std::vector<bool>(n * 2, false)};
    // The last two bytes are the status word when there is room for it.
    if (n > 2) walk(p, 0, n - 2, m, 0);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += m.nibble[2 * i] ? '*' : kHex[p[i] >> 4];
        out += m.nibble[2 * i + 1] ? '*' : kHex[p[i] & 0x0F];
    }
    return out;
}

}  // namespace tool
