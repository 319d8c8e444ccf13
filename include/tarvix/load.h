/* Boot loader, firmware download and key provisioning of the SP, and the SCP03 set-up commands.
 * Results: 0, the family's mapped status (boot loader and provisioning: -1600 - s unless noted),
 * or the exchange's error code. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- boot-loader commands (letter pairs) ------------------------------------------------- */
TARVIX_API s32 sdkJumpBoot(void);                         /* J U: application -> boot loader */
TARVIX_API s32 sdkLoadType(void);                         /* A P: an application image follows */
TARVIX_API s32 sdkLoadFontType(void);                     /* L I: a font image follows */
TARVIX_API s32 sdkLoadSize(u32 uiSize);                   /* L E: image size, 20000 ms */
TARVIX_API s32 sdkLoadData(u32 uiLen, const u8* pucData); /* D A: one block */
TARVIX_API s32 sdkCheckData(void);                        /* E X: check the image and start it */
TARVIX_API s32 sdkJumpApp(void);                          /* E X with 100 ms: back to the application */

/* Mutual 3DES handshake with the boot loader under the two boot keys: 0, -1600 - s,
 * 254 when the boot loader's echo of the challenge is wrong, or an exchange error. */
TARVIX_API s32 DeviceShakeHand(void);
TARVIX_API s32 DeviceShakeHand_onBoot(void); /* the same with 50 ms receive timeouts */

/* Sends uiLen bytes in 1024-byte blocks; the first non-zero result stops it. 0 for uiLen 0. */
TARVIX_API s32 LoadFirmwareData(u32 uiLen, const u8* pucData);
/* J U, A P, L E, the blocks and E X; the first non-zero result is returned. */
TARVIX_API s32 sdkUpdateFirmware(u32 uiSize, const u8* pucData);

/* Boot-loader probe run by sdkSysInitialize on UART: brings an SP found in its boot loader back to its
 * application. Leaves the SP port's bit rate at 460800. Returns 0, 254 (wrong handshake echo) or a
 * negative result code. */
TARVIX_API s32 DeviceJuntoApp(void);

/* ---- the same commands to a device behind the SP's external port ------------------------------ */
TARVIX_API s32 sdkJumpBootT(void);
TARVIX_API s32 sdkLoadTypeT(void);
TARVIX_API s32 sdkLoadSizeT(u32 uiSize);
TARVIX_API s32 sdkLoadDataT(u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkCheckDataT(void);
TARVIX_API s32 DeviceShakeHandT(void);

/* ---- key provisioning --------------------------------------------------------------------- */
/* 25 07: sends the first uiLen % 256 bytes of pucBuf; the SP's answer (at most 264 bytes) is copied back
 * into pucBuf, which holds 264 bytes, whenever a response arrives. */
TARVIX_API s32 sdkGetPubEncData(u8* pucBuf, u32 uiLen);
TARVIX_API s32 sdkDownLoadKey(u32 uiLen, const u8* pucData); /* 25 08, length-prefixed */
/* 25 0B: a 16-byte key field, zero-filled after a shorter key; longer keys: the first 16 bytes. */
TARVIX_API s32 sdkUpdataDevKey(u32 uiLen, const u8* pucKey);
TARVIX_API s32 sdkDownLoadPubKey(u32 uiLen, const u8* pucData); /* 25 0C, length-prefixed; -1500 - s */
/* 25 0D: the public key into pucBuf (3088 bytes), its length into *puiLen, whenever a response arrives;
 * -1500 - s. */
TARVIX_API s32 sdkReadPubKey(u32* puiLen, u8* pucBuf);
/* Anti-tamper unlock: 25 09 answers 256 bytes into pucOut (copied on success); 25 0A carries
 * length-prefixed data. Both -1600 - s. */
TARVIX_API s32 sdkRequestUnLock(u8* pucOut);
TARVIX_API s32 sdkUnLock(u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkSysSetCustomerSn(const char* pcSn);                    /* 23 05; -s */
TARVIX_API s32 sdkSysDonwLoadSn(const u8* pucData, u32 uiLen);           /* 23 07, uiLen % 256 bytes; -s */
TARVIX_API s32 sdkGetPukKeyStatus(u8* pucOut);                           /* 0C 33: 5 bytes on success; -s */
TARVIX_API s32 sdkVerifyCustomerKey(const u8* pucKey);                   /* 0C 54: 64 bytes; -s */
TARVIX_API s32 sdkModifyCustomerKey(const u8* pucOld, const u8* pucNew); /* 0C 55: 64 + 64 bytes; -s */

/* Replaces the library's transport key: at most 16 bytes are taken, a shorter key is zero-filled.
 * 0, or SDK_PARAMERR for a null key. */
TARVIX_API s32 sdkUpdataSdkKey(u32 uiLen, const u8* pucKey);

/* ---- SCP03 set-up (system family: -s) ---------------------------------------------------------- */
/* 0C 56 INITIALIZE UPDATE: card challenge and card cryptogram (8 bytes each), copied on success. */
TARVIX_API s32 sdkScp03InitUpdate(const u8* pucHostChallenge, u8* pucCardChallenge, u8* pucCardCryptogram);
/* 0C 57 EXTERNAL AUTHENTICATE: host cryptogram and C-MAC, 8 bytes each. */
TARVIX_API s32 sdkScp03extAuth(const u8* pucHostCryptogram, const u8* pucMac);
/* Opens the SCP03 channel with the static ENC and MAC keys (16 bytes each) and a fresh host challenge:
 * 0 and getScp03Status() = 1, or the failure of Scp03MutAuth with the channel closed. */
TARVIX_API s32 sdkSetSCP03Key(const u8* pucEncKey, const u8* pucMacKey);

TARVIX_END_DECLS
