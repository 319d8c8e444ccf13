// The Application File Locator both flows read their records by: its check, its walk, and the READ
// RECORD every listed record goes through.
#pragma once
#include <cstddef>
#include <cstring>

#include "nalvo/errors.h"
#include "tarvix/types.h"

namespace afl {
inline constexpr std::size_t kEntry = 4;  // SFI, first record, last record, records for authentication
inline constexpr std::size_t kMax = 252;

// Whole entries only; each with an SFI of 1..30 in the five high bits, a first record of 1 or more, a
// last one not before it and no more records for authentication than it lists.
bool valid(const u8* afl, std::size_t len);

// The records of the dictionary's AFL in order: each(sfiByte, record, forAuth, lastOfAll) gives 0 to go
// on or the result to stop with. EMV_DATA_ERR for an AFL that fails the check.
template <class Each>
s32 eachRecord(const u8* list, std::size_t len, Each each);

// READ RECORD of one listed record into rec (EMV_CMD_BODY_MAX bytes): 0, EMV_LAST_RECORD when the last
// listed record failed without the anti-tear record, else the exchange, status or data failure. An
// answer of 6A83 counts as a missing record.
s32 readRecord(u8 sfiByte, u8 record, bool lastOfAll, u8* rec, u32* len);
}  // namespace afl

template <class Each>
s32 afl::eachRecord(const u8* list, std::size_t len, Each each) {
    // A copy: reading the records writes the dictionary the list lives in.
    u8 copy[kMax] = {};
    if (len > sizeof copy) return EMV_DATA_ERR;
    std::memcpy(copy, list, len);
    if (!valid(copy, len)) return EMV_DATA_ERR;
    for (std::size_t i = 0; i < len; i += kEntry) {
        const u8 first = copy[i + 1], last = copy[i + 2], auth = copy[i + 3];
        for (unsigned rec = first; rec <= last; ++rec) {
            const bool lastOfAll = i + kEntry == len && rec == last;
            const s32 r = each(copy[i], static_cast<u8>(rec), rec - first < auth, lastOfAll);
            if (r != 0) return r;
        }
    }
    return 0;
}
