// Default callbacks that serve the parameter lists to the kernel, the exception-file match and the CA key check.
// The store-backed slots are the public header's inline functions, so a native host that copies the default
// table gets these very answers.
#include <cstring>

#include "data/params.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_defaults.h"
#include "store/store.h"

namespace store {
bool capkChecksum(const EmvCapkRec& key, u8* out) {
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
}  // namespace store

extern "C" {
s32 GetAppListNum(void) { return EmvDefaultGetAppListNum(); }
s32 LoadAppListByIndex(s32 siIndex, EmvAppListRec* ptApp) { return EmvDefaultLoadAppListByIndex(siIndex, ptApp); }
s32 GetCapkNum(void) { return EmvDefaultGetCapkNum(); }

s32 LoadCapkByIndex(s32 siIndex, EmvCapkRec* ptCapk) {
    return siIndex < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadCapkRecFile(siIndex, ptCapk));
}

s32 LoadCapkByRIDCAPKIndex(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk) {
    return EmvDefaultLoadCapkByRIDCAPKIndex(pucRid, ucIndex, ptCapk);
}

s32 LoadRevocList(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial) {
    return EmvDefaultLoadRevocList(pucRid, ucIndex, pucCertSerial);
}

s32 SearchExceptionList(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq) {
    return EmvDefaultSearchExceptionList(pucPan, ucPanLen, ucPanSeq);
}

s32 sdkEmvVerifyCAPK(const EmvCapkRec* ptCapk) {
    u8 digest[store::kCapkChecksumLen];
    if (ptCapk == nullptr || !store::capkChecksum(*ptCapk, digest)) return EMV_CAPK_CHECKSUM;
    return std::memcmp(digest, ptCapk->ucCheckSum, sizeof digest) == 0 ? 0 : EMV_CAPK_CHECKSUM;
}
}
