// The device library's AES_* functions over one process-wide AES-128 schedule.
#include <cstring>

#include "common/crypto/aes_core.h"
#include "tarvix/crypto.h"

namespace {
using crypto::kAesBlock;
crypto::Aes128 gAesSchedule;

// Copies in to out when they differ; the caller sized out for len bytes.
std::size_t copyIn(const u8* in, u8* out, s32 len) {
    if (len <= 0) return 0;
    if (in != out) std::memmove(out, in, std::size_t(len));
    return std::size_t(len) / kAesBlock;
}
}  // namespace

void AES_Init(const u8* pucKey) {
    if (pucKey == nullptr) return;
    crypto::aes128Schedule(gAesSchedule, pucKey);
}

void AES_Encrypt(const u8* pucIn, u8* pucOut, s32 siLen, const u8* pucIv) {
    if (pucIn == nullptr || pucOut == nullptr) return;
    std::size_t blocks = copyIn(pucIn, pucOut, siLen);
    const u8* chain = pucIv;
    for (std::size_t i = 0; i < blocks; ++i) {
        u8* block = pucOut + i * kAesBlock;
        if (chain != nullptr) {
            for (std::size_t j = 0; j < kAesBlock; ++j) block[j] ^= chain[j];
            chain = block;
        }
        crypto::aes128Encrypt(gAesSchedule, block, block);
    }
}

void AES_Decrypt(u8* pucOut, const u8* pucIn, s32 siLen, const u8* pucIv) {
    if (pucIn == nullptr || pucOut == nullptr) return;
    std::size_t blocks = copyIn(pucIn, pucOut, siLen);
    // Last block first: each block still needs the ciphertext before it.
    for (std::size_t i = blocks; i-- > 0;) {
        u8* block = pucOut + i * kAesBlock;
        crypto::aes128Decrypt(gAesSchedule, block, block);
        const u8* prev = i > 0 ? block - kAesBlock : pucIv;
        if (pucIv != nullptr) {
            for (std::size_t j = 0; j < kAesBlock; ++j) block[j] ^= prev[j];
        }
    }
}
