// Digit and nibble helpers shared by the conversion routines of both copies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tarvix/types.h"

namespace util {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Upper-case hex digits of n bytes into out: 2 * n characters, no terminator.
inline void toHex(const u8* v, std::size_t n, char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kHexDigits[v[i] >> 4];
        out[2 * i + 1] = kHexDigits[v[i] & 0x0F];
    }
}

inline bool isDigit(u8 c) { return c >= '0' && c <= '9'; }

// Nibble of one text character: hexadecimal digits in either case; anything else keeps the low
// four bits of (c - '0'), so the track separator "=" packs as D the way card data carries it.
inline u8 ascNibble(u8 c) {
    if (c >= 'a' && c <= 'f') return static_cast<u8>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<u8>(c - 'A' + 10);
    return static_cast<u8>((c - '0') & 0x0F);
}

// Packs len characters into (len + 1) / 2 bytes; rightAligned puts a missing nibble first.
void packAsc(const u8* asc, int len, u8* out, bool rightAligned);

// Decimal value of len BCD bytes; false for a nibble above 9. len is at most 9 (18 digits).
bool bcdValue(const u8* bcd, int len, std::uint64_t* value);

// Packs value right-aligned into len bytes, zero-filled; false (nothing written) when it does not fit.
bool packBcd(std::uint64_t value, int len, u8* out);

}  // namespace util
