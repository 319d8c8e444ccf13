// DOLs: reading their entries, the flags building one keeps and the bits of its result.
#pragma once
#include <cstddef>

#include "data/tlv.h"
#include "tarvix/types.h"

extern u8 _gucCombineRequ;
extern u8 _gucCardIsSupportSM;

namespace dol {
inline constexpr u8 kOk = 0;
inline constexpr u8 kUnusable = 1;          // undecodable DOL, one asking more than its row holds, or unknown DOL tag
inline constexpr u8 kDdolWithoutUn = 1;     // DDOL without 9F37
inline constexpr u8 kAmountMissing = 0x80;  // 9F02 / 81 empty
inline constexpr u8 kAmountOtherMissing = 0x40;  // 9F03 / 9F04 empty in a cashback

// The (tag, length) entries of a DOL in order; visit(entry) gives false to stop there. False when an
// entry cannot be decoded.
template <class Visit>
bool eachEntry(const u8* list, std::size_t len, Visit visit) {
    std::size_t at = 0;
    while (at < len) {
        tlv::Header e{};
        if (!tlv::decodeHeader(list + at, len - at, &e)) return false;
        at += e.headLen;
        if (!visit(e)) return true;
    }
    return true;
}
}  // namespace dol
