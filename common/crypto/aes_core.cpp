// AES-128 without secret-indexed memory: the processor's AES instructions where it has
// them (picked once at run time), else a software path that computes the S-box as the
// GF(2^8) inverse on all sixteen bytes at once, so neither keys nor data choose a load.
#include "common/crypto/aes_core.h"

#include <cstring>

#include "common/crypto/wipe.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define TARVIX_AES_NI 1
#elif defined(__aarch64__) && defined(__GNUC__)
#include <arm_neon.h>
#include <sys/auxv.h>
#define TARVIX_AES_ARMV8 1
#ifndef HWCAP_AES
#define HWCAP_AES (1 << 3)
#endif
#endif

namespace crypto {
namespace {
using u8 = std::uint8_t;

// ---- software path ----------------------------------------------------------------
// Sixteen bytes as one vector: the compiler's vector extension lowers it to the SIMD unit
// where there is one and to plain byte operations elsewhere, branch-free either way.
typedef u8 V16 __attribute__((vector_size(16)));

inline V16 load(const u8* p) {
    V16 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void store(u8* p, V16 v) { std::memcpy(p, &v, 16); }
inline V16 splat(u8 b) {
    V16 v = {};
    return v + b;
}

inline V16 xtime(V16 v) { return V16(v << 1) ^ (V16(-(v >> 7)) & splat(0x1B)); }

// Product in GF(2^8), lane by lane: the bits of b select through masks, never branches.
inline V16 gmul(V16 a, V16 b) {
    V16 r = {};
    for (int i = 0; i < 8; ++i) {
        r ^= a & V16(-((b >> i) & 1));
        a = xtime(a);
    }
    return r;
}

// x^254, the inverse (0 stays 0): 2, 3, 6, 12, 15, 30, 60, 120, 240, 252, 254.
inline V16 inverse(V16 x) {
    const V16 x2 = gmul(x, x), x3 = gmul(x2, x), x6 = gmul(x3, x3), x12 = gmul(x6, x6), x15 = gmul(x12, x3);
    V16 y = gmul(x15, x15);
    y = gmul(y, y);
    y = gmul(y, y);
    y = gmul(y, y);  // x^240
    return gmul(gmul(y, x12), x2);
}

inline V16 rotl(V16 v, int n) { return V16(v << n) | V16(v >> (8 - n)); }

inline V16 subBytes(V16 x) {
    const V16 b = inverse(x);
    return b ^ rotl(b, 1) ^ rotl(b, 2) ^ rotl(b, 3) ^ rotl(b, 4) ^ splat(0x63);
}
inline V16 invSubBytes(V16 s) { return inverse(rotl(s, 1) ^ rotl(s, 3) ^ rotl(s, 6) ^ splat(0x05)); }

// Byte r of column c sits at r + 4 c. Fixed permutations only.
inline V16 permute(V16 v, const u8 (&idx)[16]) {
    u8 in[16], out[16];
    store(in, v);
    for (int i = 0; i < 16; ++i) out[i] = in[idx[i]];
    return load(out);
}
constexpr u8 kShiftRows[16] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
constexpr u8 kInvShiftRows[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
constexpr u8 kRot1[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
constexpr u8 kRot2[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
constexpr u8 kRot3[16] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};

// Each byte: 2 a_r + 3 a_r+1 + a_r+2 + a_r+3 within its column.
inline V16 mixColumns(V16 a) {
    const V16 a1 = permute(a, kRot1);
    return xtime(a ^ a1) ^ a1 ^ permute(a, kRot2) ^ permute(a, kRot3);
}
// InvMixColumns is MixColumns after adding 4 (a_r + a_r+2) to each byte.
inline V16 invMixColumns(V16 a) { return mixColumns(a ^ xtime(xtime(a ^ permute(a, kRot2)))); }

void encryptSoftware(const Aes128& s, const u8* in, u8* out) {
    V16 x = load(in) ^ load(s.enc);
    for (int r = 1; r < kAes128Rounds; ++r) x = mixColumns(permute(subBytes(x), kShiftRows)) ^ load(s.enc + 16 * r);
    store(out, permute(subBytes(x), kShiftRows) ^ load(s.enc + 16 * kAes128Rounds));
}

// The straight inverse cipher on the encryption keys.
void decryptSoftware(const Aes128& s, const u8* in, u8* out) {
    V16 x = load(in) ^ load(s.enc + 16 * kAes128Rounds);
    for (int r = kAes128Rounds - 1; r > 0; --r) {
        x = invMixColumns(invSubBytes(permute(x, kInvShiftRows)) ^ load(s.enc + 16 * r));
    }
    store(out, invSubBytes(permute(x, kInvShiftRows)) ^ load(s.enc));
}

// ---- processor instructions ----------------------------------------------------------
bool forceSoftware = false;

#if defined(TARVIX_AES_NI)
bool cpuHasAes() {
    static const bool have = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
        return (c & (1u << 25)) != 0;  // AES-NI
    }();
    return have;
}

#define TARVIX_AES_TARGET __attribute__((target("aes,sse2")))
TARVIX_AES_TARGET inline __m128i key(const u8* k, int r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(k + 16 * r));
}

// Up to eight blocks in flight: each instruction's latency hides behind the others.
template <int N>
TARVIX_AES_TARGET void encryptNi(const Aes128& s, const u8* in, u8* out) {
    __m128i x[N];
    const __m128i k0 = key(s.enc, 0);
    for (int i = 0; i < N; ++i) x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k0);
    for (int r = 1; r < kAes128Rounds; ++r) {
        const __m128i k = key(s.enc, r);
        for (int i = 0; i < N; ++i) x[i] = _mm_aesenc_si128(x[i], k);
    }
    const __m128i kl = key(s.enc, kAes128Rounds);
    for (int i = 0; i < N; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, _mm_aesenclast_si128(x[i], kl));
}
template <int N>
TARVIX_AES_TARGET void decryptNi(const Aes128& s, const u8* in, u8* out) {
    __m128i x[N];
    const __m128i k0 = key(s.dec, 0);
    for (int i = 0; i < N; ++i) x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k0);
    for (int r = 1; r < kAes128Rounds; ++r) {
        const __m128i k = key(s.dec, r);
        for (int i = 0; i < N; ++i) x[i] = _mm_aesdec_si128(x[i], k);
    }
    const __m128i kl = key(s.dec, kAes128Rounds);
    for (int i = 0; i < N; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, _mm_aesdeclast_si128(x[i], kl));
}
constexpr std::size_t kLanes = 8;
#define TARVIX_AES_HW 1
#elif defined(TARVIX_AES_ARMV8)
bool cpuHasAes() {
    static const bool have = (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
    return have;
}

#define TARVIX_AES_TARGET __attribute__((target("+crypto")))
// AESE folds the round key in before SubBytes, so the last key is added on its own.
template <int N>
TARVIX_AES_TARGET void encryptNi(const Aes128& s, const u8* in, u8* out) {
    uint8x16_t x[N];
    for (int i = 0; i < N; ++i) x[i] = vld1q_u8(in + 16 * i);
    for (int r = 0; r < kAes128Rounds - 1; ++r) {
        const uint8x16_t k = vld1q_u8(s.enc + 16 * r);
        for (int i = 0; i < N; ++i) x[i] = vaesmcq_u8(vaeseq_u8(x[i], k));
    }
    const uint8x16_t k9 = vld1q_u8(s.enc + 16 * (kAes128Rounds - 1)), k10 = vld1q_u8(s.enc + 16 * kAes128Rounds);
    for (int i = 0; i < N; ++i) vst1q_u8(out + 16 * i, veorq_u8(vaeseq_u8(x[i], k9), k10));
}
template <int N>
TARVIX_AES_TARGET void decryptNi(const Aes128& s, const u8* in, u8* out) {
    uint8x16_t x[N];
    for (int i = 0; i < N; ++i) x[i] = vld1q_u8(in + 16 * i);
    for (int r = 0; r < kAes128Rounds - 1; ++r) {
        const uint8x16_t k = vld1q_u8(s.dec + 16 * r);
        for (int i = 0; i < N; ++i) x[i] = vaesimcq_u8(vaesdq_u8(x[i], k));
    }
    const uint8x16_t k9 = vld1q_u8(s.dec + 16 * (kAes128Rounds - 1)), k10 = vld1q_u8(s.dec + 16 * kAes128Rounds);
    for (int i = 0; i < N; ++i) vst1q_u8(out + 16 * i, veorq_u8(vaesdq_u8(x[i], k9), k10));
}
constexpr std::size_t kLanes = 4;
#define TARVIX_AES_HW 1
#endif

inline bool hardware() {
#if defined(TARVIX_AES_HW)
    return cpuHasAes() && !forceSoftware;
#else
    return false;
#endif
}
}  // namespace

void aes128Schedule(Aes128& s, const u8 key[kAes128Key]) {
    std::memcpy(s.enc, key, kAes128Key);
    u8 rcon = 1;
    for (int r = 1; r <= kAes128Rounds; ++r) {
        const u8* prev = s.enc + 16 * (r - 1);
        u8* cur = s.enc + 16 * r;
        // RotWord of the previous round's last word, through the S-box (the vector's other lanes unused).
        V16 w = {};
        w[0] = prev[13];
        w[1] = prev[14];
        w[2] = prev[15];
        w[3] = prev[12];
        w = subBytes(w);
        w[0] ^= rcon;
        rcon = u8((rcon << 1) ^ ((rcon >> 7) * 0x1B));
        for (int i = 0; i < 4; ++i) cur[i] = u8(prev[i] ^ w[i]);
        for (int i = 4; i < 16; ++i) cur[i] = u8(prev[i] ^ cur[i - 4]);
        wipe(&w, sizeof w);
    }
    std::memcpy(s.dec, s.enc + 16 * kAes128Rounds, 16);
    for (int r = 1; r < kAes128Rounds; ++r)
        store(s.dec + 16 * r, invMixColumns(load(s.enc + 16 * (kAes128Rounds - r))));
    std::memcpy(s.dec + 16 * kAes128Rounds, s.enc, 16);
}

void aes128Encrypt(const Aes128& s, const u8* in, u8* out) {
#if defined(TARVIX_AES_HW)
    if (hardware()) return encryptNi<1>(s, in, out);
#endif
    encryptSoftware(s, in, out);
}

void aes128Decrypt(const Aes128& s, const u8* in, u8* out) {
#if defined(TARVIX_AES_HW)
    if (hardware()) return decryptNi<1>(s, in, out);
#endif
    decryptSoftware(s, in, out);
}

void aes128EncryptBlocks(const Aes128& s, u8* data, std::size_t blocks) {
    std::size_t i = 0;
#if defined(TARVIX_AES_HW)
    if (hardware()) {
        for (; i + kLanes <= blocks; i += kLanes) encryptNi<kLanes>(s, data + 16 * i, data + 16 * i);
    }
#endif
    for (; i < blocks; ++i) aes128Encrypt(s, data + 16 * i, data + 16 * i);
}

void aes128DecryptBlocks(const Aes128& s, u8* data, std::size_t blocks) {
    std::size_t i = 0;
#if defined(TARVIX_AES_HW)
    if (hardware()) {
        for (; i + kLanes <= blocks; i += kLanes) decryptNi<kLanes>(s, data + 16 * i, data + 16 * i);
    }
#endif
    for (; i < blocks; ++i) aes128Decrypt(s, data + 16 * i, data + 16 * i);
}

AesPath aesPath() { return hardware() ? AesPath::Hardware : AesPath::Software; }

bool aesHardwareAvailable() {
#if defined(TARVIX_AES_HW)
    return cpuHasAes();
#else
    return false;
#endif
}

void aesUseSoftware(bool on) { forceSoftware = on; }

}  // namespace crypto
