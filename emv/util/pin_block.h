// The PIN data a host answers the kernel's PIN callback with: the ISO 9564 format 2 block of the
// cardholder's digits, and that block enciphered for VERIFY under the ICC's PIN key. Inline and on
// exported names only, so that the kernel's Java bridge and a native host (hosts/pin_block.h) build
// the same bytes from one text.
#pragma once
#include <cstddef>
#include <cstring>

#include "common/crypto/wipe.h"
#include "nalvo/crypto.h"

namespace pinblock {

inline constexpr std::size_t kLen = 8;
inline constexpr std::size_t kChallengeLen = 8;
inline constexpr std::size_t kDigitsMin = 4, kDigitsMax = 12;
inline constexpr std::size_t kHeaderLen = 1 + kLen + kChallengeLen;  // 7F, the block, the challenge
inline constexpr std::size_t kModulusMin = kHeaderLen + 8;
inline constexpr std::size_t kModulusMax = sizeof(EmvRsaPublicKey{}.aucModulus);

// The format 2 block (2N, the digits, F padding) of n characters; false unless they are 4 to 12 digits.
inline bool format2(const char* digits, std::size_t n, u8 (&out)[kLen]) {
    if (n < kDigitsMin || n > kDigitsMax) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
    }
    std::memset(out, 0xFF, kLen);
    out[0] = static_cast<u8>(0x20 | n);
    for (std::size_t i = 0; i < n; ++i) {
        const u8 d = static_cast<u8>(digits[i] - '0');
        u8& b = out[1 + i / 2];
        b = i % 2 == 0 ? static_cast<u8>((d << 4) | (b & 0x0F)) : static_cast<u8>((b & 0xF0) | d);
    }
    return true;
}

// The enciphered PIN data: 7F, the block, the card's challenge and padding (pad(bytes, count) -> bool)
// to the modulus length, through the key's public operation into out (the modulus length). False for a
// key outside kModulusMin..kModulusMax bytes, no challenge, a padding or an operation that failed.
template <class Pad>
bool encipher(const u8 (&block)[kLen], const u8* challenge, const EmvRsaPublicKey& key, Pad&& pad, u8* out) {
    const std::size_t n = key.usKeyBits / 8;
    if (challenge == nullptr || n < kModulusMin || n > kModulusMax) return false;
    u8 data[kModulusMax];
    crypto::WipeOnExit<u8[kModulusMax]> wipeData(data);
    data[0] = 0x7F;
    std::memcpy(data + 1, block, kLen);
    std::memcpy(data + 1 + kLen, challenge, kChallengeLen);
    if (!pad(data + kHeaderLen, n - kHeaderLen)) return false;
    u32 outLen = 0;
    return sdkEmvRSAPublicKeyDecrypt(out, &outLen, data, static_cast<u32>(n), &key) == 0;
}

}  // namespace pinblock
