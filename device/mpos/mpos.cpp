// MPOS card session (class 0x27): the SP searches and processes the card; field 55 data, track
// data and the card number come back enciphered under the transport key and are deciphered here.
#include "tarvix/mpos.h"

#include <cstdio>
#include <cstring>

#include "common/crypto/wipe.h"
#include "link/wiped.h"
#include "pinpad/commands.h"
#include "system/keys.h"
#include "tarvix/crypto.h"

namespace cmd {
inline constexpr sp::Cmd MPOS_SEARCH{0x27, 0x00};
inline constexpr sp::Cmd MPOS_SET_TAGS{0x27, 0x01};
inline constexpr sp::Cmd MPOS_FIELD55{0x27, 0x02};
inline constexpr sp::Cmd MPOS_TRACK{0x27, 0x03};
inline constexpr sp::Cmd MPOS_CARD_NO{0x27, 0x04};
inline constexpr sp::Cmd MPOS_PROCESS{0x27, 0x05};
inline constexpr sp::Cmd MPOS_CANCEL{0x27, 0x06};
inline constexpr sp::Cmd MPOS_TAG_VALUE{0x27, 0x07};
}  // namespace cmd

namespace mpos {
namespace {

constexpr std::size_t kBlock = 8;
constexpr s32 kTdesMaxBlocks = 128;  // what one Tdes call takes
constexpr u8 kDecrypt = 0;
constexpr std::size_t kPlainMax = SDK_MPOS_55_MAX + kBlock;

s32 simple(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, sp::kDefaultTimeout, processMposSpRet); }

// Deciphers the answer (B blocks from offset 1, B = R / 8, plus one when R is 8 or more) and hands
// the data after its length field (lengthBytes, big-endian) to out. The count keeps the SP's
// convention of one block beyond an answer of 1 + 8k bytes; the bytes beyond the answer read as zero.
// Nothing is written unless the blocks fit cap and the length stays inside what arrived.
s32 decipher(const sp::Response& r, std::size_t lengthBytes, u8* out, std::size_t cap, std::size_t* len) {
    const std::size_t R = r.length();
    const std::size_t blocks = R / kBlock + (R >= kBlock ? 1 : 0);
    *len = 0;
    if (blocks == 0) return 0;
    if (blocks * kBlock > cap) return SDK_RECVERR;
    u8 plain[kPlainMax] = {};
    crypto::WipeOnExit<decltype(plain)> wipe(plain);
    const std::size_t got = R - 1 < blocks * kBlock ? R - 1 : blocks * kBlock;
    std::memcpy(plain, r.at(1, got), got);
    for (std::size_t done = 0; done < blocks; done += kTdesMaxBlocks) {
        const std::size_t n = blocks - done < static_cast<std::size_t>(kTdesMaxBlocks) ? blocks - done : kTdesMaxBlocks;
        Tdes(plain + done * kBlock, plain + done * kBlock, desKey, kDecrypt, static_cast<s32>(n));
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) n = n << 8 | plain[i];
    // The length must describe bytes that arrived, not the zeros past the answer.
    if (n > got - lengthBytes || n > cap) return SDK_RECVERR;
    std::memcpy(out, plain + lengthBytes, n);
    *len = n;
    return 0;
}

// The enciphered fetches: outputs written whatever the status, then the status decides.
template <class Store>
s32 fetch(sp::Cmd c, u8 sel, std::size_t lengthBytes, u8* out, std::size_t cap, Store store) {
    sp::WipedResponse rsp;
    s32 n = sp::exchange(c, sp::req(sel).secret(), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    std::size_t len = 0;
    s32 ret = decipher(rsp, lengthBytes, out, cap, &len);
    if (ret == 0) store(len);
    s32 status = processMposSpRet(rsp.status());
    return status != 0 ? status : ret;
}

}  // namespace
}  // namespace mpos

extern "C" {

// The family's status mapping.
TARVIX_API s32 processMposSpRet(u8 ucStatus) { return sp::mapStatus(0, ucStatus); }

TARVIX_API s32 sdkSearchCard(u8 ucSel1, u8 ucSel2, u8 ucSel3, u8* pucCardType) {
    if (pucCardType == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::MPOS_SEARCH, sp::req(ucSel1, ucSel2, ucSel3), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    const bool typed = rsp.u8(1, pucCardType);
    s32 ret = processMposSpRet(rsp.status());
    // A success that names no card type would leave the caller's byte standing as the type.
    if (ret == 0 && !typed) ret = SDK_RECVERR;
    std::printf("*suportType = %d  %d", *pucCardType, static_cast<int>(ret));
    return ret;
}

TARVIX_API s32 sdkSetTags(u8 ucCount, const u8* pucTags) {
    if (pucTags == nullptr && ucCount != 0) return SDK_PARAMERR;
    return mpos::simple(cmd::MPOS_SET_TAGS, sp::req(ucCount, sp::bytes(pucTags, ucCount)));
}

TARVIX_API s32 sdkGet55Filed(u8 ucSel, s32* psiLen, u8* pucData) {
    if (psiLen == nullptr || pucData == nullptr) return SDK_PARAMERR;
    return mpos::fetch(cmd::MPOS_FIELD55, ucSel, 2, pucData, SDK_MPOS_55_MAX,
                       [=](std::size_t n) { *psiLen = static_cast<s32>(n); });
}

TARVIX_API s32 sdkGetTrack(u8 ucSel, u8* pucLen, u8* pucData) {
    if (pucLen == nullptr || pucData == nullptr) return SDK_PARAMERR;
    return mpos::fetch(cmd::MPOS_TRACK, ucSel, 1, pucData, SDK_MPOS_TRACK_MAX,
                       [=](std::size_t n) { *pucLen = static_cast<u8>(n); });
}

TARVIX_API s32 sdkGetCardNo(u8 ucSel, u8* pucLen, u8* pucNumber) {
    if (pucLen == nullptr || pucNumber == nullptr) return SDK_PARAMERR;
    // One byte kept for the zero after the number.
    return mpos::fetch(cmd::MPOS_CARD_NO, ucSel, 1, pucNumber, SDK_MPOS_CARDNO_MAX - 1, [=](std::size_t n) {
        *pucLen = static_cast<u8>(n);
        pucNumber[n] = 0;
    });
}

TARVIX_API s32 sdkEmvPro(u8 ucSel, u32 uiAmount, const u8* pucDateTime, u8 ucOption) {
    if (pucDateTime == nullptr) return SDK_PARAMERR;
    return mpos::simple(cmd::MPOS_PROCESS,
                        sp::req(ucSel, sp::be32(uiAmount), sp::bytes(pucDateTime, SDK_MPOS_DATETIME_LEN), ucOption));
}

TARVIX_API s32 sdkCancelSearch(void) { return mpos::simple(cmd::MPOS_CANCEL, sp::req()); }

TARVIX_API s32 sdkGetTagValue(const u8* pucTag, u8* pucValue, u8* pucLen) {
    if (pucTag == nullptr || pucValue == nullptr || pucLen == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::MPOS_TAG_VALUE, sp::req(sp::bytes(pucTag, 2)).secret(), sp::kDefaultTimeout,
                         processMposSpRet, sp::always([=](const sp::Response& r) {
                             u32 n = 0;
                             s32 ret = sp::counted(1, pucValue, SDK_MPOS_TAG_MAX, &n)(r);
                             if (ret == 0) *pucLen = static_cast<u8>(n);
                             return ret;
                         }));
}

// The PIN pad's close is the PIN entry cancel code, mapped as the session maps.
TARVIX_API s32 sdkPadClose(void) { return mpos::simple(cmd::PAD_CANCEL, sp::req()); }
}
