/* Crypto routines of the EMV kernel: DES and TDEA blocks, SHA-1, CRCs and the
 * raw RSA public operation. Every buffer is owned and sized by the caller. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Single DES on an 8-byte block in place, key 8 bytes; flag 1 encrypts, 0 decrypts. */
TARVIX_API void SingleDes(u8* pucData, const u8* pucKey, u8 ucFlag);
/* TDEA K1 K2 K1 on an 8-byte block in place, key 16 bytes; non-zero flag encrypts, zero decrypts. */
TARVIX_API void TripleDes(u8* pucData, const u8* pucKey, u8 ucFlag);

TARVIX_END_DECLS
