/* Conversions, amount formatting, card-number checks, validators and file helpers.
 * Both libraries export their own copy; an argument error is -1002 in the device library, -3 in the kernel. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- text and BCD ------------------------------------------------------------ */
/* Caller's out holds (siLen + 1) / 2 bytes; packs left-aligned (odd tail -> high nibble). Returns the byte count. */
TARVIX_API s32 sdkAscToBcd(const u8* pucAsc, s32 siLen, u8* pucBcd);
/* As sdkAscToBcd, right-aligned (odd length -> first character in a low nibble). Returns the byte count. */
TARVIX_API s32 sdkAscToBcdR(const u8* pucAsc, s32 siLen, u8* pucBcd);
/* Last 12 characters of the amount text, zero-padded on the left, into the caller's 6 bytes. 6; 0 for null. */
TARVIX_API s32 sdkAscToBcdAmountR(const u8* pucAmount, u8* pucBcd);
/* Caller's out holds 2 * siLen + 1 bytes: upper-case hexadecimal and a NUL. Returns 0. */
TARVIX_API s32 sdkBcdToAsc(const u8* pucBcd, s32 siLen, u8* pucAsc);
/* Returns 1 when no byte of the NUL-terminated text has the top bit set, else 0 (0 for null). */
TARVIX_API s32 sdkIsAscii(const u8* pucText);
/* Caller's out holds strlen(text) + 1 bytes; copies without spaces, NUL-terminated. Returns 0. */
TARVIX_API s32 sdkRemoveSpace(const u8* pucText, u8* pucOut);
/* Caller's out holds siLen + 1 bytes; copies up to siLen bytes, never half a two-byte character. Returns the count. */
TARVIX_API s32 sdkCutStr(const u8* pucText, s32 siLen, u8* pucOut);

/* ---- numbers (0 on success; argument error for null, a length out of range, a non-decimal nibble or a value
 * that does not fit; outputs are left untouched on error) ------------------------------------------------------ */
/* Decimal value of 1-2 BCD bytes into the caller's byte. */
TARVIX_API s32 sdkBcdToU8(u8* pucValue, const u8* pucBcd, s32 siLen);
/* Decimal value of 1-3 BCD bytes into the caller's u16. */
TARVIX_API s32 sdkBcdToU16(u16* puiValue, const u8* pucBcd, s32 siLen);
/* Decimal value of 1-5 BCD bytes into the caller's u32. */
TARVIX_API s32 sdkBcdToU32(u32* puiValue, const u8* pucBcd, s32 siLen);
/* Decimal digits right-aligned and zero-filled in the caller's siLen (1-2) bytes. */
TARVIX_API s32 sdkU8ToBcd(u8 ucValue, s32 siLen, u8* pucBcd);
/* Decimal digits right-aligned and zero-filled in the caller's siLen (1-3) bytes. */
TARVIX_API s32 sdkU16ToBcd(u16 uiValue, s32 siLen, u8* pucBcd);
/* Decimal digits right-aligned and zero-filled in the caller's siLen (1-5) bytes. */
TARVIX_API s32 sdkU32ToBcd(u32 uiValue, s32 siLen, u8* pucBcd);
/* Big-endian value of 1-2 bytes into the caller's u16 (whatever it held before). */
TARVIX_API s32 sdkHexToU16(u16* puiValue, const u8* pucHex, s32 siLen);
/* Big-endian value of 1-4 bytes into the caller's u32 (whatever it held before). */
TARVIX_API s32 sdkHexToU32(u32* puiValue, const u8* pucHex, s32 siLen);
/* Big-endian bytes right-aligned in the caller's siLen (1-2) bytes. */
TARVIX_API s32 sdkU16ToHex(u16 uiValue, s32 siLen, u8* pucHex);
/* Big-endian bytes right-aligned in the caller's siLen (1-4) bytes. */
TARVIX_API s32 sdkU32ToHex(u32 uiValue, s32 siLen, u8* pucHex);
/* Caller's out holds siLen (1-3) + 1 bytes: decimal, "0"-padded on the left, cut to its first siLen characters. */
TARVIX_API s32 sdkU8ToAsc(u8 ucValue, s32 siLen, u8* pucAsc);
/* Caller's out holds siLen (1-5) + 1 bytes: as sdkU8ToAsc. */
TARVIX_API s32 sdkU16ToAsc(u16 uiValue, s32 siLen, u8* pucAsc);
/* Caller's out holds siLen (1-10) + 1 bytes: as sdkU8ToAsc. */
TARVIX_API s32 sdkU32ToAsc(u32 uiValue, s32 siLen, u8* pucAsc);
/* Digits and "." only (stops at a NUL); digits after the last "." are the fraction, no "." gives the integer. */
TARVIX_API s32 sdkAscToDouble(const u8* pucAsc, s32 siLen, double* pdValue);

/* ---- amounts and cards --------------------------------------------------------- */
/* Caller's out holds 82 bytes: the text's digits (at most 80 characters) as "0.00"-style text. Returns its length. */
TARVIX_API s32 sdkFormatAmt(const u8* pucDigits, u8* pucOut);
/* sdkFormatAmt of the 12 digits of a 6-byte BCD amount; caller's out holds 14 bytes. Returns the text length. */
TARVIX_API s32 sdkFormatBCDAmt(const u8* pucBcd, u8* pucOut);
/* Caller's out holds 81 bytes: the text's digits (at most 80 characters) without leading zeros. Returns their count. */
TARVIX_API s32 sdkRevFormatAmt(const u8* pucText, u8* pucOut);
/* PAN of a track 1, 2 or 3 text into the caller's 19 bytes (no NUL) and its length. 0; -1001 no separator in range. */
TARVIX_API s32 sdkGetCarNO(const u8* pucTrack, u8* pucPan, s32* psiPanLen);
/* Luhn check of a 13-19 digit NUL-terminated PAN: 0 valid, -1001 wrong check digit, argument error otherwise. */
TARVIX_API s32 sdkCardNOVerify(const u8* pucPan);
/* b = a + b over siLen (1-5) BCD bytes. 0; -1001 when the sum needs more than siLen bytes (b unchanged). */
TARVIX_API s32 sdkBcdAdd(const u8* pucA, u8* pucB, s32 siLen);
/* b = a - b over siLen (1-5) BCD bytes. 0; -1001 when the result would be negative (b unchanged). */
TARVIX_API s32 sdkBcdSub(const u8* pucA, u8* pucB, s32 siLen);

/* ---- validators (1 valid, 0 invalid) -------------------------------------------- */
/* Month 1-12, day 1 to the month's length (leap years counted). */
TARVIX_API s32 sdkJudgeDateValid(s32 siYear, s32 siMonth, s32 siDay);
/* Eight digits YYYYMMDD, year 2000-2099, a real date. */
TARVIX_API s32 sdkJudgeYYYYMMDDVaild(const u8* pucDate);
/* Six digits hhmmss, hour below 24, minute and second below 60. */
TARVIX_API s32 sdkJudgehhmmssValid(const u8* pucTime);
/* Dotted IPv4 text: four groups of 1-3 digits, the first 1-255, the others 0-255. */
TARVIX_API s32 sdkJudgeIPAddrValid(const u8* pucAddr);

/* ---- file helpers (paths are used as given; -1 for a file-system failure) ------------ */
/* Creates each directory named by a prefix of the path ending in "/". 0; -1 when one cannot be made;
 * argument error for a prefix longer than 64 characters (nothing is created then). */
TARVIX_API s32 sdkFileCreateDir(const char* pcPath);
/* Reads up to *psiLen bytes from siOffset into the caller's buffer; *psiLen becomes the count read (0 past the end). */
TARVIX_API s32 sdkFileRead(const char* pcPath, u8* pucOut, s32 siOffset, s32* psiLen);
/* Replaces the file's content with siLen bytes (synchronous), creating missing parent directories. */
TARVIX_API s32 sdkFileWrite(const char* pcPath, const u8* pucData, s32 siLen);
/* Appends siLen bytes (synchronous), creating the file and missing parent directories. */
TARVIX_API s32 sdkFileAppend(const char* pcPath, const u8* pucData, s32 siLen);
/* Writes siLen bytes at siOffset over what is there (synchronous), creating as sdkFileAppend does. */
TARVIX_API s32 sdkFileInsert(const char* pcPath, const u8* pucData, s32 siOffset, s32 siLen);
/* Removes the file. 0, or -1 when it cannot be removed. */
TARVIX_API s32 sdkFileDel(const char* pcPath);
/* The file's size, or -1 when it has none or it does not fit 31 bits. */
TARVIX_API s32 sdkFileGetSize(const char* pcPath);
/* Sets an existing file's length to siLen, keeping its content up to there (zeros when it grows). 0 or -1. */
TARVIX_API s32 sdkFileTruncate(const char* pcPath, s32 siLen);

/* Only the device library defines the two below. */
/* Removes the file: 0; -1 null path; -2 it cannot be removed. */
TARVIX_API s32 FileDel(const char* pcPath);
/* Appends; a file above 1 MiB is started again. 0; -1 null argument; -2 cannot open; -3 write failure. */
TARVIX_API s32 FileAppend(const char* pcPath, const u8* pucData, s32 siLen);

TARVIX_END_DECLS
