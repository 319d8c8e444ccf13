/* Debug log of the device library: lines to the system log, tag "Debug",
 * switched by the level set with sdkShowLog (0 silent, 1 text, 2+ hex dumps too). */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Sets the process-wide debug level. */
TARVIX_API void sdkShowLog(s32 siLevel);
/* printf-style line, formatted into a 1025-byte buffer; level >= 1. */
TARVIX_API void sdkDebug(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
/* Bytes as "%02X " groups, 50 per line; level >= 1. Length 0 flushes. */
TARVIX_API void sdkDebugHex(const u8* pucData, s32 siLen);
/* "[Len=%d]%s" title line, then the dump; level >= 2. */
TARVIX_API void sdkDebugHexMsg(const char* pcTitle, const u8* pucData, s32 siLen);

TARVIX_END_DECLS
