// DES and TDEA block core shared by every DES entry point of both libraries.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

inline constexpr std::size_t kDesBlock = 8;
inline constexpr std::size_t kDesKey = 8;

// The sixteen round keys of one key in one direction (decryption = reversed order).
struct DesSchedule {
    std::uint32_t k[32];
};

void desSchedule(DesSchedule& s, const std::uint8_t key[kDesKey], bool encrypt);
// in and out may be the same block.
void desBlock(const DesSchedule& s, const std::uint8_t* in, std::uint8_t* out);
// Three DES stages with one initial and one final permutation: a(b(c(x))) in stage order.
void tdesBlock(const DesSchedule& s1, const DesSchedule& s2, const DesSchedule& s3, const std::uint8_t* in,
               std::uint8_t* out);

// Schedules of a single, double (K1 K2 K1) or triple (K1 K2 K3) length key in one direction.
struct DesKeyed {
    DesSchedule s[3];
    int stages;  // 1 or 3; 0 for a key length other than 8, 16, 24
};
// Returns false for a key length other than 8, 16, 24.
bool desKeyed(DesKeyed& k, const std::uint8_t* key, std::size_t keyLen, bool encrypt);
void desKeyedBlock(const DesKeyed& k, const std::uint8_t* in, std::uint8_t* out);

// One block under an 8, 16 or 24 byte key; false (block untouched) for another length.
bool desCryptBlock(const std::uint8_t* key, std::size_t keyLen, bool encrypt, const std::uint8_t* in,
                   std::uint8_t* out);

// The same in place; a null block or key is left alone.
inline void desCryptInPlace(std::uint8_t* block, const std::uint8_t* key, std::size_t keyLen, bool encrypt) {
    if (block == nullptr || key == nullptr) return;
    desCryptBlock(key, keyLen, encrypt, block, block);
}

}  // namespace crypto
