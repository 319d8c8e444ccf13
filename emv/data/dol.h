// DOL building: the flags it keeps and the bits of its result.
#pragma once
#include "tarvix/types.h"

extern u8 _gucCombineRequ;
extern u8 _gucCardIsSupportSM;

namespace dol {
inline constexpr u8 kOk = 0;
inline constexpr u8 kUnusable = 1;          // undecodable DOL, one asking more than its row holds, or unknown DOL tag
inline constexpr u8 kDdolWithoutUn = 1;     // DDOL without 9F37
inline constexpr u8 kAmountMissing = 0x80;  // 9F02 / 81 empty
inline constexpr u8 kAmountOtherMissing = 0x40;  // 9F03 / 9F04 empty in a cashback
}  // namespace dol
