/* PIN pad behind the SP: key loading, MACs and ciphers computed by the SP, SM2/SM4/RSA key
 * operations, DUKPT, PIN entry on the SP's keypad and the enciphered PIN blocks it returns.
 * The library holds no key: every key goes to the SP and stays there.
 *
 * Results: 0, a link code, or -1500 - s for SP status s (sdkPadSM4Encrypt: -s). Every output has
 * the capacity given next to it: an answer longer than that, or shorter than what the operation
 * copies, gives SDK_RECVERR with nothing written; an input the request cannot carry gives
 * SDK_PARAMERR before anything is sent. "Whatever the status" outputs are written before the
 * status is looked at. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_PAD_KEY_MAX 255         /* key material behind a one-byte length */
#define SDK_PAD_KEY_BY_ID_MAX 32    /* sdkLoadKeyById */
#define SDK_PAD_MAC_MAX 16          /* MAC outputs of sdkPadMac, sdkPadNewMac, sdkPadMacEncrypt */
#define SDK_PAD_RANDOM_LEN 8        /* sdkPadRandom, sdkGetWexoRandData */
#define SDK_PAD_DATA_MAX 3084       /* data behind index, mode and a two-byte length */
#define SDK_PAD_KSN_LEN 10          /* DUKPT key serial number */
#define SDK_PAD_DUKPT_MAC_LEN 8     /* sdkDukptMac */
#define SDK_PAD_REPLY_MAX 255       /* sdkLoadKeyById reply */
#define SDK_PAD_KEYINFO_PART_MAX 64 /* sdkGetKeyInfo: n at most 64; parts of n, n and 2n bytes */
#define SDK_PAD_SM2_PUB_MAX 64      /* sdkExportSM2PublicKey */
#define SDK_PAD_PK_MAX 1024         /* SM2 and RSA outputs (and RSA in/out buffers) */
#define SDK_PAD_SM4_KEYS_LEN 64     /* sdkPadLoadSM4Masterkey */
#define SDK_PAD_R2_LEN 112          /* sdkPadSetR2 */
#define SDK_PAD_TRACK_MIN 17        /* sdkPadEncryptTrackData text lengths */
#define SDK_PAD_TRACK_MAX 128

/* ---- keys and cryptographic commands ------------------------------------------------- */
TARVIX_API s32 sdkPadInit(void);
TARVIX_API s32 sdkPadRandom(u8* pucOut); /* 8 bytes, whatever the status */
TARVIX_API s32 sdkPadSetAlgorithmMode(u8 ucMode);
/* Keys of at most 255 bytes. */
TARVIX_API s32 sdkPadUpMastKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen);
TARVIX_API s32 sdkPadUpEncrypedMastKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen, u8 ucOption);
/* A key of length 0 may be null. */
TARVIX_API s32 sdkPadUpWorkKey(u8 ucIndex, const u8* pucKey1, u32 uiLen1, const u8* pucKey2, u32 uiLen2,
                               const u8* pucKey3, u32 uiLen3);
TARVIX_API s32 sdkPadUpEncryptKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen, u8 ucOption);
/* pucMac holds 16 bytes; the MAC is copied whatever the status. */
TARVIX_API s32 sdkPadMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac);
/* *pucMacLen is the MAC's length whenever an answer arrived; a MAC above 16 bytes is not copied
 * and gives SDK_RECVERR. */
TARVIX_API s32 sdkPadNewMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac, u8* pucMacLen);
/* pucOut holds uiLen bytes, copied whatever the status. */
TARVIX_API s32 sdkPadEncryptData(u8 ucIndex, u8 ucMode, u32 uiLen, const u8* pucData, u8* pucOut);
/* Mode 0: 6 data bytes in, 8 out; other modes 16 in, 16 out (whatever the status). Result 0 or -s. */
TARVIX_API s32 sdkPadSM4Encrypt(u8 ucMode, const u8* pucData, u8* pucOut);
TARVIX_API s32 sdkGetWexoRandData(u8 ucSelector, u8* pucOut); /* 8 bytes, whatever the status */
/* Initial key of at most 255 bytes, KSN 10 bytes. */
TARVIX_API s32 sdkDownLoadDukptKey(u8 ucIndex, u32 uiKeyLen, const u8* pucKey, const u8* pucKsn);
/* MAC 8 bytes, KSN 10, whatever the status. */
TARVIX_API s32 sdkDukptMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac, u8* pucKsn);
/* The data goes padded with zero bytes to a multiple of 8; pucOut holds that padded length,
 * pucKsn 10 bytes, both whatever the status. */
TARVIX_API s32 sdkPadEncrypedDukptKey(u8 ucIndex, u8 ucMode, const u8* pucData, u8* pucOut, u8* pucKsn, u32 uiLen);
/* Key of at most 32 bytes. With a reply flag, pucReply holds 255 bytes; else *puiReplyLen is 0. */
TARVIX_API s32 sdkLoadKeyById(u8 ucKeyId, u8 ucOpt1, u8 ucOpt2, u8 ucReplyFlag, u32 uiKeyLen, const u8* pucKey,
                              u32* puiReplyLen, u8* pucReply);
/* Parts of 64, 64 and 128 bytes; a larger n is stored and refused. */
TARVIX_API s32 sdkGetKeyInfo(u8 ucKeyId, u8* pucLen, u8* pucPart1, u8* pucPart2, u8* pucPart3);
TARVIX_API s32 sdkDeletKeyById(u8 ucKeyId, u8 ucOption);
/* The answer replaces the data: pucData holds *puiLen rounded up to a multiple of 16 bytes. */
TARVIX_API s32 sdkDataDecEncode(u8 ucKeyId, u8 ucOpt1, u8 ucOpt2, u32* puiLen, u8* pucData, u8 ucExtraLen,
                                const u8* pucExtra);
TARVIX_API s32 sdksetAlgMode(u8 ucMode);
TARVIX_API s32 sdkgetAlgMode(u8* pucMode);
TARVIX_API s32 sdkGenerateSM2KeyPair(u8 ucKeyId);
/* pucKey holds 64 bytes; *pucLen is set whenever an answer arrived; a longer key gives SDK_RECVERR. */
TARVIX_API s32 sdkExportSM2PublicKey(u8 ucKeyId, u8* pucLen, u8* pucKey);
/* pucOut holds 1024 bytes, written on success. */
TARVIX_API s32 sdkPublicKeyEncBySM2(u8 ucKeyId, u32 uiLen, const u8* pucData, u32* puiOutLen, u8* pucOut, u8 ucOption);
TARVIX_API s32 sdkPrivateKeyDecBySM2(u8 ucKeyId, u32 uiLen, const u8* pucData, u32* puiOutLen, u8* pucOut, u8 ucOption);
TARVIX_API s32 sdkGenerateRSAKeyPair(u8 ucKeyId, u16 usParam, u32 uiParam);
TARVIX_API s32 sdkExportRSAPublicKey(u8 ucKeyId, u32* puiLen, u8* pucKey); /* 1024 bytes, on success */
/* The second part is taken again from the start of pucKey, which holds both lengths' bytes. */
TARVIX_API s32 sdkLoadSM2KeyById(u8 ucKeyId, u32 uiLen1, const u8* pucKey, u32 uiLen2);
TARVIX_API s32 sdkLoadRsaPublicKeyById(u8 ucKeyId, u32 uiLen, const u8* pucKey);
/* pucData holds 1024 bytes; the answer replaces it on success. */
TARVIX_API s32 sdkPublicKeyEncByRSAById(u8 ucKeyId, u8 ucOption, u32* puiLen, u8* pucData);
TARVIX_API s32 sdkPivateKeyDecByRSAById(u8 ucKeyId, u8 ucOption, u32* puiLen, u8* pucData);
TARVIX_API s32 sdkPadLoadMasterKey(u8 ucIndex, u8 ucOption, u32 uiKeyLen, const u8* pucKey);
TARVIX_API s32 sdkPadLoadWorkingKey(u8 ucSel1, u8 ucSel2, u8 ucSel3, u32 uiKeyLen, const u8* pucKey);
TARVIX_API s32 sdkPadSetParam(u8 ucParam1, u8 ucParam2);
/* pucOut holds uiLen bytes, copied whatever the status. */
TARVIX_API s32 sdkPadSendWoringKeySm4(u8 ucSelector, u8 ucIgnored, const u8* pucData, u8* pucOut, u32 uiLen);
TARVIX_API s32 sdkPadLoadSM4Masterkey(const u8* pucKeys); /* 64 bytes */
TARVIX_API s32 sdkPadActiveWorkingKey(u8 ucSel1, u8 ucSel2);
/* pucOut holds *pusLen rounded up to a multiple of 16 bytes; output and length whatever the status. */
TARVIX_API s32 sdkPadEncryptDataNew(u8 ucIndex, const u8* pucData, u16* pusLen, u8* pucOut);
TARVIX_API s32 sdkPadMacEncrypt(u8 ucIndex, const u8* pucData, u32 uiLen, u8* pucOut); /* 16, whatever */
/* 32 and 64 bytes, whatever the status. */
TARVIX_API s32 sdkPadGetKeyPair(u8* pucOut32, u8* pucOut64);
TARVIX_API s32 sdkPadTransferEnInit(u8* pucOut1, u8* pucOut2, u8* pucOut3); /* 112, 112, 160 */
TARVIX_API s32 sdkPadSetR2(const u8* pucR2);                                /* 112 bytes */
/* Enciphers the 8 BCD bytes before the last of a track text of 17..128 characters with the data
 * key (sdkPadEncryptData, mode 2); pucOut holds uiLen + 1 bytes. The input is not changed. */
TARVIX_API s32 sdkPadEncryptTrackData(u8 ucIndex, u8 ucIgnored, const u8* pucTrack, u32 uiLen, u8* pucOut);

/* ---- PIN entry and PIN blocks --------------------------------------------------------- */
#define SDK_PAD_PIN_BLOCK_MAX 16 /* PIN block outputs: 8 bytes, 16 for ISO 9564 format 4 */
#define SDK_PAD_DUKPT_BLOCK_LEN 8
#define SDK_PAD_LAYOUT_LEN 10 /* randomised keypad layout */
#define SDK_PAD_PAN_MAX 255   /* PAN behind a one-byte length */

TARVIX_API s32 sdkPadInputPin(u8 ucParam1, u8 ucParam2, u8 ucParam3, u8 ucParam4);
TARVIX_API s32 sdkPadInputPinNew(u8 ucParam1, u8 ucParam2, u32 uiParam3, u8 ucParam4);
TARVIX_API s32 sdkPadShowPINRandNum(u8* pucOut); /* 10 bytes, whatever the status */
TARVIX_API s32 sdkPadInputCancel(void);
TARVIX_API s32 sdkPadSetPINIndex(const u8* pucData, u32 uiCount); /* at most 255 bytes */
/* PAN as zero-terminated text (within 255 characters); pucBlock holds 16 bytes, whatever the status. */
TARVIX_API s32 sdkPedInputPin(u8 ucKeyIndex, const u8* pucPan, u8 ucParam3, u8 ucParam4, u8* pucBlock);
/* As sdkPedInputPin with a PAN length; *pucBlockLen is the block's length. */
TARVIX_API s32 sdkPedGetPinBlock(u8 ucKeyIndex, const u8* pucPan, u32 uiPanLen, u8 ucParam3, u8 ucParam4, u8* pucBlock,
                                 u8* pucBlockLen);
TARVIX_API s32 sdkPedOfflinePlaintextPin(u8 ucParam, u8* pucOut); /* 2 bytes, whatever the status */
/* Key data of at most 3077 bytes; its length goes as quotient and remainder of a division by 255. */
TARVIX_API s32 sdkPedOfflineCiperPin(u8 ucParam, const u8* pucChallenge, const u8* pucKey, u32 uiKeyLen, u8* pucOut);
TARVIX_API s32 sdkPadKeyValueRead(u8* pucKey); /* 1 byte, whatever the status */
/* Block 8 bytes, KSN 10, whatever the status. */
TARVIX_API s32 sdkPedDukptGetOnlinePin(u8 ucKeyIndex, u8 ucPanLen, const u8* pucPan, u8 ucParam4, u8 ucParam5,
                                       u8* pucBlock, u8* pucKsn);
/* Text zero-terminated within 255 characters; pucBlock holds 16 bytes, whatever the status. */
TARVIX_API s32 sdkPadGetPinBlock(const u8* pucText, u8* pucBlock);

TARVIX_END_DECLS
