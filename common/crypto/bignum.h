// Big-number core under both libraries' RSA interfaces: Montgomery multiplication, long
// division (32-bit digits for the NN_ face), raw RSA public and CRT operations.
#pragma once
#include <cstddef>
#include <cstdint>

// Limb width, fixed at compile time: 64-bit limbs need the compiler's 128-bit product,
// which 32-bit targets lack. A build may ask for 32 anywhere (the tests do, on 64-bit hosts).
#if !defined(TARVIX_BN_LIMB_BITS)
#if defined(__SIZEOF_INT128__) && UINTPTR_MAX > 0xFFFFFFFFu
#define TARVIX_BN_LIMB_BITS 64
#else
#define TARVIX_BN_LIMB_BITS 32
#endif
#endif

namespace crypto::bn {

#if TARVIX_BN_LIMB_BITS == 64
using Limb = std::uint64_t;
using WideLimb = unsigned __int128;
#elif TARVIX_BN_LIMB_BITS == 32
using Limb = std::uint32_t;
using WideLimb = std::uint64_t;
#else
#error "TARVIX_BN_LIMB_BITS is 32 or 64"
#endif
inline constexpr int kLimbBits = TARVIX_BN_LIMB_BITS;
// 2,112 bits: the kernel's 130-unit (260-byte) numbers and the device's 2,048-bit moduli.
inline constexpr int kMaxBits = 2112;
inline constexpr int kMaxLimbs = kMaxBits / kLimbBits;
inline constexpr int kMaxDigits = kMaxBits / 32;  // 32-bit digits
// Longest dividend: a double-length product plus the digits of R^2.
inline constexpr int kMaxDividend = 2 * kMaxDigits + 4;

// Tests: run the portable limb rows even where the processor has a faster path,
// so both are proven on the same machine.
void usePortableRows(bool on);
// Tests: with false, the CRT operation keeps to the limb rows where the processor also has the
// vector products (AVX-512 IFMA), so both are proven on the same machine.
void useVectorRows(bool on);
// The limb width this core was built with (tests check they reach the build they meant).
int limbBits();

// Significant 32-bit digits of a (n digits).
int digits32(const std::uint32_t* a, int n);
// Long division of u (m digits) by v (n digits, not zero): quotient (m digits, may be
// null) and remainder (n digits, may be null). False when v is zero or m, n too large.
bool divMod32(std::uint32_t* quotient, std::uint32_t* remainder, const std::uint32_t* u, int m, const std::uint32_t* v,
              int n);

// r = b^e mod m over 32-bit digit arrays (least significant first), r of mDigits.
// b has mDigits digits; false when m is zero or too large.
bool modExp32(std::uint32_t* r, const std::uint32_t* b, const std::uint32_t* e, int eDigits, const std::uint32_t* m,
              int mDigits);

// Status of the byte-level operations.
enum class Status { Ok, NotBelowModulus, BadModulus };

// out (outLen bytes, big-endian) = in^e mod n. in below n, else NotBelowModulus.
Status publicOp(std::uint8_t* out, std::size_t outLen, const std::uint8_t* in, std::size_t inLen, const std::uint8_t* n,
                std::size_t nLen, const std::uint8_t* e, std::size_t eLen);

struct CrtKey {
    const std::uint8_t *n, *p, *q, *dp, *dq, *qinv;
    std::size_t nLen, primeLen;  // p, q, dp, dq, qinv are primeLen bytes each
};
// out (outLen bytes) = in^d mod n through the Chinese remainder theorem; constant-time
// window selection, secrets wiped.
Status crtOp(std::uint8_t* out, std::size_t outLen, const std::uint8_t* in, std::size_t inLen, const CrtKey& key);

}  // namespace crypto::bn
