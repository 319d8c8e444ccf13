// What the parameter store answers to the kernel's parameter callbacks: the application list, the CA
// key of a RID and index (refused once expired), the revocation list, the exception file and the CA key
// checksum. Written on the store's exported operations, the parameter records' exported accessors and
// inline helpers only, so that the kernel's default callbacks (callbacks.cpp) and a native host linking the shared
// kernel (hosts/emv_callbacks.h) give the same answers from one text.
#pragma once
#include <cstddef>
#include <cstring>

#include "common/util/convert.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/errors.h"

namespace store {
inline constexpr std::size_t kRidLen = 5;
inline constexpr std::size_t kCapkChecksumLen = 20;

// SHA-1 of RID, index, modulus and exponent into out (20 bytes); false for lengths beyond their fields.
inline bool capkChecksum(const EmvCapkRec& key, u8* out) {
    if (key.ucModulLen > sizeof key.ucModul || key.ucExponentLen > sizeof key.ucExponent) return false;
    u8 data[kRidLen + 1 + sizeof key.ucModul + sizeof key.ucExponent];
    std::size_t n = 0;
    std::memcpy(data, key.rid, kRidLen);
    n += kRidLen;
    data[n++] = key.ucIndex;
    std::memcpy(data + n, key.ucModul, key.ucModulLen);
    n += key.ucModulLen;
    std::memcpy(data + n, key.ucExponent, key.ucExponentLen);
    n += key.ucExponentLen;
    EmvHash(data, static_cast<u32>(n), out);
    return true;
}

namespace lookup {
namespace detail {
inline constexpr std::size_t kPanBytes = sizeof(BlackListRec{}.ucPAN);

// PAN bytes as upper-case hex digits without the trailing F padding; returns the digit count.
inline std::size_t panDigits(const u8* pan, std::size_t len, char* out) {
    util::toHex(pan, len, out);
    std::size_t n = 2 * len;
    while (n > 0 && out[n - 1] == 'F') --n;
    return n;
}

inline bool exceptionMatches(const BlackListRec& r, const u8* pan, u8 panLen, u8 panSeq) {
    if (sdkEmvGetTermParam()->ucEmvTest != 0) {
        return panLen <= kPanBytes && std::memcmp(r.ucPAN, pan, panLen) == 0 && r.ucPANSeq == panSeq;
    }
    char stored[2 * kPanBytes];
    char card[2 * 255];
    const std::size_t n = panDigits(r.ucPAN, kPanBytes, stored);
    const std::size_t m = panDigits(pan, panLen, card);
    // An entry without digits would match every card; it matches none.
    return n > 0 && m >= n && std::memcmp(stored, card, n) == 0;
}
}  // namespace detail

inline s32 appNum() { return static_cast<s32>(GetAppListRecNum()); }

inline s32 app(s32 index, EmvAppListRec* out) {
    return index < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadAppListRecFile(index, out));
}

inline s32 capkNum() { return static_cast<s32>(GetCapkRecNum()); }

inline s32 capkAt(s32 index, EmvCapkRec* out) {
    return index < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadCapkRecFile(index, out));
}

inline s32 capk(const u8* rid, u8 index, EmvCapkRec* out) {
    if (rid == nullptr || out == nullptr) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetCapkRecNum(); ++i) {
        EmvCapkRec key;
        const u32 r = ReadCapkRecFile(i, &key);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (key.ucIndex != index || std::memcmp(key.rid, rid, kRidLen) != 0) continue;
        // YYMMDD BCD compares byte by byte like the dates it stands for.
        if (std::memcmp(sdkEmvGetTransParam()->ucTransDate, key.ucExpDate, sizeof key.ucExpDate) > 0)
            return EMV_CAPK_EXPIRED;
        *out = key;
        return EMV_OK;
    }
    return EMV_NOT_FOUND;
}

// 0 when the issuer certificate of serial under the CA key rid/index is revoked.
inline s32 revoked(const u8* rid, u8 index, const u8* serial) {
    if (rid == nullptr || serial == nullptr) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetRevocationListRecNum(); ++i) {
        RevocationListRec rec;
        const u32 r = ReadRevocationListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (rec.ucIndex == index && rec.ucWithdrawn == 0 && std::memcmp(rec.ucRID, rid, kRidLen) == 0 &&
            std::memcmp(rec.ucCertiSerial, serial, sizeof rec.ucCertiSerial) == 0)
            return 0;
    }
    return EMV_NOT_FOUND;
}

// 0 when the card is in the exception file.
inline s32 excepted(const u8* pan, u8 panLen, u8 panSeq) {
    if (pan == nullptr || panLen == 0) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetBlackListRecNum(); ++i) {
        BlackListRec rec;
        const u32 r = ReadBlackListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (detail::exceptionMatches(rec, pan, panLen, panSeq)) return 0;
    }
    return EMV_NOT_FOUND;
}

// 0 when the record's checksum is the SHA-1 of RID, index, modulus and exponent.
inline s32 verifyCapk(const EmvCapkRec* key) {
    u8 digest[kCapkChecksumLen];
    if (key == nullptr || !capkChecksum(*key, digest)) return EMV_CAPK_CHECKSUM;
    return std::memcmp(digest, key->ucCheckSum, sizeof digest) == 0 ? 0 : EMV_CAPK_CHECKSUM;
}
}  // namespace lookup
}  // namespace store
