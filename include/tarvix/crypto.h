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

TARVIX_END_DECLS
