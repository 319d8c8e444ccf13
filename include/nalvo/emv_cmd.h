/* Card commands of the EMV kernel: one function per command, sent through callback slot 5.
 * Every body output holds EMV_CMD_BODY_MAX bytes and may be null; every SW output holds 2 bytes
 * (SW1 first) and may be null. Results are the command layer's codes below unless a line says
 * otherwise; 255 is always "the exchange failed" (slot failure, no status word, or a body above
 * EMV_CMD_BODY_MAX). */
#pragma once
/* The kernel's steps take no lock of their own: run one flow at a time. The default exchange callback
 * takes the device library's process lock (sdkProcessLock, tarvix/link.h) around each APDU it sends
 * through sdkIccExchangeAPDU or sdkRfExchangeAPDU; a caller that holds it already loses nothing. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define EMV_CMD_BODY_MAX 256  /* response body without the status word */
#define EMV_APDU_RSP_MAX 3088 /* the buffer the kernel hands the exchange slot */

#define EMV_CMD_OK 0
#define EMV_CMD_TEMPLATE 1    /* not in an expected template */
#define EMV_CMD_MISSING 2     /* a mandatory object missing or too short */
#define EMV_CMD_LENGTH 3      /* a length inside the response does not add up */
#define EMV_CMD_EMPTY 4       /* empty or only padding (GPO) */
#define EMV_CMD_GPO_FORMAT1 5 /* a format 1 GPO value that is not AIP plus whole AFL entries */
#define EMV_CMD_PADDING 20    /* only padding (SELECT, GENERATE AC) */
#define EMV_CMD_TEMPLATE_LEN 251
#define EMV_CMD_RECORD_PAD 252
#define EMV_CMD_FCI_RECORD 253 /* FCI object missing, record objects past the template, higher cryptogram */
#define EMV_CMD_SW 254         /* status word not accepted */
#define EMV_CMD_EXCHANGE 255

/* 00 A4 P1 P2 Lc name 00. The raw body is returned. */
TARVIX_API u8 EmvSelect(u8 ucP1, u8 ucP2, const u8* pucName, u8 ucNameLen, u32* puiBodyLen, u8* pucBody, u8* pucSw);
/* 80 A8 00 00 Lc data 00; the data is already wrapped in template 83 (at most 255 bytes). */
TARVIX_API u8 EMVGetProcessingOptions(const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw);
/* 00 B2 record P2 00 (P2 = SFI x 8 + 4). For SFI 1-10 the record is returned from its 70 tag. */
TARVIX_API u8 EmvReadRecord(u8 ucRecord, u8 ucP2, u32* puiLen, u8* pucRecord, u8* pucSw);
/* 80 AE P1 00 Lc data 00; reference control 00 AAC, 40 TC, 80 ARQC (CDA bit added here). */
TARVIX_API u8 EMVGenerateAC(u8 ucRefControl, const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw,
                            u8 ucStrict);
/* 00 88 00 00 Lc DDOL data 00: 0 when 9F4B arrived, 2 when not. */
TARVIX_API u8 EMVInternalAuthenticate(const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw);
/* 00 82 00 00 Lc data: 0, -2 other SW, 255. */
TARVIX_API s32 EMVExternalAuthenticate(const u8* pucData, u32 uiLen, u8* pucSw);
/* 00 84 00 00 00: 0, -2, 255. */
TARVIX_API s32 EMVGetChallenge(u32* puiLen, u8* pucChallenge, u8* pucSw);
/* 00 20 00 P2 Lc data: 0 for 90 00, 69 83, 69 84, 63 Cx; -2 others; 255. Never logged in clear. */
TARVIX_API s32 EMVVerify(u8 ucP2, const u8* pucData, u32 uiLen, u8* pucSw);
/* 80 CA P1 P2 00: 0; -1 exchange; -4 other SW; -9 the body did not parse (what parsed is stored). */
TARVIX_API s32 EmvGetData(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw);
/* 00 B0 P1 P2 00: 0, -1, -4. */
TARVIX_API s32 EmvReadBinary(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw);
/* 00 A4 P1 P2 Lc data (no Le): 0, -1, -4. */
TARVIX_API s32 EmvSelectApp(u8 ucP1, u8 ucP2, const u8* pucData, u32 uiLen, u32* puiLen, u8* pucBody, u8* pucSw);
/* 80 F8 P1 P2 08, the 7 bytes, 80: 0, -1, -4. */
TARVIX_API s32 EmvGetBankCardInfo(u8 ucP1, u8 ucP2, const u8* pucData7, u32* puiLen, u8* pucBody, u8* pucSw);
/* CLA 24/16/18/1E: 0 with any SW, 255. */
TARVIX_API u8 EMVPINChange(u8 ucCla, u8 ucP2, const u8* pucData, u32 uiLen, u8* pucSw);
TARVIX_API u8 EMVCardBlock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw);
TARVIX_API u8 EMVApplicationUnblock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw);
TARVIX_API u8 EMVApplicationBlock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw);
/* Issuer script command: the 86 object (tag, length, command) of uiLen bytes. 0 for SW1 90/62/63;
 * 1 shorter than 4; 2 Lc does not match; 3 other SW1; 255. */
TARVIX_API u8 DirectSendToCard(const u8* pucScript86, u32 uiLen);
/* Splits a format 1 GPO value into AIP (82) and AFL (94). */
TARVIX_API u8 DispartGPOResponse(u32 uiLen, const u8* pucValue);

/* Default slot 5: the device library's contact (slot 0) or contactless exchange, chosen by the
 * transaction's kernel type; with ucUseCallBackApdu (or ucNativeNfcActive for a tap) the Java app's
 * channel instead (EmvTransmit, emv_host.h). Each APDU to the device library is one period of its process
 * lock. pucResp holds EMV_APDU_RSP_MAX
 * bytes. 0, or -1. */
TARVIX_API s32 ExchangeApdu(const u8* pucCmd, u32 uiCmdLen, u8* pucResp, u32* puiRespLen);
/* Default slot 6: uiCount bytes from the OS generator; -2 (nothing usable written) when it fails. */
TARVIX_API s32 GetRand(u8* pucOut, u32 uiCount);
/* A uniform value 0..uiMax through slot 6: 0, or the slot's failure. */
TARVIX_API s32 GenRandValue(u32* puiValue, u32 uiMax);

TARVIX_END_DECLS
