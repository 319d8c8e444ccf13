// SCP03 channel state and the AES-CMAC the channel is built on (device library only).
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/crypto/aes_core.h"
#include "tarvix/types.h"

extern "C" {
// Process-wide channel state, named as the system names it.
extern u8 SENCkey[16];
extern u8 SMACkey[16];
extern u8 SRMACkey[16];
extern u8 MACchain[16];
extern u8 gCcryptogram[8];
extern u8 gHcryptogram[8];
extern u32 gCmdCount;
}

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

namespace scp03 {
inline constexpr std::size_t kKey = 16;
inline constexpr std::size_t kChallenge = 8;
inline constexpr std::size_t kCryptogram = 8;
inline constexpr std::size_t kMac = 8;
inline constexpr u8 kSecurityLevel = 0x33;

// The channel-open flag read by getScp03Status.
void setOpen(bool open);
// Wipes session keys, cryptograms and the chaining value, and closes the channel.
void reset();
}  // namespace scp03

}  // namespace crypto
