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
    if (pucIv == nullptr) return crypto::aes128EncryptBlocks(gAesSchedule, pucOut, blocks);
    const u8* chain = pucIv;
    for (std::size_t i = 0; i < blocks; ++i) {
        u8* block = pucOut + i * kAesBlock;
        for (std::size_t j = 0; j < kAesBlock; ++j) block[j] ^= chain[j];
        chain = block;
        crypto::aes128Encrypt(gAesSchedule, block, block);
    }
}

void AES_Decrypt(u8* pucOut, const u8* pucIn, s32 siLen, const u8* pucIv) {
    if (pucIn == nullptr || pucOut == nullptr) return;
    std::size_t blocks = copyIn(pucIn, pucOut, siLen);
    if (pucIv == nullptr) return crypto::aes128DecryptBlocks(gAesSchedule, pucOut, blocks);
    // Groups from the last block back: each group keeps the ciphertext before it, which
    // the group in front of it has not deciphered yet.
    constexpr std::size_t kGroup = 8;
    u8 prev[kAesBlock * kGroup];
    for (std::size_t end = blocks; end > 0;) {
        const std::size_t start = end > kGroup ? end - kGroup : 0, n = end - start;
        u8* group = pucOut + start * kAesBlock;
        if (start == 0) {
            std::memcpy(prev, pucIv, kAesBlock);
            std::memcpy(prev + kAesBlock, group, (n - 1) * kAesBlock);
        } else {
            std::memcpy(prev, group - kAesBlock, n * kAesBlock);
        }
        crypto::aes128DecryptBlocks(gAesSchedule, group, n);
        for (std::size_t j = 0; j < n * kAesBlock; ++j) group[j] ^= prev[j];
        end = start;
    }
}
