/* Debug log of the EMV kernel, switched by the terminal parameter ucPrintfDebugInfo. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

TARVIX_API void sdkPrintfDebug(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
/* Bytes as "%02X " groups, 20 per line. */
TARVIX_API void sdkPrintfDebugHex(const u8* pucData, s32 siLen);
/* "[Len=%d]%s" title line, then the dump. */
TARVIX_API void sdkPrintfDebugHexMsg(const char* pcTitle, const u8* pucData, s32 siLen);

TARVIX_END_DECLS
