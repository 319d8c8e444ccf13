// PIN entry on the SP's keypad (class 0x65): start, cancel, key values, the keypad layout, and the
// PIN blocks and offline PIN results the SP hands back. The PIN itself never reaches the library.
#include "pinpad/commands.h"

namespace pad {
namespace {
constexpr std::size_t kOfflineResult = 2;
constexpr u32 kSplit = 255;  // the key data length goes as quotient and remainder of this
constexpr std::size_t kChallenge = 8;
// The 11 bytes held back are the parameter, the 8-byte challenge and the two bytes of the split
// key length.
constexpr u32 kOfflineKeyMax = sp::kMsgBuf - 11;

s32 simple(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, sp::kDefaultTimeout, processPadSpRet); }

s32 offline(sp::Cmd c, const sp::Request& r, u8* out) {
    if (out == nullptr) return SDK_PARAMERR;
    return sp::callWiped(c, r, sp::kDefaultTimeout, processPadSpRet, sp::always(sp::fixed(out, kOfflineResult)));
}
}  // namespace

s32 pinBlock(u8 keyIndex, const u8* pan, u32 panLen, u8 p3, u8 p4, u8* block, std::size_t cap, u32* blockLen) {
    if (panLen > SDK_PAD_PAN_MAX || (pan == nullptr && panLen != 0) || block == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_PIN_BLOCK,
                         sp::req(keyIndex, static_cast<u8>(panLen), sp::bytes(pan, panLen), p3, p4).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always(sp::rest(block, cap, blockLen)));
}

}  // namespace pad

extern "C" {

TARVIX_API s32 sdkPadInputPin(u8 ucParam1, u8 ucParam2, u8 ucParam3, u8 ucParam4) {
    return pad::simple(cmd::PAD_PIN_START, sp::req(ucParam1, ucParam2, ucParam3, ucParam4));
}

TARVIX_API s32 sdkPadInputPinNew(u8 ucParam1, u8 ucParam2, u32 uiParam3, u8 ucParam4) {
    // The third parameter takes four big-endian bytes here, so the request is 7 bytes long against
    // 4 in sdkPadInputPin.
    return pad::simple(cmd::PAD_PIN_START_NEW, sp::req(ucParam1, ucParam2, sp::be32(uiParam3), ucParam4));
}

TARVIX_API s32 sdkPadShowPINRandNum(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    // The layout with the touch positions would give the PIN away.
    return sp::callWiped(cmd::PAD_LAYOUT, sp::req().secret(), sp::kDefaultTimeout, processPadSpRet,
                         sp::always(sp::fixed(pucOut, SDK_PAD_LAYOUT_LEN)));
}

TARVIX_API s32 sdkPadInputCancel(void) { return pad::simple(cmd::PAD_CANCEL, sp::req()); }

TARVIX_API s32 sdkPadSetPINIndex(const u8* pucData, u32 uiCount) {
    if (uiCount > SDK_PAD_KEY_MAX || (pucData == nullptr && uiCount != 0)) return SDK_PARAMERR;
    // The count goes ahead of the bytes, and a count of 0 sends just that one byte.
    return pad::simple(cmd::PAD_SET_LAYOUT, sp::req(static_cast<u8>(uiCount), sp::bytes(pucData, uiCount)).secret());
}

TARVIX_API s32 sdkPedInputPin(u8 ucKeyIndex, const u8* pucPan, u8 ucParam3, u8 ucParam4, u8* pucBlock) {
    if (pucPan == nullptr) return SDK_PARAMERR;
    const std::size_t n = pad::boundedLength(pucPan, SDK_PAD_PAN_MAX);
    u32 got = 0;
    s32 ret = pad::pinBlock(ucKeyIndex, pucPan, static_cast<u32>(n), ucParam3, ucParam4, pucBlock,
                            SDK_PAD_PIN_BLOCK_MAX, &got);
    // No length goes back with the block: an empty one would leave the caller's bytes as the block.
    return ret == 0 && got == 0 ? static_cast<s32>(SDK_RECVERR) : ret;
}

TARVIX_API s32 sdkPedGetPinBlock(u8 ucKeyIndex, const u8* pucPan, u32 uiPanLen, u8 ucParam3, u8 ucParam4, u8* pucBlock,
                                 u8* pucBlockLen) {
    if (pucBlockLen == nullptr) return SDK_PARAMERR;
    // Starts at 0 so that a link error, or an answer too long for the block, reports length 0 and
    // not a leftover value.
    u32 n = 0;
    s32 ret = pad::pinBlock(ucKeyIndex, pucPan, uiPanLen, ucParam3, ucParam4, pucBlock, SDK_PAD_PIN_BLOCK_MAX, &n);
    // After SDK_PARAMERR the caller's length stays as it was; any other result, errors included,
    // stores n.
    if (ret != SDK_PARAMERR) *pucBlockLen = static_cast<u8>(n);
    return ret;
}

TARVIX_API s32 sdkPedOfflinePlaintextPin(u8 ucParam, u8* pucOut) {
    return pad::offline(cmd::PAD_OFFLINE_PLAIN, sp::req(ucParam).secret(), pucOut);
}

TARVIX_API s32 sdkPedOfflineCiperPin(u8 ucParam, const u8* pucChallenge, const u8* pucKey, u32 uiKeyLen, u8* pucOut) {
    if (pucChallenge == nullptr || uiKeyLen > pad::kOfflineKeyMax || (pucKey == nullptr && uiKeyLen != 0))
        return SDK_PARAMERR;
    // The length is sent in base 255, not 256: 300 goes as 1 and 45, and 255 as 1 and 0. Sending
    // plain high and low bytes would change the meaning, since 300 would then be 1 and 44.
    return pad::offline(
        cmd::PAD_OFFLINE_CIPHER,
        sp::req(ucParam, sp::bytes(pucChallenge, pad::kChallenge), static_cast<u8>(uiKeyLen / pad::kSplit),
                static_cast<u8>(uiKeyLen % pad::kSplit), sp::bytes(pucKey, uiKeyLen))
            .secret(),
        pucOut);
}

TARVIX_API s32 sdkPadKeyValueRead(u8* pucKey) {
    if (pucKey == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_KEY_VALUE, sp::req().secret(), sp::kDefaultTimeout, processPadSpRet,
                         sp::always(sp::fixed(pucKey, 1)));
}

TARVIX_API s32 sdkPedDukptGetOnlinePin(u8 ucKeyIndex, u8 ucPanLen, const u8* pucPan, u8 ucParam4, u8 ucParam5,
                                       u8* pucBlock, u8* pucKsn) {
    if ((pucPan == nullptr && ucPanLen != 0) || pucBlock == nullptr || pucKsn == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_DUKPT_PIN,
                         sp::req(ucKeyIndex, ucPanLen, sp::bytes(pucPan, ucPanLen), ucParam4, ucParam5).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always([=](const sp::Response& r) {
                             if (!r.has(1, SDK_PAD_DUKPT_BLOCK_LEN + SDK_PAD_KSN_LEN)) return SDK_RECVERR;
                             r.copy(1, SDK_PAD_DUKPT_BLOCK_LEN, pucBlock, SDK_PAD_DUKPT_BLOCK_LEN);
                             return r.copy(1 + SDK_PAD_DUKPT_BLOCK_LEN, SDK_PAD_KSN_LEN, pucKsn, SDK_PAD_KSN_LEN);
                         }));
}

TARVIX_API s32 sdkPadGetPinBlock(const u8* pucText, u8* pucBlock) {
    if (pucText == nullptr || pucBlock == nullptr) return SDK_PARAMERR;
    const std::size_t n = pad::boundedLength(pucText, SDK_PAD_PAN_MAX);
    if (n > SDK_PAD_PAN_MAX) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_TEXT_PIN_BLOCK, sp::req(static_cast<u8>(n), sp::bytes(pucText, n)).secret(),
                         sp::kDefaultTimeout, processPadSpRet,
                         sp::always(sp::someRest(pucBlock, SDK_PAD_PIN_BLOCK_MAX)));
}
}
