// SHA-1 and SHA-256 compression on the processor's hash instructions (the SHA extensions on
// x86-64, the ARMv8 crypto extension on arm64), picked once at run time.
#include "common/crypto/sha_hw.h"

#include "common/crypto/sha_core.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define TARVIX_SHA_X86 1
#elif defined(__aarch64__) && defined(__GNUC__)
#include <arm_neon.h>
#include <sys/auxv.h>
#define TARVIX_SHA_ARMV8 1
#ifndef HWCAP_SHA1
// Fallback for system headers that do not define the name; the value is the bit tested in the
// AT_HWCAP word.
#define HWCAP_SHA1 (1 << 5)
#endif
#ifndef HWCAP_SHA2
#define HWCAP_SHA2 (1 << 6)
#endif
#endif

namespace crypto {
namespace {
using u8 = std::uint8_t;
using u32 = std::uint32_t;

bool forcePortable = false;

#if defined(TARVIX_SHA_X86)
bool cpuHasSha() {
    // The function-local static runs CPUID once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const bool have = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 19)) == 0) return false;  // SSE4.1
        // Leaf 7 has subleaves, so ECX must be set to 0, which plain __get_cpuid does not do.
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
        return (b & (1u << 29)) != 0;  // SHA
    }();
    return have;
}
bool cpuHasSha1() { return cpuHasSha(); }
bool cpuHasSha2() { return cpuHasSha(); }

// Lets only the marked functions use these instructions while the rest of the file keeps the
// baseline target. They must be reached only after the cpuHas checks, or an older processor faults
// on an illegal instruction.
#define TARVIX_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The state stays in the register order the round instruction needs across all blocks and is
// rearranged only on entry and exit. With zero blocks the two rearrangements cancel and h keeps
// its value.
TARVIX_SHA_TARGET void sha256Blocks(u32 h[8], const u8* data, std::size_t blocks) {
    // Reverses the bytes inside each 32-bit word, because the message is big-endian: bytes 01 02
    // 03 04 become 0x01020304.
    const __m128i order = _mm_set_epi64x(0x0C0D0E0F08090A0BULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    // The letters in these notes run from the highest lane to the lowest, so h as loaded reads
    // DCBA and HGFE.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);        // CDAB
    s1 = _mm_shuffle_epi32(s1, 0x1B);          // EFGH
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);       // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i save0 = s0, save1 = s1;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data) + i), order);
        }
        // Four rounds a group; the schedule runs three groups ahead.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            const __m128i cur = m[i % 4];
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * i)));
            // Two rounds on the low two words of msg. The result is the new ABEF and the old ABEF
            // serves as the new CDGH, so s0 and s1 swap roles here and swap back at the second
            // call.
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            if (i >= 3 && i <= 14) {
                __m128i& next = m[(i + 1) % 4];
                // The slot of group i-3 becomes group i+1. The shifted pair supplies the words
                // seven back: at i = 3, W9..W12 go into W16..W19. Groups 4 to 15 are made this
                // way.
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            // Brings the upper two words down for the other two rounds of the group.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
            // Starts the group three ahead in the slot of group i-1. It must follow the step
            // above, which still reads that slot unmodified.
            if (i >= 1 && i <= 12) m[(i + 3) % 4] = _mm_sha256msg1_epu32(m[(i + 3) % 4], cur);
        }
        s0 = _mm_add_epi32(s0, save0);
        s1 = _mm_add_epi32(s1, save1);
    }
    tmp = _mm_shuffle_epi32(s0, 0x1B);    // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);  // DCBA
    s1 = _mm_alignr_epi8(s1, tmp, 8);     // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), s1);
}

// The round instruction takes its selector as an immediate, so it has to be a template argument;
// the overload below maps a run-time value to one of the four. The selector picks both the round
// function and its constant.
template <int F>
TARVIX_SHA_TARGET inline __m128i rounds4(__m128i abcd, __m128i e) {
    return _mm_sha1rnds4_epu32(abcd, e, F);
}
TARVIX_SHA_TARGET inline __m128i rounds4(__m128i abcd, __m128i e, int f) {
    switch (f) {
        case 0:
            return rounds4<0>(abcd, e);
        case 1:
            return rounds4<1>(abcd, e);
        case 2:
            return rounds4<2>(abcd, e);
        default:
            return rounds4<3>(abcd, e);
    }
}

TARVIX_SHA_TARGET void sha1Blocks(u32 h[5], const u8* data, std::size_t blocks) {
    // Reverses all 16 bytes, not just each word, so the first message word lands in the highest
    // lane, where A and E also sit.
    const __m128i order = _mm_set_epi64x(0x0001020304050607ULL, 0x08090A0B0C0D0E0FULL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0), e1;
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i saveAbcd = abcd, saveE = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data) + i), order);
        }
        // The first group adds E directly; later groups derive E from an earlier A through
        // sha1nexte.
        e0 = _mm_add_epi32(e0, m[0]);
        e1 = abcd;
        abcd = rounds4<0>(abcd, e0);
#pragma GCC unroll 19
        // e0 and e1 alternate: one holds E plus the message words for this group, the other saves
        // abcd before the rounds, from which the next group's E is rotated.
        for (int g = 1; g < 20; ++g) {
            const __m128i cur = m[g % 4];
            if (g % 2 == 1) {
                e1 = _mm_sha1nexte_epu32(e1, cur);
                e0 = abcd;
            } else {
                e0 = _mm_sha1nexte_epu32(e0, cur);
                e1 = abcd;
            }
            // Each slot needs three steps before reuse: msg1, xor, then msg2. For m[0] they fall
            // at g = 1, 2 and 3, so W16..W19 are ready at g = 4. The bounds on g stop the schedule
            // at group 19.
            if (g >= 3 && g <= 18) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], cur);
            // Five groups make one 20-round stage: g = 4 still gives selector 0, g = 5 gives 1.
            abcd = rounds4(abcd, g % 2 == 1 ? e1 : e0, g / 5);
            if (g <= 16) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], cur);
            if (g >= 2 && g <= 17) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], cur);
        }
        // e0 holds abcd from before the last group; this rotates its A into the final E and adds
        // the block's starting E in one step.
        e0 = _mm_sha1nexte_epu32(e0, saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = u32(_mm_extract_epi32(e0, 3));
}
#define TARVIX_SHA_HW 1
#elif defined(TARVIX_SHA_ARMV8)
bool cpuHasSha1() {
    static const bool have = (getauxval(AT_HWCAP) & HWCAP_SHA1) != 0;
    return have;
}
bool cpuHasSha2() {
    static const bool have = (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0;
    return have;
}

#define TARVIX_SHA_TARGET __attribute__((target("+crypto")))

// These instructions take the state as ABCD and EFGH in memory order, so no rearranging is needed.
TARVIX_SHA_TARGET void sha256Blocks(u32 h[8], const u8* data, std::size_t blocks) {
    uint32x4_t s0 = vld1q_u32(h), s1 = vld1q_u32(h + 4);
    for (; blocks > 0; --blocks, data += 64) {
        const uint32x4_t save0 = s0, save1 = s1;
        uint32x4_t m[4];
        for (int i = 0; i < 4; ++i) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            // Taken before the schedule update below overwrites this slot with words for group
            // i+4.
            const uint32x4_t wk = vaddq_u32(m[i % 4], vld1q_u32(kSha256K + 4 * i));
            if (i < 12) m[i % 4] = vsha256su0q_u32(m[i % 4], m[(i + 1) % 4]);
            // vsha256hq replaces ABCD, but the EFGH half of the same four rounds needs the old
            // value.
            const uint32x4_t before = s0;
            s0 = vsha256hq_u32(s0, s1, wk);
            s1 = vsha256h2q_u32(s1, before, wk);
            if (i < 12) m[i % 4] = vsha256su1q_u32(m[i % 4], m[(i + 2) % 4], m[(i + 3) % 4]);
        }
        s0 = vaddq_u32(s0, save0);
        s1 = vaddq_u32(s1, save1);
    }
    vst1q_u32(h, s0);
    vst1q_u32(h + 4, s1);
}

TARVIX_SHA_TARGET void sha1Blocks(u32 h[5], const u8* data, std::size_t blocks) {
    constexpr u32 kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32x4_t abcd = vld1q_u32(h);
    u32 e0 = h[4], e1 = 0;
    for (; blocks > 0; --blocks, data += 64) {
        const uint32x4_t saveAbcd = abcd;
        const u32 saveE = e0;
        uint32x4_t m[4];
        for (int i = 0; i < 4; ++i) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
        // The first two groups are primed here; the loop then refills each entry right after using
        // it, for the group two later.
        uint32x4_t wk[2] = {vaddq_u32(m[0], vdupq_n_u32(kK[0])), vaddq_u32(m[1], vdupq_n_u32(kK[0]))};
        // Four rounds a group; the schedule runs two groups ahead.
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            u32& eOld = g % 2 == 0 ? e0 : e1;
            u32& eNew = g % 2 == 0 ? e1 : e0;
            // The next group's E is the present A rotated, so it must be read before the rounds
            // change abcd.
            eNew = vsha1h_u32(vgetq_lane_u32(abcd, 0));
            // Choose for groups 0-4, parity for 5-9 and 15-19, majority for 10-14.
            if (g < 5) {
                abcd = vsha1cq_u32(abcd, eOld, wk[g % 2]);
            } else if (g < 10 || g >= 15) {
                abcd = vsha1pq_u32(abcd, eOld, wk[g % 2]);
            } else {
                abcd = vsha1mq_u32(abcd, eOld, wk[g % 2]);
            }
            if (g <= 17) wk[g % 2] = vaddq_u32(m[(g + 2) % 4], vdupq_n_u32(kK[(g + 2) / 5]));
            // Finishes group g+3, whose first half was done one pass earlier: slot 0 gets su0 at g
            // = 0 and su1 at g = 1, giving W16..W19.
            if (g >= 1 && g <= 16) m[(g + 3) % 4] = vsha1su1q_u32(m[(g + 3) % 4], m[(g + 2) % 4]);
            if (g <= 15) m[g % 4] = vsha1su0q_u32(m[g % 4], m[(g + 1) % 4], m[(g + 2) % 4]);
        }
        abcd = vaddq_u32(abcd, saveAbcd);
        // After an even number of groups the current E is back in e0.
        e0 += saveE;
    }
    vst1q_u32(h, abcd);
    h[4] = e0;
}
#define TARVIX_SHA_HW 1
#endif
}  // namespace

// On false h is untouched, so the caller can run other code on the same arguments.
bool sha1Hardware(u32 h[5], const u8* block, std::size_t blocks) {
#if defined(TARVIX_SHA_HW)
    if (!forcePortable && cpuHasSha1()) {
        sha1Blocks(h, block, blocks);
        return true;
    }
#endif
    (void)h, (void)block, (void)blocks;
    return false;
}

bool sha256Hardware(u32 h[8], const u8* block, std::size_t blocks) {
#if defined(TARVIX_SHA_HW)
    if (!forcePortable && cpuHasSha2()) {
        sha256Blocks(h, block, blocks);
        return true;
    }
#endif
    (void)h, (void)block, (void)blocks;
    return false;
}

// Reports the processor alone: the answer does not change after shaUsePortable(true), though the
// two functions above then return false.
bool shaHardwareAvailable() {
#if defined(TARVIX_SHA_HW)
    return cpuHasSha1() && cpuHasSha2();
#else
    return false;
#endif
}

void shaUsePortable(bool on) { forcePortable = on; }

}  // namespace crypto
