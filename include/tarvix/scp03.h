/* SCP03 secure channel to the SP for contact-card APDUs, always at security level 0x33
 * (command and response MAC and encryption), AES-128 only. The channel state is process-wide. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* 1 while a channel opened by sdkSetSCP03Key is in use, else 0. */
TARVIX_API s32 getScp03Status(void);

/* INITIALIZE UPDATE, key derivation, card cryptogram check and EXTERNAL AUTHENTICATE.
 * 0; 2 for a null argument; 16 when the card cryptogram is wrong; else the SP command's code. */
TARVIX_API s32 Scp03MutAuth(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge);
/* Session keys and both cryptograms from the static keys and the two 8-byte challenges;
 * zeroes the MAC chaining value. 0, or 2 for a null argument. */
TARVIX_API s32 DeriveKeys(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge,
                          const u8* pucCardChallenge);
/* Counter-mode derivation with AES-CMAC: uiBits / 8 bytes into pucOut (uiBits a multiple of 8,
 * 8 to 256). 0, or 2 for a bad argument. */
TARVIX_API s32 KDF(const u8* pucKey, u8 ucConstant, u32 uiBits, const u8* pucContext, u32 uiContextLen, u8* pucOut);
/* AES-CMAC with the full 16-byte tag over a message of any length (computed block by block, so no
 * staging buffer limits it). The fourth argument is not used. 0, or 2 for a null argument. */
TARVIX_API s32 CMAC(const u8* pucData, u32 uiLen, const u8* pucKey, u32 uiUnused, u8* pucOut);
/* Wraps a short command APDU (header, [Lc data], [Le]). pucOut holds uiLen + 32 bytes.
 * 0, or 2 for an APDU shorter than 4 bytes, inconsistent, or whose data would not fit a
 * one-byte Lc once encrypted and MACed (more than 239 bytes). */
TARVIX_API s32 WrapAPDU(const u8* pucApdu, u32 uiLen, u8* pucOut, u32* puiOutLen);
/* Checks and deciphers a response (data without the status word; pucOut holds uiLen bytes).
 * Statuses other than 90 00, 62 xx and 63 xx carry no MAC: output length 0, result 0.
 * 2 shorter than the 8-byte R-MAC; 3 R-MAC wrong; 4 enciphered data not a multiple of 16. */
TARVIX_API s32 UnwrapResp(const u8* pucData, u32 uiLen, u8 ucSw1, u8 ucSw2, u8* pucOut, u32* puiOutLen);

TARVIX_END_DECLS
