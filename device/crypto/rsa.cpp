// The device library's raw RSA (sdkMathRSA*, the block operations) and its
// NN_ digit interface of 32-bit digits, all on the shared big-number core.
#include <cstring>

#include "common/crypto/bignum.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "tarvix/crypto.h"

// Runs raw RSA on byte strings with keys in fixed-layout records, and separately offers arithmetic
// on arrays of 32-bit digits. The sdkMathRSA calls pass through sdkRsa, which checks arguments and
// then calls the public or private block function; these derive the block length from the key's
// bit count and hand the fields to the big-number core. Digit arrays hold the least significant
// digit first, and the caller gives their lengths. No function keeps state between calls.
static_assert(sizeof(SdkRsaPublicKey) == 516, "public key record layout");
// Two fields of 256 bytes: 4 + 256 = 260 and 260 + 256 = 516. A changed layout stops the build
// instead of shifting key fields.
static_assert(offsetof(SdkRsaPublicKey, aucModulus) == 4 && offsetof(SdkRsaPublicKey, aucExponent) == 260);
static_assert(sizeof(SdkRsaPrivateKey) == 1412, "private key record layout");
// The pairs of primes and prime exponents take 256 bytes each: 772 + 256 = 1028 and 1028 + 256 =
// 1284. The coefficient's 128 bytes end the record at 1412.
static_assert(offsetof(SdkRsaPrivateKey, aucExponent) == 516 && offsetof(SdkRsaPrivateKey, aucPrime) == 772);
static_assert(offsetof(SdkRsaPrivateKey, aucPrimeExponent) == 1028 &&
              offsetof(SdkRsaPrivateKey, aucCoefficient) == 1284);

namespace {
using crypto::bn::Status;
constexpr s32 kBlockRefused = 1;
constexpr u32 kMaxBits = 8 * SDK_RSA_MAX_LEN;
constexpr u32 kPrimeLen = SDK_RSA_MAX_LEN / 2;

// Rounds up to whole bytes: 1024 bits give 128, 1025 give 129. Callers bound bits first, so the
// addition cannot wrap.
u32 blockLen(u32 bits) { return (bits + 7) / 8; }

s32 toResult(Status s) { return s == Status::Ok ? 0 : kBlockRefused; }

// Key is deduced from both the record and the function pointer, so pairing a private key with the
// public operation does not compile. Bad arguments give kArgErr, a failed operation kGeneralErr.
template <typename Key>
s32 sdkRsa(u8* out, u32* outLen, const u8* in, u32 inLen, const Key* key,
           s32 (*block)(u8*, u32*, const u8*, u32, const Key*)) {
    if (out == nullptr || outLen == nullptr || in == nullptr || key == nullptr) return common::kArgErr;
    // A 1024-bit key takes at most 128 input bytes; shorter input is allowed.
    if (key->uiBits == 0 || key->uiBits > kMaxBits || inLen > blockLen(key->uiBits)) return common::kArgErr;
    u32 written = 0;
    if (block(out, &written, in, inLen, key) != 0) return common::kGeneralErr;
    *outLen = inLen;
    return 0;
}
}  // namespace

s32 rsapublicfunc(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPublicKey* ptKey) {
    if (pucOut == nullptr || puiOutLen == nullptr || pucIn == nullptr || ptKey == nullptr) return kBlockRefused;
    if (ptKey->uiBits == 0 || ptKey->uiBits > kMaxBits) return kBlockRefused;
    u32 len = blockLen(ptKey->uiBits);
    // Modulus and exponent are passed at full field width whatever uiBits says; only the output
    // length follows uiBits, so pucOut needs room for a whole block.
    Status s = crypto::bn::publicOp(pucOut, len, pucIn, uiInLen, ptKey->aucModulus, SDK_RSA_MAX_LEN, ptKey->aucExponent,
                                    SDK_RSA_MAX_LEN);
    if (s == Status::Ok) *puiOutLen = len;
    return toResult(s);
}

s32 rsaprivatefunc(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPrivateKey* ptKey) {
    if (pucOut == nullptr || puiOutLen == nullptr || pucIn == nullptr || ptKey == nullptr) return kBlockRefused;
    if (ptKey->uiBits == 0 || ptKey->uiBits > kMaxBits) return kBlockRefused;
    u32 len = blockLen(ptKey->uiBits);
    // Filled by position, so the order matters. The private exponent is not passed: the primes,
    // their exponents and the coefficient must be present in the record.
    crypto::bn::CrtKey k{
        ptKey->aucModulus,          ptKey->aucPrime[0],    ptKey->aucPrime[1], ptKey->aucPrimeExponent[0],
        ptKey->aucPrimeExponent[1], ptKey->aucCoefficient, SDK_RSA_MAX_LEN,    kPrimeLen};
    Status s = crypto::bn::crtOp(pucOut, len, pucIn, uiInLen, k);
    if (s == Status::Ok) *puiOutLen = len;
    return toResult(s);
}

// Encrypt and decrypt run the same public operation, and no padding is added or removed.
s32 sdkMathRSAPubKeyEncrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPublicKey* ptKey) {
    return sdkRsa(pucOut, puiOutLen, pucIn, uiInLen, ptKey, rsapublicfunc);
}
s32 sdkMathRSAPubKeyDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPublicKey* ptKey) {
    return sdkRsa(pucOut, puiOutLen, pucIn, uiInLen, ptKey, rsapublicfunc);
}
// The private operations take the input as the number its uiInLen bytes give, like
// the public ones, rather than reading a whole block from a shorter buffer.
s32 sdkMathRSAPrivateEncrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPrivateKey* ptKey) {
    return sdkRsa(pucOut, puiOutLen, pucIn, uiInLen, ptKey, rsaprivatefunc);
}
s32 sdkMathRSAPrivateDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPrivateKey* ptKey) {
    return sdkRsa(pucOut, puiOutLen, pucIn, uiInLen, ptKey, rsaprivatefunc);
}

// ---- NN_ digit interface ---------------------------------------------------------

namespace {
constexpr u32 kDigitBits = 32;
// Guards the fixed-size stack arrays used by the functions below.
bool tooLong(u32 digits) { return digits > MAX_NN_DIGITS; }
}  // namespace

// Reads bytes with the most significant first: 01 02 03 04 05 into two digits gives a[0] =
// 0x02030405 and a[1] = 0x01. Missing high bytes become zero, and bytes beyond the digits are
// dropped.
void NN_Decode(NN_DIGIT* a, u32 digits, const u8* b, u32 len) {
    if (a == nullptr || (b == nullptr && len > 0)) return;
    for (u32 i = 0; i < digits; ++i) {
        NN_DIGIT t = 0;
        for (u32 k = 0; k < 4; ++k) {
            u32 pos = 4 * i + k;
            if (pos < len) t |= NN_DIGIT(b[len - 1 - pos]) << (8 * k);
        }
        a[i] = t;
    }
}

// Reverse of NN_Decode: fills all len bytes with leading zeros, or drops the high bytes when len
// is too small.
void NN_Encode(u8* a, u32 len, const NN_DIGIT* b, u32 digits) {
    if (a == nullptr || (b == nullptr && digits > 0)) return;
    for (u32 pos = 0; pos < len; ++pos) {
        u32 i = pos / 4;
        a[len - 1 - pos] = i < digits ? u8(b[i] >> (8 * (pos % 4))) : 0;
    }
}

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, u32 digits) {
    if (a != nullptr && b != nullptr && a != b) std::memmove(a, b, sizeof(NN_DIGIT) * digits);
}
void NN_AssignZero(NN_DIGIT* a, u32 digits) {
    if (a != nullptr) crypto::wipe(a, sizeof(NN_DIGIT) * digits);
}
s32 NN_Zero(const NN_DIGIT* a, u32 digits) {
    for (u32 i = 0; i < digits; ++i) {
        if (a[i] != 0) return 0;
    }
    return 1;
}
// Counts digits without leading zeros: {5, 0, 0} gives 1, and zero gives 0.
u32 NN_Digits(const NN_DIGIT* a, u32 digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}
s32 NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, u32 digits) {
    // Starts at the most significant digit, where the first difference decides.
    for (u32 i = digits; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// The output may be one of the inputs, since each digit is read before it is written. Returns the
// carry out of the top digit.
NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits) {
    std::uint64_t carry = 0;
    for (u32 i = 0; i < digits; ++i) {
        carry += std::uint64_t(b[i]) + c[i];
        a[i] = NN_DIGIT(carry);
        carry >>= kDigitBits;
    }
    return NN_DIGIT(carry);
}

NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits) {
    NN_DIGIT borrow = 0;
    for (u32 i = 0; i < digits; ++i) {
        std::uint64_t d = std::uint64_t(b[i]) - c[i] - borrow;
        a[i] = NN_DIGIT(d);
        // A negative difference wraps in 64 bits and sets bit 63: 0 - 1 stores 0xFFFFFFFF and
        // borrows 1. Other differences stay below 2^32.
        borrow = NN_DIGIT(d >> 63);
    }
    return borrow;
}

void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits) {
    if (tooLong(digits)) return;
    // The product is built apart so that a may overlap b or c; a receives 2 * digits digits.
    NN_DIGIT t[2 * MAX_NN_DIGITS] = {};
    for (u32 i = 0; i < digits; ++i) {
        std::uint64_t carry = 0;
        for (u32 j = 0; j < digits; ++j) {
            // Cannot overflow: the largest product plus two largest digits is exactly 2^64 - 1.
            carry += std::uint64_t(b[i]) * c[j] + t[i + j];
            t[i + j] = NN_DIGIT(carry);
            carry >>= kDigitBits;
        }
        t[i + digits] = NN_DIGIT(carry);
    }
    std::memcpy(a, t, sizeof(NN_DIGIT) * 2 * digits);
    crypto::wipe(t, sizeof t);
}

NN_DIGIT NN_LShift(NN_DIGIT* a, const NN_DIGIT* b, u32 c, u32 digits) {
    if (c >= kDigitBits) return 0;
    NN_DIGIT carry = 0;
    for (u32 i = 0; i < digits; ++i) {
        NN_DIGIT v = b[i];
        a[i] = NN_DIGIT(v << c) | carry;
        // A zero shift is handled apart because shifting by 32 is undefined. Shifting 0x80000001
        // left by 4 stores 0x10 and carries 8.
        carry = c ? v >> (kDigitBits - c) : 0;
    }
    return carry;
}

NN_DIGIT NN_RShift(NN_DIGIT* a, const NN_DIGIT* b, u32 c, u32 digits) {
    if (c >= kDigitBits) return 0;
    NN_DIGIT carry = 0;
    // Runs from the top because bits move down. The returned bits sit at the high end: 0x12
    // shifted by 4 stores 1 and returns 0x20000000.
    for (u32 i = digits; i-- > 0;) {
        NN_DIGIT v = b[i];
        a[i] = NN_DIGIT(v >> c) | carry;
        carry = c ? v << (kDigitBits - c) : 0;
    }
    return carry;
}

// The quotient takes cDigits digits and the remainder dDigits; either output may be null. Local
// results let outputs overlap inputs, and oversized lengths leave both untouched.
void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, u32 cDigits, const NN_DIGIT* d, u32 dDigits) {
    if (cDigits > 2 * MAX_NN_DIGITS || tooLong(dDigits)) return;
    NN_DIGIT q[2 * MAX_NN_DIGITS] = {}, r[MAX_NN_DIGITS] = {};
    // A zero divisor gives zero quotient and remainder rather than a fault.
    crypto::bn::divMod32(q, r, c, s32(cDigits), d, s32(dDigits));
    if (a != nullptr) std::memcpy(a, q, sizeof(NN_DIGIT) * cDigits);
    if (b != nullptr) std::memcpy(b, r, sizeof(NN_DIGIT) * dDigits);
    crypto::wipe(q, sizeof q);
    crypto::wipe(r, sizeof r);
}

void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, u32 bDigits, const NN_DIGIT* c, u32 cDigits) {
    NN_Div(nullptr, a, b, bDigits, c, cDigits);
}

void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, u32 digits) {
    // Needed before NN_Mult, which would return without filling t.
    if (tooLong(digits)) return;
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_Mult(t, b, c, digits);
    NN_Mod(a, t, 2 * digits, d, digits);
    crypto::wipe(t, sizeof t);
}

void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 cDigits, const NN_DIGIT* d, u32 dDigits) {
    // The modulus must also fit the core's own limit. On refusal a is left unchanged, with no
    // error reported.
    if (tooLong(cDigits) || tooLong(dDigits) || dDigits > u32(crypto::bn::kMaxDigits)) return;
    crypto::bn::modExp32(a, b, c, s32(cDigits), d, s32(dDigits));
}
