// The electronic-cash-only application: an application that has no online authorisation behind it.
#pragma once
#include <cstring>

#include "data/dict.h"
#include "tarvix/types.h"

namespace ec {
inline constexpr u8 kOnlyAid[] = {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x06};

// The dictionary row (4F or 84) names that application: equal length and equal bytes, so a longer
// name is another application.
inline bool onlyApp(u8 row) {
    return _gtDataDict[row].len == static_cast<s32>(sizeof kOnlyAid) &&
           std::memcmp(dict::value(row), kOnlyAid, sizeof kOnlyAid) == 0;
}
}  // namespace ec
