/* EMV data dictionary by tag, BER-TLV decoding and encoding, and DOL building.
 * Tags are integers with the first tag byte most significant (9F02 is 0x9F02). */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Largest value a dictionary row holds; a buffer of this size takes any sdkEmvGetTLVData answer. */
#define EMV_TLV_VALUE_MAX 261

/* Result of CheckTagLen. */
#define EMV_LEN_OK 0
#define EMV_LEN_TOO_LONG 1
#define EMV_LEN_TOO_SHORT 2
#define EMV_LEN_NO_ROW 255

/* Results of the response parser. */
#define EMV_TLV_OK 0
#define EMV_TLV_MALFORMED 1
#define EMV_TLV_BAD_LENGTH 2
#define EMV_TLV_TRUNCATED 3
#define EMV_TLV_REJECTED 252
#define EMV_TLV_DESCEND 255

/* Dictionary access. 0, or EMV_DATA_ERR (-9) for a tag without a row / a length outside the row's bounds. */
TARVIX_API s32 sdkEmvSetTLVData(u32 uiTag, const u8* pucData, s32 siLen);
/* pucOut must hold EMV_TLV_VALUE_MAX bytes; *psiLen is 0 on failure. */
TARVIX_API s32 sdkEmvGetTLVData(u32 uiTag, u8* pucOut, s32* psiLen);
TARVIX_API u8 CheckTagLen(u32 uiTag, s32 siLen, u8* pucIndex);
TARVIX_API void ClearALLTLVData(void);
TARVIX_API u8 ClearZeroAndFF(const u8* pucData, u32 uiLen);
TARVIX_API void TruncatePad(u8 ucIndex);
TARVIX_API u8 CheckICTI(void);
TARVIX_API void ClearDDFADFEntry(void);
TARVIX_API void ClearADFEntry(void);

/* Decodes one tag and length field (reads at most 7 bytes). Null for a tag above four bytes or a
 * malformed length field; otherwise the first value byte. */
TARVIX_API const u8* sdkEmvSeparateTLV(const u8* pucTlv, u32* puiTag, u32* puiLen);
/* Parses a card response into the dictionary (EMV_TLV_*). */
TARVIX_API u8 AllSeparateBER_TLV(const u8* pucBuf, u32 uiLen);
/* One step of the parse; *puiMove of 255 on entry switches the duplicate check on. */
TARVIX_API u8 NoConstructAllSeparateBER_TLV(const u8* pucBuf, u32 uiLen, u32* puiMove, u32* puiTag, u32* puiConsLen);
/* Value of the first object with the tag in a flat list: 0, or EMV_DATA_ERR. pucOut must hold uiLen bytes. */
TARVIX_API s32 sdkEmvFindTLV(const u8* pucBuf, u32 uiLen, u32 uiTag, u8* pucOut, u32* puiOutLen);
/* 0 when the tag occurs in the flat TLV list (or the list is empty), 1 otherwise. */
TARVIX_API u8 sdkFindTagFromTLVList(u32 uiLen, const u8* pucBuf, u32 uiTag);
/* 0 when the tag occurs in the DOL, 1 otherwise. */
TARVIX_API u8 sdkFindTagFromTLList(u32 uiLen, const u8* pucDol, u32 uiTag);
/* Writes tag, shortest length field and value; returns the bytes written (0 for a length above 65535).
 * pucOut must hold uiLen + 7 bytes. */
TARVIX_API u32 sdkEmvPackageTLV(u32 uiTag, const u8* pucValue, u32 uiLen, u8* pucOut);
/* A 77 response without its header and without the object of uiTag, 00 padding removed: 0, or 1.
 * pucOut must hold uiLen bytes. */
TARVIX_API u8 GetBER_TLVByTag(u32 uiLen, const u8* pucResp, u32 uiTag, u32* puiOutLen, u8* pucOut);

/* Builds the data a DOL asks for into the DOL's row. Result bits: 0 built; 0x01 the DOL is undecodable,
 * asks more than its row holds, or the tag names no DOL (for the DDOL also: no 9F37 in it); 0x80 the
 * amount (9F02 / 81) is empty; 0x40 the other amount (9F03 / 9F04) is empty in a cashback. */
TARVIX_API u8 buildDOL(u32 uiDolTag);
TARVIX_API u8 Buildcdol1(void);
/* TC hash (98) for CDOL1 (1) or CDOL2 (2) when that CDOL lists it. */
TARVIX_API u8 BuildTDOL(u8 ucWhich);
/* 0 the DOL held in the row lists the tag, 2 it does not or the row is empty, 1 malformed DOL. */
TARVIX_API u8 DolGetByTag(u8 ucRow, u32 uiTag);

TARVIX_END_DECLS
