/* Contactless reader behind the SP (command class 0x50) and the identity-card reader on the
 * same field (class 0x10). Results: 0, a link code, or -1300 - s for SP status s. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_RF_UID_MAX 63      /* UID and info fields of a search answer */
#define SDK_RF_PICC_UID_MAX 64 /* UID buffer of sdkReadPICCUID */
#define SDK_RF_RSP_MAX 512     /* response buffer of sdkRfExchangeAPDU */
#define SDK_RF_APDU_MAX 3086   /* longest command APDU: request buffer less the length */
#define SDK_RF_ATS_MAX 50      /* ATS buffer of sdkRfCpuReset */
#define SDK_IDCARD_UID_LEN 10
#define SDK_IDCARD_DATA_MAX 3087 /* identity-card outputs: a whole response less its status byte */

TARVIX_API s32 sdkRfPowerOn(void);
TARVIX_API s32 sdkRfPowerDown(void);
/* Waits for the card to leave the field, as the SP does it. */
TARVIX_API s32 sdkRfMoveCard(void);
/* pucUid and pucInfo hold 63 bytes each; the outputs are written whatever the status. */
TARVIX_API s32 sdkRfSearchCard(u8 ucMode, u8* pucCardType, u8* pucUidLen, u8* pucUid, u8* pucInfoLen, u8* pucInfo);
/* pucRecv holds 512 bytes, SW1 SW2 last; written whatever the status. Above 512: SDK_RECVERR,
 * the length stored. */
TARVIX_API s32 sdkRfExchangeAPDU(const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen);
/* pucAts holds 50 bytes; a longer ATS gives SDK_RECVERR with its length stored. */
TARVIX_API s32 sdkRfCpuReset(s32* psiAtsLen, u8* pucAts);
/* Response bytes 1 and 2 in memory order. */
TARVIX_API s32 sdkCardType(u16* pusType);
TARVIX_API s32 sdkMiInfo(u16* pusType, u8* pucInfo);
TARVIX_API s32 sdkIDCardUid(u8* pucUid); /* 10 bytes */
/* pucUid holds 64 bytes. With bit 7 of the type byte set the UID is the rest of the answer. */
TARVIX_API s32 sdkReadPICCUID(u8 ucMode, u8* pucType, u8* pucUidLen, u8* pucUid);
TARVIX_API s32 sdkMifSetFelicaTime(s32 siTime);
/* The data is the whole request body, at most 3088 bytes. */
TARVIX_API s32 sdkCardEmulationData(u32 uiLen, const u8* pucData);

TARVIX_API s32 sdkIDCardPowerOn(void);
TARVIX_API s32 sdkIDCardHalt(void);
TARVIX_API s32 sdkIDCardPowerOff(void);
/* The three outputs below hold 3087 bytes; they receive what follows the status byte, on success. */
TARVIX_API s32 sdkIDCardReset(u8* pucOut);
TARVIX_API s32 sdkIDCardReadData(u8* pucOut);
TARVIX_API s32 sdkIDReadCardInfoWithParam(u8 ucParam1, u8 ucParam2, u8* pucOut);
/* Always -1; sends nothing. */
TARVIX_API s32 sdkIDReadCardInfo(void);

TARVIX_END_DECLS
