// The kernel's CRC entry points.
#include "common/crypto/crc_core.h"
#include "nalvo/crypto.h"

// Forwards both CRC entry points to the shared core, passing usInit or uiPrevious through
// unchanged.
s32 sdkMathCRC16(const u8* pucData, u32 uiLen, u16 usInit) { return crypto::crc16(pucData, uiLen, usInit); }
u32 sdkMathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious) { return crypto::crc32(pucData, uiLen, uiPrevious); }
