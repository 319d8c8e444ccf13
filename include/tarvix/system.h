/* System family of the device library: initialisation and the handshake with the SP, the system
 * commands (serial numbers, firmware version, beeper, LEDs, clock, device information, random, link
 * test) and the local system functions. Results: 0, the negated SP status, or a code of errors.h. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- initialisation ------------------------------------------------------------------ */
/* Reads the platform tag, chooses the connect mode and UART settings by it and returns
 * sdkSysInitialize(mode); -1 without initialising for a tag that has no connect mode. */
TARVIX_API s32 sdkSysInit(void);
/* Connect mode 0..5 (SDK_PARAMERR for another, nothing changed): proves with the transport key that the SP holds the
 * same key (26 tries at 100 ms after the boot-loader probe on UART, 7 at 500 ms otherwise). 0, the SP's negated status,
 * SDK_ERR for a wrong proof, or the last exchange error. */
TARVIX_API s32 sdkSysInitialize(s32 siMode);
/* 1 after an initialisation whose handshake succeeded, else 0. */
TARVIX_API s32 checkDevice(void);
/* Thread hooks kept for callers; they do nothing (proThreadInit returns 0). */
TARVIX_API s32 proThreadInit(void);
TARVIX_API void proThreadLock(void);
TARVIX_API void proThreaduLock(void);

/* ---- system commands (one SP exchange each) ----------------------------------------- */
/* Firmware version text and a terminating zero; pcVer holds 3088 bytes. Written on status 0 only. */
TARVIX_API s32 sdkSysFirmwareVer(u8* pcVer);
/* LED flags (bit 0..3) on or off: by command on tags 0, 1, 10, 16, 18, through files on tag 2,
 * SDK_NOTSUPPORT on every other tag. */
TARVIX_API s32 sdkSysSetLed(u8 ucFlags, s32 siOn);
TARVIX_API s32 sdkChangeBtName(u8 ucLen, const u8* pucName);
TARVIX_API s32 sdkSetDeviceBaudRate(u8 ucCode);
/* 8 random bytes of the SP; written on status 0 only. */
TARVIX_API s32 sdkGetDeviceRand(u8* pucRand);
TARVIX_API s32 sdkFirstRun(void);
/* The two values are the SP's (passed through unchanged). */
TARVIX_API s32 sdkSysBeep(u32 uiFirst, u32 uiSecond);
/* 8 status bytes, written whatever the status. */
TARVIX_API s32 sdkGetSpStatus(u8* pucStatus);
/* 14 bytes of date and time in the SP's format, written whatever the status. */
TARVIX_API s32 sdkGetRtcDateTime(u8* pucDateTime);
TARVIX_API s32 sdkSetRtcDateTime(const u8* pucDateTime);
/* On status 0: the record's two length bytes (big-endian) into pucLen and, for a length of at most
 * 3087, the record into pucOut (3087 bytes). */
TARVIX_API s32 sdkGetDeviceInfo(u8* pucOut, u8* pucLen);
/* The low 16 bits of uiLen are sent as the length; at most 3086 bytes fit a request. */
TARVIX_API s32 sdkSetDeviceInfo(const u8* pucData, u32 uiLen);
TARVIX_API s32 sdkSetUserDeviceInfo(u32 uiIndex, const u8* pucData, u32 uiLen);
/* On status 0 the record into pucOut (uiOutSize bytes); a longer record is refused with
 * SDK_PARAMERR and nothing written. */
TARVIX_API s32 sdkGetUserDeviceInfo(u32 uiIndex, u8* pucOut, u32 uiOutSize);
TARVIX_API s32 sdkSysBeepOn(u8 ucValue);
TARVIX_API s32 sdkSysBeepFrequence(u32 uiFrequency);
/* Customer serial number, no terminator; pucSn holds 3087 bytes. Written on status 0 only. */
TARVIX_API s32 sdkSysGetCustomerSn(u8* pucSn);
/* Device serial number as hexadecimal text of its first 12 BCD bytes at most, and a zero:
 * pcSn holds 25 bytes. Written on status 0 only. */
TARVIX_API s32 sdkSysGetSn(u8* pcSn);
/* The first 12 bytes of the boot loader's answer (status byte included), zero-filled, and a zero:
 * pucName holds 13 bytes. 0 whenever an answer arrives. */
TARVIX_API s32 sdkGetDevName(u8* pucName);
/* Sends 1024 bytes 00 01 .. FF 00 .. and checks the SP's echo: the status byte (0..255) when all
 * agree, SDK_LINKTEST_MISMATCH (-100) at the first difference, or the exchange error. */
TARVIX_API s32 sdkSpiTest(void);

/* ---- local functions ------------------------------------------------------------------- */
/* Random bytes from the OS generator; siCount is taken as signed 8-bit (at most 127 written,
 * nothing for 128..255). 0, SDK_PARAMERR for a null buffer, SDK_ERR if the generator failed. */
TARVIX_API s32 sdkSysRandom(u8* pucBuf, s32 siCount);
TARVIX_API void sdkSysDelayMs(u32 uiMs);
/* "V4.1.6_R260721" and a zero into pcVer (15 bytes); SDK_PARAMERR for null. */
TARVIX_API s32 sdkSysReadBaseSDKVer(u8* pcVer);
/* Diagnostic: logs the time and zone, moves the wall clock 60 s ahead, logs them again. 0 or -1. */
TARVIX_API s32 sdkSysSetTime(void);

TARVIX_END_DECLS
