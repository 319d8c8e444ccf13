/* The contactless transaction: pre-processing before the card is searched for, the whole tap in
 * skdEmvQTrans (entry point, the kernel of the card, the decision and its outputs), the CVM to apply,
 * the issuer update of an online tap and the mag-stripe helpers the host may use.
 * Results: 0 or a negative kernel result (nalvo/errors.h). */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Contactless kernels the entry point chooses (ucTransKernalType after selection). */
#define EMV_CL_KERNEL_NONE 0
#define EMV_CL_KERNEL_JCB 1
#define EMV_CL_KERNEL_PAYPASS 2
#define EMV_CL_KERNEL_VISA 3
#define EMV_CL_KERNEL_AMEX 4
#define EMV_CL_KERNEL_QPBOC 7

/* CVM types of sdkEmvQGetCVMType and skdEmvQTrans. */
#define EMV_CL_CVM_NONE 0x00
#define EMV_CL_CVM_SIGNATURE 0x40
#define EMV_CL_CVM_ONLINE_PIN 0x80

/* A re-presentation after a tear is asked for at most this many times, within this many
 * milliseconds of the first request; then the tap ends as if the host gave up (EMV_PIN_ERR, -7). */
#define EMV_CL_TEAR_ATTEMPTS_MAX 5
#define EMV_CL_TEAR_WINDOW_MS 30000

/* The amount (6 bytes BCD) against the reader limits of every application: 0, -24 (not allowed
 * contactless), -2 (callback slot 0 or 1 empty), -14 (no application), or the load's failure. */
TARVIX_API s32 sdkEmvQTransPreProc(const u8* pucAmount);
/* The whole contactless transaction (ucTransKernalType must be 1). pucBalance 6 bytes: the card's
 * available offline amount or 01 00 00 00 00 00; *pucTransResult 0x00, 0x40, 0x80; *pucCvmType one of
 * EMV_CL_CVM_*. Outputs may be null. -24 when the kernel type is not 1 on entry. */
TARVIX_API s32 skdEmvQTrans(u8* pucBalance, u8* pucTransResult, u8* pucCvmType);
/* The CVM of the tap just run (EMV_CL_CVM_*); it may turn the result into a decline. */
TARVIX_API s32 sdkEmvQGetCVMType(void);
/* The issuer update of an online tap when the card is presented again: re-selection of the same card
 * (same PAN), EXTERNAL AUTHENTICATE with 91 and the issuer scripts. 0, -1, -4, -6, -21 (another card),
 * -73, or a selection failure. */
TARVIX_API s32 sdkEmvQIssuerUpdateProcessing(void);
/* 1 when the reader announces issuer update (TTQ byte 3 0x80) and the issuer's answer (separated here,
 * see sdkEmvSeparateOnlineResp) carries 91, 71 or 72; else 0. */
TARVIX_API s32 sdkEmvQIssuerUpdateIsNeed(const char* pcCode, const u8* pucResp, u32 uiLen);

/* PayPass M/Chip steps. */
TARVIX_API s32 sdkPaypassSelODAMethod(void);
TARVIX_API s32 sdkPaypassTerminalRiskManagement(void);

/* Mag-stripe helpers (the flow builds Track 2 itself). Texts are NUL-terminated; pcPan holds 20,
 * pcExpiry 5, pcDiscret 40 characters. */
TARVIX_API s32 GetTrack2ElementData(char* pcPan, char* pcExpiry, char* pcDiscret, s32* psiLen);
TARVIX_API s32 GetTrack1ElementData(char* pcPan, char* pcExpiry, char* pcDiscret, s32* psiLen);
TARVIX_API s32 SetDataReferBitmap(s32 siMode, char* pcDiscret, s32 siLen, const u8* pucBitmap, s32 siBitmapLen,
                                  const char* pcValue, s32 siValueLen, s32 siCount);
TARVIX_API s32 BuildTrack2DiscretData(char* pcDiscret, s32 siLen, s32 siUn);
TARVIX_API s32 BuildTrack1DiscretData(char* pcDiscret, s32 siLen, s32 siUn);
TARVIX_API s32 BuildMagStripeTrack2Data(const char* pcDiscret, s32 siLen);
TARVIX_API s32 BuildMagStripeTrack1Data(void);
TARVIX_API s32 GetDataNoZeroBitNum(const u8* pucData, s32 siLen);

TARVIX_END_DECLS
