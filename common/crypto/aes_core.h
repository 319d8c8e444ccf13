// AES-128 block core: the device library's AES_* functions and SCP03 use it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

inline constexpr std::size_t kAesBlock = 16;
inline constexpr std::size_t kAes128Key = 16;
inline constexpr int kAes128Rounds = 10;

// Round keys as bytes in the order the rounds use them: the encryption keys and the
// equivalent-inverse-cipher decryption keys (last round key first, inner ones through
// InvMixColumns), the layout of the processors' AES instructions.
struct Aes128 {
    alignas(16) std::uint8_t enc[kAesBlock * (kAes128Rounds + 1)];
    alignas(16) std::uint8_t dec[kAesBlock * (kAes128Rounds + 1)];
};

void aes128Schedule(Aes128& s, const std::uint8_t key[kAes128Key]);
// in and out may be the same block.
void aes128Encrypt(const Aes128& s, const std::uint8_t* in, std::uint8_t* out);
void aes128Decrypt(const Aes128& s, const std::uint8_t* in, std::uint8_t* out);
// ECB in place over whole blocks; the instruction paths keep several blocks in flight.
void aes128EncryptBlocks(const Aes128& s, std::uint8_t* data, std::size_t blocks);
void aes128DecryptBlocks(const Aes128& s, std::uint8_t* data, std::size_t blocks);

// Which path the block functions take: the processor's AES instructions (AES-NI, the
// ARMv8 crypto extension) when it has them, else table-free software. Both run in time
// independent of key and data.
enum class AesPath { Software, Hardware };
AesPath aesPath();
// Whether this processor has AES instructions this build can use.
bool aesHardwareAvailable();
// Tests: take the software path even where the processor has the instructions.
void aesUseSoftware(bool on);

}  // namespace crypto
