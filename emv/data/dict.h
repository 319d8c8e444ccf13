// The kernel's data dictionary: one row per EMV data object, the value pool, the bounds table,
// the side stores, and the index constants every processing step addresses rows by.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>

#include "data/dict_rows.h"
#include "nalvo/debug.h"
#include "nalvo/emv_tlv.h"
#include "tarvix/types.h"

namespace dict {
// Who supplies an object.
inline constexpr u8 kSrcCard = 0;
inline constexpr u8 kSrcIssuer = 1;
inline constexpr u8 kSrcTerminal = 2;
// Length rules.
inline constexpr u8 kLenAny = 0;
inline constexpr u8 kLenVar = 1;
inline constexpr u8 kLenFix = 2;
// Format flags.
inline constexpr u8 kFmtTemplate = 0x00;
inline constexpr u8 kFmtB = 0x01;
inline constexpr u8 kFmtAns = 0x02;
inline constexpr u8 kFmtAn = 0x04;
inline constexpr u8 kFmtCn = 0x08;
inline constexpr u8 kFmtN = 0x10;

inline constexpr u8 kEndIndex = 0xFF;
inline constexpr std::size_t kRows = 219;
inline constexpr std::size_t kPoolSize = 11835;
}  // namespace dict

struct __attribute__((packed)) DataDictEntry {
    u8 index;
    u8 source;
    u8 lenType;
    u8 format;
    u8 fixLen;
    s32 len;
    u8 templates[4];  // descriptive only; kept zero
    u32 tag;
    u8 setFlag;
    u8* pContent;
};

struct DataLenEntry {
    u8 index;
    u8 minLen;
    u32 maxLen;
};

// Length byte then data.
struct TagBuffer256 {
    u8 data[256];
};

struct StaticDataBuf {
    u8 bData[2048];
    u32 nLen;
};

// Row index constants, CVR_9F34 style; each names the tag of its own row (checked in dict.cpp).
enum DictIndex : u8 {
#define EMV_DICT_ENUM(idx, name, ...) name = idx,
    EMV_DICT_ROWS(EMV_DICT_ENUM)
#undef EMV_DICT_ENUM
};

// Rows plus the end marker (index 0xFF).
extern DataDictEntry _gtDataDict[dict::kRows + 1];
extern const DataLenEntry* const _gtDatalen;
extern u8 _gtDictContent[dict::kPoolSize];
extern u8 gTagData_8C[256];
extern u8 gTagData_8D[256];
extern u8 gTagL3DF32[256];
extern StaticDataBuf _gtStaticData;
extern StaticDataBuf _gtGacRespDataNotSDAD_9F4B;
extern u8 _gucICCDynamicData[300];
extern u8 _gucICCDynamicDataLen;

namespace dict {
// Size of each row's buffer (0 for rows without one); no write may pass it.
extern const std::array<u16, kRows> kRowCapacity;
inline std::size_t capacity(u8 index) { return index < kRows ? kRowCapacity[index] : 0; }
// Rows by their starting tag in an open-addressed table (row + 1, 0 empty), filled in row order so
// that of two rows with one tag the first is met first: one or two probes instead of a scan of every
// row. Rows whose tag was changed at run time are listed apart (renameRow keeps the list).
struct TagSlot {
    u32 tag;
    u8 rowPlus1;
};
inline constexpr std::size_t kTagSlots = 512;
inline constexpr std::size_t tagSlot(u32 tag) { return (tag * 2654435761u) >> 23; }
extern const std::array<TagSlot, kTagSlots> kTagIndex;
inline constexpr std::size_t kRenamedMax = 32;
extern u8 gRenamed[kRenamedMax];
extern std::size_t gRenamedNum;

// First row holding the tag, or -1. Inline: every parsed object and DOL entry looks its row up.
inline int findRow(u32 tag) {
    int best = -1;
    for (std::size_t i = 0; i < gRenamedNum; ++i) {
        const u8 r = gRenamed[i];
        if (_gtDataDict[r].tag == tag && (best < 0 || r < best)) best = r;
    }
    // A row still counts only while it holds the tag it started with.
    for (std::size_t k = tagSlot(tag); kTagIndex[k].rowPlus1 != 0; k = (k + 1) % kTagSlots) {
        if (kTagIndex[k].tag != tag) continue;
        const u8 r = static_cast<u8>(kTagIndex[k].rowPlus1 - 1);
        if (_gtDataDict[r].tag != tag) continue;
        if (best < 0 || r < best) best = r;
        break;
    }
    return best;
}
// Gives a row another tag (9F66 read as FF66 by a kernel, say). Every run-time rename goes through here
// so that findRow's index stays true; false for a bad row or when 32 rows are already renamed.
bool renameRow(u8 index, u32 tag);
// 50, 5F28, 5F34, 9F50, 9F5D, 9F79: a repeat replaces the value instead of failing the parse.
bool mayRepeat(u32 tag);
// Stores len bytes as the row's value; false (row unchanged) when it has no buffer or they do not fit.
inline bool store(u8 index, const u8* data, std::size_t len) {
    if (index >= kRows || _gtDataDict[index].pContent == nullptr || len > kRowCapacity[index]) return false;
    if (len > 0) std::memmove(_gtDataDict[index].pContent, data, len);
    _gtDataDict[index].len = static_cast<s32>(len);
    return true;
}
// Position of each row's bounds in the bounds table (-1: none), so a length check is one lookup.
extern const std::array<short, kRows> kBoundsOfRow;
inline const DataLenEntry* boundsOf(u8 index) {
    if (index >= kRows || kBoundsOfRow[index] < 0) return nullptr;
    return _gtDatalen + kBoundsOfRow[index];
}
// CheckTagLen's rule, inline for the card-response parser that applies it to every object.
inline u8 checkTagLen(u32 tag, s32 len, u8* index) {
    const int row = findRow(tag);
    if (index != nullptr) *index = row < 0 ? 0 : static_cast<u8>(row);
    if (row < 0) return EMV_LEN_NO_ROW;
    const DataDictEntry& e = _gtDataDict[row];
    const DataLenEntry* bounds = nullptr;
    if (e.lenType == kLenVar) {
        bounds = boundsOf(e.index);
        if (bounds == nullptr) return EMV_LEN_NO_ROW;
    }
    if (len == 0) return EMV_LEN_OK;
    if (len < 0) return EMV_LEN_TOO_SHORT;
    if (e.lenType == kLenFix) {
        if (len > e.fixLen) {
            sdkPrintfDebug("FIX\n");
            return EMV_LEN_TOO_LONG;
        }
        return len < e.fixLen ? EMV_LEN_TOO_SHORT : EMV_LEN_OK;
    }
    if (bounds != nullptr && bounds->maxLen != 0) {
        if (static_cast<u32>(len) > bounds->maxLen) {
            sdkPrintfDebug("VAR\n");
            return EMV_LEN_TOO_LONG;
        }
        if (len < bounds->minLen) return EMV_LEN_TOO_SHORT;
    }
    return EMV_LEN_OK;
}
inline bool present(u8 index) { return _gtDataDict[index].len > 0; }
inline const u8* value(u8 index) { return _gtDataDict[index].pContent; }
// First value byte, 0 when absent.
inline u8 firstByte(u8 index) { return present(index) ? _gtDataDict[index].pContent[0] : 0; }
// The per-transaction reset that application selection performs at its start.
void startTransaction(bool contactless);
}  // namespace dict
