/* The kernel's step-by-step transaction API and the whole-transaction driver EmvTrans.
 * Call in this order: sdkEmvAppSelect, sdkEmvAppInit, sdkEmvReadAppData (then sdkEmvGetTrack2AndPAN),
 * sdkEmvOfflineDataAuth, sdkEmvProcessRestrictions, sdkEmvCardholderVerification,
 * sdkEmvTerminalRiskManagement, sdkEmvTerminalAndCardActionAnalysis, and for a result of 0x80 the host's
 * online exchange, sdkEmvSeparateOnlineResp and sdkEmvOnlineProcessing.
 * Results: 0 or a negative kernel result (see the kernel's result codes). */
#pragma once
/* The kernel's steps take no lock of their own: run one flow at a time. The default exchange callback
 * takes the device library's process lock (sdkProcessLock, tarvix/link.h) around each APDU it sends
 * through sdkIccExchangeAPDU or sdkRfExchangeAPDU; a caller that holds it already loses nothing. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define EMV_KERNEL_CONTACT 0
#define EMV_KERNEL_ENTRY_POINT 1

#define EMV_TRACK2_TEXT_MAX 40 /* sdkEmvGetTrack2AndPAN: Track 2 text and NUL */
#define EMV_PAN_TEXT_MAX 21    /* PAN text and NUL */

/* Transaction start and application selection (the card already reset, see EmvTrans): -2 a callback slot empty, -13
 * invalid transaction date, -14 no CA key or application configured, -1, -3, -4, -5, -6, -9, or the cardholder's
 * cancel. */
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

/* ---- decision and completion -------------------------------------------------------- */
/* Application version, usage control and dates into TVR byte 2: 0, -13 (an invalid card date). */
TARVIX_API s32 sdkEmvProcessRestrictions(void);
/* YYMMDD BCD: 0 valid; 1 bad year, 2 bad month, 3 bad day. */
TARVIX_API s32 sdkEmvCheckDate(const u8* pucDate);
/* The CVM list walk: 0 (outcome in 9F34, TVR, TSI), -9 malformed CVM list, -7 PIN processing failed. */
TARVIX_API s32 sdkEmvCardholderVerification(void);
/* Exception file, floor limit, random selection, velocity: 0, -23 (EC card on the exception file), -1. */
TARVIX_API s32 sdkEmvTerminalRiskManagement(void);
/* Action codes and the first GENERATE AC; *pucTransResult (may be null) gets 0x00, 0x40 or 0x80.
 * 0, -1, -4, -9, -10, -73. */
TARVIX_API s32 sdkEmvTerminalAndCardActionAnalysis(u8* pucTransResult);
/* The issuer's answer: the authorisation response code as text (may be null or empty) and the response
 * TLV objects (89, 8A, 91, 71, 72 kept). 0, or -38 without a response code or for malformed bytes. */
TARVIX_API s32 sdkEmvSeparateOnlineResp(const char* pcCode, const u8* pucResp, u32 uiLen);
/* Completion after the host's online step (0 or -40: done; other: unable to go online). */
TARVIX_API s32 sdkEmvOnlineProcessing(s32 siHostResult, u8* pucTransResult);

/* ---- the whole transaction ------------------------------------------------------------ */
/* The host steps of EmvTrans: the PAN confirmation (0 goes on) and the online authorisation (its
 * result goes to sdkEmvOnlineProcessing; it calls sdkEmvSeparateOnlineResp with the issuer's answer).
 * Until a host sets its record both answer -2, so EmvTrans ends with -2 at the confirmation; the Java
 * bridge's sdkEmvCoreInit sets ConfirmCardNo and OnlineProc, EmvCoreInit leaves the record as it is. */
typedef struct EmvTransHost {
    s32 (*ConfirmCardNo)(const char* pcPan);
    s32 (*OnlineProc)(void);
} EmvTransHost;
TARVIX_API void sdkEmvSetTransHost(const EmvTransHost* ptHost);
/* A whole contact transaction: *pucEcFlag 1 for an EC transaction, pucBalance (6 bytes) the EC balance,
 * *pucTransResult 0x00 declined, 0x40 approved, 0x80 online. Outputs may be null.
 * Before it: the callback table complete (emv_param.h), the host steps set (sdkEmvSetTransHost; a native
 * host must, the defaults ask a Java app), the transaction record filled (sdkEmvGetTransParam) and the
 * card in slot 0 reset (sdkIccReset, tarvix/icc.h): EmvTrans starts at SELECT and does not power the card,
 * so an unpowered card ends selection with -1. The result is 0 or a kernel result (nalvo_error_text). */
TARVIX_API s32 EmvTrans(u8* pucEcFlag, u8* pucBalance, u8* pucTransResult);

/* ---- services -------------------------------------------------------------------------- */
#define EMV_KERNEL_VERSION_MAX 16 /* sdkEmvKernelVersion's text and NUL */
#define EMV_SCRIPT_RESULT_MAX 168 /* DF31: 33 results of 5 bytes */
#define EMV_MOBILE_CARD_REC 133   /* sdkReadUpCard: 116 card info, 7 input, 10 of EF 2 */

/* One transaction log record (fields absent from the card's log format stay zero). */
typedef struct __attribute__((packed)) EmvTransLogRec {
    u8 ucTransDate[3];     /* 9A */
    u8 ucTransTime[3];     /* 9F21 */
    u8 ucAmountAuth[6];    /* 9F02 */
    u8 ucAmountOther[6];   /* 9F03 */
    u8 ucTermCountry[2];   /* 9F1A */
    u8 ucTransCurrency[2]; /* 5F2A */
    u8 ucMerchantName[41]; /* 9F4E */
    u8 ucTransType;        /* 9C */
    u8 ucAtc[2];           /* 9F36 */
} EmvTransLogRec;

TARVIX_API s32 sdkEmvKernelVersion(char* pcOut);
/* DF31 into pucOut (EMV_SCRIPT_RESULT_MAX bytes). */
TARVIX_API s32 sdkEmvGetScriptResult(u8* pucOut, u32* puiLen);
/* The EC balance (6 bytes BCD) of the last GENERATE AC: 0, or -27 when absent (first byte 01). */
TARVIX_API s32 sdkEmvGetBalance(u8* pucBalance);
/* The PAN in BCD padded with F (10 bytes), its length in bytes. */
TARVIX_API s32 sdkEmvGetPAN(u8* pucPan, u8* pucLen);
/* PAN text (EMV_PAN_TEXT_MAX) from Track 2 text, else Track 3 text: 0, 1 (no "=" in Track 2), -1. */
TARVIX_API s32 sdkEmvGetCardFromTrack(char* pcPan, const char* pcTrack2, const char* pcTrack3);
/* Removes trailing cChar (never the first character); the length before. */
TARVIX_API s32 sdkRemoveTailChars(char* pcText, char cChar);
/* Selection, initiation and records for the PAN only (terminal type 22 meanwhile). */
TARVIX_API s32 sdkEmvReadPANProc(u8 ucKernelType, const u8* pucDate, char* pcTrack2, char* pcPan);
/* The EC balance by GET DATA (6 bytes BCD). */
TARVIX_API s32 sdkEmvBalanceQuery(u8 ucKernelType, u8* pucBalance);
/* The card's transaction log: at most uiCapacity records into ptLogs, *pucCount those read.
 * 0, -9 (no log entry or format), -19 (empty), -1, -4, or a selection result. */
TARVIX_API s32 sdkEmvReadTransLog(u8 ucKernelType, u8* pucCount, EmvTransLogRec* ptLogs, u32 uiCapacity);
/* One log record split by the log format (9F 4F L, then the DOL). */
TARVIX_API s32 sdkEmvSeparateTransLog(const u8* pucRecord, u32 uiRecordLen, const u8* pucFormat, u32 uiFormatLen,
                                      EmvTransLogRec* ptLog);
/* The mobile card read: pucRecord holds EMV_MOBILE_CARD_REC bytes. 0, or the failing command's result. */
TARVIX_API s32 sdkReadUpCard(const u8* pucInput7, u8* pucRecord);

TARVIX_END_DECLS
