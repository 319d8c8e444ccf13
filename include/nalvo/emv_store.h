/* Parameter store of the kernel: the application list, CA public keys, revocation list and exception file,
 * each a fixed-capacity list in memory whose records carry a CRC-16 checked on every read. */
#pragma once
#include "nalvo/emv_param.h"
#include "nalvo/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define EMV_APP_LIST_MAX 200
#define EMV_CAPK_LIST_MAX 200
#define EMV_REVOC_LIST_MAX 100
#define EMV_BLACK_LIST_MAX 100

/* Results of the host TLV loaders and exports, besides the store results of nalvo/errors.h. */
#define EMV_PARAM_ARG_ERR EMV_ARG_ERR     /* null list, empty or oversized list, output buffer too small */
#define EMV_PARAM_FORMAT_ERR EMV_DATA_ERR /* malformed or truncated list, a value longer than its field */
#define EMV_PARAM_LIST_MAX 2048           /* longest host TLV list accepted */

TARVIX_API u32 SaveAppListRecFile(EmvAppListRec* ptRec);
TARVIX_API u32 UpdateAppListRecFile(u32 uiIndex, EmvAppListRec* ptRec);
TARVIX_API u32 ReadAppListRecFile(u32 uiIndex, EmvAppListRec* ptRec);
TARVIX_API u32 FindAppListRec(const u8* pucAid, u8 ucAidLen, u32* puiIndex);
TARVIX_API u32 GetAppListRecNum(void);
TARVIX_API void DeleteAppListRecFile(void);

TARVIX_API u32 SaveCapkRecFile(EmvCapkRec* ptRec);
TARVIX_API u32 UpdateCapkFileRec(u32 uiIndex, EmvCapkRec* ptRec);
TARVIX_API u32 ReadCapkRecFile(u32 uiIndex, EmvCapkRec* ptRec);
TARVIX_API u32 FindCapkRec(const u8* pucRid, u8 ucIndex, u32* puiIndex);
TARVIX_API u32 GetCapkRecNum(void);
TARVIX_API void DeleteCapkRecFile(void);

TARVIX_API u32 SaveRevocationListRecFile(RevocationListRec* ptRec);
TARVIX_API u32 ReadRevocationListRecFile(u32 uiIndex, RevocationListRec* ptRec);
TARVIX_API u32 GetRevocationListRecNum(void);
TARVIX_API void DeleteRevocationListFile(void);

TARVIX_API u32 SaveBlackListRecFile(BlackListRec* ptRec);
TARVIX_API u32 ReadBlackListRecFile(u32 uiIndex, BlackListRec* ptRec);
TARVIX_API u32 GetBlackListRecNum(void);
TARVIX_API void DeleteBlackListRecFile(void);

/* Host TLV lists. An application or key whose AID (RID and index) is stored replaces that record; a
 * refused list leaves every stored list as it was. */
TARVIX_API s32 UpdateAidParam(const u8* pucTlv, u32 uiLen);
TARVIX_API s32 UpdateCapkParam(const u8* pucTlv, u32 uiLen);
TARVIX_API s32 UpdateRevocationList(const u8* pucTlv, u32 uiLen);

/* TLV export of one stored record into out (uiSize bytes). When it does not fit, EMV_PARAM_ARG_ERR with
 * the needed size in *puiLen and nothing written. */
TARVIX_API s32 sdkEmvGetAppTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen);
TARVIX_API s32 sdkEmvGetCapkTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen);

/* 0 when the record's checksum is the SHA-1 of RID, index, modulus and exponent; else EMV_CAPK_CHECKSUM. */
TARVIX_API s32 sdkEmvVerifyCAPK(const EmvCapkRec* ptCapk);

TARVIX_END_DECLS
