/* DESFire commands of the contactless reader (class 0x50): the SP runs the card's command set,
 * authentications and secure messaging on the card found by sdkRfSearchCard. Results: 0, a link
 * code, or -1300 - s for SP status s; outputs are written on success only.
 *
 * Byte orders: AIDs are 3 bytes as DESFire orders them (least significant first); offsets,
 * lengths, sizes and record counts are 3 bytes least significant first; access rights 2 bytes
 * and values 4 bytes, all passed and sent exactly as the caller holds them. Pointer arguments
 * must not be null (SDK_PARAMERR). An input the 3,088-byte request cannot carry is refused with
 * SDK_PARAMERR before anything is sent; an answer longer than its output gives SDK_RECVERR with
 * nothing copied. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_DESFIRE_AID_LEN 3
#define SDK_DESFIRE_NUM_LEN 3 /* offsets, lengths, sizes, record numbers and counts */
#define SDK_DESFIRE_RIGHTS_LEN 2
#define SDK_DESFIRE_VALUE_LEN 4
#define SDK_DESFIRE_KEY_LEN 16 /* sdkDesfireChangeKey and the EV2 first authentication */
#define SDK_DESFIRE_KEY_MAX 255
#define SDK_DESFIRE_VERSION_LEN 28
#define SDK_DESFIRE_KEYSET_LEN 2
#define SDK_DESFIRE_FREEMEM_LEN 3
#define SDK_DESFIRE_UID_BUF 16    /* sdkDesfireGetCardUID: length byte and up to 15 UID bytes */
#define SDK_DESFIRE_DATA_MAX 3087 /* outputs holding the rest of an answer */
#define SDK_DESFIRE_COMM_ENCIPHERED 0x03

/* Authentications: the key is sent as given (uiKeyLen bytes). */
TARVIX_API s32 sdkDesfireAuthenticate(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen);
TARVIX_API s32 sdkDesfireAuthenticateISO(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen);
TARVIX_API s32 sdkDesfireAuthenticateAES(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen);
/* The key must be 16 bytes (the capabilities follow it at a fixed place); at most 255
 * capability bytes; uiCapLen 0 sends none. */
TARVIX_API s32 sdkDesfireAuthenticateEV2First(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen, u32 uiCapLen,
                                              const u8* pucCap);
TARVIX_API s32 sdkDesfireAuthenticateEV2NonFirst(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen);

TARVIX_API s32 sdkDesfireChangeKeySettings(u8 ucSettings);
TARVIX_API s32 sdkDesfireGetKeySettings(u8* pucOut); /* 2 bytes */
/* 16-byte new and old keys. */
TARVIX_API s32 sdkDesfireChangeKey(u8 ucKeyNo, const u8* pucNewKey, const u8* pucOldKey);
/* Keys of uiKeyLen (at most 255) bytes each. */
TARVIX_API s32 sdkDesfireChangeKeyExtend(u8 ucKeyNo, const u8* pucNewKey, const u8* pucOldKey, u32 uiKeyLen,
                                         u8 ucKeyVersion);
TARVIX_API s32 sdkDesfireGetKeyVersion(u8* pucOut); /* 1 byte */

TARVIX_API s32 sdkDesfireCreateApplication(const u8* pucAid, u8 ucKeySettings, u8 ucKeyCount);
TARVIX_API s32 sdkDesfireDeleteApplication(const u8* pucAid);
/* pucOut holds 3087 bytes. */
TARVIX_API s32 sdkDesfireGetApplicationIDs(u8* pucOut, u32* puiLen);
TARVIX_API s32 sdkDesfireSelectApplication(const u8* pucAid);
TARVIX_API s32 sdkDesfireFormatPICC(void);
TARVIX_API s32 sdkDesfireGetVersion(u8* pucOut); /* 28 bytes */
TARVIX_API s32 sdkDesfireFreeMem(u8* pucOut);    /* 3 bytes */
/* pucOut holds 16 bytes: the UID length, then the UID. */
TARVIX_API s32 sdkDesfireGetCardUID(u8* pucOut);

/* pucOut holds 3087 bytes. */
TARVIX_API s32 sdkDesfireGetFileIDs(u8* pucOut, u32* puiLen);
TARVIX_API s32 sdkDesfireGetFileSettings(u8 ucFile, u8* pucOut, u32* puiLen);
TARVIX_API s32 sdkDesfireChangeFileSettings(u8 ucFile, u8 ucComm, const u8* pucRights);
TARVIX_API s32 sdkDesfireCreateStdDataFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucSize);
TARVIX_API s32 sdkDesfireCreateBackupDataFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucSize);
TARVIX_API s32 sdkDesfireCreateValueFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucLower,
                                         const u8* pucUpper, const u8* pucValue, u8 ucLimitedCredit);
TARVIX_API s32 sdkDesfireCreateLinearRecordFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucRecordSize,
                                                const u8* pucMaxRecords);
TARVIX_API s32 sdkDesfireCreateCyclicRecordFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucRecordSize,
                                                const u8* pucMaxRecords);
TARVIX_API s32 sdkDesfireDeleteFile(u8 ucFile);
TARVIX_API s32 sdkDesfireClearRecordFile(u8 ucFile);
TARVIX_API s32 sdkDesfireCommitTransaction(void);
TARVIX_API s32 sdkDesfireAbortTransaction(void);

/* Reads: pucOut holds the length asked for, or 3087 bytes when that length is 0 (the whole
 * file) and for record reads. */
TARVIX_API s32 sdkDesfireReadData(u8 ucFile, const u8* pucOffset, const u8* pucLength, u8* pucOut);
TARVIX_API s32 sdkDesfireReadRecords(u8 ucFile, const u8* pucFirst, const u8* pucCount, u8* pucOut);
/* Writes: the data holds the 24-bit length given, which must fit the request. */
TARVIX_API s32 sdkDesfireWriteData(u8 ucFile, const u8* pucOffset, const u8* pucLength, const u8* pucData);
TARVIX_API s32 sdkDesfireWriteRecord(u8 ucFile, const u8* pucOffset, const u8* pucLength, const u8* pucData);
TARVIX_API s32 sdkDesfireGetValue(u8 ucFile, u8* pucOut); /* 4 bytes in the card's order */
TARVIX_API s32 sdkDesfireCredit(u8 ucFile, const u8* pucValue);
TARVIX_API s32 sdkDesfireDebit(u8 ucFile, const u8* pucValue);
TARVIX_API s32 sdkDesfireLimitedCredit(u8 ucFile, const u8* pucValue);

/* The same with the communication mode of the data (plain 0, MACed 1, enciphered 3); data
 * read or written enciphered is never dumped to the log. */
TARVIX_API s32 sdkDesfireReadDataExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength, u8* pucOut);
TARVIX_API s32 sdkDesfireReadRecordsExtend(u8 ucFile, u8 ucMode, const u8* pucFirst, const u8* pucCount, u8* pucOut);
TARVIX_API s32 sdkDesfireWriteDataExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength,
                                         const u8* pucData);
TARVIX_API s32 sdkDesfireWriteRecordExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength,
                                           const u8* pucData);
TARVIX_API s32 sdkDesfireGetValueExtend(u8 ucFile, u8 ucMode, u8* pucOut);
TARVIX_API s32 sdkDesfireCreditExtend(u8 ucFile, u8 ucMode, const u8* pucValue);
TARVIX_API s32 sdkDesfireDebitExtend(u8 ucFile, u8 ucMode, const u8* pucValue);
TARVIX_API s32 sdkDesfireLimitedCreditExtend(u8 ucFile, u8 ucMode, const u8* pucValue);

TARVIX_END_DECLS
