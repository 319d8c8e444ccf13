/* Customer display of the device library (class 0x26, the clock on 0C 23): idle screen, amount,
 * QR code, text, bitmaps, picture memory by offset and start-show, slide show. A status s gives -s.
 * Requests are bounded by the 3,088-byte buffer: data that does not fit with its header is refused
 * with SDK_PARAMERR before anything is sent. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* transferPicData sends pictures in packages of this many bytes. */
#define SDK_LCD_PIC_PACKAGE 3072
/* transferPicData: no picture given. */
#define SDK_LCD_NOPICTURE (-1)
/* transferPicData: no work buffer. Kept for callers that test for it; the buffer is on the stack,
 * so the code is never returned. */
#define SDK_LCD_NOBUFFER (-2)

TARVIX_API s32 sdkLCDMainScreen(void);
/* uiAmount goes out big-endian (the virtual display shows it in hundredths). */
TARVIX_API s32 sdkLCDAmount(u32 uiAmount);
TARVIX_API s32 sdkLCDQRCodeShow(u32 uiParam, const u8* pucData, u32 uiLen);
/* Text without its terminator, sent after the three values as value 3, value 1, value 2. */
TARVIX_API s32 sdkLCDStrShow(u8 ucValue1, u8 ucValue2, const char* pcText, u8 ucValue3);
TARVIX_API s32 sdkLCDBitmapShow(u32 uiLen, const u8* pucData);
/* The 4 information bytes in memory order, written on success. */
TARVIX_API s32 sdkGetLcdInfo(u32* puiInfo);
/* One picture package at an offset of the SP's picture memory (at most 3,084 bytes). */
TARVIX_API s32 sdkLcdBitPackage(u32 uiOffset, const u8* pucData, u32 uiLen);
TARVIX_API s32 sdkLcdStartShow(u8 ucMode);
TARVIX_API s32 sdkImageSlideShow(u8 ucMode, u32 uiInterval);
/* 7 clock bytes in the caller's order. */
TARVIX_API s32 sdkUpdateClock(const u8* pucClock);

/* ---- picture transfer on the twin exchange path --------------------------------------------- */
/* The twin path has no last-response recovery, and an answer without a status byte (the host
 * channels and I2C give none) is SDK_RECVERR. These calls take no process lock of their own and the
 * transferPicData entry point takes none either: the caller must not run them beside another
 * process's exchange. */
/* One package; the 50 ms for the answer start once the request is on the wire. */
TARVIX_API s32 sysLcdBitPackage(u32 uiOffset, const u8* pucData, u32 uiLen);
TARVIX_API s32 sysLcdStartShow(u8 ucMode);
/* sysLcdBitPackage up to uiAttempts times, 10 ms apart; 0 or the last result. */
TARVIX_API s32 sendWithRetry(u32 uiOffset, const u8* pucData, u32 uiLen, u32 uiAttempts);
/* The whole picture in SDK_LCD_PIC_PACKAGE-byte packages from offset 0, then start-show mode 1.
 * SDK_LCD_NOPICTURE for no data, else the first failing package's or the start's result. */
TARVIX_API s32 transferPicData(const u8* pucData, u32 uiLen);

TARVIX_END_DECLS
