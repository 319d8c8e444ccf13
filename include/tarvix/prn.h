/* Printer of the device library: receipt printer settings and text (class 0x60), raster bitmaps
 * streamed into the SP's print buffer with flow control, the label printer (0C 35 to 0C 37) and
 * the cash drawer. Results: 0, a code of tarvix/errors.h, or -1400 - s for a printer status s. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Raster data goes out in packages of this many bytes; the SP has room when it reports more free. */
#define SDK_PRN_PACKAGE 1152
/* Label packages carry this many raster lines. */
#define SDK_PRN_LABEL_LINES 40
/* A printer that makes no progress for this long ends the operation with SDK_TIMEOUT: a package
 * not accepted, no room in its buffer, a label printer that stays busy. */
#define SDK_PRN_STALL_MS 30000

/* ---- single commands (3,500 ms each) ------------------------------------------------------- */
TARVIX_API s32 sdkPrnStatus(void); /* 0 ready, else -1400 - the printer's state */
TARVIX_API s32 sdkPrnSetSpeed(u8 ucValue);
TARVIX_API s32 sdkPrnSetRowGap(u8 ucValue);
TARVIX_API s32 sdkPrnSetFontSize(u8 ucValue);
TARVIX_API s32 sdkPrnSetAlign(u8 ucValue);
TARVIX_API s32 sdkPrnSetFontLib(u8 ucValue);
TARVIX_API s32 sdkPrnSetGray(u8 ucValue);
TARVIX_API s32 sdkOpenBox(void);
/* pucCover: 1 byte, written on success. */
TARVIX_API s32 sdkPrnGetCoverStatus(u8* pucCover);
/* Cuts the paper. ucMode goes to the printer module unchanged and its meaning (a full or a partial cut)
 * is the module firmware's; 0 is what the tool sends. The virtual printer ends its page for every mode. */
TARVIX_API s32 sdkPrnCutter(u8 ucMode);
/* The 4 info bytes in memory order; a bare status stores 0. Written on success only. */
TARVIX_API s32 sdkPrnGetInfo(u32* puiInfo);
TARVIX_API s32 sdkContinuePrint(void);
TARVIX_API s32 sdkSelectPrnId(u8 ucId);
/* Feeds uiDistance dot rows (the 203-dpi head's raster lines: 8 a millimetre, 48 about 6 mm), sent as 4
 * bytes big-endian; the virtual printer feeds at most 4000 rows a call. */
TARVIX_API s32 sdkPrnPaperForward(u32 uiDistance);
/* One line: the text up to its terminator, then a line feed. Text of more than 3,087 bytes is
 * refused with SDK_PARAMERR before anything is sent. */
TARVIX_API s32 sdkPrnStr(const char* pcText);
TARVIX_API s32 sdkSetPrnType(u8 ucType);
TARVIX_API s32 sdkSetLabelLength(u8 ucLength);

/* ---- raster bitmaps ------------------------------------------------------------------------- */
/* The whole raster in packages, waiting for room as the SP reports it; busy answers (-1403,
 * -1513, -1634) are retried five times. SDK_PRN_NOTHING for a length of 0. */
TARVIX_API s32 sdkPrnBitmap(const u8* pucData, u32 uiLen);

/* ---- label printer -------------------------------------------------------------------------- */
/* Label mode record (3 bytes), sent as 0C 37 07 r0 r1 r2. */
TARVIX_API s32 sdksetPrnMode(const u8* pucMode);
TARVIX_API s32 sdkgetLabelPrnStatus(void); /* 0 ready; -1401 busy */
TARVIX_API s32 sdkLocationkFeed(void);
TARVIX_API s32 sdkBackFeed(u8 ucDistance);
TARVIX_API s32 sdkForwardFeed(u8 ucDistance);
/* One label package: ucMore 1 while more follow, ucBpl bytes a line, usLines lines. */
TARVIX_API s32 sendLabelPackage(const u8* pucData, u8 ucMore, u8 ucBpl, u16 usLines);
/* A label raster of uiLines lines of uiBpl bytes in SDK_PRN_LABEL_LINES-line packages. A busy
 * package (-1401) is resent after the label printer answers ready to one of uiWaitAttempts status
 * polls (0: as many as SDK_PRN_STALL_MS allows). SDK_PARAMERR, nothing sent: uiBpl 0 or above
 * 255, or a package over the 3,088-byte request; SDK_PRN_NOTHING for 0 lines. The first failing
 * package's result is returned. */
TARVIX_API s32 sdkPrnBitmap2(u8 ucMode, const u8* pucData, u32 uiBpl, u32 uiLines, u32 uiWaitAttempts);

TARVIX_END_DECLS
