// What the parameter store answers to the kernel's parameter callbacks: the application list, the CA
// key of a RID and index (refused once expired), the revocation list, the exception file and the CA key
// checksum. The slot answers are the public header's inline functions (nalvo/emv_defaults.h), written on
// the store's exported operations only, so that the kernel's default callbacks (callbacks.cpp), a native
// host of the tree (hosts/emv_callbacks.h) and an app with only the public headers give the same answers
// from one text.
#pragma once
#include <cstddef>
#include <cstring>

#include "nalvo/crypto.h"
#include "nalvo/emv_defaults.h"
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

inline s32 appNum() { return EmvDefaultGetAppListNum(); }

inline s32 app(s32 index, EmvAppListRec* out) { return EmvDefaultLoadAppListByIndex(index, out); }

inline s32 capkNum() { return EmvDefaultGetCapkNum(); }

inline s32 capkAt(s32 index, EmvCapkRec* out) {
    return index < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadCapkRecFile(index, out));
}

inline s32 capk(const u8* rid, u8 index, EmvCapkRec* out) { return EmvDefaultLoadCapkByRIDCAPKIndex(rid, index, out); }

// 0 when the issuer certificate of serial under the CA key rid/index is revoked.
inline s32 revoked(const u8* rid, u8 index, const u8* serial) { return EmvDefaultLoadRevocList(rid, index, serial); }

// 0 when the card is in the exception file.
inline s32 excepted(const u8* pan, u8 panLen, u8 panSeq) { return EmvDefaultSearchExceptionList(pan, panLen, panSeq); }

// 0 when the record's checksum is the SHA-1 of RID, index, modulus and exponent.
inline s32 verifyCapk(const EmvCapkRec* key) {
    u8 digest[kCapkChecksumLen];
    if (key == nullptr || !capkChecksum(*key, digest)) return EMV_CAPK_CHECKSUM;
    return std::memcmp(digest, key->ucCheckSum, sizeof digest) == 0 ? 0 : EMV_CAPK_CHECKSUM;
}
}  // namespace lookup
}  // namespace store
