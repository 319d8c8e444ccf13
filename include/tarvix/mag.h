/* Magnetic stripe reader behind the SP (command class 0x02): the SP reads the three tracks and
 * hands them over enciphered under the transport key; the library deciphers them and derives the
 * card number (PAN) and expiry date. Results: 0, a link code, or -1100 - s for SP status s.
 * Deciphered tracks never reach the log and are wiped from the library's buffers after use. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_MAG_TRACK_MAX 248    /* sdkMagReadData: enciphered field and track output size */
#define SDK_MAG_ENC_TRACK_MAX 96 /* sdkMagReadEncryptData: enciphered field size */
#define SDK_MAG_ENC_OUT_MAX 97   /* sdkMagReadEncryptData: track outputs (a re-enciphered text and its zero) */
#define SDK_MAG_PAN_MAX 20       /* PAN outputs: up to 19 digits and a zero */
#define SDK_MAG_EXPIRY_MAX 5     /* expiry outputs: YYMM and a zero */
#define SDK_MAG_TEXT_MAX 256     /* sdkMagParseData reads each text up to its zero within this */

TARVIX_API s32 sdkMagOpen(void);
/* Only whether the transport could be closed. */
TARVIX_API s32 sdkMagClose(void);
/* 0 when a card has been swiped. */
TARVIX_API s32 sdkMagIfBrush(void);
TARVIX_API s32 sdkMagClearData(void);
/* The SP's byte per track, and each track's text without its start and end sentinels (no zero is
 * written: the caller zeroes the 248-byte outputs). A field above 248 bytes, or one that runs past
 * the answer, gives SDK_RECVERR with nothing written; a non-zero status is returned after the
 * outputs were written. */
TARVIX_API s32 sdkMagReadData(u8* pucByte1, u8* pucTrack1, u8* pucByte2, u8* pucTrack2, u8* pucByte3, u8* pucTrack3);
/* Tracks 2 and 3 (each output 97 bytes, its field length in *pucTrackNLen), copied as deciphered or,
 * with ucEncrypt 1, re-enciphered by sdkPadEncryptTrackData under key ucKeyIndex; the PAN (20 bytes)
 * and expiry (5) as zero-terminated texts when a track yields them (else left as they are). A field
 * above 96 bytes gives SDK_RECVERR; a failed re-encipherment gives its code. */
TARVIX_API s32 sdkMagReadEncryptData(u8* pucPan, u8* pucExpiry, u8* pucTrack2Len, u8* pucTrack2, u8* pucTrack3Len,
                                     u8* pucTrack3, u8 ucEncrypt, u8 ucKeyIndex);
/* PAN and expiry from texts the caller holds (null: an absent track); SDK_ERR when no track yields
 * either, SDK_PARAMERR when track 1 is needed and unusable. */
TARVIX_API s32 sdkMagParseData(const u8* pucTrack1, const u8* pucTrack2, const u8* pucTrack3, u8* pucPan,
                               u8* pucExpiry);

TARVIX_END_DECLS
