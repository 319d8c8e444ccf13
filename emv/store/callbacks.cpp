// Default callbacks that serve the parameter lists to the kernel, the exception-file match and the CA key check.
#include <cstring>

#include "common/util/convert.h"
#include "data/params.h"
#include "nalvo/crypto.h"
#include "store/store.h"

namespace {
constexpr std::size_t kPanBytes = sizeof(BlackListRec{}.ucPAN);

// PAN bytes as upper-case hex digits without the trailing F padding; returns the digit count.
std::size_t panDigits(const u8* pan, std::size_t len, char* out) {
    util::toHex(pan, len, out);
    std::size_t n = 2 * len;
    while (n > 0 && out[n - 1] == 'F') --n;
    return n;
}

bool exceptionMatches(const BlackListRec& r, const u8* pan, u8 panLen, u8 panSeq) {
    if (_gtEmvTermParam.ucEmvTest != 0) {
        return panLen <= kPanBytes && std::memcmp(r.ucPAN, pan, panLen) == 0 && r.ucPANSeq == panSeq;
    }
    char stored[2 * kPanBytes];
    char card[2 * 255];
    const std::size_t n = panDigits(r.ucPAN, kPanBytes, stored);
    const std::size_t m = panDigits(pan, panLen, card);
    // An entry without digits would match every card; it matches none.
    return n > 0 && m >= n && std::memcmp(stored, card, n) == 0;
}
}  // namespace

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
s32 GetAppListNum(void) { return static_cast<s32>(GetAppListRecNum()); }
s32 LoadAppListByIndex(s32 siIndex, EmvAppListRec* ptApp) {
    return siIndex < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadAppListRecFile(siIndex, ptApp));
}
s32 GetCapkNum(void) { return static_cast<s32>(GetCapkRecNum()); }

s32 LoadCapkByIndex(s32 siIndex, EmvCapkRec* ptCapk) {
    return siIndex < 0 ? static_cast<s32>(EMV_STORE_FAIL) : static_cast<s32>(ReadCapkRecFile(siIndex, ptCapk));
}

s32 LoadCapkByRIDCAPKIndex(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk) {
    if (pucRid == nullptr || ptCapk == nullptr) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetCapkRecNum(); ++i) {
        EmvCapkRec key;
        const u32 r = ReadCapkRecFile(i, &key);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (key.ucIndex != ucIndex || std::memcmp(key.rid, pucRid, store::kRidLen) != 0) continue;
        // YYMMDD BCD compares byte by byte like the dates it stands for.
        if (std::memcmp(_gtEmvTransParam.ucTransDate, key.ucExpDate, sizeof key.ucExpDate) > 0) return EMV_CAPK_EXPIRED;
        *ptCapk = key;
        return EMV_OK;
    }
    return EMV_NOT_FOUND;
}

s32 LoadRevocList(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial) {
    if (pucRid == nullptr || pucCertSerial == nullptr) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetRevocationListRecNum(); ++i) {
        RevocationListRec rec;
        const u32 r = ReadRevocationListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (rec.ucIndex == ucIndex && rec.ucWithdrawn == 0 && std::memcmp(rec.ucRID, pucRid, store::kRidLen) == 0 &&
            std::memcmp(rec.ucCertiSerial, pucCertSerial, sizeof rec.ucCertiSerial) == 0)
            return 0;
    }
    return EMV_NOT_FOUND;
}

s32 SearchExceptionList(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq) {
    if (pucPan == nullptr || ucPanLen == 0) return EMV_NOT_FOUND;
    for (u32 i = 0; i < GetBlackListRecNum(); ++i) {
        BlackListRec rec;
        const u32 r = ReadBlackListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return static_cast<s32>(r);
        if (exceptionMatches(rec, pucPan, ucPanLen, ucPanSeq)) return 0;
    }
    return EMV_NOT_FOUND;
}

s32 sdkEmvVerifyCAPK(const EmvCapkRec* ptCapk) {
    u8 digest[store::kCapkChecksumLen];
    if (ptCapk == nullptr || !store::capkChecksum(*ptCapk, digest)) return EMV_CAPK_CHECKSUM;
    return std::memcmp(digest, ptCapk->ucCheckSum, sizeof digest) == 0 ? 0 : EMV_CAPK_CHECKSUM;
}
}
