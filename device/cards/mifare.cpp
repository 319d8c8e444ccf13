// Mifare Classic, Mifare Plus and NTAG (class 0x50): the SP runs the card protocols, so each
// operation frames its parameters, copies what the answer carries and maps the status.
#include "tarvix/mifare.h"

#include <cstring>

#include "cards/response.h"
#include "link/exchange.h"

namespace cards {
namespace {

// Timeouts are in milliseconds. They are kept per command in the rows below, so one operation can
// be given more time without touching the others.
constexpr u32 kMifareMs = 3500;
constexpr u32 kNtagMs = 3000;

// One row of the family's command table: code and receive timeout.
struct Row {
    sp::Cmd code;
    u32 timeoutMs;
};

namespace row {
constexpr Row MIF_VERIFY_KEY{{0x50, 0x06}, kMifareMs};
constexpr Row MIF_READ_BLOCK{{0x50, 0x07}, kMifareMs};
constexpr Row MIF_WRITE_BLOCK{{0x50, 0x08}, kMifareMs};
constexpr Row MIF_VALUE{{0x50, 0x09}, kMifareMs};
constexpr Row MIF_READ_VALUE{{0x50, 0x0A}, kMifareMs};
constexpr Row MIF_CHANGE_KEY{{0x50, 0x0B}, kMifareMs};
constexpr Row NTAG_VERSION{{0x50, 0x10}, kNtagMs};
constexpr Row NTAG_FAST_READ{{0x50, 0x11}, kNtagMs};
constexpr Row NTAG_FAST_WRITE{{0x50, 0x12}, kNtagMs};
constexpr Row NTAG_READ_CNT{{0x50, 0x13}, kNtagMs};
constexpr Row NTAG_VERIFY_KEY{{0x50, 0x14}, kNtagMs};
constexpr Row NTAG_KEY_PROTECT{{0x50, 0x15}, kNtagMs};
constexpr Row NTAG_CHANGE_KEY{{0x50, 0x16}, kNtagMs};
constexpr Row MFP_WRITE_PERSO{{0x50, 0x1A}, kMifareMs};
constexpr Row MFP_COMMIT_PERSO{{0x50, 0x1B}, kMifareMs};
constexpr Row MFP_SWITCH_LEVEL{{0x50, 0x1C}, kMifareMs};
constexpr Row MFP_FIRST_AUTH{{0x50, 0x1D}, kMifareMs};
constexpr Row MFP_L3_READ{{0x50, 0x20}, kMifareMs};
constexpr Row MFP_L3_WRITE{{0x50, 0x21}, kMifareMs};
}  // namespace row

// For operations that return only a status. Request and timeout come together from the row, and
// processRfSpRet maps the status, as for the other contactless commands.
s32 call(const Row& r, const sp::Request& req) { return sp::call(r.code, req, r.timeoutMs, processRfSpRet); }

// The overload for operations with output. out is a handler wrapped in sp::always or
// sp::onSuccess, and that wrapper decides whether it runs when the status reports a failure.
template <class Out>
s32 call(const Row& r, const sp::Request& req, Out out) {
    return sp::call(r.code, req, r.timeoutMs, processRfSpRet, out);
}

// Written whatever the status, as far as the answer reached.
s32 anyStatus(const Row& r, const sp::Request& req, u8* out, std::size_t n) {
    return call(r, req, sp::always([=](const sp::Response& rsp) { return copyArrived(rsp, out, n); }));
}

// Stricter than anyStatus: the field must be n bytes long from offset 1, behind the status byte,
// and out is filled only after a success.
s32 onSuccess(const Row& r, const sp::Request& req, u8* out, std::size_t n) {
    return call(r, req, sp::onSuccess(sp::field(1, n, out, n)));
}

// The card's 2-byte numbers go out as the caller holds them in memory.
sp::Bytes memoryOrder(const u16& v) { return sp::bytes(&v, sizeof v); }

}  // namespace
}  // namespace cards

namespace row = cards::row;

extern "C" {

// ---- Mifare Classic ---------------------------------------------------------------------------

TARVIX_API s32 sdkMifVerifyKey(u8 ucKeyType, u8 ucBlock, const u8* pucKey, u32 uiKeyLen) {
    // The limit is tested before the length is cast to one byte for the frame. A null key passes
    // only with length 0.
    if ((pucKey == nullptr && uiKeyLen != 0) || uiKeyLen > SDK_MIF_KEY_MAX) return SDK_PARAMERR;
    return cards::call(row::MIF_VERIFY_KEY,
                       sp::req(ucKeyType, ucBlock, static_cast<u8>(uiKeyLen), sp::bytes(pucKey, uiKeyLen)).secret());
}

// A short answer still leaves its bytes in pucOut, and copyArrived reports SDK_RECVERR for it, so
// the buffer may be partly new after an error.
TARVIX_API s32 sdkMifReadBlock(u8 ucBlock, u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return cards::anyStatus(row::MIF_READ_BLOCK, sp::req(ucBlock), pucOut, SDK_MIF_BLOCK_LEN);
}

// The length byte is always SDK_MIF_BLOCK_LEN; pucData must hold a full block, since no length is
// taken from the caller.
TARVIX_API s32 sdkMifWriteBlock(u8 ucBlock, const u8* pucData) {
    if (pucData == nullptr) return SDK_PARAMERR;
    return cards::call(row::MIF_WRITE_BLOCK,
                       sp::req(ucBlock, static_cast<u8>(SDK_MIF_BLOCK_LEN), sp::bytes(pucData, SDK_MIF_BLOCK_LEN)));
}

// The signed value goes out as its two's complement bits, high byte first: -2 becomes FF FF FF FE.
// sdkMifReadValue reverses this.
TARVIX_API s32 sdkMifValueOperate(u8 ucBlock, u8 ucOperation, s32 siValue) {
    return cards::call(row::MIF_VALUE, sp::req(ucBlock, ucOperation, sp::be32(static_cast<u32>(siValue))));
}

TARVIX_API s32 sdkMifReadValue(u8 ucBlock, s32* psiValue) {
    if (psiValue == nullptr) return SDK_PARAMERR;
    // The four bytes go into a local first, so an answer that is too short leaves *psiValue
    // unchanged. Both returns are cast to s32 because a lambda's deduced return type must be the
    // same in each.
    return cards::call(row::MIF_READ_VALUE, sp::req(ucBlock), sp::onSuccess([=](const sp::Response& r) {
                           std::uint32_t v = 0;
                           if (!r.be32(1, &v)) return static_cast<s32>(SDK_RECVERR);
                           *psiValue = static_cast<s32>(v);
                           return static_cast<s32>(0);
                       }));
}

// Both selectors are passed through as given. The key length is fixed but still framed as a byte
// before the key, as in sdkMifVerifyKey.
TARVIX_API s32 sdkMifchangeKey(u8 ucSelector1, u8 ucSelector2, const u8* pucKey) {
    if (pucKey == nullptr) return SDK_PARAMERR;
    return cards::call(row::MIF_CHANGE_KEY, sp::req(ucSelector1, ucSelector2, static_cast<u8>(SDK_MIF_KEY_LEN),
                                                    sp::bytes(pucKey, SDK_MIF_KEY_LEN))
                                                .secret());
}

// ---- Mifare Plus ------------------------------------------------------------------------------

TARVIX_API s32 sdkMfPlusWritePerso(const u8* pucData) {
    if (pucData == nullptr) return SDK_PARAMERR;
    return cards::call(row::MFP_WRITE_PERSO, sp::req(sp::bytes(pucData, SDK_MFP_PERSO_LEN)));
}

TARVIX_API s32 sdkMfPlusCommitPerso(void) { return cards::call(row::MFP_COMMIT_PERSO, sp::req()); }

// The level byte is followed by SDK_MFP_KEY_LEN bytes, and the request is secret because those
// bytes are a key.
TARVIX_API s32 sdkMfPlusSwitchLevel(u8 ucLevel, const u8* pucData) {
    if (pucData == nullptr) return SDK_PARAMERR;
    return cards::call(row::MFP_SWITCH_LEVEL, sp::req(ucLevel, sp::bytes(pucData, SDK_MFP_KEY_LEN)).secret());
}

// The key number is not converted to big-endian like the lengths elsewhere: on a little-endian CPU
// 0x4000 goes out as 00 40. Replacing memoryOrder with be16 would select another key.
TARVIX_API s32 sdkMfPlusFirstAuthen(u16 usKeyNo, const u8* pucKey) {
    if (pucKey == nullptr) return SDK_PARAMERR;
    return cards::call(row::MFP_FIRST_AUTH,
                       sp::req(cards::memoryOrder(usKeyNo), sp::bytes(pucKey, SDK_MFP_KEY_LEN)).secret());
}

TARVIX_API s32 sdkMfPlusL3Read(u16 usBlock, u8 ucCount, u8* pucOut) {
    // The count limit bounds the answer, but the caller still has to provide ucCount whole blocks:
    // for 3 blocks, 3 * SDK_MIF_BLOCK_LEN bytes. A count of 0 expects no data and copies none.
    if (pucOut == nullptr || ucCount > SDK_MFP_L3_READ_MAX) return SDK_PARAMERR;
    return cards::anyStatus(row::MFP_L3_READ, sp::req(cards::memoryOrder(usBlock), ucCount), pucOut,
                            static_cast<std::size_t>(ucCount) * SDK_MIF_BLOCK_LEN);
}

TARVIX_API s32 sdkMfPlusL3Write(u16 usBlock, u8 ucCount, u8* pucData) {
    if (pucData == nullptr && ucCount != 0) return SDK_PARAMERR;
    // Whatever unit the SP answers in, the copy stays inside the count bytes the caller gave.
    return cards::call(row::MFP_L3_WRITE, sp::req(cards::memoryOrder(usBlock), ucCount, sp::bytes(pucData, ucCount)),
                       sp::always([=](const sp::Response& r) {
                           // With ucCount 16, an answer of 20 data bytes gives n = 16 and one of 4
                           // gives n = 4. pucData is both input and output, so its first n bytes
                           // are overwritten. With ucCount 0, n is 0 and a null pucData is never
                           // touched.
                           std::size_t n = r.dataLength() < ucCount ? r.dataLength() : ucCount;
                           if (n != 0) r.copy(1, n, pucData, ucCount);
                           return static_cast<s32>(0);
                       }));
}

// ---- NTAG -------------------------------------------------------------------------------------

TARVIX_API s32 sdkNtagVersion(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return cards::onSuccess(row::NTAG_VERSION, sp::req(), pucOut, SDK_NTAG_VERSION_LEN);
}

TARVIX_API s32 sdkNtagFastRead(u8 ucStart, u8 ucEnd, u8* pucOut, u32* puiLen) {
    // The order of the pages is checked here because the room computed below relies on ucEnd -
    // ucStart not being negative.
    if (pucOut == nullptr || puiLen == nullptr || ucEnd < ucStart) return SDK_PARAMERR;
    // Both ends are included, so pages 4 to 7 make 4 pages. The full span 0 to 255 makes 256,
    // which would not fit in a u8, hence the wider type.
    const std::size_t room = (static_cast<std::size_t>(ucEnd - ucStart) + 1) * SDK_NTAG_PAGE_LEN;
    // The length is stored before it is compared with the room, so after SDK_RECVERR for an
    // oversized answer *puiLen shows what arrived while pucOut is untouched. sp::always makes this
    // happen for a failed status too.
    return cards::call(row::NTAG_FAST_READ, sp::req(ucStart, ucEnd), sp::always([=](const sp::Response& r) {
                           *puiLen = static_cast<u32>(r.dataLength());
                           if (r.dataLength() > room) return static_cast<s32>(SDK_RECVERR);
                           return r.copyData(pucOut, room);
                       }));
}

// Writes a single page despite the range taken by the read; pucData must hold SDK_NTAG_PAGE_LEN
// bytes.
TARVIX_API s32 sdkNtagFastWrite(u8 ucPage, const u8* pucData) {
    if (pucData == nullptr) return SDK_PARAMERR;
    return cards::call(row::NTAG_FAST_WRITE, sp::req(ucPage, sp::bytes(pucData, SDK_NTAG_PAGE_LEN)));
}

TARVIX_API s32 sdkNtagReadCnt(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return cards::onSuccess(row::NTAG_READ_CNT, sp::req(), pucOut, SDK_NTAG_COUNTER_LEN);
}

// The password has a fixed length, so no length byte is framed, unlike the Mifare Classic key.
TARVIX_API s32 sdkNtagVerifyKey(const u8* pucPwd) {
    if (pucPwd == nullptr) return SDK_PARAMERR;
    return cards::call(row::NTAG_VERIFY_KEY, sp::req(sp::bytes(pucPwd, SDK_NTAG_PWD_LEN)).secret());
}

// Both bytes are forwarded unchecked, and the request is not secret since it carries no password.
TARVIX_API s32 sdkNtagKeyProtect(u8 ucFirst, u8 ucSecond) {
    return cards::call(row::NTAG_KEY_PROTECT, sp::req(ucFirst, ucSecond));
}

TARVIX_API s32 sdkNtagChangeKey(const u8* pucPwd) {
    if (pucPwd == nullptr) return SDK_PARAMERR;
    return cards::call(row::NTAG_CHANGE_KEY, sp::req(sp::bytes(pucPwd, SDK_NTAG_PWD_LEN)).secret());
}
}
