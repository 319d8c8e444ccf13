// The kernel's SHA entry points: EmvHash and its byte-at-a-time shs_* stream.
#include <cstring>

#include "common/crypto/bytes.h"
#include "common/crypto/sha_core.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "nalvo/crypto.h"

namespace {
constexpr u32 kBlockBits = 512;
constexpr u32 kLengthBits = 448;  // where the 64-bit length starts in the last block
}  // namespace

void shs_init(SHS_INFO* ptInfo) {
    if (ptInfo == nullptr) return;
    std::memset(ptInfo, 0, sizeof *ptInfo);
    std::memcpy(ptInfo->auiDigest, crypto::kSha1Init, sizeof crypto::kSha1Init);
}

void shs_process(SHS_INFO* ptInfo, s32 siByte) {
    if (ptInfo == nullptr) return;
    u32 bitsInBlock = ptInfo->auiCount[0] % kBlockBits;
    u32 word = bitsInBlock / 32;
    ptInfo->auiData[word] |= u32(u8(siByte)) << (24 - bitsInBlock % 32);
    ptInfo->auiCount[0] += 8;
    if (ptInfo->auiCount[0] < 8) ++ptInfo->auiCount[1];
    if (ptInfo->auiCount[0] % kBlockBits == 0) {
        crypto::sha1CompressWords(ptInfo->auiDigest, ptInfo->auiData);
        std::memset(ptInfo->auiData, 0, sizeof ptInfo->auiData);
    }
}

void shs_hash(SHS_INFO* ptInfo, u8* pucOut) {
    if (ptInfo == nullptr || pucOut == nullptr) return;
    u32 low = ptInfo->auiCount[0], high = ptInfo->auiCount[1];
    shs_process(ptInfo, 0x80);
    while (ptInfo->auiCount[0] % kBlockBits != kLengthBits) shs_process(ptInfo, 0);
    ptInfo->auiData[14] = high;
    ptInfo->auiData[15] = low;
    crypto::sha1CompressWords(ptInfo->auiDigest, ptInfo->auiData);
    for (int i = 0; i < 5; ++i) crypto::storeBe32(pucOut + 4 * i, ptInfo->auiDigest[i]);
    // Left ready for the next message.
    shs_init(ptInfo);
}

void EmvHash(const u8* pucData, u32 uiLen, u8* pucOut) {
    if (pucOut == nullptr || (pucData == nullptr && uiLen > 0)) return;
    // Same digest as the shs_* stream, without feeding one byte per call.
    crypto::sha1(pucData, uiLen, pucOut);
}
