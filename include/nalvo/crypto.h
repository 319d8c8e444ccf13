/* Crypto routines of the EMV kernel: DES and TDEA blocks, SHA-1, CRCs and the
 * raw RSA public operation. Every buffer is owned and sized by the caller. */
#pragma once
#include <stddef.h>

#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Single DES on an 8-byte block in place, key 8 bytes; flag 1 encrypts, 0 decrypts. */
TARVIX_API void SingleDes(u8* pucData, const u8* pucKey, u8 ucFlag);
/* TDEA K1 K2 K1 on an 8-byte block in place, key 16 bytes; non-zero flag encrypts, zero decrypts. */
TARVIX_API void TripleDes(u8* pucData, const u8* pucKey, u8 ucFlag);

/* Streaming SHA-1 fed one byte at a time: bit count (low word first), chaining words,
 * message schedule whose first 16 words collect the block big-endian. */
typedef struct {
    u32 auiCount[2];
    u32 auiDigest[5];
    u32 auiData[80];
} SHS_INFO;

TARVIX_API void shs_init(SHS_INFO* ptInfo);
TARVIX_API void shs_process(SHS_INFO* ptInfo, s32 siByte);
/* Pads, writes the 20-byte digest and leaves the context reset for the next message. */
TARVIX_API void shs_hash(SHS_INFO* ptInfo, u8* pucOut);
/* SHA-1 of the data into out (20 bytes). */
TARVIX_API void EmvHash(const u8* pucData, u32 uiLen, u8* pucOut);

/* CRC-16 polynomial 0x1021 (low 16 bits) and CRC-32, as in the device library. */
TARVIX_API s32 sdkMathCRC16(const u8* pucData, u32 uiLen, u16 usInit);
TARVIX_API u32 sdkMathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious);

/* ---- raw RSA public operation ------------------------------------------------------ */
typedef u16 MP_UNIT;
#define MP_MAX_UNITS 130
/* A kernel RSA public key: modulus big-endian, as long as the data being deciphered;
 * exponent right-aligned (3 is 00 00 03, 65537 is 01 00 01). */
typedef struct {
    u16 usKeyBits;
    u8 aucModulus[248];
    u8 aucExponent[3];
    u8 ucSpare;
} EmvRsaPublicKey;

/* out (uiLen bytes) = in^e mod n over the first uiLen bytes of the modulus; *puiOutLen = uiLen.
 * 0; 1 for a length of 0 or beyond the 248-byte modulus; -3 when the input is not below the
 * modulus. Not reentrant. */
TARVIX_API s32 sdkEmvRSAPublicKeyDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiLen,
                                         const EmvRsaPublicKey* ptKey);
/* result = base^exp mod mod over the current unit count: 0; -3 base not below the modulus;
 * -4 exponent not below the modulus. */
TARVIX_API s32 mp_modexp(MP_UNIT* puResult, const MP_UNIT* puBase, const MP_UNIT* puExp, const MP_UNIT* puMod);

TARVIX_END_DECLS
