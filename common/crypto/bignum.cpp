// Big-number core: Montgomery products on 64-bit limbs, or 32-bit ones where the compiler
// has no 128-bit product (row products, mulx rows on x86-64, a dedicated square; both halves of
// a 2048-bit CRT operation at once on AVX-512 52-bit multiply-adds where the processor has them), binary
// exponentiation for public exponents, a fixed 5-bit window with masked table reads for
// private ones. Long division serves public values only; the private path reduces by
// Montgomery products and masked subtractions.
#include "common/crypto/bignum.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "common/crypto/bytes.h"
#include "common/crypto/wipe.h"

namespace crypto::bn {
namespace {
using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

using Wide = WideLimb;
constexpr int kDigitsPerLimb = kLimbBits / 32;

inline int clzLimb(Limb v) {
    if constexpr (kLimbBits == 64) {
        return __builtin_clzll(v);
    } else {
        return __builtin_clz(v);
    }
}

constexpr int kWindow = 5;
constexpr int kTable = 1 << kWindow;

int sigLimbs(const Limb* a, int n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

int cmpLimbs(const Limb* a, const Limb* b, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

inline Limb loadLimbBe(const u8* p) {
    if constexpr (kLimbBits == 64) {
        return loadBe64(p);
    } else {
        return loadBe32(p);
    }
}
inline void storeLimbBe(u8* p, Limb v) {
    if constexpr (kLimbBits == 64) {
        storeBe64(p, v);
    } else {
        storeBe32(p, v);
    }
}

// Big-endian bytes into n limbs, whole limbs from the low end; false when a non-zero byte
// does not fit.
bool fromBytes(Limb* a, int n, const u8* b, std::size_t len) {
    constexpr std::size_t kBytes = sizeof(Limb);
    const std::size_t fit = std::min(len, kBytes * std::size_t(n));
    u8 spill = 0;
    for (std::size_t i = 0; i < len - fit; ++i) spill |= b[i];
    const u8* low = b + len;  // one past the least significant byte
    const std::size_t whole = fit / kBytes, part = fit % kBytes;
    for (std::size_t i = 0; i < whole; ++i) a[i] = loadLimbBe(low - kBytes * (i + 1));
    std::size_t used = whole;
    if (part != 0) {
        Limb v = 0;
        for (const u8* p = low - fit; p < low - kBytes * whole; ++p) v = (v << 8) | *p;
        a[used++] = v;
    }
    std::memset(a + used, 0, sizeof(Limb) * (std::size_t(n) - used));
    return spill == 0;
}

void toBytes(u8* out, std::size_t len, const Limb* a, int n) {
    constexpr std::size_t kBytes = sizeof(Limb);
    std::size_t i = 0;
    for (; i < std::size_t(n) && kBytes * (i + 1) <= len; ++i) storeLimbBe(out + len - kBytes * (i + 1), a[i]);
    // The top bytes: part of a limb, then zeros.
    for (std::size_t pos = kBytes * i; pos < len; ++pos) {
        const std::size_t limb = pos / kBytes;
        out[len - 1 - pos] = limb < std::size_t(n) ? u8(a[limb] >> (8 * (pos % kBytes))) : 0;
    }
}

inline int limbsOfDigits(int digits) { return (digits + kDigitsPerLimb - 1) / kDigitsPerLimb; }

void limbsFrom32(Limb* a, const u32* d, int digits) {
    for (int i = 0; i < limbsOfDigits(digits); ++i) {
        Limb v = 0;
        for (int k = 0; k < kDigitsPerLimb && kDigitsPerLimb * i + k < digits; ++k) {
            v |= Limb(d[kDigitsPerLimb * i + k]) << (32 * k % kLimbBits);
        }
        a[i] = v;
    }
}

inline Limb mulAddRow(Limb* __restrict t, const Limb* __restrict a, int n, Limb b);

// (hi lo) / d and the remainder, for the long division's quotient estimate.
inline void divTop(Limb hi, Limb lo, Limb d, Wide* q, Wide* r) {
    const Wide top = (Wide(hi) << kLimbBits) | lo;
#if defined(__x86_64__) && defined(__GNUC__) && TARVIX_BN_LIMB_BITS == 64
    if (hi >= d) {  // the quotient does not fit a limb (rare): the full division
        *q = top / d;
        *r = top % d;
        return;
    }
    // One divide instruction instead of the compiler's 128-bit division routine.
    Limb quotient, remainder;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    *q = quotient;
    *r = remainder;
#else
    *q = top / d;
    *r = top % d;
#endif
}

// a mod m over limbs (a of an limbs, m of mn limbs, top one not zero), into r (mn
// limbs): long division on whole limbs, the quotient digits thrown away. Public values only:
// its steps follow the numbers.
bool modLimbs(Limb* r, const Limb* a, int an, const Limb* m, int mn) {
    an = sigLimbs(a, an);
    if (mn <= 0 || mn > kMaxLimbs || an > 2 * kMaxLimbs + 1 || m[mn - 1] == 0) return false;
    if (an < mn) {
        std::memmove(r, a, sizeof(Limb) * std::size_t(an));  // r may be a
        std::memset(r + an, 0, sizeof(Limb) * std::size_t(mn - an));
        return true;
    }
    const int s = clzLimb(m[mn - 1]);
    auto shl = [s](Limb hi, Limb lo) { return s == 0 ? hi : Limb((hi << s) | (lo >> (kLimbBits - s))); };
    Limb vn[kMaxLimbs], un[2 * kMaxLimbs + 2];
    for (int i = mn - 1; i > 0; --i) vn[i] = shl(m[i], m[i - 1]);
    vn[0] = m[0] << s;
    un[an] = s == 0 ? 0 : a[an - 1] >> (kLimbBits - s);
    for (int i = an - 1; i > 0; --i) un[i] = shl(a[i], a[i - 1]);
    un[0] = a[0] << s;
    // w = B^mn - v (B the limb base), so that taking q v away is adding q w.
    Limb wn[kMaxLimbs];
    Limb negCarry = 1;
    for (int i = 0; i < mn; ++i) {
        const Wide sum = Wide(Limb(~vn[i])) + negCarry;
        wn[i] = Limb(sum);
        negCarry = Limb(sum >> kLimbBits);
    }
    const Limb vTop = vn[mn - 1], vNext = mn > 1 ? vn[mn - 2] : 0;
    for (int j = an - mn; j >= 0; --j) {
        // Estimate from the top two limbs, corrected with the third: at most one too large after.
        Wide qhat, rhat;
        divTop(un[j + mn], un[j + mn - 1], vTop, &qhat, &rhat);
        const Limb third = mn > 1 ? un[j + mn - 2] : 0;
        while ((qhat >> kLimbBits) != 0 || Wide(Limb(qhat)) * vNext > ((rhat << kLimbBits) | third)) {
            --qhat;
            rhat += vTop;
            if ((rhat >> kLimbBits) != 0) break;
        }
        // u - q v = u + q w - q B^mn: one multiply-add row, then the top limb.
        const Limb q = Limb(qhat);
        const Limb rowCarry = mulAddRow(un + j, wn, mn, q);
        const Wide d = Wide(un[j + mn]) + rowCarry - q;
        un[j + mn] = Limb(d);
        if ((Limb(d >> kLimbBits) & 1) != 0) {
            // The estimate was one too large: add the divisor back once.
            Limb carry = 0;
            for (int i = 0; i < mn; ++i) {
                const Wide sum = Wide(un[i + j]) + vn[i] + carry;
                un[i + j] = Limb(sum);
                carry = Limb(sum >> kLimbBits);
            }
            un[j + mn] += carry;
        }
    }
    for (int i = 0; i < mn - 1; ++i) r[i] = s == 0 ? un[i] : Limb((un[i] >> s) | (un[i + 1] << (kLimbBits - s)));
    r[mn - 1] = un[mn - 1] >> s;
    wipe(un, sizeof un);
    wipe(vn, sizeof vn);
    wipe(wn, sizeof wn);
    return true;
}

struct Mont {
    int n;
    Limb m[kMaxLimbs];
    Limb n0;              // -m^-1 mod 2^kLimbBits
    Limb rr[kMaxLimbs];   // R^2 mod m, R = 2^(kLimbBits n)
    Limb one[kMaxLimbs];  // R mod m
    // Work space of every product, wiped with the context instead of per product.
    mutable Limb t[2 * kMaxLimbs];
    mutable Limb d[kMaxLimbs];
};

// The modulus and -m^-1; R mod m and R^2 mod m come from secretConstants where needed
// (the public path brings its base in by one division instead).
bool montSetup(Mont& c, const Limb* m, int n) {
    n = sigLimbs(m, n);
    if (n == 0 || (m[0] & 1) == 0 || n > kMaxLimbs) return false;
    c.n = n;
    std::memcpy(c.m, m, sizeof(Limb) * std::size_t(n));
    Limb inv = m[0];
    for (int i = 0; i < 5; ++i) inv *= 2 - m[0] * inv;
    c.n0 = ~inv + 1;
    return true;
}

// x R mod m for x below m: Montgomery form by one division.
void toMont(Limb* r, const Limb* x, const Mont& c) {
    Limb big[2 * kMaxLimbs] = {};
    std::memcpy(big + c.n, x, sizeof(Limb) * std::size_t(c.n));
    modLimbs(r, big, 2 * c.n, c.m, c.n);
    wipe(big, sizeof big);
}

bool portableRows = false;

#if defined(__x86_64__) && defined(__GNUC__) && TARVIX_BN_LIMB_BITS == 64
#include <cpuid.h>
#define TARVIX_BN_ADX 1
// mulx with two independent carry chains (adcx on the low halves, adox on the high
// ones) where the processor has them; picked once at run time.
// Read from CPUID leaf 7 (EBX bit 8 BMI2, bit 19 ADX): clang's __builtin_cpu_supports knows no "adx".
bool haveAdx() {
    static const bool have = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
        return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;
    }();
    return have && !portableRows;
}

// t[0..n) += a[0..n) b, the carry out: four limbs a turn, then one at a time.
#define TARVIX_BN_LIMB(off, hiIn, hiOut)  \
    "mulx " off "(%[a]), %[lo], %[" hiOut \
    "]\n\t"                               \
    "movq " off                           \
    "(%[t]), %[tmp]\n\t"                  \
    "adcx %[lo], %[tmp]\n\t"              \
    "adox %[" hiIn                        \
    "], %[tmp]\n\t"                       \
    "movq %[tmp], " off "(%[t])\n\t"
inline Limb mulAddRowAdx(Limb* t, const Limb* a, std::size_t n, Limb b) {
    Limb lo, h1, tmp, carry = 0, rest = n % 4;
    std::size_t count = n / 4;
    // Only lea, mov and jrcxz run between the additions: they leave both carry chains alone.
    __asm__("xorl %k[lo], %k[lo]\n\t"  // clears CF and OF
            "jrcxz 3f\n\t"
            "1:\n\t" TARVIX_BN_LIMB("0", "h0", "h1") TARVIX_BN_LIMB("8", "h1", "h0")
                TARVIX_BN_LIMB("16", "h0", "h1") TARVIX_BN_LIMB("24", "h1", "h0")
            "leaq 32(%[a]), %[a]\n\t"
            "leaq 32(%[t]), %[t]\n\t"
            "leaq -1(%[n]), %[n]\n\t"
            "jrcxz 3f\n\t"
            "jmp 1b\n\t"
            "3:\n\t"
            "movq %[rest], %[n]\n\t"
            "4:\n\t"
            "jrcxz 5f\n\t" TARVIX_BN_LIMB("0", "h0", "h1")
            "movq %[h1], %[h0]\n\t"
            "leaq 8(%[a]), %[a]\n\t"
            "leaq 8(%[t]), %[t]\n\t"
            "leaq -1(%[n]), %[n]\n\t"
            "jmp 4b\n\t"
            "5:\n\t"
            "movl $0, %k[lo]\n\t"
            "adcx %[lo], %[h0]\n\t"
            "adox %[lo], %[h0]\n\t"
            : [t] "+r"(t), [a] "+r"(a), [n] "+c"(count), [h0] "+r"(carry), [lo] "=&r"(lo), [h1] "=&r"(h1),
              [tmp] "=&r"(tmp)
            : "d"(b), [rest] "r"(rest)
            : "cc", "memory");
    return carry;
}
#undef TARVIX_BN_LIMB

// Whole-product loops for limb counts in sixteens: the outer loop stays in the assembly
// too, so no row pays for a call, a remainder loop or a carry hand-back.
constexpr std::size_t kRowBlock = 16;
#define TARVIX_BN_LIMB4(off, src, dst, hiIn, hiOut) \
    "mulx " off "(%[" src "]), %[lo], %[" hiOut     \
    "]\n\t"                                         \
    "movq " off "(%[" dst                           \
    "]), %[tmp]\n\t"                                \
    "adcx %[lo], %[tmp]\n\t"                        \
    "adox %[" hiIn                                  \
    "], %[tmp]\n\t"                                 \
    "movq %[tmp], " off "(%[" dst "])\n\t"
// dst[0..n) += src[0..n) rdx, count blocks of sixteen in rcx; dst ends past the row and
// the carry out is h0 plus both flags, still open.
#define TARVIX_BN_ROW_OPEN(src, dst)                                                                                 \
    "xorl %k[h0], %k[h0]\n\t" /* clears CF and OF */                                                                 \
    "2:\n\t" TARVIX_BN_LIMB4("0", src, dst, "h0", "h1") TARVIX_BN_LIMB4("8", src, dst, "h1", "h0")                   \
        TARVIX_BN_LIMB4("16", src, dst, "h0", "h1") TARVIX_BN_LIMB4("24", src, dst, "h1", "h0")                      \
            TARVIX_BN_LIMB4("32", src, dst, "h0", "h1") TARVIX_BN_LIMB4("40", src, dst, "h1", "h0")                  \
                TARVIX_BN_LIMB4("48", src, dst, "h0", "h1") TARVIX_BN_LIMB4("56", src, dst, "h1", "h0")              \
                    TARVIX_BN_LIMB4("64", src, dst, "h0", "h1") TARVIX_BN_LIMB4("72", src, dst, "h1", "h0")          \
                        TARVIX_BN_LIMB4("80", src, dst, "h0", "h1") TARVIX_BN_LIMB4("88", src, dst, "h1", "h0")      \
                            TARVIX_BN_LIMB4("96", src, dst, "h0", "h1") TARVIX_BN_LIMB4("104", src, dst, "h1", "h0") \
                                TARVIX_BN_LIMB4("112", src, dst, "h0", "h1")                                         \
                                    TARVIX_BN_LIMB4("120", src, dst, "h1", "h0") "leaq 128(%[" src "]), %[" src      \
                                                                                 "]\n\t"                             \
                                                                                 "leaq 128(%[" dst "]), %[" dst      \
                                                                                 "]\n\t"                             \
                                                                                 "leaq -1(%[cnt]), %[cnt]\n\t"       \
                                                                                 "jrcxz 3f\n\t"                      \
                                                                                 "jmp 2b\n\t"                        \
                                                                                 "3:\n\t"
// The row with its carry out folded into h0.
#define TARVIX_BN_ROW(src, dst)  \
    TARVIX_BN_ROW_OPEN(src, dst) \
    "movl $0, %k[lo]\n\t"        \
    "adcx %[lo], %[h0]\n\t"      \
    "adox %[lo], %[h0]\n\t"

// t[0..2n) = a b, t[0..n) zero on entry; n a multiple of sixteen.
inline void mulRowsAdx(Limb* t, const Limb* a, const Limb* b, std::size_t n) {
    Limb lo, h0, h1, tmp, tp, ap, count, rows = n;
    const std::size_t blocks = n / kRowBlock;
    __asm__ volatile(
        "1:\n\t"
        "movq (%[b]), %%rdx\n\t"
        "movq %[t], %[tp]\n\t"
        "movq %[a], %[ap]\n\t"
        "movq %[blocks], %[cnt]\n\t" TARVIX_BN_ROW("ap", "tp")
        "movq %[h0], (%[tp])\n\t"
        "leaq 8(%[b]), %[b]\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "decq %[rows]\n\t"
        "jnz 1b\n\t"
        : [t] "+r"(t), [b] "+r"(b), [rows] "+r"(rows), [cnt] "=&c"(count), [tp] "=&r"(tp), [ap] "=&r"(ap),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [tmp] "=&r"(tmp)
        : [a] "r"(a), [blocks] "m"(blocks)
        : "rdx", "cc", "memory");
}

// Reduction rows over t[0..2n): t[i..i+n) += m (t[i] n0), the carry into t[i+n]; the
// bit above the top limb is returned. n a multiple of sixteen.
inline Limb reduceRowsAdx(Limb* t, const Limb* m, std::size_t n, Limb n0) {
    Limb lo, h0, h1, tmp, tp, mp, count, top = 0, rows = n;
    const std::size_t blocks = n / kRowBlock;
    __asm__ volatile(
        "1:\n\t"
        "movq (%[t]), %%rdx\n\t"
        "imulq %[n0], %%rdx\n\t"
        "movq %[t], %[tp]\n\t"
        "movq %[m], %[mp]\n\t"
        "movq %[blocks], %[cnt]\n\t" TARVIX_BN_ROW_OPEN("mp", "tp")
        // t[i + n] += hi + top with both chains still open; the new top is what they carry out.
        "movq (%[tp]), %[tmp]\n\t"
        "adcx %[h0], %[tmp]\n\t"
        "adox %[top], %[tmp]\n\t"
        "movq %[tmp], (%[tp])\n\t"
        "movl $0, %k[top]\n\t"
        "movl $0, %k[lo]\n\t"
        "adcx %[lo], %[top]\n\t"
        "adox %[lo], %[top]\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "decq %[rows]\n\t"
        "jnz 1b\n\t"
        : [t] "+r"(t), [rows] "+r"(rows), [top] "+r"(top), [cnt] "=&c"(count), [tp] "=&r"(tp), [mp] "=&r"(mp),
          [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [tmp] "=&r"(tmp)
        : [m] "r"(m), [blocks] "m"(blocks), [n0] "m"(n0)
        : "rdx", "cc", "memory");
    return top;
}

// t[0..2n) = a^2, t zero on entry, any n: each cross product once (row i adds
// a[i+1..n) a[i] at t[2i+1]), then one pass doubles the rows and adds the squares,
// doubling on the adcx chain and the squares on the adox one.
inline void sqrRowsAdx(Limb* t, const Limb* a, std::size_t n) {
    Limb lo, h0, h1, tmp, tp, ap, count, blocks, len = n - 1;
    const Limb* ai = a;
    Limb* ti = t + 1;
    __asm__ volatile(
        "testq %[len], %[len]\n\t"
        "jz 7f\n\t"
        "1:\n\t"
        "movq (%[ai]), %%rdx\n\t"
        "leaq 8(%[ai]), %[ap]\n\t"
        "movq %[ti], %[tp]\n\t"
        "movq %[len], %[blocks]\n\t"
        "shrq $2, %[blocks]\n\t"
        "movq %[len], %[cnt]\n\t"
        "andq $3, %[cnt]\n\t"
        "xorl %k[h0], %k[h0]\n\t"  // clears CF and OF
        // The odd limbs first, then blocks of four; only lea, mov and jrcxz between the additions.
        "2:\n\t"
        "jrcxz 3f\n\t" TARVIX_BN_LIMB4("0", "ap", "tp", "h0", "h1")
        "movq %[h1], %[h0]\n\t"
        "leaq 8(%[ap]), %[ap]\n\t"
        "leaq 8(%[tp]), %[tp]\n\t"
        "leaq -1(%[cnt]), %[cnt]\n\t"
        "jmp 2b\n\t"
        "3:\n\t"
        "movq %[blocks], %[cnt]\n\t"
        "4:\n\t"
        "jrcxz 5f\n\t" TARVIX_BN_LIMB4("0", "ap", "tp", "h0", "h1") TARVIX_BN_LIMB4("8", "ap", "tp", "h1", "h0")
            TARVIX_BN_LIMB4("16", "ap", "tp", "h0", "h1") TARVIX_BN_LIMB4("24", "ap", "tp", "h1", "h0")
        "leaq 32(%[ap]), %[ap]\n\t"
        "leaq 32(%[tp]), %[tp]\n\t"
        "leaq -1(%[cnt]), %[cnt]\n\t"
        "jmp 4b\n\t"
        "5:\n\t"
        "movl $0, %k[lo]\n\t"
        "adcx %[lo], %[h0]\n\t"
        "adox %[lo], %[h0]\n\t"
        "movq %[h0], (%[tp])\n\t"  // t[i + n]: no earlier row reached it
        "leaq 8(%[ai]), %[ai]\n\t"
        "leaq 16(%[ti]), %[ti]\n\t"
        "decq %[len]\n\t"
        "jnz 1b\n\t"
        "7:\n\t"
        "movq %[n], %[cnt]\n\t"
        "movq %[a], %[ap]\n\t"
        "movq %[t], %[tp]\n\t"
        "xorl %k[lo], %k[lo]\n\t"  // clears CF and OF
        "8:\n\t"
        "jrcxz 9f\n\t"
        "movq (%[ap]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[h1]\n\t"
        "movq (%[tp]), %[tmp]\n\t"
        "adcx %[tmp], %[tmp]\n\t"
        "adox %[lo], %[tmp]\n\t"
        "movq %[tmp], (%[tp])\n\t"
        "movq 8(%[tp]), %[tmp]\n\t"
        "adcx %[tmp], %[tmp]\n\t"
        "adox %[h1], %[tmp]\n\t"
        "movq %[tmp], 8(%[tp])\n\t"
        "leaq 8(%[ap]), %[ap]\n\t"
        "leaq 16(%[tp]), %[tp]\n\t"
        "leaq -1(%[cnt]), %[cnt]\n\t"
        "jmp 8b\n\t"
        "9:\n\t"
        : [ai] "+r"(ai), [ti] "+r"(ti), [len] "+r"(len), [cnt] "=&c"(count), [tp] "=&r"(tp), [ap] "=&r"(ap),
          [blocks] "=&r"(blocks), [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [tmp] "=&r"(tmp)
        : [a] "m"(a), [t] "m"(t), [n] "m"(n)
        : "rdx", "cc", "memory");
}
#undef TARVIX_BN_ROW
#undef TARVIX_BN_ROW_OPEN
#undef TARVIX_BN_LIMB4
#endif

// The whole-product loops apply: x86-64 with the carry instructions, limbs in sixteens.
inline bool wholeRows(int n) {
#if defined(TARVIX_BN_ADX)
    return std::size_t(n) % kRowBlock == 0 && haveAdx();
#else
    (void)n;
    return false;
#endif
}

// t[0..n) += a[0..n) b, the carry out; no branch on the data.
inline Limb mulAddRow(Limb* __restrict t, const Limb* __restrict a, int n, Limb b) {
    Limb carry = 0;
    int j = 0;
#if defined(TARVIX_BN_ADX)
    if (haveAdx()) return mulAddRowAdx(t, a, std::size_t(n), b);
#endif
    for (; j + 4 <= n; j += 4) {
        Wide p0 = Wide(a[j]) * b + t[j] + carry;
        t[j] = Limb(p0);
        Wide p1 = Wide(a[j + 1]) * b + t[j + 1] + Limb(p0 >> kLimbBits);
        t[j + 1] = Limb(p1);
        Wide p2 = Wide(a[j + 2]) * b + t[j + 2] + Limb(p1 >> kLimbBits);
        t[j + 2] = Limb(p2);
        Wide p3 = Wide(a[j + 3]) * b + t[j + 3] + Limb(p2 >> kLimbBits);
        t[j + 3] = Limb(p3);
        carry = Limb(p3 >> kLimbBits);
    }
    for (; j < n; ++j) {
        Wide p = Wide(a[j]) * b + t[j] + carry;
        t[j] = Limb(p);
        carry = Limb(p >> kLimbBits);
    }
    return carry;
}

// d = u - m over n limbs, the borrow out (0 or 1).
inline Limb subRows(Limb* __restrict d, const Limb* __restrict u, const Limb* __restrict m, int n) {
#if defined(__x86_64__) && defined(__GNUC__) && TARVIX_BN_LIMB_BITS == 64
    // One sbb chain: lea, mov and jrcxz leave the borrow alone.
    Limb tmp, borrow;
    std::size_t count = std::size_t(n);
    __asm__(
        "xorl %k[b], %k[b]\n\t"  // clears CF
        "1:\n\t"
        "jrcxz 2f\n\t"
        "movq (%[u]), %[tmp]\n\t"
        "sbbq (%[m]), %[tmp]\n\t"
        "movq %[tmp], (%[d])\n\t"
        "leaq 8(%[u]), %[u]\n\t"
        "leaq 8(%[m]), %[m]\n\t"
        "leaq 8(%[d]), %[d]\n\t"
        "leaq -1(%[n]), %[n]\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "sbbq %[b], %[b]\n\t"
        : [d] "+r"(d), [u] "+r"(u), [m] "+r"(m), [n] "+c"(count), [tmp] "=&r"(tmp), [b] "=&r"(borrow)
        :
        : "cc", "memory");
    return borrow & 1;
#else
    Limb borrow = 0;
    for (int j = 0; j < n; ++j) {
        const Wide s = Wide(u[j]) - m[j] - borrow;
        d[j] = Limb(s);
        borrow = Limb(s >> kLimbBits) & 1;
    }
    return borrow;
#endif
}

// r = t R^-1 mod m for t (2n limbs, in c.t) below m R: one row of m per low limb,
// then one subtraction of m kept or dropped by a mask.
void montReduce(Limb* r, const Mont& c) {
    const int n = c.n;
    Limb* t = c.t;
    const Limb* m = c.m;
    Limb top = 0;
#if defined(TARVIX_BN_ADX)
    if (wholeRows(n)) {
        top = reduceRowsAdx(t, m, std::size_t(n), c.n0);
    } else
#endif
        for (int i = 0; i < n; ++i) {
            const Limb carry = mulAddRow(t + i, m, n, t[i] * c.n0);
            const Wide s = Wide(t[i + n]) + carry + top;
            t[i + n] = Limb(s);
            top = Limb(s >> kLimbBits);
        }
    const Limb* u = t + n;
    Limb* d = c.d;
    const Limb borrow = subRows(d, u, m, n);
    const Limb keepU = Limb(0) - Limb(borrow > top);  // all ones when u < m
    for (int j = 0; j < n; ++j) r[j] = (u[j] & keepU) | (d[j] & ~keepU);
}

// r = a b R^-1 mod m, a and b below m; r may be a or b.
void montMul(Limb* r, const Limb* a, const Limb* b, const Mont& c) {
    const int n = c.n;
    Limb* t = c.t;
    for (int j = 0; j < n; ++j) t[j] = 0;
#if defined(TARVIX_BN_ADX)
    if (wholeRows(n)) {
        mulRowsAdx(t, a, b, std::size_t(n));
    } else
#endif
        for (int i = 0; i < n; ++i) t[i + n] = mulAddRow(t + i, a, n, b[i]);
    montReduce(r, c);
}

// r = a^2 R^-1 mod m: each cross product once, doubled, plus the squares.
void montSqr(Limb* r, const Limb* a, const Mont& c) {
    const int n = c.n;
    Limb* t = c.t;
#if defined(TARVIX_BN_ADX)
    if (haveAdx()) {
        for (int j = 0; j < 2 * n; ++j) t[j] = 0;
        sqrRowsAdx(t, a, std::size_t(n));
        montReduce(r, c);
        return;
    }
#endif
    // Row i assigns t[i + n]; only the rest starts at zero.
    for (int j = 0; j < n; ++j) t[j] = 0;
    t[2 * n - 1] = 0;
    for (int i = 0; i + 1 < n; ++i) t[i + n] = mulAddRow(t + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    // Double and add the squares in one pass.
    Limb shifted = 0, carry = 0;
    for (int i = 0; i < n; ++i) {
        const Limb lo = t[2 * i], hi = t[2 * i + 1];
        const Wide sq = Wide(a[i]) * a[i];
        const Wide s0 = Wide((lo << 1) | shifted) + Limb(sq) + carry;
        t[2 * i] = Limb(s0);
        const Wide s1 = Wide((hi << 1) | (lo >> (kLimbBits - 1))) + Limb(sq >> kLimbBits) + Limb(s0 >> kLimbBits);
        t[2 * i + 1] = Limb(s1);
        carry = Limb(s1 >> kLimbBits);
        shifted = hi >> (kLimbBits - 1);
    }
    montReduce(r, c);
}

// r = a R^-1 mod m, a below m: the reduction alone, no product with one.
void fromMont(Limb* r, const Limb* a, const Mont& c) {
    std::memcpy(c.t, a, sizeof(Limb) * std::size_t(c.n));
    std::memset(c.t + c.n, 0, sizeof(Limb) * std::size_t(c.n));
    montReduce(r, c);
}

int bitLength(const Limb* e, int n);

// r = 2 r mod m for r below m: the subtraction is always done and kept by a mask.
void doubleMod(Limb* r, const Mont& c) {
    const int n = c.n;
    Limb carry = 0, borrow = 0;
    for (int j = 0; j < n; ++j) {
        const Limb v = r[j];
        r[j] = Limb(v << 1) | carry;
        carry = v >> (kLimbBits - 1);
    }
    for (int j = 0; j < n; ++j) {
        const Wide s = Wide(r[j]) - c.m[j] - borrow;
        c.d[j] = Limb(s);
        borrow = Limb(s >> kLimbBits) & 1;
    }
    const Limb keep = Limb(0) - (borrow & ~carry & 1);  // all ones when 2r < m
    for (int j = 0; j < n; ++j) r[j] = (r[j] & keep) | (c.d[j] & ~keep);
}

// R mod m and R^2 mod m for a secret modulus, without division: 2^(bits-1) doubled up to
// R, then doublings and Montgomery squares (each doubles the power of two) up to R^2.
// Only the bit length of m steers the steps.
bool secretConstants(Mont& c) {
    const int n = c.n;
    const int bits = bitLength(c.m, n);
    if (bits < 2) return false;
    std::memset(c.one, 0, sizeof c.one);
    c.one[(bits - 1) / kLimbBits] = Limb(1) << ((bits - 1) % kLimbBits);
    for (int i = bits - 1; i < kLimbBits * n; ++i) doubleMod(c.one, c);
    // R^2 = 2^(k 2^s) R with k odd: k doublings of R, then s squares.
    int k = kLimbBits * n, s = 0;
    while (k % 2 == 0) {
        k /= 2;
        ++s;
    }
    std::memcpy(c.rr, c.one, sizeof(Limb) * std::size_t(n));
    for (int i = 0; i < k; ++i) doubleMod(c.rr, c);
    for (int i = 0; i < s; ++i) montSqr(c.rr, c.rr, c);
    return true;
}

// r = x mod m for x of xn limbs, without division: from the top limb group down,
// acc = (acc R + group) R^-1 by one reduction, then times R^2 back to acc R + group.
void reduceSecret(Limb* r, const Limb* x, int xn, const Mont& c) {
    const int n = c.n;
    Limb acc[kMaxLimbs] = {};
    for (int top = (xn + n - 1) / n * n; top > 0; top -= n) {
        for (int j = 0; j < n; ++j) {
            const int i = top - n + j;
            c.t[j] = i < xn ? x[i] : 0;
        }
        std::memcpy(c.t + n, acc, sizeof(Limb) * std::size_t(n));
        montReduce(acc, c);
        montMul(acc, acc, c.rr, c);
    }
    std::memcpy(r, acc, sizeof(Limb) * std::size_t(n));
    wipe(acc, sizeof acc);
}

int bitLength(const Limb* e, int n) {
    n = sigLimbs(e, n);
    if (n == 0) return 0;
    return kLimbBits * (n - 1) + (kLimbBits - clzLimb(e[n - 1]));
}
inline int bitAt(const Limb* e, int i) { return int((e[i / kLimbBits] >> (i % kLimbBits)) & 1); }

// r = b^e mod m, b below m. Public exponents: square and multiply on the set bits.
void expPublic(Limb* r, const Limb* b, const Limb* e, int en, const Mont& c) {
    int bits = bitLength(e, en);
    Limb x[kMaxLimbs], acc[kMaxLimbs];
    const Limb one[kMaxLimbs] = {1};
    if (bits == 0) {
        modLimbs(r, one, 1, c.m, c.n);  // 1 mod m (0 when m is 1)
        return;
    }
    toMont(x, b, c);
    std::memcpy(acc, x, sizeof(Limb) * std::size_t(c.n));
    for (int i = bits - 2; i >= 0; --i) {
        montSqr(acc, acc, c);
        // The last product takes the base as it is: (y R) b R^-1 is the result itself, out of
        // Montgomery form without a reduction of its own.
        if (i == 0 && bitAt(e, 0)) {
            montMul(r, acc, b, c);
            wipe(x, sizeof x);
            wipe(acc, sizeof acc);
            return;
        }
        if (bitAt(e, i)) montMul(acc, acc, x, c);
    }
    fromMont(r, acc, c);
    wipe(x, sizeof x);
    wipe(acc, sizeof acc);
}

// Private exponents: fixed window over the whole exponent length, each table
// entry read through a mask so the access pattern does not follow the exponent.
void expSecret(Limb* r, const Limb* b, const Limb* e, int en, const Mont& c) {
    const int n = c.n;
    static_assert(kTable * kMaxLimbs * sizeof(Limb) <= 16384, "window table stays on a small stack");
    Limb table[kTable][kMaxLimbs];
    Limb acc[kMaxLimbs], pick[kMaxLimbs];
    std::memcpy(table[0], c.one, sizeof(Limb) * std::size_t(n));
    montMul(table[1], b, c.rr, c);
    for (int i = 2; i < kTable; ++i) montMul(table[i], table[i - 1], table[1], c);
    auto select = [&](int w) {
        std::memset(pick, 0, sizeof(Limb) * std::size_t(n));
        for (int i = 0; i < kTable; ++i) {
            const Limb mask = Limb(0) - Limb(i == w);
            for (int j = 0; j < n; ++j) pick[j] |= table[i][j] & mask;
        }
    };
    const int bits = kLimbBits * en;
    const int windows = (bits + kWindow - 1) / kWindow;
    std::memcpy(acc, c.one, sizeof(Limb) * std::size_t(n));
    for (int w = windows - 1; w >= 0; --w) {
        for (int s = 0; s < kWindow; ++s) montSqr(acc, acc, c);
        int v = 0;
        for (int k = kWindow - 1; k >= 0; --k) {
            int bit = w * kWindow + k;
            v = (v << 1) | (bit < bits ? bitAt(e, bit) : 0);
        }
        select(v);
        montMul(acc, acc, pick, c);
    }
    fromMont(r, acc, c);
    wipe(table, sizeof table);
    wipe(acc, sizeof acc);
    wipe(pick, sizeof pick);
}

#if defined(__x86_64__) && defined(__GNUC__) && TARVIX_BN_LIMB_BITS == 64
#define TARVIX_BN_IFMA 1
// GCC 12's AVX-512 headers start some results from an undefined vector and warn about it where
// they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool vectorRows = true;

// AVX-512 with its 52-bit multiply-add (IFMA), and an operating system that saves the vector state:
// picked once at run time.
bool haveIfma() {
    static const bool have = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0) return false;  // OSXSAVE
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 0xE6) != 0xE6) return false;  // SSE, AVX, opmask and both halves of the ZMM state
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
        return (b & (1u << 16)) != 0 && (b & (1u << 21)) != 0;  // AVX512F, AVX512IFMA
    }();
    return have && vectorRows && !portableRows;
}

// 1024-bit primes on 52-bit lanes: 20 digits in three vectors of eight (the top four lanes zero),
// so that R = 2^1040 exceeds four times the modulus and products stay below twice it without a
// final subtraction (almost-Montgomery products).
constexpr int kDigits52 = 20;
constexpr int kLanes52 = 24;
constexpr std::uint64_t kMask52 = (std::uint64_t(1) << 52) - 1;
struct alignas(64) Num52 {
    std::uint64_t d[kLanes52];
};

void to52(Num52& out, const Limb* w) {  // w: 16 limbs
    Limb pad[18] = {};
    std::memcpy(pad, w, sizeof(Limb) * 16);
    for (int j = 0; j < kLanes52; ++j) {
        const int pos = 52 * j;
        if (j >= kDigits52) {
            out.d[j] = 0;
            continue;
        }
        const Wide v = (Wide(pad[pos / 64 + 1]) << 64) | pad[pos / 64];
        out.d[j] = std::uint64_t(v >> (pos % 64)) & kMask52;
    }
    wipe(pad, sizeof pad);
}

void from52(Limb* w, const Num52& in) {  // w: 17 limbs, the top one for what passes 1024 bits
    std::memset(w, 0, sizeof(Limb) * 17);
    for (int j = 0; j < kDigits52; ++j) {
        const int pos = 52 * j;
        const Wide v = Wide(in.d[j]) << (pos % 64);
        w[pos / 64] |= Limb(v);
        if (pos / 64 + 1 < 17) w[pos / 64 + 1] |= Limb(v >> 64);
    }
}

// One operand pair of the two interleaved products.
struct Lane2 {
    const Num52* a;
    const Num52* b;
    const Num52* m;
    std::uint64_t k0;  // -m^-1 mod 2^52
    Num52* r;
};

// r = a b 2^-1040 mod m (below 2m for a, b below 2m), for two independent moduli at once: each
// product waits on its own digit-by-digit chain, so two of them share the time of one.
__attribute__((target("avx512f,avx512ifma"))) void amm2(const Lane2& x, const Lane2& y) {
    const Lane2* s[2] = {&x, &y};
    __m512i acc[2][3], am[2][3], mm[2][3];
    for (int k = 0; k < 2; ++k) {
        for (int v = 0; v < 3; ++v) {
            acc[k][v] = _mm512_setzero_si512();
            am[k][v] = _mm512_load_si512(s[k]->a->d + 8 * v);
            mm[k][v] = _mm512_load_si512(s[k]->m->d + 8 * v);
        }
    }
    const __m512i zero = _mm512_setzero_si512();
    for (int i = 0; i < kDigits52; ++i) {
        __m512i bi[2], yi[2];
        std::uint64_t carry[2];
        for (int k = 0; k < 2; ++k) {
            bi[k] = _mm512_set1_epi64(static_cast<long long>(s[k]->b->d[i]));
            for (int v = 0; v < 3; ++v) acc[k][v] = _mm512_madd52lo_epu64(acc[k][v], am[k][v], bi[k]);
            const std::uint64_t t = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(acc[k][0])));
            const std::uint64_t q = (t * s[k]->k0) & kMask52;
            // Digit 0 becomes a multiple of 2^52; what passes it moves up with the shift.
            carry[k] = (t + ((s[k]->m->d[0] * q) & kMask52)) >> 52;
            yi[k] = _mm512_set1_epi64(static_cast<long long>(q));
            for (int v = 0; v < 3; ++v) acc[k][v] = _mm512_madd52lo_epu64(acc[k][v], mm[k][v], yi[k]);
        }
        for (int k = 0; k < 2; ++k) {
            acc[k][0] = _mm512_alignr_epi64(acc[k][1], acc[k][0], 1);
            acc[k][1] = _mm512_alignr_epi64(acc[k][2], acc[k][1], 1);
            acc[k][2] = _mm512_alignr_epi64(zero, acc[k][2], 1);
            acc[k][0] = _mm512_add_epi64(acc[k][0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry[k])));
            for (int v = 0; v < 3; ++v) {
                acc[k][v] = _mm512_madd52hi_epu64(acc[k][v], am[k][v], bi[k]);
                acc[k][v] = _mm512_madd52hi_epu64(acc[k][v], mm[k][v], yi[k]);
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        std::uint64_t* out = s[k]->r->d;
        for (int v = 0; v < 3; ++v) _mm512_store_si512(out + 8 * v, acc[k][v]);
        // Digits back below 2^52: one carry pass, the same steps whatever the values.
        std::uint64_t c = 0;
        for (int j = 0; j < kLanes52; ++j) {
            const std::uint64_t t = out[j] + c;
            out[j] = t & kMask52;
            c = t >> 52;
        }
    }
}
#endif
#if defined(TARVIX_BN_IFMA)
// A 1024-bit prime for the vector products: digits, -m^-1 mod 2^52 and 2^2080 mod m.
struct Prime52 {
    Num52 m, rr;
    std::uint64_t k0;
};
void setup52(Prime52& p, const Mont& c) {
    to52(p.m, c.m);
    p.k0 = c.n0 & kMask52;
    // c.rr is 2^2048 mod m (R for 64-bit limbs squared); 32 doublings make it 2^2080.
    Limb r[kMaxLimbs];
    std::memcpy(r, c.rr, sizeof r);
    for (int i = 0; i < 2 * (52 * kDigits52 - 64 * 16); ++i) doubleMod(r, c);
    to52(p.rr, r);
    wipe(r, sizeof r);
}

// out = table[w] for w of 0..31, every entry read and masked so the access does not follow w.
__attribute__((target("avx512f,avx512ifma"))) void select52(Num52& out, const Num52* table, int w) {
    __m512i p[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    const __m512i want = _mm512_set1_epi64(w);
    for (int i = 0; i < kTable; ++i) {
        const __mmask8 hit = _mm512_cmpeq_epi64_mask(_mm512_set1_epi64(i), want);
        for (int v = 0; v < 3; ++v) p[v] = _mm512_mask_mov_epi64(p[v], hit, _mm512_load_si512(table[i].d + 8 * v));
    }
    for (int v = 0; v < 3; ++v) _mm512_store_si512(out.d + 8 * v, p[v]);
}

// Both halves of a CRT private operation at once on the vector products: r_k = b_k^e_k mod m_k
// for 1024-bit primes, the fixed window of expSecret, every table entry read through a mask.
void expSecret2(Limb* r0, const Limb* b0, const Limb* e0, const Mont& c0, Limb* r1, const Limb* b1, const Limb* e1,
                const Mont& c1) {
    struct Work {
        Prime52 p[2];
        Num52 table[2][kTable];
        Num52 acc[2], pick[2], base[2], one;
        Limb out[2][kMaxLimbs + 1];
    } w;
    WipeOnExit<Work> guard(w);
    std::memset(&w.one, 0, sizeof w.one);
    w.one.d[0] = 1;
    const Mont* c[2] = {&c0, &c1};
    const Limb* b[2] = {b0, b1};
    const Limb* e[2] = {e0, e1};
    for (int k = 0; k < 2; ++k) {
        setup52(w.p[k], *c[k]);
        to52(w.base[k], b[k]);
    }
    auto both = [&](Num52* r0p, const Num52* a0, const Num52* bb0, Num52* r1p, const Num52* a1, const Num52* bb1) {
        amm2(Lane2{a0, bb0, &w.p[0].m, w.p[0].k0, r0p}, Lane2{a1, bb1, &w.p[1].m, w.p[1].k0, r1p});
    };
    both(&w.table[0][0], &w.one, &w.p[0].rr, &w.table[1][0], &w.one, &w.p[1].rr);          // R
    both(&w.table[0][1], &w.base[0], &w.p[0].rr, &w.table[1][1], &w.base[1], &w.p[1].rr);  // b R
    for (int i = 2; i < kTable; ++i) {
        both(&w.table[0][i], &w.table[0][i - 1], &w.table[0][1], &w.table[1][i], &w.table[1][i - 1], &w.table[1][1]);
    }
    const int bits = kLimbBits * 16;
    const int windows = (bits + kWindow - 1) / kWindow;
    w.acc[0] = w.table[0][0];
    w.acc[1] = w.table[1][0];
    for (int win = windows - 1; win >= 0; --win) {
        for (int s = 0; s < kWindow; ++s) both(&w.acc[0], &w.acc[0], &w.acc[0], &w.acc[1], &w.acc[1], &w.acc[1]);
        for (int k = 0; k < 2; ++k) {
            int v = 0;
            for (int bit = kWindow - 1; bit >= 0; --bit) {
                const int at = win * kWindow + bit;
                v = (v << 1) | (at < bits ? bitAt(e[k], at) : 0);
            }
            select52(w.pick[k], w.table[k], v);
        }
        both(&w.acc[0], &w.acc[0], &w.pick[0], &w.acc[1], &w.acc[1], &w.pick[1]);
    }
    // Out of Montgomery form: at most the modulus itself, taken away under a mask.
    both(&w.acc[0], &w.acc[0], &w.one, &w.acc[1], &w.acc[1], &w.one);
    Limb* r[2] = {r0, r1};
    for (int k = 0; k < 2; ++k) {
        from52(w.out[k], w.acc[k]);
        const Limb borrow = subRows(c[k]->d, w.out[k], c[k]->m, 16);
        const Limb keep = Limb(0) - borrow;  // all ones when the value is below the modulus
        for (int j = 0; j < 16; ++j) r[k][j] = (w.out[k][j] & keep) | (c[k]->d[j] & ~keep);
    }
}
#pragma GCC diagnostic pop
#endif

// Limb count of a byte length.
inline int limbsOf(std::size_t len) { return int((len + sizeof(Limb) - 1) / sizeof(Limb)); }
}  // namespace

void usePortableRows(bool on) { portableRows = on; }
void useVectorRows(bool on) {
#if defined(TARVIX_BN_IFMA)
    vectorRows = on;
#else
    (void)on;
#endif
}
int limbBits() { return kLimbBits; }

int digits32(const u32* a, int n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

bool divMod32(u32* q, u32* r, const u32* u, int m, const u32* v, int n) {
    constexpr u64 kBase = u64(1) << 32;
    n = digits32(v, n);
    if (n == 0 || m > kMaxDividend || n > kMaxDigits) return false;
    if (q != nullptr) std::memset(q, 0, sizeof(u32) * std::size_t(m > 0 ? m : 0));
    if (m < n) {
        if (r != nullptr) {
            std::memset(r, 0, sizeof(u32) * std::size_t(n));
            std::memcpy(r, u, sizeof(u32) * std::size_t(m > 0 ? m : 0));
        }
        return true;
    }
    if (n == 1) {
        u64 k = 0;
        for (int j = m - 1; j >= 0; --j) {
            u64 cur = k * kBase + u[j];
            if (q != nullptr) q[j] = u32(cur / v[0]);
            k = cur % v[0];
        }
        if (r != nullptr) r[0] = u32(k);
        return true;
    }
    // Normalise so the divisor's top digit has its top bit set; then each
    // quotient-digit estimate is at most two too large.
    const int s = __builtin_clz(v[n - 1]);
    u32 vn[kMaxDigits], un[kMaxDividend + 1];
    for (int i = n - 1; i > 0; --i) vn[i] = u32((u64(v[i]) << s) | (u64(v[i - 1]) >> (32 - s)));
    vn[0] = u32(u64(v[0]) << s);
    un[m] = u32(u64(u[m - 1]) >> (32 - s));
    for (int i = m - 1; i > 0; --i) un[i] = u32((u64(u[i]) << s) | (u64(u[i - 1]) >> (32 - s)));
    un[0] = u32(u64(u[0]) << s);
    for (int j = m - n; j >= 0; --j) {
        u64 top = u64(un[j + n]) * kBase + un[j + n - 1];
        u64 qhat = top / vn[n - 1];
        u64 rhat = top % vn[n - 1];
        while (qhat >= kBase || qhat * vn[n - 2] > kBase * rhat + un[j + n - 2]) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= kBase) break;
        }
        std::int64_t k = 0, t;
        for (int i = 0; i < n; ++i) {
            u64 p = qhat * vn[i];
            t = std::int64_t(un[i + j]) - k - std::int64_t(p & 0xFFFFFFFF);
            un[i + j] = u32(t);
            k = std::int64_t(p >> 32) - (t >> 32);
        }
        t = std::int64_t(un[j + n]) - k;
        un[j + n] = u32(t);
        if (t < 0) {
            --qhat;
            u64 c = 0;
            for (int i = 0; i < n; ++i) {
                u64 sum = u64(un[i + j]) + vn[i] + c;
                un[i + j] = u32(sum);
                c = sum >> 32;
            }
            un[j + n] = u32(un[j + n] + c);
        }
        if (q != nullptr) q[j] = u32(qhat);
    }
    if (r != nullptr) {
        for (int i = 0; i < n - 1; ++i) r[i] = u32((u64(un[i]) >> s) | (u64(un[i + 1]) << (32 - s)));
        r[n - 1] = u32(u64(un[n - 1]) >> s);
    }
    wipe(un, sizeof un);
    wipe(vn, sizeof vn);
    return true;
}

bool modExp32(u32* r, const u32* b, const u32* e, int eDigits, const u32* m, int mDigits) {
    int md = digits32(m, mDigits);
    if (md == 0 || mDigits > kMaxDigits || eDigits > kMaxDigits) return false;
    Limb ml[kMaxLimbs] = {}, bl[kMaxLimbs] = {}, el[kMaxLimbs] = {}, rl[kMaxLimbs] = {};
    int mn = limbsOfDigits(md);
    limbsFrom32(ml, m, md);
    limbsFrom32(el, e, eDigits);
    // Reduce the base first: callers of the digit interface may pass any value.
    Limb braw[kMaxLimbs] = {};
    limbsFrom32(braw, b, mDigits);
    modLimbs(bl, braw, limbsOfDigits(mDigits), ml, mn);
    if (ml[0] & 1) {
        Mont c;
        montSetup(c, ml, mn);
        expPublic(rl, bl, el, limbsOfDigits(eDigits), c);
        wipe(&c, sizeof c);
    } else {
        // Even moduli never come from RSA; square and multiply with long division.
        Limb acc[kMaxLimbs] = {1}, prod[2 * kMaxLimbs];
        modLimbs(acc, acc, 1, ml, mn);
        for (int i = bitLength(el, kMaxLimbs) - 1; i >= 0; --i) {
            auto mulMod = [&](const Limb* x) {
                std::memset(prod, 0, sizeof prod);
                for (int a = 0; a < mn; ++a) {
                    Limb carry = 0;
                    for (int k = 0; k < mn; ++k) {
                        Wide p = Wide(acc[a]) * x[k] + prod[a + k] + carry;
                        prod[a + k] = Limb(p);
                        carry = Limb(p >> kLimbBits);
                    }
                    prod[a + mn] = carry;
                }
                modLimbs(acc, prod, 2 * mn, ml, mn);
            };
            mulMod(acc);
            if (bitAt(el, i)) mulMod(bl);
        }
        std::memcpy(rl, acc, sizeof acc);
    }
    std::memset(r, 0, sizeof(u32) * std::size_t(mDigits));
    for (int i = 0; i < md; ++i) r[i] = u32(rl[i / kDigitsPerLimb] >> (32 * (i % kDigitsPerLimb)));
    wipe(bl, sizeof bl);
    wipe(braw, sizeof braw);
    wipe(rl, sizeof rl);
    return true;
}

Status publicOp(u8* out, std::size_t outLen, const u8* in, std::size_t inLen, const u8* n, std::size_t nLen,
                const u8* e, std::size_t eLen) {
    const int ln = limbsOf(nLen);
    if (ln > kMaxLimbs) return Status::BadModulus;
    Limb m[kMaxLimbs], x[kMaxLimbs], ex[kMaxLimbs], r[kMaxLimbs];
    fromBytes(m, kMaxLimbs, n, nLen);
    const int mn = sigLimbs(m, ln);
    if (mn == 0 || (m[0] & 1) == 0) return Status::BadModulus;
    if (!fromBytes(x, kMaxLimbs, in, inLen) || sigLimbs(x, kMaxLimbs) > mn || cmpLimbs(x, m, mn) >= 0) {
        return Status::NotBelowModulus;
    }
    if (!fromBytes(ex, kMaxLimbs, e, eLen)) return Status::BadModulus;
    Mont c;
    if (!montSetup(c, m, mn)) return Status::BadModulus;
    expPublic(r, x, ex, kMaxLimbs, c);
    toBytes(out, outLen, r, mn);
    wipe(&c, sizeof c);
    wipe(x, sizeof x);
    wipe(r, sizeof r);
    return Status::Ok;
}

Status crtOp(u8* out, std::size_t outLen, const u8* in, std::size_t inLen, const CrtKey& k) {
    const int ln = limbsOf(k.nLen), lp = limbsOf(k.primeLen);
    if (ln > kMaxLimbs || 2 * lp > kMaxLimbs + 1) return Status::BadModulus;
    struct Work {
        Limb n[kMaxLimbs], x[kMaxLimbs], p[kMaxLimbs], q[kMaxLimbs], dp[kMaxLimbs], dq[kMaxLimbs], qinv[kMaxLimbs];
        Limb xp[kMaxLimbs], xq[kMaxLimbs], mp[kMaxLimbs], mq[kMaxLimbs], t[2 * kMaxLimbs], h[kMaxLimbs];
        Mont cp, cq;
    } w;
    WipeOnExit<Work> guard(w);
    fromBytes(w.n, kMaxLimbs, k.n, k.nLen);
    const int nn = sigLimbs(w.n, ln);
    if (nn == 0) return Status::BadModulus;
    if (!fromBytes(w.x, kMaxLimbs, in, inLen) || sigLimbs(w.x, kMaxLimbs) > nn || cmpLimbs(w.x, w.n, nn) >= 0) {
        return Status::NotBelowModulus;
    }
    fromBytes(w.p, kMaxLimbs, k.p, k.primeLen);
    fromBytes(w.q, kMaxLimbs, k.q, k.primeLen);
    fromBytes(w.dp, kMaxLimbs, k.dp, k.primeLen);
    fromBytes(w.dq, kMaxLimbs, k.dq, k.primeLen);
    fromBytes(w.qinv, kMaxLimbs, k.qinv, k.primeLen);
    const int pn = sigLimbs(w.p, lp), qn = sigLimbs(w.q, lp);
    if (!montSetup(w.cp, w.p, pn) || !montSetup(w.cq, w.q, qn)) return Status::BadModulus;
    if (!secretConstants(w.cp) || !secretConstants(w.cq)) return Status::BadModulus;
    reduceSecret(w.xp, w.x, nn, w.cp);
    reduceSecret(w.xq, w.x, nn, w.cq);
#if defined(TARVIX_BN_IFMA)
    if (pn == 16 && qn == 16 && haveIfma()) {
        expSecret2(w.mp, w.xp, w.dp, w.cp, w.mq, w.xq, w.dq, w.cq);
    } else
#endif
    {
        expSecret(w.mp, w.xp, w.dp, pn, w.cp);
        expSecret(w.mq, w.xq, w.dq, qn, w.cq);
    }
    // h = (m_p - m_q) q^-1 mod p. m_q is reduced mod p first: q may exceed p.
    Limb mqp[kMaxLimbs] = {};
    reduceSecret(mqp, w.mq, qn, w.cp);
    Limb borrow = 0;
    for (int j = 0; j < pn; ++j) {
        Wide s = Wide(w.mp[j]) - mqp[j] - borrow;
        w.h[j] = Limb(s);
        borrow = Limb(s >> kLimbBits) & 1;
    }
    // p added back under a mask when the difference went below zero.
    const Limb addP = Limb(0) - borrow;
    Limb carry = 0;
    for (int j = 0; j < pn; ++j) {
        Wide s = Wide(w.h[j]) + (w.p[j] & addP) + carry;
        w.h[j] = Limb(s);
        carry = Limb(s >> kLimbBits);
    }
    // Both factors below p: one Montgomery product with R^2 folded in gives h q^-1 mod p.
    Limb qinvR[kMaxLimbs];
    reduceSecret(qinvR, w.qinv, lp, w.cp);
    montMul(qinvR, qinvR, w.cp.rr, w.cp);
    montMul(w.h, w.h, qinvR, w.cp);
    // m = h q + m_q.
    std::memset(w.t, 0, sizeof w.t);
    for (int a = 0; a < pn; ++a) {
        Limb rowCarry = 0;
        for (int b = 0; b < qn; ++b) {
            Wide p = Wide(w.h[a]) * w.q[b] + w.t[a + b] + rowCarry;
            w.t[a + b] = Limb(p);
            rowCarry = Limb(p >> kLimbBits);
        }
        w.t[a + qn] = rowCarry;
    }
    carry = 0;
    for (int j = 0; j < 2 * kMaxLimbs; ++j) {
        Wide s = Wide(w.t[j]) + (j < qn ? w.mq[j] : 0) + carry;
        w.t[j] = Limb(s);
        carry = Limb(s >> kLimbBits);
    }
    toBytes(out, outLen, w.t, nn);
    wipe(mqp, sizeof mqp);
    wipe(qinvR, sizeof qinvR);
    return Status::Ok;
}

}  // namespace crypto::bn
