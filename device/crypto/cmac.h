// AES-CMAC and the counter-mode key derivation built on it: pure functions, no state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/crypto/aes_core.h"
#include "tarvix/types.h"

namespace crypto {

// Incremental AES-CMAC (NIST SP 800-38B); the key schedule and subkeys are wiped with the object.
class Cmac {
public:
    explicit Cmac(const std::uint8_t key[kAes128Key]);
    ~Cmac();
    Cmac(const Cmac&) = delete;
    Cmac& operator=(const Cmac&) = delete;
    void update(const std::uint8_t* p, std::size_t n);
    void final(std::uint8_t tag[kAesBlock]);

private:
    Aes128 schedule_;
    std::uint8_t k1_[kAesBlock];
    std::uint8_t k2_[kAesBlock];
    std::uint8_t state_[kAesBlock] = {};
    // The last block is held back until final: it is XORed with K1 or K2.
    std::uint8_t pending_[kAesBlock] = {};
    std::size_t have_ = 0;
};

// SP 800-108 counter mode with AES-CMAC: bits / 8 bytes into out from the 16-byte label
// (constant, separation indicator, length, counter), then the context.
void kdf(const std::uint8_t* key, std::uint8_t constant, u32 bits, const std::uint8_t* context, std::size_t contextLen,
         std::uint8_t* out);

}  // namespace crypto
