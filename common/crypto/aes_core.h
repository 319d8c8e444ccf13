// AES-128 block core: the device library's AES_* functions and SCP03 use it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

inline constexpr std::size_t kAesBlock = 16;
inline constexpr std::size_t kAes128Key = 16;
inline constexpr int kAes128Rounds = 10;

// Encryption round keys and the equivalent-inverse-cipher decryption round keys.
struct Aes128 {
    std::uint32_t enc[4 * (kAes128Rounds + 1)];
    std::uint32_t dec[4 * (kAes128Rounds + 1)];
};

void aes128Schedule(Aes128& s, const std::uint8_t key[kAes128Key]);
// in and out may be the same block.
void aes128Encrypt(const Aes128& s, const std::uint8_t* in, std::uint8_t* out);
void aes128Decrypt(const Aes128& s, const std::uint8_t* in, std::uint8_t* out);

}  // namespace crypto
