/* Kernel records the host fills (terminal, transaction, application, keys, revocations, exception file)
 * and the callback table through which the kernel reaches the card, the store, the PIN pad and the cardholder. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Terminal parameters. Text fields are ASCII with a NUL; numeric fields are BCD as in their tag. */
typedef struct __attribute__((packed)) EmvTermParam {
    u8 ucIFD[9];             /* 9F1E */
    u8 ucTerminalCountry[2]; /* 9F1A */
    u8 ucTermType;           /* 9F35 */
    u8 ucTermCapa[3];        /* 9F33 */
    u8 ucAddTermCapa[5];     /* 9F40 */
    u8 ucContactlessReaderCapa;
    u8 ucEnhancedReaderCapa[4];
    u8 ucMerchantNameLocation[41]; /* 9F4E */
    u8 ucMerchantCode[2];          /* 9F15 */
    u8 ucMerchantID[16];           /* 9F16 */
    u8 ucAcquirerID[6];            /* 9F01 */
    u8 ucTermID[9];                /* 9F1C */
    u8 ucTranRefCurrExp;           /* 9F3D */
    u8 ucTranRefCurr[2];           /* 9F3C */
    u8 ucTranCurrExp;              /* 5F36 */
    u8 ucTranCurrCode[2];          /* 5F2A */
    u8 ucHostType;
    u8 ucTermSMSupportIndicator;
    u8 ucRFU1; /* reserved, kept 0 */
    u8 ucTermFLmtFlg;
    u8 ucRFTxnLmtFlg;
    u8 ucRFFLmtFlg;
    u8 ucRFCVMLmtFlg;
    u8 ucRFStatusCheckFlg;
    u8 ucRFZeroAmtNoAllowed;
    u8 ucUseFangba;
    u8 ucPrintfDebugInfo;
    u8 ucRFU2; /* reserved, kept 0 */
    u8 ucEmvTest;
    u8 ucUseCallBackApdu;
    u8 ucNativeNfcActive;
} EmvTermParam;

/* Transaction parameters, filled before every transaction. */
typedef struct __attribute__((packed)) EmvTransParam {
    u8 ucTransKernalType; /* 0 contact, 1 contactless entry point (then the kernel found) */
    u8 ucIsForceOnline;
    u8 ucIsSimpleFlow;
    u8 ucOption;                     /* bit 0x01: skip cardholder verification */
    u8 ucEcTerminalSupportIndicator; /* 9F7A */
    u8 ucReaderTTQ[4];               /* 9F66 */
    u8 ucTransNo[4];                 /* 9F41 */
    u8 ucTransDate[3];               /* 9A, YYMMDD */
    u8 ucTransTime[3];               /* 9F21, HHMMSS */
    u8 ucAmountAuth[6];              /* 9F02 */
    u8 ucAmountOther[6];             /* 9F03 */
    u8 ucTransType;                  /* 9C; 0x09 cashback */
} EmvTransParam;

/* Application record (946 bytes, CRC-16 in the last two bytes, least significant first). */
typedef struct __attribute__((packed)) EmvAppListRec {
    u8 ucAID[16]; /* 9F06 */
    u8 ucAIDLen;
    u8 bSelectIndicator; /* DF01: non-zero, no partial match */
    u8 ucTargetPer;      /* DF17 */
    u8 ucMaxTargetPer;   /* DF16 */
    u8 ucTermFloor[4];   /* 9F1B, binary big-endian */
    u8 ucOnlinePINFlag;  /* DF18 */
    u32 uiThreshold;     /* DF15, processor byte order */
    u8 ucTACDefault[5];  /* DF11 */
    u8 ucTACDenial[5];   /* DF13 */
    u8 ucTACOnline[5];   /* DF12 */
    u8 ucDdol[1 + 252];  /* DF14: length, bytes */
    u8 ucTdol[1 + 252];  /* 97: length, bytes */
    u8 ucAppVer[2];      /* 9F09 */
    u8 ucRFTxnLmt[6];    /* DF20 */
    u8 ucRFFLmt[6];      /* DF19 */
    u8 ucRFCVMLmt[6];    /* DF21 */
    u8 ucEcTTLVal[6];    /* 9F7B */
    u8 ucMerchantName[41];
    u8 ucMerchCateCode[2];
    u8 ucMerchantID[16];
    u8 ucAcquirerID[6];
    u8 ucTermID[9];
    u8 ucTransRefExp;
    u8 ucTransRefCode[2];
    u8 ucTransCurrExp;
    u8 ucTransCurrCode[2];
    u8 ucUdol[1 + 240];
    u8 MagStripeInd;
    u8 ucMagStripeVer[2];
    u8 ucTermCapNoCVMReq[3];
    u8 ucTermCapCVMReq[3];
    u8 ucPayPassAddTermCapa[5];
    u8 ucPayPassTermType;
    u8 ucPaypassRFU[32];
    u8 ucCrc[2];
} EmvAppListRec;

/* CA public key record (286 bytes). */
typedef struct __attribute__((packed)) EmvCapkRec {
    u8 rid[5];     /* 9F06 */
    u8 ucIndex;    /* 9F22 */
    u8 ucHashInd;  /* DF06, 01 SHA-1 */
    u8 ucArithInd; /* DF07, 01 RSA */
    u8 ucModulLen;
    u8 ucModul[248];   /* DF02, big-endian */
    u8 ucExponentLen;  /* 1 or 3 */
    u8 ucExponent[3];  /* DF04, left-aligned */
    u8 ucExpDate[3];   /* YYMMDD BCD (the TLV loader's DF05 is 8 ASCII digits YYYYMMDD) */
    u8 ucCheckSum[20]; /* DF03: SHA-1 of RID, index, modulus, exponent */
    u8 ucCrc[2];
} EmvCapkRec;

/* Revocation record (12 bytes). */
typedef struct __attribute__((packed)) RevocationListRec {
    u8 ucRID[5];         /* 9F06 */
    u8 ucIndex;          /* 8F */
    u8 ucCertiSerial[3]; /* DF8105 */
    u8 ucWithdrawn;      /* 0 in force */
    u8 ucCrc[2];
} RevocationListRec;

/* Exception-file record (13 bytes). */
typedef struct __attribute__((packed)) BlackListRec {
    u8 ucPAN[10]; /* BCD, right-padded with F */
    u8 ucPANSeq;
    u8 ucCrc[2];
} BlackListRec;

/* The seventeen host functions, in slot order. Every slot must be filled before selection (an empty one
 * makes sdkEmvAppSelect and EmvTrans give -2 before anything reaches the card). sdkEmvSetCallBackFunc
 * replaces the whole table: to keep the defaults EmvCoreInit registers and change a few slots, start from
 * EmvGetDefaultCallbacks (nalvo/emv_defaults.h). "Default" below is what EmvCoreInit registers; codes are
 * those of nalvo/errors.h. Text the kernel passes (names, hints) is GBK bytes ending in a NUL. */
typedef struct EmvCallback {
    /* 0: the number of applications; 0 or less ends selection with -14. Default: the stored list's count. */
    s32 (*EmvCbGetAppListNum)(void);
    /* 1: the application at siIndex (from 0) into ptApp; 0 when filled, anything else ends selection with it.
     * Default: the stored record (-1 outside the list, EMV_STORE_CRC_ERR for a damaged one). */
    s32 (*EmvCbLoadAppListByIndex)(s32 siIndex, EmvAppListRec* ptApp);
    /* 2: the number of CA keys; 0 or less ends selection with -14. Default: the stored count. */
    s32 (*EmvCbGetCapkNum)(void);
    /* 3: the CA key of the RID (5 bytes, from the AID) and index (8F) into ptCapk; 0 when filled, anything
     * else means no usable key (offline data authentication fails). Default: the first stored key of that
     * RID and index; -12 (EMV_CAPK_EXPIRED) when the transaction date is after its expiry date, -16
     * (EMV_NOT_FOUND) without such a key. */
    s32 (*EmvCbLoadCapkByRIDCAPKIndex)(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk);
    /* 4: 0 when the issuer certificate (RID, CA key index, 3-byte serial number) is revoked; any other value
     * when it is not. Default: a stored revocation in force matches; else -16 (not revoked). */
    s32 (*EmvCbLoadRevocList)(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial);
    /* 5: one command APDU; the response with SW1 SW2 last into pucResp (EMV_APDU_RSP_MAX bytes) and its
     * length; 0, or non-zero for a transport failure (the command's result is then 255 or -1). Default:
     * ExchangeApdu (nalvo/emv_cmd.h), the device library's contact slot 0 or contactless reader, each APDU
     * under the process lock. */
    s32 (*EmvCbExchangeApdu)(const u8* pucCmd, u32 uiCmdLen, u8* pucResp, u32* puiRespLen);
    /* 6: uiCount random bytes; 0, or non-zero when none could be had. Default: GetRand, the OS generator. */
    s32 (*EmvCbGetRand)(u8* pucOut, u32 uiCount);
    /* 7: 0 when the card (PAN bytes of 5A, their count, the first byte of 5F34) is on the exception file;
     * any other value when it is not. Default: the stored exception file; -16 when not listed. */
    s32 (*EmvCbSearchExceptionList)(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq);
    /* 8: contactless only: the card left before its last record was read; the host asks for it again and
     * returns once it is back (the kernel selects again), or gives up with -7 or -8 (the tap then ends with
     * that code). Default: 0. */
    s32 (*EmvCbReSwipeCard)(void);
    /* 9: the indicators and beeper at the end of a contactless read: ucState 0 card read (remove it), 1 the
     * kernel goes on. Result ignored. Default: logs the state, 0. */
    s32 (*EmvCbControlLedAndBeep)(u8 ucState);
    /* 10: the cardholder's choice among siNum application names (GBK, NUL-ended; siLanguage is 0): the index
     * chosen, or a negative value to cancel (returned by selection as it is); an index outside the list is
     * -2. Asked only for two or more candidates, or one the card wants confirmed. Default: SelApp, which
     * asks the Java app (-2 outside a Java call). */
    s32 (*EmvCbSelApp)(s32 siLanguage, const char* const* ppcAppNames, s32 siNum);
    /* 11: shows a message to the cardholder (GBK, NUL-ended: PIN incorrect, last try, PIN correct, try
     * again, an application name); siLine 1, siMode 2. Result ignored. Default: shows nothing. */
    s32 (*EmvCbShowHint)(const char* pcMsg, s32 siLine, s32 siMode);
    /* 12: a PIN, by ucKind, into pucPinData:
     *   0 online PIN: the 8-byte PIN block for the authorisation message (kept as tag 99), as the PIN pad
     *     makes it under the acquirer's PIN key; pucChallenge and pvIccPinKey are null;
     *   1 offline plaintext PIN: the 8-byte ISO 9564 format 2 block the card verifies (2N, the PIN digits
     *     in BCD, F padding: PIN 1234 is 24 12 34 FF FF FF FF FF); both pointers null;
     *   2 offline enciphered PIN: the VERIFY data enciphered with the ICC PIN key pvIccPinKey (an
     *     EmvRsaPublicKey of nalvo/crypto.h: 7F, the format 2 block, the 8-byte pucChallenge, random
     *     padding to the modulus length, the public operation; as long as the modulus).
     * 0 when filled; -32 (EMV_PIN_BYPASS) the cardholder bypassed the PIN; -34 (EMV_NO_PINPAD) no working
     * PIN pad; any other value is a failed PIN entry. Default: InputPIN, which asks the Java app for the
     * PIN material and builds the three forms (-2 outside a Java call). */
    s32 (*EmvCbInputPIN)(u8 ucKind, const u8* pucChallenge, const void* pvIccPinKey, u8* pucPinData);
    /* 13: the cardholder ID check (the host reads 9F62 type and 9F61 number with sdkEmvGetTLVData): 0 when
     * the document was checked. Default: CertVerify, which asks the Java app (-9 without the two tags). */
    s32 (*EmvCbCertVerify)(void);
    /* 14: the amount of this PAN's earlier transactions in the terminal's log into *puiAmount, for the
     * floor-limit check; 0. Default: 0 and an amount of 0. */
    s32 (*EmvCbGetSumLogByPAN)(const u8* pucPan, u8 ucPanLen, u32* puiAmount);
    /* 15: the issuer's referral: 64 when the referral was approved (the card is asked for a TC), anything
     * else declines it. Default: 0. */
    s32 (*EmvCbReferProc)(void);
    /* 16: the card asks for an advice; result ignored. Default: 0. */
    s32 (*EmvCbAdviceProc)(void);
} EmvCallback;

#define EMV_CALLBACK_SLOTS 17

/* Transaction results. */
#define EMV_TRANS_DECLINED 0x00
#define EMV_TRANS_APPROVED 0x40
#define EMV_TRANS_ONLINE 0x80

/* The process-wide terminal and transaction records, for the host to fill. */
TARVIX_API EmvTermParam* sdkEmvGetTermParam(void);
TARVIX_API EmvTransParam* sdkEmvGetTransParam(void);
/* Copies all seventeen slots; a null table is ignored. The table in force cannot be read back:
 * EmvGetDefaultCallbacks (nalvo/emv_defaults.h) gives the one EmvCoreInit registers. */
TARVIX_API void sdkEmvSetCallBackFunc(const EmvCallback* ptCallback);
TARVIX_API u8 sdkEmvGetTransResult(void);
TARVIX_API void sdkEmvSetTransResult(u8 ucResult);

TARVIX_END_DECLS
