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

/* Host TLV lists (BER-TLV, at most EMV_PARAM_LIST_MAX bytes). An application or key whose AID (RID and
 * index) is stored replaces that record; a revocation is appended. Tags not listed are ignored; a listed
 * tag that is absent leaves its field zero. Results: 0; EMV_PARAM_ARG_ERR (-3) for a null, empty or
 * oversized list; EMV_PARAM_FORMAT_ERR (-9) for a list that is not whole TLV objects or a value its field
 * cannot hold, the debug log (ucPrintfDebugInfo on) then naming the refused tag ("UpdateCapkParam: tag
 * DF05 refused: 3 bytes, 8 ASCII digits YYYYMMDD expected"); a store result (EMV_STORE_FAIL list full,
 * EMV_STORE_CRC_ERR). A refused list leaves every stored list as it was.
 *
 * UpdateAidParam, into an EmvAppListRec:
 *   9F06  AID, up to 16 bytes (its length kept)   DF01  1 byte: non-zero, no partial AID match
 *   DF17  1 byte: target percentage               DF16  1 byte: maximum target percentage
 *   9F1B  floor limit, up to 4 bytes binary       DF18  1 byte: online PIN supported
 *   DF15  threshold, up to 4 bytes binary big-endian (00 00 27 10 is 10,000)
 *   DF11, DF13, DF12  TAC default, denial, online: up to 5 bytes each
 *   DF14  default DDOL, up to 252 bytes           97    default TDOL, up to 252 bytes
 *   9F09 or 9F08  application version, up to 2 bytes (9F08 wins when both are there)
 *   DF20, DF19, DF21  contactless transaction, floor and CVM limits: up to 6 bytes BCD each
 *   9F7B  EC terminal transaction limit, up to 6 bytes BCD
 * One-byte fields take the first byte of a longer value. Shorter fixed values fill the field from its start.
 *
 * UpdateCapkParam, into an EmvCapkRec:
 *   9F06  RID, up to 5 bytes                      9F22  1 byte: CA key index
 *   DF06  1 byte: hash algorithm (01 SHA-1)       DF07  1 byte: key algorithm (01 RSA)
 *   DF02  modulus, up to 248 bytes big-endian     DF04  exponent, up to 3 bytes (03, or 01 00 01)
 *   DF05  expiry date as 8 ASCII digits YYYYMMDD ("20491231" is 32 30 34 39 31 32 33 31), stored as
 *         YYMMDD BCD; 3 or 4 BCD bytes are refused
 *   DF03  checksum, up to 20 bytes: SHA-1 of RID, index, modulus and exponent (sdkEmvVerifyCAPK checks it;
 *         the loader does not)
 *
 * UpdateRevocationList, into a RevocationListRec (in force):
 *   9F06  RID, up to 5 bytes    8F  1 byte: CA key index    DF8105  certificate serial number, up to 3 bytes
 *
 * The exports write the stored record back in the same tags (the application's version as 9F09, the key's
 * DF05 as its 3 stored bytes YYMMDD). */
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
