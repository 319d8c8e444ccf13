// Integer <-> BCD, big-endian bytes and decimal text, and decimal text to double, for both libraries.
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/lib_copy.h"
#include "common/util/convert.h"
#include "tarvix/util.h"

namespace {
using std::uint64_t;

constexpr int kMaxBcdBytes = 9;  // 18 digits stay below 2^64
// The largest u32, 4294967295, has ten digits.
constexpr int kU32Digits = 10;

bool inRange(s32 len, s32 max) { return len >= 1 && len <= max; }

// BCD of 1..maxLen bytes into an integer type, refusing a value the type cannot hold.
template <typename T>
s32 bcdTo(T* out, const u8* bcd, s32 len, s32 maxLen) {
    uint64_t v = 0;
    // The order matters: bcdValue reads the bytes only after the pointers and length have passed.
    // The last test catches overflow, so 02 56 into a u8 gives 256 > 255 and is refused with *out
    // unchanged.
    if (out == nullptr || bcd == nullptr || !inRange(len, maxLen) || !util::bcdValue(bcd, len, &v) ||
        v > std::numeric_limits<T>::max()) {
        return common::kArgErr;
    }
    *out = static_cast<T>(v);
    return 0;
}

// A value too large for len bytes is an argument error too: 100 does not fit one byte, which holds
// at most 99.
s32 toBcd(uint64_t value, s32 len, u8* out, s32 maxLen) {
    if (out == nullptr || !inRange(len, maxLen) || !util::packBcd(value, len, out)) return common::kArgErr;
    return 0;
}

template <typename T>
s32 hexTo(T* out, const u8* hex, s32 len) {
    // The length is bounded by the size of the target type, so the shifts below never push a byte
    // out.
    if (out == nullptr || hex == nullptr || !inRange(len, static_cast<s32>(sizeof(T)))) return common::kArgErr;
    T v = 0;
    // Big-endian: 01 02 gives 1, then (1 << 8) | 2 = 258. Fewer bytes than the type holds leave
    // the upper ones zero.
    for (s32 i = 0; i < len; ++i) v = static_cast<T>((v << 8) | hex[i]);
    *out = v;
    return 0;
}

s32 toHex(u32 value, s32 len, u8* out, s32 maxLen) {
    if (out == nullptr || !inRange(len, maxLen)) return common::kArgErr;
    // Refuses a value with bits above len bytes: 0x1234 in one byte leaves 0x12. The len < 4 test
    // comes first because shifting a 32-bit value by 32 is undefined.
    if (len < 4 && (value >> (8 * len)) != 0) return common::kArgErr;
    for (s32 i = len - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<u8>(value);
    return 0;
}

// Decimal text padded with "0" on the left to len characters, or its first len characters.
s32 toAsc(u32 value, s32 len, u8* out, s32 maxLen) {
    // The caller's buffer needs len + 1 bytes, since a terminator follows the text.
    if (out == nullptr || !inRange(len, maxLen)) return common::kArgErr;
    u8 digits[kU32Digits];
    int n = 0;
    // Runs at least once, so 0 yields the digit "0". Digits fill the buffer from its end, which
    // leaves them in reading order.
    do {
        digits[kU32Digits - 1 - n++] = static_cast<u8>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const u8* text = digits + kU32Digits - n;
    // For 1234, len 6 gives pad 2 and "001234"; len 2 gives pad 0 and copies the leading "12".
    s32 pad = len > n ? len - n : 0;
    std::memset(out, '0', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, text, static_cast<std::size_t>(len - pad));
    out[len] = 0;
    return 0;
}
}  // namespace

namespace util {
bool bcdValue(const u8* bcd, int len, uint64_t* value) {
    if (len > kMaxBcdBytes) return false;
    uint64_t v = 0;
    for (int i = 0; i < len; ++i) {
        u8 hi = bcd[i] >> 4, lo = bcd[i] & 0x0F;
        if (hi > 9 || lo > 9) return false;
        // Each byte adds two decimal digits: 12 34 gives 12, then 12 * 100 + 34 = 1234.
        v = v * 100 + hi * 10 + lo;
    }
    *value = v;
    return true;
}

bool packBcd(uint64_t value, int len, u8* out) {
    if (len > kMaxBcdBytes) return false;
    // Packed locally first so that out keeps its contents when the value does not fit. sdkBcdAdd
    // relies on this, as its output is also an operand.
    u8 packed[kMaxBcdBytes];
    for (int i = len - 1; i >= 0; --i) {
        // For 1234 in two bytes the last becomes 0x34, value drops to 12, and the first becomes
        // 0x12.
        packed[i] = static_cast<u8>(((value / 10 % 10) << 4) | (value % 10));
        value /= 100;
    }
    // Digits left over after len bytes mean the value was too large.
    if (value != 0) return false;
    std::memcpy(out, packed, static_cast<std::size_t>(len));
    return true;
}
}  // namespace util

extern "C" {

// The length limits here are the bytes needed for each type's largest value: 255 takes two, 65535
// three and 4294967295 five.
s32 sdkBcdToU8(u8* pucValue, const u8* pucBcd, s32 siLen) { return bcdTo(pucValue, pucBcd, siLen, 2); }
s32 sdkBcdToU16(u16* puiValue, const u8* pucBcd, s32 siLen) { return bcdTo(puiValue, pucBcd, siLen, 3); }
s32 sdkBcdToU32(u32* puiValue, const u8* pucBcd, s32 siLen) { return bcdTo(puiValue, pucBcd, siLen, 5); }

s32 sdkU8ToBcd(u8 ucValue, s32 siLen, u8* pucBcd) { return toBcd(ucValue, siLen, pucBcd, 2); }
s32 sdkU16ToBcd(u16 uiValue, s32 siLen, u8* pucBcd) { return toBcd(uiValue, siLen, pucBcd, 3); }
s32 sdkU32ToBcd(u32 uiValue, s32 siLen, u8* pucBcd) { return toBcd(uiValue, siLen, pucBcd, 5); }

s32 sdkHexToU16(u16* puiValue, const u8* pucHex, s32 siLen) { return hexTo(puiValue, pucHex, siLen); }
s32 sdkHexToU32(u32* puiValue, const u8* pucHex, s32 siLen) { return hexTo(puiValue, pucHex, siLen); }

s32 sdkU16ToHex(u16 uiValue, s32 siLen, u8* pucHex) { return toHex(uiValue, siLen, pucHex, 2); }
s32 sdkU32ToHex(u32 uiValue, s32 siLen, u8* pucHex) { return toHex(uiValue, siLen, pucHex, 4); }

// The limits are the digit counts of the largest u8, u16 and u32.
s32 sdkU8ToAsc(u8 ucValue, s32 siLen, u8* pucAsc) { return toAsc(ucValue, siLen, pucAsc, 3); }
s32 sdkU16ToAsc(u16 uiValue, s32 siLen, u8* pucAsc) { return toAsc(uiValue, siLen, pucAsc, 5); }
s32 sdkU32ToAsc(u32 uiValue, s32 siLen, u8* pucAsc) { return toAsc(uiValue, siLen, pucAsc, 10); }

// Reads up to siLen characters or the first zero byte. Only digits and points are accepted, so a
// sign or a space is an argument error, and *pdValue is written only on success.
s32 sdkAscToDouble(const u8* pucAsc, s32 siLen, double* pdValue) {
    if (pucAsc == nullptr || pdValue == nullptr || siLen < 1) return common::kArgErr;
    s32 len = 0;
    s32 lastPoint = -1;
    for (; len < siLen && pucAsc[len] != 0; ++len) {
        if (pucAsc[len] == '.') {
            lastPoint = len;
        } else if (!util::isDigit(pucAsc[len])) {
            return common::kArgErr;
        }
    }
    // All digits form one mantissa divided once by a power of ten, so up to 15 digits give the
    // double nearest the text (12.34 == 1234 / 100.0) rather than a sum of two rounded parts.
    double mantissa = 0;
    double scale = 1;
    for (s32 i = 0; i < len; ++i) {
        if (pucAsc[i] == '.') continue;
        mantissa = mantissa * 10 + (pucAsc[i] - '0');
        // Only digits after the point raise the scale: 12.34 ends with mantissa 1234 and scale
        // 100. Without the lastPoint >= 0 test, a text with no point would be scaled by every
        // digit, because -1 is below each index.
        if (i > lastPoint && lastPoint >= 0) scale *= 10;
    }
    *pdValue = mantissa / scale;
    return 0;
}

}  // extern "C"
