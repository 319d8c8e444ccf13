/* MPOS card session run by the SP (command class 0x27, and 65 02 to close its PIN pad) and the BLE
 * pay module behind the SP (class 0x28). Results: 0, a link code, or -s for SP status s.
 * Field 55 data, track data and the card number come back enciphered under the transport key and
 * are deciphered here; the library's copies are wiped after use and never logged. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Output capacities of the deciphered answers. The SP's answer of R bytes (status included) is
 * deciphered as R / 8 blocks, one more when R is 8 or more, so an output must hold that many
 * blocks: a longer answer gives SDK_RECVERR with nothing written. */
#define SDK_MPOS_55_MAX 1024    /* sdkGet55Filed */
#define SDK_MPOS_TRACK_MAX 256  /* sdkGetTrack */
#define SDK_MPOS_CARDNO_MAX 64  /* sdkGetCardNo (the number and its zero) */
#define SDK_MPOS_TAG_MAX 255    /* sdkGetTagValue */
#define SDK_MPOS_DATETIME_LEN 7 /* sdkEmvPro */

TARVIX_API s32 sdkSearchCard(u8 ucSel1, u8 ucSel2, u8 ucSel3, u8* pucCardType); /* type whatever the status */
TARVIX_API s32 sdkSetTags(u8 ucCount, const u8* pucTags);
/* The deciphered field 55 data and its length; written whatever the status once an answer arrived.
 * An answer under one block deciphers nothing: the length is 0. */
TARVIX_API s32 sdkGet55Filed(u8 ucSel, s32* psiLen, u8* pucData);
TARVIX_API s32 sdkGetTrack(u8 ucSel, u8* pucLen, u8* pucData);
/* The number is zero-terminated; its length excludes the zero. */
TARVIX_API s32 sdkGetCardNo(u8 ucSel, u8* pucLen, u8* pucNumber);
TARVIX_API s32 sdkEmvPro(u8 ucSel, u32 uiAmount, const u8* pucDateTime, u8 ucOption);
TARVIX_API s32 sdkCancelSearch(void);
/* Value (255 bytes) and its length, whatever the status. */
TARVIX_API s32 sdkGetTagValue(const u8* pucTag, u8* pucValue, u8* pucLen);
TARVIX_API s32 sdkPadClose(void);

#define SDK_BLE_INFO_MAX 255     /* blePayGetCardInfo: its length output is one byte */
#define SDK_BLE_DATA_MAX 3086    /* blePayTransmitData, blePayControl: data behind a two-byte length */
#define SDK_BLE_CONTROL_MAX 3087 /* blePayControl answer */

TARVIX_API s32 sdkBlePayOpen(void);
TARVIX_API s32 sdkBlePayClose(void);
TARVIX_API s32 sdkBlePayCancel(void);
TARVIX_API s32 sdkBlePayReset(void);
TARVIX_API s32 sdkBlePayRequest(void);
TARVIX_API s32 sdkBlePayDFU(void);
/* All bytes after the status (255 at most) and their number, whatever the status. */
TARVIX_API s32 blePayGetCardInfo(u8* pucData, u8* pucLen);
TARVIX_API s32 blePayTransmitData(const u8* pucData, u32 uiLen);
/* The module's answer (3087 bytes at most) and its length, whatever the status. */
TARVIX_API s32 blePayControl(const u8* pucData, u32 uiLen, u8* pucOut, u16* pusOutLen);

TARVIX_END_DECLS
