/* Mifare Classic, Mifare Plus and NTAG commands of the contactless reader (class 0x50), run by
 * the SP on the card found by sdkRfSearchCard. Results: 0, a link code, or -1300 - s for SP
 * status s. Pointer arguments must not be null (SDK_PARAMERR); every output below holds the
 * bytes its comment gives and nothing is written past them. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_MIF_BLOCK_LEN 16
#define SDK_MIF_KEY_LEN 6
#define SDK_MIF_KEY_MAX 255 /* key length travels in one byte */
#define SDK_MFP_KEY_LEN 16
#define SDK_MFP_PERSO_LEN 2
#define SDK_MFP_L3_READ_MAX 192 /* blocks whose 16 bytes each fit one response */
#define SDK_NTAG_PAGE_LEN 4
#define SDK_NTAG_PWD_LEN 4
#define SDK_NTAG_VERSION_LEN 8
#define SDK_NTAG_COUNTER_LEN 3

/* Mifare Classic. */
TARVIX_API s32 sdkMifVerifyKey(u8 ucKeyType, u8 ucBlock, const u8* pucKey, u32 uiKeyLen);
/* pucOut holds 16 bytes; written whatever the status, only as far as the answer reached.
 * A success answer shorter than 16 bytes gives SDK_RECVERR. */
TARVIX_API s32 sdkMifReadBlock(u8 ucBlock, u8* pucOut);
TARVIX_API s32 sdkMifWriteBlock(u8 ucBlock, const u8* pucData); /* 16 bytes */
/* The value travels big-endian. */
TARVIX_API s32 sdkMifValueOperate(u8 ucBlock, u8 ucOperation, s32 siValue);
TARVIX_API s32 sdkMifReadValue(u8 ucBlock, s32* psiValue);
TARVIX_API s32 sdkMifchangeKey(u8 ucSelector1, u8 ucSelector2, const u8* pucKey); /* 6 bytes */

/* Mifare Plus. Key and block numbers travel in memory order (as the card numbers them). */
TARVIX_API s32 sdkMfPlusWritePerso(const u8* pucData); /* 2 bytes */
TARVIX_API s32 sdkMfPlusCommitPerso(void);
TARVIX_API s32 sdkMfPlusSwitchLevel(u8 ucLevel, const u8* pucData); /* 16 bytes */
TARVIX_API s32 sdkMfPlusFirstAuthen(u16 usKeyNo, const u8* pucKey); /* 16 bytes */
/* pucOut holds ucCount x 16 bytes (count at most 192, else SDK_PARAMERR before sending);
 * written whatever the status, only as far as the answer reached. A success answer shorter
 * than count x 16 gives SDK_RECVERR. */
TARVIX_API s32 sdkMfPlusL3Read(u16 usBlock, u8 ucCount, u8* pucOut);
/* Sends ucCount bytes of pucData; the answer's bytes are copied back over them whatever the
 * status, never more than ucCount. */
TARVIX_API s32 sdkMfPlusL3Write(u16 usBlock, u8 ucCount, u8* pucData);

/* NTAG. */
TARVIX_API s32 sdkNtagVersion(u8* pucOut); /* 8 bytes, on success */
/* pucOut holds (end - start + 1) x 4 bytes (end below start: SDK_PARAMERR). Whatever the
 * status, *puiLen is the answer's data length and the data is copied; an answer longer than
 * the output gives SDK_RECVERR with nothing copied. */
TARVIX_API s32 sdkNtagFastRead(u8 ucStart, u8 ucEnd, u8* pucOut, u32* puiLen);
TARVIX_API s32 sdkNtagFastWrite(u8 ucPage, const u8* pucData); /* 4 bytes */
TARVIX_API s32 sdkNtagReadCnt(u8* pucOut);                     /* 3 bytes, on success */
TARVIX_API s32 sdkNtagVerifyKey(const u8* pucPwd);             /* 4 bytes */
TARVIX_API s32 sdkNtagKeyProtect(u8 ucFirst, u8 ucSecond);
TARVIX_API s32 sdkNtagChangeKey(const u8* pucPwd); /* 4 bytes */

TARVIX_END_DECLS
