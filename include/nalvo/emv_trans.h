/* The kernel's step-by-step transaction API, contact path up to offline data authentication.
 * Call in this order: sdkEmvAppSelect, sdkEmvAppInit, sdkEmvReadAppData (then sdkEmvGetTrack2AndPAN),
 * sdkEmvOfflineDataAuth. Results: 0 or a negative kernel result (see the kernel's result codes). */
#pragma once
/* The kernel takes no lock. Steps that reach the card through the default exchange callback
 * (sdkIccExchangeAPDU, sdkRfExchangeAPDU) expect the caller to hold the device library's process lock
 * (sdkProcessLock, tarvix/link.h) when another process may use the SP. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define EMV_KERNEL_CONTACT 0
#define EMV_KERNEL_ENTRY_POINT 1

#define EMV_TRACK2_TEXT_MAX 40 /* sdkEmvGetTrack2AndPAN: Track 2 text and NUL */
#define EMV_PAN_TEXT_MAX 21    /* PAN text and NUL */

/* Transaction start and application selection: -2 a callback slot empty, -13 invalid transaction
 * date, -14 no CA key or application configured, -1, -3, -4, -5, -6, -9, or the cardholder's cancel. */
TARVIX_API s32 sdkEmvAppSelect(u8 ucKernelType);
/* GET PROCESSING OPTIONS, retrying final selection while the card refuses it (69 85). */
TARVIX_API s32 sdkEmvAppInit(void);
/* The AFL's records, the static data to authenticate and the mandatory data. */
TARVIX_API s32 sdkEmvReadAppData(void);
/* Track 2 and PAN as text; pcTrack2 holds EMV_TRACK2_TEXT_MAX, pcPan EMV_PAN_TEXT_MAX. 0, -18, -9. */
TARVIX_API s32 sdkEmvGetTrack2AndPAN(char* pcTrack2, char* pcPan);
/* SDA, DDA or the ICC key for CDA: 0 with the outcome in TVR/TSI, or -1 (INTERNAL AUTHENTICATE failed). */
TARVIX_API s32 sdkEmvOfflineDataAuth(void);
/* Copies of 95 (5 bytes) and 9B (2 bytes). */
TARVIX_API s32 sdkEmvGetTVR(u8* pucTvr);
TARVIX_API s32 sdkEmvGetTSI(u8* pucTsi);
/* GET DATA (P1 P2); body holds 256 bytes, SW 2. Results of EmvGetData. */
TARVIX_API s32 sdkEmvGetData(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw);

TARVIX_END_DECLS
