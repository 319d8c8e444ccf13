// The device library's SHA entry points: one-shot contexts and sdkMathSHA*.
#include <cstring>

#include "common/crypto/bytes.h"
#include "common/crypto/sha_core.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "tarvix/crypto.h"

namespace {
constexpr s32 kTooLong = 1;
// The byte counter is 64 bits wide; the bit count must fit in 64 bits too.
constexpr std::uint64_t kMaxBytes = (std::uint64_t(1) << 61) - 1;

// The hashes leave the digest big-endian at the start of the context.
template <typename Ctx, std::size_t Words>
s32 calculate(Ctx* ctx, const u8* data, u32 len, void (*oneShot)(const u8*, std::size_t, u8*)) {
    // Null data is accepted here when len is zero, whereas the sdkMathSHA functions refuse it at
    // any length.
    if (ctx == nullptr || (data == nullptr && len > 0)) return common::kArgErr;
    // auiCount holds a running 64-bit byte count, low word first. Widening to 64 bits before the
    // addition carries from the low word into the high one.
    std::uint64_t total = (std::uint64_t(ctx->auiCount[1]) << 32 | ctx->auiCount[0]) + len;
    // Checked before ctx is changed, so a refused call leaves count and state as they were. At the
    // limit the bit count is 2^64 - 8.
    if (total > kMaxBytes) return kTooLong;
    ctx->auiCount[0] = u32(total);
    ctx->auiCount[1] = u32(total >> 32);
    u8 digest[Words * 4];
    // The hash sees this call's data alone. ctx supplies the running count and receives the
    // digest, but its state words do not enter the calculation.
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
    // The context ends up holding the digest, so it is wiped on return, after the copy to out.
    crypto::WipeOnExit<Ctx> guard(ctx);
    std::memset(&ctx, 0, sizeof ctx);
    reset(&ctx);
    // A failing calculation leaves out untouched and still reports success.
    if (calc(&ctx, data, len) == 0) std::memcpy(out, &ctx, digestLen);
    return 0;
}
}  // namespace

void Sha1Calc_reset(Sha1CalcCtx* ptCtx) {
    // A null context is ignored silently here, while the calculate functions report it as an
    // argument error.
    if (ptCtx == nullptr) return;
    std::memset(ptCtx, 0, sizeof *ptCtx);
    std::memcpy(ptCtx->auiState, crypto::kSha1Init, sizeof crypto::kSha1Init);
}
s32 Sha1Calc_calculate(Sha1CalcCtx* ptCtx, const u8* pucData, u32 uiLen) {
    // Five state words make the 20-byte SHA-1 digest; the SHA-256 variant uses eight for 32 bytes.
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
