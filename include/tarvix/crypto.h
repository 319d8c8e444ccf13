/* Crypto routines of the device library: DES, TDEA, AES-128, DES MACs, hashes,
 * CRCs, LRC, base64 and raw RSA. Every buffer is owned and sized by the caller. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- DES and TDEA ---------------------------------------------------------
 * Block functions take flag 1 to encrypt and 0 to decrypt; blocks are 8 bytes, in place. */
/* Single DES, key 8 bytes. */
TARVIX_API void desdata(u8* pucData, const u8* pucKey, u8 ucFlag);
/* TDEA K1 K2 K1, key 16 bytes. */
TARVIX_API void DesData16(u8* pucData, const u8* pucKey, u8 ucFlag);
/* TDEA K1 K2 K3, key 24 bytes. */
TARVIX_API void DesData24(u8* pucData, const u8* pucKey, u8 ucFlag);
/* Encrypts the block with DES / TDEA for key lengths 8, 16, 24; other lengths leave it unchanged. */
TARVIX_API void MacDes(u8* pucData, const u8* pucKey, s32 siKeyLen);
/* Single DES in -> out with a process-wide cached schedule (not reentrant). */
TARVIX_API void des(const u8* pucIn, u8* pucOut, const u8* pucKey, u8 ucFlag);
/* Resets the cached schedule of des() to the all-zero key, encryption; returns 1. */
TARVIX_API s32 s_DesInit(void);
/* TDEA K1 K2 K1 in ECB over siBlocks 8-byte blocks (0..128); mode 1 encrypts, any other decrypts.
 * 0, or SDK_PARAMERR (-1002) for a null pointer or a block count outside 0..128. */
TARVIX_API s32 Tdes(const u8* pucIn, u8* pucOut, const u8* pucKey, s32 siMode, s32 siBlocks);
/* One block with a key of 8, 16 or 24 bytes; mode 0 encrypts, 1 decrypts. 0 or SDK_PARAMERR. */
TARVIX_API s32 sdkMathDes(const u8* pucIn, u8* pucOut, const u8* pucKey, s32 siKeyLen, s32 siMode);

/* ---- DES MACs --------------------------------------------------------------
 * 8-byte MAC of the data under an 8, 16 or 24 byte key; the last block is zero-filled
 * and an empty message counts as one zero block. 0, or 1 for another key length. */
/* CBC-MAC under the full key. */
TARVIX_API s32 MathMac1(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut);
/* XOR of all blocks, encrypted once. */
TARVIX_API s32 MathMac2(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut);
/* Retail MAC: single DES under K1, the last block with the full key; up to 8 bytes: single DES only. */
TARVIX_API s32 MathMac3(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut);
/* XOR of all blocks through two encryptions of its hexadecimal text; 8 ASCII hex characters. */
TARVIX_API s32 MathMac4(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut);
/* Method 0..3 = MathMac1..4. 0, or SDK_PARAMERR (-1002) for a null pointer, a key length other
 * than 8, 16, 24 or another method. */
TARVIX_API s32 sdkMathMac(const u8* pucData, s32 siLen, u8* pucOut, const u8* pucKey, s32 siKeyLen, s32 siMethod);

/* ---- AES-128 ---------------------------------------------------------------
 * One process-wide schedule (not reentrant). Length / 16 whole blocks are processed in the
 * output buffer after the input is copied there; ECB with a null vector, CBC otherwise (the
 * vector is not updated); bytes past the last whole block stay as copied. */
TARVIX_API void AES_Init(const u8* pucKey);
TARVIX_API void AES_Encrypt(const u8* pucIn, u8* pucOut, s32 siLen, const u8* pucIv);
/* Note the order: output first. */
TARVIX_API void AES_Decrypt(u8* pucOut, const u8* pucIn, s32 siLen, const u8* pucIv);

TARVIX_END_DECLS
