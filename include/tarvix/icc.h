/* Contact IC card reader behind the SP (command class 0x01) and the T variants that reach a
 * reader on the SP's external port. Results: 0, a link code, or -1200 - s for SP status s. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_ICC_ATR_MAX 30      /* ATR bytes sdkIccReset accepts */
#define SDK_ICC_ATR_EXT_MAX 255 /* ATR buffer of the extended and T resets */
#define SDK_ICC_RSP_MAX 3088    /* response buffer of the APDU exchanges */
#define SDK_ICC_APDU_MAX 3085   /* longest command APDU: request buffer less slot and length */

/* The order for a card: sdkIccReset (the SP powers an unpowered card itself, so sdkIccPowerOn first is
 * allowed but not needed), any number of sdkIccExchangeAPDU, then sdkIccPowerDown. The library keeps no
 * card state: the SP does, and operations of other families may run in between. Slot 0 is the customer's
 * slot, the one the EMV kernel uses. */
TARVIX_API s32 sdkIccPowerOn(u8 ucSlot);
TARVIX_API s32 sdkIccPowerDown(u8 ucSlot);
/* The SP's answer for the slot: 0 (card present) or -1200 - s. */
TARVIX_API s32 sdkIccGetStatus(u8 ucSlot);
/* pucAtr holds 30 bytes. An ATR above 30 bytes gives SDK_RECVERR, its length stored, nothing copied.
 * (The Java method takes its arguments as (slot, atr, len), the C function as (slot, len, atr).) */
TARVIX_API s32 sdkIccReset(u8 ucSlot, s32* psiAtrLen, u8* pucAtr);
/* pucAtr holds 255 bytes; the ATR is copied whatever the status. */
TARVIX_API s32 sdkIccResetExt(u8 ucSlot, u8 ucOpt1, u8 ucOpt2, s32* psiAtrLen, u8* pucAtr);
/* pucRecv holds 3088 bytes: response data, SW1 SW2 last. Wrapped and unwrapped through SCP03
 * while the channel is open. A response above 3088 bytes gives SDK_RECVERR with its length
 * stored; a non-zero status is returned after the response was copied. */
TARVIX_API s32 sdkIccExchangeAPDU(u8 ucSlot, const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen);

/* Through the external port; each one routes the link there and back on every path. */
TARVIX_API s32 sdkIccGetStatusT(u8 ucSlot);
TARVIX_API s32 sdkIccPowerDownT(u8 ucSlot);
TARVIX_API s32 sdkIccResetT(u8 ucSlot, s32* psiAtrLen, u8* pucAtr);                          /* 255 bytes */
TARVIX_API s32 sdkIccResetExtT(u8 ucSlot, u8 ucOpt1, u8 ucOpt2, s32* psiAtrLen, u8* pucAtr); /* 255 bytes */
TARVIX_API s32 sdkIccExchangeAPDUT(u8 ucSlot, const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen);

TARVIX_END_DECLS
