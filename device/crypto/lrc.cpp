// The device library's two frame checksums: XOR of all bytes, and the masked byte sum.
#include "tarvix/crypto.h"
#include "tarvix/types.h"

namespace {
constexpr u8 kLrcfLowMask = 0x03;
constexpr u8 kLrcfHighMask = 0x0C;
}  // namespace

s32 sdkMathLRC(const u8* pucData, s32 siLen) {
    if (pucData == nullptr || siLen <= 0) return 0;
    u8 lrc = 0;
    for (s32 i = 0; i < siLen; ++i) lrc ^= pucData[i];
    return lrc;
}

void sdkMathLRCF(const u8* pucData, s32 siLen, u8* pucOut) {
    if (pucOut == nullptr) return;
    u8 sum = 0;
    for (s32 i = 0; pucData != nullptr && i < siLen; ++i) sum = u8(sum + pucData[i]);
    // The two masked values as they stand, not shifted: the frame variant expects exactly these.
    pucOut[0] = sum & kLrcfLowMask;
    pucOut[1] = sum & kLrcfHighMask;
}
