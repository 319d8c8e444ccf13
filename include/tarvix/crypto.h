/* Crypto routines of the device library: DES, TDEA, AES-128, DES MACs, hashes,
 * CRCs, LRC, base64 and raw RSA. Every buffer is owned and sized by the caller. */
#pragma once
#include <stddef.h>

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

/* ---- hashes ------------------------------------------------------------------ */
/* One-shot SHA contexts: chaining words, byte counter (low, high), block buffer.
 * After a calculation the digest stands big-endian in the first 20 / 32 bytes. */
typedef struct {
    u32 auiState[5];
    u32 auiCount[2];
    u8 aucBuffer[64];
} Sha1CalcCtx;
typedef struct {
    u32 auiState[8];
    u32 auiCount[2];
    u8 aucBuffer[64];
} Sha256CalcCtx;
/* Streaming MD5 context, owned by the caller and wiped by MD5_Final. */
typedef struct {
    u32 auiCount[2]; /* bits, low word first */
    u32 auiState[4];
    u8 aucBuffer[64];
} Md5Context;

TARVIX_API void Sha1Calc_reset(Sha1CalcCtx* ptCtx);
/* Hashes, pads and finalises in one call: 0, 1 when the message would exceed 2^64 bits,
 * SDK_PARAMERR for a null context or null data with a length. */
TARVIX_API s32 Sha1Calc_calculate(Sha1CalcCtx* ptCtx, const u8* pucData, u32 uiLen);
TARVIX_API void Sha256Calc_reset(Sha256CalcCtx* ptCtx);
TARVIX_API s32 Sha256Calc_calculate(Sha256CalcCtx* ptCtx, const u8* pucData, u32 uiLen);
TARVIX_API void MD5_Init(Md5Context* ptCtx);
TARVIX_API void MD5_Update(Md5Context* ptCtx, const u8* pucData, u32 uiLen);
TARVIX_API void MD5_Final(u8* pucOut, Md5Context* ptCtx);
/* Digest of the data into out (16 / 20 / 32 bytes): 0, or SDK_PARAMERR for a null pointer. */
TARVIX_API s32 sdkMathMD5(const u8* pucData, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkMathSHA1(const u8* pucData, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkMathSHA256(const u8* pucData, u32 uiLen, u8* pucOut);

/* ---- checksums ----------------------------------------------------------------- */
/* CRC-16 polynomial 0x1021, MSB first, no final XOR, in the low 16 bits; 0 for null data. */
TARVIX_API s32 MathCRC16(const u8* pucData, u32 uiLen, u16 usInit);
TARVIX_API s32 sdkMathCRC16(const u8* pucData, u32 uiLen, u16 usInit);
/* CRC-32 (IEEE 802.3); pass 0, or the previous result to continue over split data; 0 for null data. */
TARVIX_API u32 MathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious);
TARVIX_API u32 sdkMathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious);
/* XOR of all bytes (0..255); 0 for null data or a length <= 0. */
TARVIX_API s32 sdkMathLRC(const u8* pucData, s32 siLen);
/* Byte sum s modulo 256: out[0] = s & 0x03, out[1] = s & 0x0C. */
TARVIX_API void sdkMathLRCF(const u8* pucData, s32 siLen, u8* pucOut);

/* ---- base64 -------------------------------------------------------------------
 * *puiOutLen: buffer size in, bytes written out. 0; -1 buffer too small (the size needed is
 * stored: the encoder counts the terminating NUL it writes); -2 invalid input. */
TARVIX_API s32 base64_encode(u8* pucOut, u32* puiOutLen, const u8* pucSrc, u32 uiSrcLen);
TARVIX_API s32 base64_decode(u8* pucOut, u32* puiOutLen, const u8* pucSrc, u32 uiSrcLen);
/* Mode 0 encodes, 1 decodes the text up to its first NUL with spaces removed.
 * 0; SDK_PARAMERR for a null pointer or another mode; -1001 for any codec failure. */
TARVIX_API s32 sdkMathBase64(u8* pucOut, s32* psiOutLen, const u8* pucSrc, s32 siSrcLen, s32 siMode);

/* ---- raw RSA ---------------------------------------------------------------------
 * No padding: whole blocks of (bits + 7) / 8 bytes, big-endian. Key fields are big-endian and
 * right-aligned with leading zeros. */
#define SDK_RSA_MAX_LEN 256
typedef struct {
    u32 uiBits;
    u8 aucModulus[SDK_RSA_MAX_LEN];
    u8 aucExponent[SDK_RSA_MAX_LEN];
} SdkRsaPublicKey;
typedef struct {
    u32 uiBits;
    u8 aucModulus[SDK_RSA_MAX_LEN];
    u8 aucPublicExponent[SDK_RSA_MAX_LEN];
    u8 aucExponent[SDK_RSA_MAX_LEN];             /* d, not used by the operation */
    u8 aucPrime[2][SDK_RSA_MAX_LEN / 2];         /* p, q */
    u8 aucPrimeExponent[2][SDK_RSA_MAX_LEN / 2]; /* d mod (p - 1), d mod (q - 1) */
    u8 aucCoefficient[SDK_RSA_MAX_LEN / 2];      /* q^-1 mod p */
} SdkRsaPrivateKey;

/* out receives (bits + 7) / 8 bytes; *puiOutLen is set to uiInLen. 0; SDK_PARAMERR (-1002) for a
 * null pointer, bits outside 1..2048 or an input longer than the block; -1001 when the input,
 * read as a number, is not below the modulus. The input is the number its uiInLen bytes give. */
TARVIX_API s32 sdkMathRSAPubKeyEncrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen,
                                       const SdkRsaPublicKey* ptKey);
TARVIX_API s32 sdkMathRSAPubKeyDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen,
                                       const SdkRsaPublicKey* ptKey);
TARVIX_API s32 sdkMathRSAPrivateEncrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen,
                                        const SdkRsaPrivateKey* ptKey);
TARVIX_API s32 sdkMathRSAPrivateDecrypt(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen,
                                        const SdkRsaPrivateKey* ptKey);
/* Block operations: 0 with *puiOutLen = (bits + 7) / 8, or 1 when the input is not below the modulus. */
TARVIX_API s32 rsapublicfunc(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPublicKey* ptKey);
TARVIX_API s32 rsaprivatefunc(u8* pucOut, u32* puiOutLen, const u8* pucIn, u32 uiInLen, const SdkRsaPrivateKey* ptKey);

/* ---- NN_ digits: 32-bit, least significant first --------------------------------- */
typedef u32 NN_DIGIT;
#define MAX_NN_DIGITS 65
TARVIX_API void NN_Decode(NN_DIGIT* a, u32 digits, const u8* b, u32 len);
TARVIX_API void NN_Encode(u8* a, u32 len, const NN_DIGIT* b, u32 digits);
TARVIX_API void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, u32 digits);
TARVIX_API void NN_AssignZero(NN_DIGIT* a, u32 digits);
/* 1 when a is zero. */
TARVIX_API s32 NN_Zero(const NN_DIGIT* a, u32 digits);
TARVIX_API u32 NN_Digits(const NN_DIGIT* a, u32 digits);
/* 1, 0 or -1. */
TARVIX_API s32 NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, u32 digits);
/* a = b + c, carry out; a = b - c, borrow out. */
TARVIX_API NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits);
TARVIX_API NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits);
/* a (2 * digits) = b * c; digits at most MAX_NN_DIGITS. */
TARVIX_API void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 digits);
/* a = b shifted by c < 32 bits; the bits shifted out are returned. */
TARVIX_API NN_DIGIT NN_LShift(NN_DIGIT* a, const NN_DIGIT* b, u32 c, u32 digits);
TARVIX_API NN_DIGIT NN_RShift(NN_DIGIT* a, const NN_DIGIT* b, u32 c, u32 digits);
/* a (cDigits) = c / d, b (dDigits) = c mod d; a or b may be null; zero for a zero divisor. */
TARVIX_API void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, u32 cDigits, const NN_DIGIT* d, u32 dDigits);
/* a (cDigits) = b mod c. */
TARVIX_API void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, u32 bDigits, const NN_DIGIT* c, u32 cDigits);
/* a = b * c mod d. */
TARVIX_API void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, u32 digits);
/* a (dDigits) = b^c mod d. */
TARVIX_API void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, u32 cDigits, const NN_DIGIT* d,
                          u32 dDigits);

TARVIX_END_DECLS
