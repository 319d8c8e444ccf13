/* The kernel's compact conversions (libNalvoJni only). Lengths are byte counts below 256;
 * every output buffer belongs to the caller and is sized as each line says. Null pointers do nothing. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Big-endian unsigned value of ucLen bytes (only the last four count); 0 for no bytes. */
TARVIX_API u32 sdkEmvbintoul(const u8* pucBin, u8 ucLen);
/* Decimal value of ucLen BCD bytes; a value above 4294967295 gives 4294967295. */
TARVIX_API u32 sdkEmvbcdtoul(const u8* pucBcd, u8 ucLen);
/* 2 * ucLen (at most 6) decimal digits into the caller's ucLen bytes. Returns the digit count; 0 and nothing
 * written for a length above 6 or a value with more digits. */
TARVIX_API s32 sdkEmvultobcd(u32 uiValue, u8* pucBcd, u8 ucLen);
/* Packs ucLen digits right-aligned into the caller's (ucLen + 1) / 2 bytes. */
TARVIX_API void sdkEmvasctobcd(u8* pucBcd, const u8* pucAsc, u8 ucLen);
/* Value as 4 big-endian bytes into the caller's buffer. */
TARVIX_API void sdkEmvultobin(u32 uiValue, u8* pucBin);
/* BCD byte of a value 0-99. */
TARVIX_API u8 sdkEmvbytetobcd(u8 ucValue);
/* Decimal value of ucLen BCD bytes (as sdkEmvbcdtoul) as 4 big-endian bytes into the caller's buffer. */
TARVIX_API void sdkEmvbcdtobin(const u8* pucBcd, u8* pucBin, u8 ucLen);
/* ucDigits nibbles as upper-case hexadecimal into the caller's ucDigits + 1 bytes, NUL-terminated. */
TARVIX_API void sdkEmvbcdtoasc(u8* pucAsc, const u8* pucBcd, u8 ucDigits);
/* Binary value of one BCD byte. */
TARVIX_API u8 sdkEmvdatebcdtobin(u8 ucBcd);
/* Not provided by the kernel: writes nothing, returns -1. */
TARVIX_API s32 sdkGetRand(u8* pucOut, s32 siLen);

TARVIX_END_DECLS
