/* The callback table EmvCoreInit registers, for a native host that keeps most of it and replaces a few
 * slots. sdkEmvSetCallBackFunc takes a whole table and the registered one cannot be read back, so a host
 * fills a table with EmvGetDefaultCallbacks, changes the slots it answers itself and registers it:
 *
 *     EmvCallback table;
 *     EmvGetDefaultCallbacks(&table);
 *     table.EmvCbSelApp = mySelApp;
 *     table.EmvCbInputPIN = myInputPin;
 *     sdkEmvSetCallBackFunc(&table);
 *
 * The store-backed slots (0 to 4 and 7) are written out here over the store's exported operations; the
 * kernel's own defaults are these functions, so the answers are the same. Everything here is inline:
 * nothing is added to what the library exports. */
#pragma once
#include <string.h>

#include "nalvo/emv_cmd.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Slot 0: the number of stored applications. */
static inline s32 EmvDefaultGetAppListNum(void) { return (s32)GetAppListRecNum(); }

/* Slot 1: the stored application at siIndex: 0, -1 (EMV_STORE_FAIL) for an index outside the list,
 * EMV_STORE_CRC_ERR for a damaged record. */
static inline s32 EmvDefaultLoadAppListByIndex(s32 siIndex, EmvAppListRec* ptApp) {
    return siIndex < 0 ? (s32)EMV_STORE_FAIL : (s32)ReadAppListRecFile((u32)siIndex, ptApp);
}

/* Slot 2: the number of stored CA keys. */
static inline s32 EmvDefaultGetCapkNum(void) { return (s32)GetCapkRecNum(); }

/* Slot 3: the first stored key of the RID and index: 0 with the key copied; EMV_CAPK_EXPIRED (-12) when the
 * transaction date (YYMMDD) is after its expiry date; EMV_NOT_FOUND (-16) without such a key;
 * EMV_STORE_CRC_ERR for a damaged record met on the way. */
static inline s32 EmvDefaultLoadCapkByRIDCAPKIndex(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk) {
    u32 i;
    if (pucRid == NULL || ptCapk == NULL) return EMV_NOT_FOUND;
    for (i = 0; i < GetCapkRecNum(); ++i) {
        EmvCapkRec key;
        const u32 r = ReadCapkRecFile(i, &key);
        if (r != EMV_STORE_OK) return (s32)r;
        if (key.ucIndex != ucIndex || memcmp(key.rid, pucRid, sizeof key.rid) != 0) continue;
        /* YYMMDD BCD compares byte by byte like the dates it stands for. */
        if (memcmp(sdkEmvGetTransParam()->ucTransDate, key.ucExpDate, sizeof key.ucExpDate) > 0) {
            return EMV_CAPK_EXPIRED;
        }
        *ptCapk = key;
        return EMV_OK;
    }
    return EMV_NOT_FOUND;
}

/* Slot 4: 0 when a stored revocation in force names the RID, index and certificate serial number (3
 * bytes): the certificate is revoked. EMV_NOT_FOUND (-16): not revoked. EMV_STORE_CRC_ERR: damaged. */
static inline s32 EmvDefaultLoadRevocList(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial) {
    u32 i;
    if (pucRid == NULL || pucCertSerial == NULL) return EMV_NOT_FOUND;
    for (i = 0; i < GetRevocationListRecNum(); ++i) {
        RevocationListRec rec;
        const u32 r = ReadRevocationListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return (s32)r;
        if (rec.ucIndex == ucIndex && rec.ucWithdrawn == 0 && memcmp(rec.ucRID, pucRid, sizeof rec.ucRID) == 0 &&
            memcmp(rec.ucCertiSerial, pucCertSerial, sizeof rec.ucCertiSerial) == 0) {
            return 0;
        }
    }
    return EMV_NOT_FOUND;
}

/* PAN bytes as upper-case hexadecimal digits without the trailing F padding; the digit count. */
static inline u32 EmvDefaultPanDigits(const u8* pucPan, u32 uiLen, char* pcOut) {
    static const char kHex[] = "0123456789ABCDEF";
    u32 i, n = 0;
    for (i = 0; i < uiLen; ++i) {
        pcOut[n++] = kHex[pucPan[i] >> 4];
        pcOut[n++] = kHex[pucPan[i] & 0x0F];
    }
    while (n > 0 && pcOut[n - 1] == 'F') --n;
    return n;
}

/* Whether an exception-file record lists the card. In test mode (ucEmvTest) the PAN bytes and the sequence
 * number must be equal; otherwise the stored digits are a prefix of the card's and the sequence number does
 * not count. */
static inline int EmvDefaultExceptionMatches(const BlackListRec* ptRec, const u8* pucPan, u8 ucPanLen, u8 ucPanSeq) {
    char stored[2 * sizeof ptRec->ucPAN];
    char card[2 * 255];
    u32 n, m;
    if (sdkEmvGetTermParam()->ucEmvTest != 0) {
        return ucPanLen <= sizeof ptRec->ucPAN && memcmp(ptRec->ucPAN, pucPan, ucPanLen) == 0 &&
               ptRec->ucPANSeq == ucPanSeq;
    }
    n = EmvDefaultPanDigits(ptRec->ucPAN, sizeof ptRec->ucPAN, stored);
    m = EmvDefaultPanDigits(pucPan, ucPanLen, card);
    /* An entry without digits would match every card; it matches none. */
    return n > 0 && m >= n && memcmp(stored, card, n) == 0;
}

/* Slot 7: 0 when the card (PAN bytes of 5A, their count, the sequence number of 5F34) is on the exception
 * file; EMV_NOT_FOUND (-16) when it is not (also for a PAN of length 0); EMV_STORE_CRC_ERR: damaged. */
static inline s32 EmvDefaultSearchExceptionList(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq) {
    u32 i;
    if (pucPan == NULL || ucPanLen == 0) return EMV_NOT_FOUND;
    for (i = 0; i < GetBlackListRecNum(); ++i) {
        BlackListRec rec;
        const u32 r = ReadBlackListRecFile(i, &rec);
        if (r != EMV_STORE_OK) return (s32)r;
        if (EmvDefaultExceptionMatches(&rec, pucPan, ucPanLen, ucPanSeq)) return 0;
    }
    return EMV_NOT_FOUND;
}

/* The seventeen slots EmvCoreInit registers. Slots 10, 12 and 13 (SelApp, InputPIN, CertVerify) ask the
 * Java app through the kernel's bridge and answer EMV_CALLBACK_ERR (-2) outside a Java call: a native host
 * replaces them, and gives EmvTrans its host steps with sdkEmvSetTransHost. */
static inline void EmvGetDefaultCallbacks(EmvCallback* ptTable) {
    ptTable->EmvCbGetAppListNum = EmvDefaultGetAppListNum;
    ptTable->EmvCbLoadAppListByIndex = EmvDefaultLoadAppListByIndex;
    ptTable->EmvCbGetCapkNum = EmvDefaultGetCapkNum;
    ptTable->EmvCbLoadCapkByRIDCAPKIndex = EmvDefaultLoadCapkByRIDCAPKIndex;
    ptTable->EmvCbLoadRevocList = EmvDefaultLoadRevocList;
    ptTable->EmvCbExchangeApdu = ExchangeApdu;
    ptTable->EmvCbGetRand = GetRand;
    ptTable->EmvCbSearchExceptionList = EmvDefaultSearchExceptionList;
    ptTable->EmvCbReSwipeCard = ReSwipeCard;
    ptTable->EmvCbControlLedAndBeep = ControlLedAndBeep;
    ptTable->EmvCbSelApp = SelApp;
    ptTable->EmvCbShowHint = ShowHint;
    ptTable->EmvCbInputPIN = InputPIN;
    ptTable->EmvCbCertVerify = CertVerify;
    ptTable->EmvCbGetSumLogByPAN = GetSumLogByPAN;
    ptTable->EmvCbReferProc = ReferProc;
    ptTable->EmvCbAdviceProc = AdviceProc;
}

TARVIX_END_DECLS
