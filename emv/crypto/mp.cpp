// The kernel's RSA public operation on its mp_ interface of 16-bit units, over
// the shared big-number core (Montgomery products in place of reciprocal staging).
#include "crypto/mp.h"

#include <cstring>

#include "common/crypto/bignum.h"
#include "common/crypto/wipe.h"
#include "nalvo/crypto.h"

static_assert(sizeof(EmvRsaPublicKey) == 254, "kernel key record layout");
static_assert(offsetof(EmvRsaPublicKey, aucModulus) == 2 && offsetof(EmvRsaPublicKey, aucExponent) == 250);

namespace {
constexpr s32 kBaseNotBelow = -3;
constexpr s32 kExponentNotBelow = -4;
constexpr s32 kTooLong = 1;
constexpr s16 kDefaultPrecision = 64;
constexpr std::size_t kExponentLen = sizeof(EmvRsaPublicKey::aucExponent);

// Working length of every mp_ operation, in units.
s16 global_precision = kDefaultPrecision;

int compareUnits(const MP_UNIT* a, const MP_UNIT* b, int units) {
    for (int i = units - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Units (least significant first) into 32-bit digits and back.
void unitsToDigits(u32* d, const MP_UNIT* u, int units) {
    std::memset(d, 0, sizeof(u32) * std::size_t((units + 1) / 2));
    for (int i = 0; i < units; ++i) d[i / 2] |= u32(u[i]) << (16 * (i % 2));
}

// Big-endian bytes into units; an odd length reads as if a zero byte stood in front.
void bytesToUnits(MP_UNIT* u, int units, const u8* b, u32 len) {
    for (int i = 0; i < units; ++i) {
        u32 lo = 2 * u32(i), hi = lo + 1;
        MP_UNIT v = lo < len ? b[len - 1 - lo] : 0;
        if (hi < len) v = MP_UNIT(v | (MP_UNIT(b[len - 1 - hi]) << 8));
        u[i] = v;
    }
}
// The modulus (len bytes) is odd and exceeds every exponent the key's field can hold, so the
// unit path's checks reduce to the core's own (base below the modulus).
bool fitsBytePath(const u8* modulus, u32 len) {
    if (len <= kExponentLen || (modulus[len - 1] & 1) == 0) return false;
    u8 high = 0;
    for (u32 i = 0; i < len - kExponentLen; ++i) high |= modulus[i];
    return high != 0;
}

void unitsToBytes(u8* b, u32 len, const MP_UNIT* u) {
    for (u32 pos = 0; pos < len; ++pos) b[len - 1 - pos] = u8(u[pos / 2] >> (8 * (pos % 2)));
}
}  // namespace

namespace crypto {
void mpSetPrecision(int units) {
    if (units > 0 && units <= MP_MAX_UNITS) global_precision = s16(units);
}
int mpPrecision() { return global_precision; }
}  // namespace crypto

s32 mp_modexp(MP_UNIT* puResult, const MP_UNIT* puBase, const MP_UNIT* puExp, const MP_UNIT* puMod) {
    if (puResult == nullptr || puBase == nullptr || puExp == nullptr || puMod == nullptr) return kBaseNotBelow;
    const s16 entryPrecision = global_precision;
    const int units = global_precision;
    if (units <= 0 || units > MP_MAX_UNITS) return kTooLong;
    std::memset(puResult, 0, sizeof(MP_UNIT) * std::size_t(units));
    puResult[0] = 1;
    if (compareUnits(puBase, puMod, units) >= 0) return kBaseNotBelow;
    if (compareUnits(puExp, puMod, units) >= 0) return kExponentNotBelow;
    u32 b[MP_MAX_UNITS / 2 + 1], e[MP_MAX_UNITS / 2 + 1], m[MP_MAX_UNITS / 2 + 1], r[MP_MAX_UNITS / 2 + 1];
    const int digits = (units + 1) / 2;
    unitsToDigits(b, puBase, units);
    unitsToDigits(e, puExp, units);
    unitsToDigits(m, puMod, units);
    if (crypto::bn::modExp32(r, b, e, digits, m, digits)) {
        for (int i = 0; i < units; ++i) puResult[i] = MP_UNIT(r[i / 2] >> (16 * (i % 2)));
    }
    crypto::wipe(b, sizeof b);
    crypto::wipe(r, sizeof r);
    global_precision = entryPrecision;
    return 0;
}

s32 sdkEmvRSAPublicKeyDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiLen, const EmvRsaPublicKey* ptKey) {
    // The modulus field holds 248 bytes: a longer block would read past the record.
    if (pucOut == nullptr || puiOutLen == nullptr || pucIn == nullptr || ptKey == nullptr || uiLen == 0 ||
        uiLen > sizeof ptKey->aucModulus) {
        return kTooLong;
    }
    const int units = int((uiLen + 1) / 2);
    if (units > MP_MAX_UNITS) return kTooLong;
    global_precision = s16(units);
    // An odd modulus longer than the exponent field (every real key) goes to the core on its bytes
    // as they stand; the unit interface below serves the rest (even or tiny moduli) alike.
    if (fitsBytePath(ptKey->aucModulus, uiLen)) {
        const crypto::bn::Status st = crypto::bn::publicOp(pucOut, uiLen, pucIn, uiLen, ptKey->aucModulus, uiLen,
                                                           ptKey->aucExponent, kExponentLen);
        if (st == crypto::bn::Status::Ok) {
            *puiOutLen = uiLen;
            return 0;
        }
        if (st == crypto::bn::Status::NotBelowModulus) return kBaseNotBelow;
    }
    MP_UNIT base[MP_MAX_UNITS], mod[MP_MAX_UNITS], exp[MP_MAX_UNITS], result[MP_MAX_UNITS];
    bytesToUnits(base, units, pucIn, uiLen);
    bytesToUnits(mod, units, ptKey->aucModulus, uiLen);
    bytesToUnits(exp, units, ptKey->aucExponent, kExponentLen);
    s32 ret = mp_modexp(result, base, exp, mod);
    if (ret == 0) {
        unitsToBytes(pucOut, uiLen, result);
        *puiOutLen = uiLen;
    }
    crypto::wipe(base, sizeof base);
    crypto::wipe(result, sizeof result);
    return ret;
}
