// Offline data authentication (EMV Book 2): SDA, DDA, the ICC key for CDA and the CDA check after
// GENERATE AC, on the kernel's own RSA and SHA-1.
#pragma once
#include <cstddef>

#include "nalvo/crypto.h"
#include "tarvix/types.h"

extern EmvRsaPublicKey _gtIccPublicKey;
// The ICC PIN encipherment key (9F2D), when the card has one.
extern EmvRsaPublicKey _gtIccPinKey;
extern u8 _gucCombineHaveRun;

namespace oda {
void resetIccKey();
// The ICC dynamic data of a recovered format 05 signature (rec, recLen bytes): its bounds, or false when
// its length byte points past the hash.
bool dynamicData(const u8* rec, std::size_t recLen, const u8** dd, std::size_t* ddLen);
// The ICC dynamic number (2 to 8 bytes, its length first) lies inside the dynamic data.
bool dynamicNumber(const u8* dd, std::size_t ddLen);
// Failure codes of the checks (beside the RsaSignVeri ones).
inline constexpr u8 kOk = 0;
inline constexpr u8 kAlreadyPerformed = 8;
inline constexpr u8 kSmUnsupported = 18;
inline constexpr u8 kNoDdol = 253;
inline constexpr u8 kDynamicData = 80;
inline constexpr u8 kCidMismatch = 81;
inline constexpr u8 kTransHash = 82;
inline constexpr u8 kRevoked = 254;  // issuer certificate on the revocation list
}  // namespace oda

extern "C" {
s32 _OfflineDataAuth(void);
u8 GetIccPK(u16* pusKeyLen, u8* pucModulus);
// The ICC PIN encipherment key from 9F2D, 9F2E, 9F2F (no static data in its hash) into _gtIccPinKey.
u8 GetIccPINPK(u16* pusKeyLen, u8* pucModulus);
u8 RsaSignVeri(u8 ucFormat, u32 uiCertLen, const u8* pucCert, u32* puiOutLen, u8* pucOut, const EmvRsaPublicKey* ptKey,
               u32 uiRemLen, const u8* pucRem, u32 uiExpLen, const u8* pucExp, u8 ucFlag);
u8 CheckStaticData(u8 ucCapkExpLen, const u8* pucCapkExp);
// CDA after GENERATE AC 1 or 2; *pucCid receives the signed CID on a mismatch (81).
u8 offlineCombineDSV(u8 ucGac, u8* pucCid);
u8 SMSignVeri(u8 ucFormat);
}
