// The device library's CRC entry points.
#include "common/crypto/crc_core.h"
#include "tarvix/crypto.h"

// Passes data, length and start value unchanged to the shared CRC core, the sdkMath names going
// through the Math ones. No argument is checked at this level.
s32 MathCRC16(const u8* pucData, u32 uiLen, u16 usInit) { return crypto::crc16(pucData, uiLen, usInit); }
u32 MathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious) { return crypto::crc32(pucData, uiLen, uiPrevious); }
s32 sdkMathCRC16(const u8* pucData, u32 uiLen, u16 usInit) { return MathCRC16(pucData, uiLen, usInit); }
u32 sdkMathCRC32(const u8* pucData, u32 uiLen, u32 uiPrevious) { return MathCRC32(pucData, uiLen, uiPrevious); }
