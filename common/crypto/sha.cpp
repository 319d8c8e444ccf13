// SHA entry points: the device library's one-shot contexts and sdkMathSHA*,
// the kernel's EmvHash and its byte-at-a-time shs_* stream.
#include <cstring>

#include "common/crypto/bytes.h"
#include "common/crypto/sha_core.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"

#if defined(TARVIX_COPY_DEVICE)
#include "tarvix/crypto.h"

namespace {
constexpr s32 kTooLong = 1;
// The byte counter is 64 bits wide; the bit count must fit in 64 bits too.
constexpr std::uint64_t kMaxBytes = (std::uint64_t(1) << 61) - 1;

// The hashes leave the digest big-endian at the start of the context.
template <typename Ctx, std::size_t Words>
s32 calculate(Ctx* ctx, const u8* data, u32 len, void (*oneShot)(const u8*, std::size_t, u8*)) {
    if (ctx == nullptr || (data == nullptr && len > 0)) return common::kArgErr;
    std::uint64_t total = (std::uint64_t(ctx->auiCount[1]) << 32 | ctx->auiCount[0]) + len;
    if (total > kMaxBytes) return kTooLong;
    ctx->auiCount[0] = u32(total);
    ctx->auiCount[1] = u32(total >> 32);
    u8 digest[Words * 4];
    oneShot(data, len, digest);
    std::memcpy(ctx->auiState, digest, sizeof digest);
    crypto::wipe(digest, sizeof digest);
    return 0;
}

template <typename Ctx>
s32 oneShot(const u8* data, u32 len, u8* out, std::size_t digestLen, s32 (*calc)(Ctx*, const u8*, u32),
            void (*reset)(Ctx*)) {
    if (data == nullptr || out == nullptr) return common::kArgErr;
    Ctx ctx;
    crypto::WipeOnExit<Ctx> guard(ctx);
    std::memset(&ctx, 0, sizeof ctx);
    reset(&ctx);
    // A failing calculation leaves out untouched and still reports success.
    if (calc(&ctx, data, len) == 0) std::memcpy(out, &ctx, digestLen);
    return 0;
}
}  // namespace

void Sha1Calc_reset(Sha1CalcCtx* ptCtx) {
    if (ptCtx == nullptr) return;
    std::memset(ptCtx, 0, sizeof *ptCtx);
    std::memcpy(ptCtx->auiState, crypto::kSha1Init, sizeof crypto::kSha1Init);
}
s32 Sha1Calc_calculate(Sha1CalcCtx* ptCtx, const u8* pucData, u32 uiLen) {
    return calculate<Sha1CalcCtx, 5>(ptCtx, pucData, uiLen, crypto::sha1);
}
void Sha256Calc_reset(Sha256CalcCtx* ptCtx) {
    if (ptCtx == nullptr) return;
    std::memset(ptCtx, 0, sizeof *ptCtx);
    std::memcpy(ptCtx->auiState, crypto::kSha256Init, sizeof crypto::kSha256Init);
}
s32 Sha256Calc_calculate(Sha256CalcCtx* ptCtx, const u8* pucData, u32 uiLen) {
    return calculate<Sha256CalcCtx, 8>(ptCtx, pucData, uiLen, crypto::sha256);
}

s32 sdkMathSHA1(const u8* pucData, u32 uiLen, u8* pucOut) {
    return oneShot<Sha1CalcCtx>(pucData, uiLen, pucOut, crypto::kSha1Digest, Sha1Calc_calculate, Sha1Calc_reset);
}
s32 sdkMathSHA256(const u8* pucData, u32 uiLen, u8* pucOut) {
    return oneShot<Sha256CalcCtx>(pucData, uiLen, pucOut, crypto::kSha256Digest, Sha256Calc_calculate,
                                  Sha256Calc_reset);
}

#endif  // TARVIX_COPY_DEVICE

#if defined(TARVIX_COPY_KERNEL)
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

#endif  // TARVIX_COPY_KERNEL
