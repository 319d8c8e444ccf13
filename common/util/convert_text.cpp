// Text <-> packed BCD conversions and small text helpers of both libraries.
#include <cstring>

#include "common/lib_copy.h"
#include "common/util/convert.h"
#include "tarvix/util.h"

namespace {
constexpr int kAmountDigits = 12;
constexpr int kAmountBytes = kAmountDigits / 2;
constexpr u8 kSpace = 0x20;
// Marks a byte outside 7-bit ASCII: sdkIsAscii rejects on it, while sdkCutStr takes it as the
// start of a two-byte character.
constexpr u8 kTopBit = 0x80;

s32 packChecked(const u8* asc, s32 len, u8* out, bool rightAligned) {
    if (asc == nullptr || out == nullptr || len <= 0) return common::kArgErr;
    util::packAsc(asc, len, out, rightAligned);
    // The packed size rounds up, so 5 digits report 3 bytes.
    return (len + 1) / 2;
}
}  // namespace

namespace util {
// "123" packs to 12 30 left-aligned and to 01 23 right-aligned. The two buffers must not overlap,
// because out is cleared before asc is read.
void packAsc(const u8* asc, int len, u8* out, bool rightAligned) {
    // A right-aligned odd text starts with an implied "0" nibble.
    int nibble = (rightAligned && (len % 2) != 0) ? 1 : 0;
    int bytes = (len + 1) / 2;
    // The loop ORs nibbles in, so stale bits would survive without this, and the padding nibble
    // comes from here too.
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    for (int i = 0; i < len; ++i, ++nibble) {
        u8 v = ascNibble(asc[i]);
        out[nibble / 2] |= static_cast<u8>((nibble % 2) == 0 ? v << 4 : v);
    }
}
}  // namespace util

extern "C" {

s32 sdkAscToBcd(const u8* pucAsc, s32 siLen, u8* pucBcd) { return packChecked(pucAsc, siLen, pucBcd, false); }

s32 sdkAscToBcdR(const u8* pucAsc, s32 siLen, u8* pucBcd) { return packChecked(pucAsc, siLen, pucBcd, true); }

// Null arguments return 0 here, not kArgErr, so a caller tells failure from the 6 of success.
s32 sdkAscToBcdAmountR(const u8* pucAmount, u8* pucBcd) {
    if (pucAmount == nullptr || pucBcd == nullptr) return 0;
    u8 digits[kAmountDigits];
    std::memset(digits, '0', sizeof digits);
    std::size_t len = std::strlen(reinterpret_cast<const char*>(pucAmount));
    std::size_t take = len < sizeof digits ? len : sizeof digits;
    // Right-justifies over the '0' fill: "1234" becomes 000000001234 and packs to 00 00 00 00 12
    // 34. Of a longer text only the last 12 characters are kept.
    std::memcpy(digits + sizeof digits - take, pucAmount + len - take, take);
    util::packAsc(digits, kAmountDigits, pucBcd, true);
    return kAmountBytes;
}

s32 sdkBcdToAsc(const u8* pucBcd, s32 siLen, u8* pucAsc) {
    if (pucBcd == nullptr || pucAsc == nullptr || siLen < 0) return common::kArgErr;
    util::toHex(pucBcd, static_cast<std::size_t>(siLen), reinterpret_cast<char*>(pucAsc));
    pucAsc[2 * siLen] = 0;
    return 0;
}

s32 sdkIsAscii(const u8* pucText) {
    if (pucText == nullptr) return 0;
    for (; *pucText != 0; ++pucText) {
        if ((*pucText & kTopBit) != 0) return 0;
    }
    return 1;
}

s32 sdkRemoveSpace(const u8* pucText, u8* pucOut) {
    if (pucText == nullptr || pucOut == nullptr) return common::kArgErr;
    for (; *pucText != 0; ++pucText) {
        // The write position never passes the read position, so pucOut may be pucText itself.
        if (*pucText != kSpace) *pucOut++ = *pucText;
    }
    *pucOut = 0;
    return 0;
}

// Returns the bytes kept, without the terminator; pucOut needs up to siLen + 1 bytes.
s32 sdkCutStr(const u8* pucText, s32 siLen, u8* pucOut) {
    if (pucText == nullptr || pucOut == nullptr || siLen < 0) return common::kArgErr;
    s32 n = 0;
    while (n < siLen && pucText[n] != 0) {
        // A lead byte and its trail go together or not at all; a lead without a trail is dropped.
        s32 width = (pucText[n] & kTopBit) != 0 ? 2 : 1;
        // The limit is tested first, so no byte at or beyond siLen is read.
        if (width == 2 && (n + 2 > siLen || pucText[n + 1] == 0)) break;
        std::memcpy(pucOut + n, pucText + n, static_cast<std::size_t>(width));
        n += width;
    }
    pucOut[n] = 0;
    return n;
}

}  // extern "C"
