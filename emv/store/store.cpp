// The four fixed-capacity lists: append, overwrite, read and search, each record sealed with a CRC-16.
#include "store/store.h"

#include <cstddef>
#include <cstring>

#include "nalvo/crypto.h"
#include "nalvo/debug.h"

// Four in-memory lists, each a fixed array paired with a one-byte count, hold the parameter
// records. Saving seals the caller's record with a CRC-16 and copies it to the slot at the count;
// updating does the same at a given index. Reading and searching recompute the CRC before a record
// is handed out or matched, so a change to stored bytes without a new seal turns into
// EMV_STORE_CRC_ERR. The exported functions only bind the shared templates to one list and its
// count.
EmvAppListRec Gram_EmvAppList[EMV_APP_LIST_MAX];
u8 EmvAppListIndex;
EmvCapkRec Gram_EmvTemCapk[EMV_CAPK_LIST_MAX];
u8 EmvTemCapkIndex;
RevocationListRec Gram_RevocationList[EMV_REVOC_LIST_MAX];
u8 RevocationListIndex;
BlackListRec Gram_BalckList[EMV_BLACK_LIST_MAX];
u8 BalckListIndex;

// The record layouts are shared with the host bridge and the selected application.
static_assert(sizeof(EmvAppListRec) == 946);
// These offsets pin a packed layout: uiThreshold sits at 25, which is not a multiple of four, so
// code holding only a byte offset has to copy the number with memcpy.
static_assert(offsetof(EmvAppListRec, ucAIDLen) == 16);
static_assert(offsetof(EmvAppListRec, ucTermFloor) == 20);
static_assert(offsetof(EmvAppListRec, uiThreshold) == 25);
static_assert(offsetof(EmvAppListRec, ucTACDefault) == 29);
// Each DOL takes 253 bytes, a length byte and up to 252 of data: 44 + 253 = 297 for ucTdol, and
// 297 + 253 = 550 for ucAppVer.
static_assert(offsetof(EmvAppListRec, ucDdol) == 44);
static_assert(offsetof(EmvAppListRec, ucTdol) == 297);
static_assert(offsetof(EmvAppListRec, ucAppVer) == 550);
static_assert(offsetof(EmvAppListRec, ucEcTTLVal) == 570);
static_assert(offsetof(EmvAppListRec, ucMerchantName) == 576);
static_assert(offsetof(EmvAppListRec, ucTransCurrCode) == 654);
static_assert(offsetof(EmvAppListRec, ucUdol) == 656);
static_assert(offsetof(EmvAppListRec, MagStripeInd) == 897);
static_assert(offsetof(EmvAppListRec, ucPayPassTermType) == 911);
static_assert(offsetof(EmvAppListRec, ucPaypassRFU) == 912);
static_assert(offsetof(EmvAppListRec, ucCrc) == 944);
static_assert(sizeof(EmvCapkRec) == 286);
static_assert(offsetof(EmvCapkRec, ucModulLen) == 8);
// The modulus has the 248 bytes from 9 up to the exponent's length byte at 257.
static_assert(offsetof(EmvCapkRec, ucModul) == 9);
static_assert(offsetof(EmvCapkRec, ucExponentLen) == 257);
static_assert(offsetof(EmvCapkRec, ucExpDate) == 261);
static_assert(offsetof(EmvCapkRec, ucCheckSum) == 264);
static_assert(offsetof(EmvCapkRec, ucCrc) == 284);
static_assert(sizeof(RevocationListRec) == 12);
static_assert(offsetof(RevocationListRec, ucCrc) == 10);
static_assert(sizeof(BlackListRec) == 13);
static_assert(offsetof(BlackListRec, ucCrc) == 11);

namespace {
constexpr u16 kCrcInit = 0;

// Covers the whole record except its CRC, so ucCrc must stay the last member. For the application
// record that is the first 944 of 946 bytes.
template <typename Rec>
u16 recordCrc(const Rec& r) {
    return static_cast<u16>(sdkMathCRC16(reinterpret_cast<const u8*>(&r), sizeof(Rec) - sizeof r.ucCrc, kCrcInit));
}

// Must run after the last change to the record. A CRC of 0x1234 is stored as 34 12, the order
// intact() compares.
template <typename Rec>
void seal(Rec& r) {
    const u16 crc = recordCrc(r);
    r.ucCrc[0] = static_cast<u8>(crc);  // least significant byte first
    r.ucCrc[1] = static_cast<u8>(crc >> 8);
}

template <typename Rec>
bool intact(const Rec& r) {
    const u16 crc = recordCrc(r);
    return r.ucCrc[0] == static_cast<u8>(crc) && r.ucCrc[1] == static_cast<u8>(crc >> 8);
}

// A null record or a full list fails before anything is changed. On success the caller's own
// record is sealed too, not just the stored copy. The count is a u8, so a capacity above 255 would
// let it wrap to 0 before the full check could stop it.
template <typename Rec, std::size_t Cap>
u32 append(Rec (&list)[Cap], u8& count, Rec* rec) {
    if (rec == nullptr || count >= Cap) return EMV_STORE_FAIL;
    seal(*rec);
    list[count++] = *rec;
    return EMV_STORE_OK;
}

// Replaces a slot and leaves the count alone, so it cannot lengthen the list. The new record needs
// its own seal because the old CRC belongs to the old bytes.
template <typename Rec, std::size_t Cap>
u32 overwrite(Rec (&list)[Cap], u32 index, Rec* rec) {
    if (rec == nullptr || index >= Cap) return EMV_STORE_FAIL;
    seal(*rec);
    list[index] = *rec;
    return EMV_STORE_OK;
}

// The output is written only after the CRC matches; on either error the caller's record keeps its
// former contents.
template <typename Rec, std::size_t Cap>
u32 readChecked(const Rec (&list)[Cap], u32 index, Rec* out) {
    if (out == nullptr || index >= Cap) return EMV_STORE_FAIL;
    if (!intact(list[index])) {
        sdkPrintfDebug(":Check CRC Err, uiIndex=%d\n", static_cast<int>(index));
        return EMV_STORE_CRC_ERR;
    }
    *out = list[index];
    return EMV_STORE_OK;
}

// First stored record the predicate accepts, checking every CRC on the way.
template <typename Rec, std::size_t Cap, typename Match>
u32 search(const Rec (&list)[Cap], u8 count, u32* index, u32 absent, Match match) {
    // The count is a global that other files can write, so the capacity bounds the loop as well.
    for (u32 i = 0; i < count && i < Cap; ++i) {
        // A damaged record ends the search even if a later one would match. The caller then sees a
        // store error rather than "absent", which keeps the TLV import from appending a second
        // copy of a record it could not check.
        if (!intact(list[i])) {
            sdkPrintfDebug(":Check CRC Err, uiIndex=%d\n", static_cast<int>(i));
            return EMV_STORE_CRC_ERR;
        }
        if (match(list[i])) {
            // The index is optional and is set only on a match.
            if (index != nullptr) *index = i;
            return EMV_STORE_OK;
        }
    }
    return absent;
}
}  // namespace

extern "C" {
u32 SaveAppListRecFile(EmvAppListRec* ptRec) { return append(Gram_EmvAppList, EmvAppListIndex, ptRec); }
u32 UpdateAppListRecFile(u32 uiIndex, EmvAppListRec* ptRec) { return overwrite(Gram_EmvAppList, uiIndex, ptRec); }
u32 ReadAppListRecFile(u32 uiIndex, EmvAppListRec* ptRec) { return readChecked(Gram_EmvAppList, uiIndex, ptRec); }
u32 FindAppListRec(const u8* pucAid, u8 ucAidLen, u32* puiIndex) {
    // A null AID with a length counts as not found, since there is nothing to compare.
    if (pucAid == nullptr && ucAidLen > 0) return EMV_STORE_NO_APP;
    return search(Gram_EmvAppList, EmvAppListIndex, puiIndex, EMV_STORE_NO_APP, [&](const EmvAppListRec& r) {
        // The whole AID must match: a 5-byte AID does not find a stored 7-byte one that begins
        // with it. The size test stands before memcmp so that the comparison stays inside ucAID.
        return r.ucAIDLen == ucAidLen && ucAidLen <= sizeof r.ucAID && std::memcmp(r.ucAID, pucAid, ucAidLen) == 0;
    });
}
u32 GetAppListRecNum(void) { return EmvAppListIndex; }
// Only the count goes back to 0. The record bytes stay in the array until later saves overwrite
// them, starting from slot 0.
void DeleteAppListRecFile(void) { EmvAppListIndex = 0; }

u32 SaveCapkRecFile(EmvCapkRec* ptRec) { return append(Gram_EmvTemCapk, EmvTemCapkIndex, ptRec); }
u32 UpdateCapkFileRec(u32 uiIndex, EmvCapkRec* ptRec) { return overwrite(Gram_EmvTemCapk, uiIndex, ptRec); }
u32 ReadCapkRecFile(u32 uiIndex, EmvCapkRec* ptRec) { return readChecked(Gram_EmvTemCapk, uiIndex, ptRec); }
u32 FindCapkRec(const u8* pucRid, u8 ucIndex, u32* puiIndex) {
    if (pucRid == nullptr) return EMV_STORE_NO_CAPK;
    // RID and key index together identify a key, as one RID can have several keys.
    return search(Gram_EmvTemCapk, EmvTemCapkIndex, puiIndex, EMV_STORE_NO_CAPK, [&](const EmvCapkRec& r) {
        return r.ucIndex == ucIndex && std::memcmp(r.rid, pucRid, store::kRidLen) == 0;
    });
}
u32 GetCapkRecNum(void) { return EmvTemCapkIndex; }
void DeleteCapkRecFile(void) { EmvTemCapkIndex = 0; }

u32 SaveRevocationListRecFile(RevocationListRec* ptRec) {
    // Cleared before append() seals the record, so the CRC covers the zero. Setting it afterwards
    // would make the stored CRC wrong. The null test is needed here because append() checks the
    // pointer only later.
    if (ptRec != nullptr) ptRec->ucWithdrawn = 0;
    return append(Gram_RevocationList, RevocationListIndex, ptRec);
}
u32 ReadRevocationListRecFile(u32 uiIndex, RevocationListRec* ptRec) {
    return readChecked(Gram_RevocationList, uiIndex, ptRec);
}
u32 GetRevocationListRecNum(void) { return RevocationListIndex; }
void DeleteRevocationListFile(void) { RevocationListIndex = 0; }

u32 SaveBlackListRecFile(BlackListRec* ptRec) { return append(Gram_BalckList, BalckListIndex, ptRec); }
u32 ReadBlackListRecFile(u32 uiIndex, BlackListRec* ptRec) { return readChecked(Gram_BalckList, uiIndex, ptRec); }
u32 GetBlackListRecNum(void) { return BalckListIndex; }
void DeleteBlackListRecFile(void) { BalckListIndex = 0; }
}
