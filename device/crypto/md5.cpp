// MD5 (RFC 1321) of the device library: the caller-owned streaming context and sdkMathMD5.
#include <cstring>

#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "tarvix/crypto.h"

namespace {
using u64 = std::uint64_t;
// Hashes a byte stream in 64-byte blocks, holding chaining state, bit count and unfinished block
// in the caller's context. MD5_Init must come first, MD5_Update may follow any number of times,
// and MD5_Final pads, writes 16 bytes and clears the context, so another message needs a new
// MD5_Init. The bit count also tells how full the buffer is; no separate fill level is kept.
// sdkMathMD5 runs the three steps on a local context.
constexpr std::size_t kBlock = 64;

constexpr u32 kK[64] = {0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
                        0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
                        0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
                        0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
                        0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
                        0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
                        0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
                        0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};
// Row is the round and column the step modulo 4: step 21 takes [1][1], a rotation by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, because a shift by 32 is undefined; the table stays within 4 to 23.
inline u32 rol(u32 v, int n) { return (v << n) | (v >> (32 - n)); }
// Built byte by byte, so host byte order and alignment do not matter.
inline u32 loadLe32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void compress(u32* s, const u8* block) {
    u32 x[16];
    for (int i = 0; i < 16; ++i) x[i] = loadLe32(block + 4 * i);
    u32 a = s[0], b = s[1], c = s[2], d = s[3];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        u32 f;
        int g;
        if (i < 16) {
            // Takes the bit of c where b is 1 and of d where b is 0, without a branch.
            f = d ^ (b & (c ^ d));
            g = i;
        } else if (i < 32) {
            f = c ^ (d & (b ^ c));
            // Picks the message word modulo 16: step 21 gives 106 & 15 = 10.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        u32 t = d;
        d = c;
        c = b;
        b = b + rol(a + f + kK[i] + x[g], kShift[i / 16][i % 4]);
        a = t;
    }
    // Adding the old state makes each block depend on those before it.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    crypto::wipe(x, sizeof x);
}

u64 bitCount(const Md5Context* c) { return u64(c->auiCount[1]) << 32 | c->auiCount[0]; }
}  // namespace

void MD5_Init(Md5Context* ptCtx) {
    if (ptCtx == nullptr) return;
    std::memset(ptCtx, 0, sizeof *ptCtx);
    ptCtx->auiState[0] = 0x67452301;
    ptCtx->auiState[1] = 0xEFCDAB89;
    ptCtx->auiState[2] = 0x98BADCFE;
    ptCtx->auiState[3] = 0x10325476;
}

void MD5_Update(Md5Context* ptCtx, const u8* pucData, u32 uiLen) {
    if (ptCtx == nullptr || pucData == nullptr || uiLen == 0) return;
    u64 bits = bitCount(ptCtx);
    // Taken from the count before the new length is added, otherwise it would give the wrong
    // buffer position.
    std::size_t used = std::size_t(bits / 8 % kBlock);
    // Widened first: 0x20000000 bytes times 8 would wrap to 0 in 32 bits.
    bits += u64(uiLen) * 8;
    ptCtx->auiCount[0] = u32(bits);
    ptCtx->auiCount[1] = u32(bits >> 32);
    std::size_t len = uiLen;
    if (used > 0) {
        // Tops up the pending block: with 60 bytes held and 10 new, 4 complete it and 6 are
        // buffered below.
        std::size_t take = kBlock - used < len ? kBlock - used : len;
        std::memcpy(ptCtx->aucBuffer + used, pucData, take);
        pucData += take;
        len -= take;
        if (used + take < kBlock) return;
        compress(ptCtx->auiState, ptCtx->aucBuffer);
    }
    for (; len >= kBlock; len -= kBlock, pucData += kBlock) compress(ptCtx->auiState, pucData);
    std::memcpy(ptCtx->aucBuffer, pucData, len);
}

void MD5_Final(u8* pucOut, Md5Context* ptCtx) {
    if (ptCtx == nullptr || pucOut == nullptr) return;
    // Saved before padding, since MD5_Update counts the padding bytes as well.
    u64 bits = bitCount(ptCtx);
    std::size_t used = std::size_t(bits / 8 % kBlock);
    static constexpr u8 kPad[kBlock] = {0x80};
    // Pads to 56 modulo 64, at least one byte: 55 used gives 1, while 56 used gives 64 and spills
    // into another block.
    std::size_t padLen = used < kBlock - 8 ? kBlock - 8 - used : 2 * kBlock - 8 - used;
    u8 length[8];
    for (int i = 0; i < 8; ++i) length[i] = u8(bits >> (8 * i));
    MD5_Update(ptCtx, kPad, u32(padLen));
    // These 8 bytes complete the block, so the final compression happens inside this call.
    MD5_Update(ptCtx, length, sizeof length);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) pucOut[4 * i + j] = u8(ptCtx->auiState[i] >> (8 * j));
    }
    crypto::wipe(ptCtx, sizeof *ptCtx);
}

s32 sdkMathMD5(const u8* pucData, u32 uiLen, u8* pucOut) {
    if (pucData == nullptr || pucOut == nullptr) return common::kArgErr;
    Md5Context ctx;
    crypto::WipeOnExit<Md5Context> guard(ctx);
    MD5_Init(&ctx);
    MD5_Update(&ctx, pucData, uiLen);
    MD5_Final(pucOut, &ctx);
    return 0;
}
