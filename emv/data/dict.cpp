// The data dictionary built at compile time from dict_rows.h, its value pool, bounds table and
// side stores, and the dictionary operations by tag.
#include "data/dict.h"

#include <array>
#include <cstring>

#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/errors.h"

// Builds the data dictionary at compile time and serves reads and writes of it by tag. The row
// list is expanded into kDefs, from which constexpr functions derive the pool offsets, bounds
// table, capacities and tag index, while static_asserts reject inconsistent rows. At run time
// _gtDataDict holds the live lengths, tags and content pointers. A write passes the length check,
// then the capacity check, before it reaches the pool or a parameter record; a read finds the row
// and copies out. startTransaction must run before a transaction's card data is stored, because it
// wipes the pool.
u8 _gtDictContent[dict::kPoolSize];
// Byte 0 is the length and the data starts at byte 1, so a saved value is at most 255 bytes; a
// zero length byte means nothing is saved.
u8 gTagData_8C[256];
u8 gTagData_8D[256];
u8 gTagL3DF32[256];
StaticDataBuf _gtStaticData;
StaticDataBuf _gtGacRespDataNotSDAD_9F4B;
u8 _gucICCDynamicData[300];
u8 _gucICCDynamicDataLen;

namespace dict {
namespace {

// Pool rows own a slice of _gtDictContent, None rows have a null pContent, and Record rows point
// straight into a parameter record, so writing such a row changes the record itself.
enum class Hold : u8 { Pool, None, Record };

struct RowDef {
    u8 index;
    const char* name;
    u32 tag;
    u8 source;
    u8 format;
    u8 lenType;
    u8 fixLen;
    u8 minLen;
    u32 maxLen;
    bool hasBounds;
    std::size_t buffer;  // bytes the row's value may take
    u8 initLen;
    Hold hold;
    u8* field;  // record field for Hold::Record
    std::size_t fieldSize;
};

struct LenRule {
    u8 lenType, fixLen, minLen;
    u32 maxLen;
    bool hasBounds;
    std::size_t buffer;
};
struct HoldRule {
    Hold hold;
    u8* field;
    std::size_t fieldSize;
};

// Taking the array by reference keeps its real size, which rowsConsistent compares with the row's
// buffer; a pointer would lose it.
template <std::size_t N>
constexpr HoldRule recordField(u8 (&f)[N]) {
    return {Hold::Record, f, N};
}
constexpr HoldRule recordField(u8& f) { return {Hold::Record, &f, 1}; }

// These one-letter macros must come after recordField, whose template parameter N they would
// rewrite, and are undefined once kDefs is built.
#define B kFmtB
#define ANS kFmtAns
#define AN kFmtAn
#define CN kFmtCn
#define N kFmtN
#define TMPL kFmtTemplate
#define FIX(n) \
    LenRule { kLenFix, n, 0, 0, false, n }
#define VAR(lo, hi) \
    LenRule { kLenVar, 0, lo, hi, true, hi }
// No length rule applies, so the capacity check in store is the only upper limit: 251 bytes for
// PDOL_9F38 pass checkTagLen but not its 250-byte buffer.
#define ANY(buf) \
    LenRule { kLenAny, 0, 0, 0, false, buf }
// Variable without bounds makes checkTagLen answer EMV_LEN_NO_ROW, so sdkEmvSetTLVData refuses
// these rows.
#define NOSET(buf) \
    LenRule { kLenVar, 0, 0, 0, false, buf }
// Source and holder columns are pasted (SRC_TERM, HOLD_TERM(f)) so that TERM can name both.
#define SRC_ICC kSrcCard
#define SRC_ISS kSrcIssuer
#define SRC_TERM kSrcTerminal
#define HOLD_POOL \
    HoldRule { Hold::Pool, nullptr, 0 }
#define HOLD_NOBUF \
    HoldRule { Hold::None, nullptr, 0 }
#define HOLD_TERM(f) recordField(_gtEmvTermParam.f)
#define HOLD_TERM1(f) recordField(_gtEmvTermParam.f)
#define HOLD_TRANS(f) recordField(_gtEmvTransParam.f)
#define HOLD_TRANS1(f) recordField(_gtEmvTransParam.f)
#define HOLD_APP(f) recordField(_gtEmvAppListSelected.f)

constexpr RowDef makeDef(u8 idx, const char* name, u32 tag, u8 src, u8 fmt, LenRule len, u8 init, HoldRule hold) {
    return RowDef{idx,        name,          tag,        src,  fmt,       len.lenType, len.fixLen,    len.minLen,
                  len.maxLen, len.hasBounds, len.buffer, init, hold.hold, hold.field,  hold.fieldSize};
}

#define EMV_DICT_DEF(idx, name, tag, src, fmt, len, init, hold) \
    makeDef(idx, #name, tag, SRC_##src, fmt, len, init, HOLD_##hold),
constexpr RowDef kDefs[] = {EMV_DICT_ROWS(EMV_DICT_DEF)};

#undef EMV_DICT_DEF
#undef B
#undef ANS
#undef AN
#undef CN
#undef N
#undef TMPL
#undef FIX
#undef VAR
#undef ANY
#undef NOSET

static_assert(std::size(kDefs) == kRows, "219 rows");

// Hex digits after the last '_' of a constant name, as a tag.
constexpr u32 tagOfName(const char* name) {
    const char* last = nullptr;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '_') last = p + 1;
    }
    // 0xFFFFFFFF marks a name without a usable hex suffix; no row has that tag, so rowsConsistent
    // then fails the build.
    if (last == nullptr || *last == '\0') return 0xFFFFFFFFu;
    u32 tag = 0;
    for (const char* p = last; *p != '\0'; ++p) {
        const char c = *p;
        u32 digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u32>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<u32>(c - 'A' + 10);
        } else {
            return 0xFFFFFFFFu;
        }
        // For CVR_9F34 the value grows 0x9, 0x9F, 0x9F3, 0x9F34.
        tag = tag * 16 + digit;
    }
    return tag;
}

constexpr bool rowsConsistent() {
    for (std::size_t i = 0; i < kRows; ++i) {
        const RowDef& d = kDefs[i];
        if (d.index != i) return false;                // the table's index column matches the position
        if (tagOfName(d.name) != d.tag) return false;  // the constant names its own row's tag
        if (d.hold == Hold::Record && d.fieldSize < d.buffer) return false;  // the record field holds the value
        if (d.hold == Hold::None && d.buffer != 0) return false;
        // A fixed row starts either absent or complete: AMOUNT_AUTH_BIN_81 could start at 0 or 4,
        // not at 2.
        if (d.lenType == kLenFix && d.initLen != 0 && d.initLen != d.fixLen) return false;
        if (d.initLen > d.buffer && d.hold != Hold::None) return false;
    }
    return true;
}
static_assert(rowsConsistent(), "a row's index, constant name, tag or buffer disagree");

// Running sum of the pool buffers: rows 0 and 1 take 16 bytes each and row 2 takes 50, so rows 1,
// 2 and 3 start at 16, 32 and 82. Rows held elsewhere add nothing.
constexpr std::array<u16, kRows + 1> poolOffsets() {
    std::array<u16, kRows + 1> off{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kRows; ++i) {
        off[i] = static_cast<u16>(at);
        if (kDefs[i].hold == Hold::Pool) at += kDefs[i].buffer;
    }
    // The extra last element is the total pool use, which the assertion below compares with
    // kPoolSize.
    off[kRows] = static_cast<u16>(at);
    return off;
}
constexpr auto kOffsets = poolOffsets();
static_assert(kOffsets[kRows] <= kPoolSize, "every pool buffer fits the 11,835-byte pool");

constexpr std::size_t maxBuffer() {
    std::size_t m = 0;
    for (const RowDef& d : kDefs) m = d.buffer > m ? d.buffer : m;
    return m;
}
static_assert(maxBuffer() <= EMV_TLV_VALUE_MAX);

constexpr std::size_t boundsRows() {
    std::size_t n = 0;
    for (const RowDef& d : kDefs) n += d.hasBounds ? 1 : 0;
    return n;
}

constexpr std::array<DataLenEntry, boundsRows() + 1> makeBounds() {
    std::array<DataLenEntry, boundsRows() + 1> out{};
    std::size_t n = 0;
    for (const RowDef& d : kDefs) {
        if (d.hasBounds) out[n++] = DataLenEntry{d.index, d.minLen, d.maxLen};
    }
    // The end marker stops makeBoundsOfRow's scan and is the reason for the extra element.
    out[n] = DataLenEntry{kEndIndex, 0, 0};
    return out;
}

}  // namespace

constexpr DataDictEntry makeEntry(std::size_t i) {
    const RowDef& d = kDefs[i];
    u8* content = nullptr;
    if (d.hold == Hold::Pool) content = &_gtDictContent[kOffsets[i]];
    if (d.hold == Hold::Record) content = d.field;
    // DataDictEntry has lenType before format, the reverse of RowDef; both are u8, so swapping
    // them would still compile.
    return DataDictEntry{d.index, d.source, d.lenType, d.format, d.fixLen, d.initLen, {0, 0, 0, 0}, d.tag, 1, content};
}

constexpr std::array<u16, kRows> makeCapacities() {
    std::array<u16, kRows> c{};
    for (std::size_t i = 0; i < kRows; ++i) c[i] = kDefs[i].hold == Hold::None ? 0 : static_cast<u16>(kDefs[i].buffer);
    return c;
}
static_assert(maxBuffer() <= 0xFFFF, "row capacities are kept in 16 bits");
constexpr std::array<u16, kRows> kRowCapacity = makeCapacities();
constexpr auto kBounds = makeBounds();

// Card objects that a later record may legitimately repeat.
bool mayRepeat(u32 tag) {
    switch (tag) {
        case 0x50:
        case 0x5F28:
        case 0x5F34:
        case 0x9F50:
        case 0x9F5D:
        case 0x9F79:
            return true;
        default:
            return false;
    }
}

namespace {
// Linear probing in row order. Tag 9F66 belongs to rows 122 and 143, so 122 sits earlier in the
// probe chain and findRow reaches 143 only after 122 has been given another tag.
constexpr std::array<TagSlot, kTagSlots> makeTagIndex() {
    std::array<TagSlot, kTagSlots> idx{};
    for (std::size_t i = 0; i < kRows; ++i) {
        std::size_t k = tagSlot(kDefs[i].tag);
        while (idx[k].rowPlus1 != 0) k = (k + 1) % kTagSlots;
        idx[k] = TagSlot{kDefs[i].tag, static_cast<u8>(i + 1)};
    }
    return idx;
}
// findRow's probe loop ends only at an empty slot, and row + 1 must fit in a byte with 0 reserved
// for empty.
static_assert(kRows < kTagSlots / 2 && kRows < 255, "the tag table keeps free slots and byte-sized rows");
}  // namespace
constexpr std::array<TagSlot, kTagSlots> kTagIndex = makeTagIndex();
u8 gRenamed[kRenamedMax];
std::size_t gRenamedNum = 0;

bool renameRow(u8 index, u32 tag) {
    if (index >= kRows) return false;
    bool listed = false;
    // A row is listed once however often it is renamed, so a listed row can be renamed again even
    // when the list is full.
    for (std::size_t i = 0; i < gRenamedNum; ++i) listed = listed || gRenamed[i] == index;
    if (!listed) {
        if (gRenamedNum >= kRenamedMax) return false;
        gRenamed[gRenamedNum++] = index;
    }
    // Changed only after the row is listed; otherwise findRow could not find it under its new tag.
    _gtDataDict[index].tag = tag;
    return true;
}

namespace {
// Each byte holds two decimal digits, so 00 00 00 01 23 45 gives 12345, which putBe32 writes as 00
// 00 30 39.
u32 bcdAmountToBinary(const u8* bcd) {
    unsigned long long v = 0;
    for (int i = 0; i < 6; ++i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
    return static_cast<u32>(v);
}

void putBe32(u8* out, u32 v) {
    out[0] = static_cast<u8>(v >> 24);
    out[1] = static_cast<u8>(v >> 16);
    out[2] = static_cast<u8>(v >> 8);
    out[3] = static_cast<u8>(v);
}

constexpr std::array<short, kRows> makeBoundsOfRow() {
    std::array<short, kRows> at{};
    // Position 0 is a valid bounds entry, so -1 has to mean none. Rows 0 to 5 map to 0 to 5, the
    // fixed rows 6 to 9 stay -1, and row 10 maps to 6.
    for (auto& a : at) a = -1;
    for (std::size_t b = 0; kBounds[b].index != kEndIndex; ++b) at[kBounds[b].index] = static_cast<short>(b);
    return at;
}

constexpr u8 kIctiMax = 10;
}  // namespace
constexpr std::array<short, kRows> kBoundsOfRow = makeBoundsOfRow();

void startTransaction(bool contactless) {
    // Must come first: it zeroes the pool and would erase the values written below.
    ClearALLTLVData();
    // These three rows are terminal-sourced, so ClearALLTLVData leaves their lengths standing;
    // they are dropped here by hand.
    _gtDataDict[PIN_DATA_99].len = 0;
    _gtDataDict[CAPK_INDEX_TERM_9F22].len = 0;
    _gtDataDict[ISSUER_SCRIPT_RESULT_DF31].len = 0;
    _gtDataDict[ACCOUNT_TYPE_5F57].pContent[0] = 0x30;
    _gtDataDict[SM_SUPPORT_DF69].pContent[0] = 0;
    // The BCD amounts live in the transaction record, not the pool, so they survive the wipe and
    // must be filled in before this call.
    putBe32(_gtDataDict[AMOUNT_AUTH_BIN_81].pContent, bcdAmountToBinary(_gtEmvTransParam.ucAmountAuth));
    putBe32(_gtDataDict[AMOUNT_OTHER_BIN_9F04].pContent, bcdAmountToBinary(_gtEmvTransParam.ucAmountOther));
    _gtDataDict[POS_ENTRY_MODE_9F39].pContent[0] = contactless ? 0x07 : 0x05;
}
}  // namespace dict

#define EMV_DICT_ENTRY(idx, ...) dict::makeEntry(idx),
// constinit guarantees the table is complete before any dynamic initialiser runs. Only the row
// index is used from each line; makeEntry takes the rest from kDefs.
constinit DataDictEntry _gtDataDict[dict::kRows + 1] = {
    EMV_DICT_ROWS(EMV_DICT_ENTRY) DataDictEntry{dict::kEndIndex, 0, 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, nullptr}};
#undef EMV_DICT_ENTRY
const DataLenEntry* const _gtDatalen = dict::kBounds.data();

extern "C" {
u8 CheckTagLen(u32 uiTag, s32 siLen, u8* pucIndex) { return dict::checkTagLen(uiTag, siLen, pucIndex); }

// Zero length is accepted, even with null data, and leaves the row absent. Rows without a buffer
// pass or fail the length check but are always refused by store.
s32 sdkEmvSetTLVData(u32 uiTag, const u8* pucData, s32 siLen) {
    if (siLen < 0 || (siLen > 0 && pucData == nullptr)) return EMV_DATA_ERR;
    u8 index = 0;
    if (CheckTagLen(uiTag, siLen, &index) != EMV_LEN_OK) return EMV_DATA_ERR;
    if (!dict::store(index, pucData, static_cast<std::size_t>(siLen))) return EMV_DATA_ERR;
    _gtDataDict[index].setFlag = 1;
    return 0;
}

// pucOut carries no size, so the caller must provide room for the largest value, 261 bytes for
// ISSUER_SCRIPT_CMD_86. An empty row succeeds with length 0; an unknown tag is an error.
s32 sdkEmvGetTLVData(u32 uiTag, u8* pucOut, s32* psiLen) {
    if (psiLen == nullptr || pucOut == nullptr) return EMV_DATA_ERR;
    *psiLen = 0;
    if (uiTag == 0xDF32 || uiTag == 0x8C || uiTag == 0x8D) {
        const u8* saved = uiTag == 0xDF32 ? gTagL3DF32 : uiTag == 0x8C ? gTagData_8C : gTagData_8D;
        // An empty 8C or 8D store falls through to the dictionary row. DF32 has no row in the
        // starting table, so its store answers even when empty.
        if (saved[0] != 0 || uiTag == 0xDF32) {
            std::memcpy(pucOut, saved + 1, saved[0]);
            *psiLen = saved[0];
            return 0;
        }
    }
    const int row = dict::findRow(uiTag);
    if (row < 0) return EMV_DATA_ERR;
    const DataDictEntry& e = _gtDataDict[row];
    // A step that writes a row directly could leave a length past its buffer; never copy beyond it.
    std::size_t len = e.len > 0 ? static_cast<std::size_t>(e.len) : 0;
    if (len > dict::capacity(e.index)) len = dict::capacity(e.index);
    // Rows without a buffer have capacity 0, so their null pContent is never passed to memcpy.
    if (len > 0) std::memcpy(pucOut, e.pContent, len);
    *psiLen = static_cast<s32>(len);
    return 0;
}

void ClearALLTLVData(void) {
    std::memset(_gtDictContent, 0, sizeof _gtDictContent);
    for (std::size_t i = 0; i < dict::kRows; ++i) {
        // Terminal rows keep their length though their pool bytes are now zero: TVR_95 stays 5
        // bytes long, all 00. Record-held values and the side stores are untouched.
        if (_gtDataDict[i].source != dict::kSrcTerminal) _gtDataDict[i].len = 0;
    }
}

// Counts leading filler bytes: 00 FF 12 gives 2. Data that is empty or all filler gives 0, the
// same answer as data with no leading filler.
u8 ClearZeroAndFF(const u8* pucData, u32 uiLen) {
    if (pucData == nullptr) return 0;
    u32 n = 0;
    while (n < uiLen && (pucData[n] == 0x00 || pucData[n] == 0xFF)) ++n;
    return n == uiLen ? 0 : static_cast<u8>(n);
}

// Shortens the length only, leaving the bytes in place: 12 34 FF FF goes from 4 to 2, and an
// all-FF value becomes absent.
void TruncatePad(u8 ucIndex) {
    if (ucIndex >= dict::kRows || _gtDataDict[ucIndex].pContent == nullptr) return;
    DataDictEntry& e = _gtDataDict[ucIndex];
    while (e.len > 0 && e.pContent[e.len - 1] == 0xFF) --e.len;
}

// An absent ICTI reads as 0 and so passes; 1 reports a value above the limit.
u8 CheckICTI(void) { return dict::firstByte(ICTI_9F11) > dict::kIctiMax ? 1 : 0; }

// Dropping the length is enough for present() and firstByte() to treat a row as absent; the old
// bytes stay in the pool.
void ClearDDFADFEntry(void) {
    for (u8 i : {DDF_NAME_9D, DIR_DISCR_TEMPLATE_73, ADF_NAME_4F, APP_LABEL_50, APP_PREF_NAME_9F12, APP_PRIORITY_87})
        _gtDataDict[i].len = 0;
}

// Unlike ClearDDFADFEntry, this also drops DF_NAME_84 and KERNEL_ID_9F2A but keeps DDF_NAME_9D,
// DIR_DISCR_TEMPLATE_73 and APP_PREF_NAME_9F12.
void ClearADFEntry(void) {
    for (u8 i : {ADF_NAME_4F, APP_LABEL_50, DF_NAME_84, APP_PRIORITY_87, KERNEL_ID_9F2A}) _gtDataDict[i].len = 0;
}
}
