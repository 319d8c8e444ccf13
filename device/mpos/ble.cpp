// BLE pay module behind the SP (class 0x28): switching, pay requests, card information and opaque
// data for the module, none of which the library interprets.
#include "link/wiped.h"
#include "tarvix/mpos.h"

namespace cmd {
// Passes switching commands and data blocks to the module as single SP commands, with the status
// mapped by the system family. Commands without data share simple(); those with data check it with
// dataOk and send a two-byte length before it. Answers are copied to the caller by a lambda that
// also narrows the length.
inline constexpr sp::Cmd BLE_OPEN{0x28, 0x01};
inline constexpr sp::Cmd BLE_CLOSE{0x28, 0x02};
inline constexpr sp::Cmd BLE_CANCEL{0x28, 0x03};
inline constexpr sp::Cmd BLE_RESET{0x28, 0x04};
inline constexpr sp::Cmd BLE_REQUEST{0x28, 0x05};
inline constexpr sp::Cmd BLE_CARD_INFO{0x28, 0x06};
inline constexpr sp::Cmd BLE_TRANSMIT{0x28, 0x08};
inline constexpr sp::Cmd BLE_DFU{0x28, 0x09};
inline constexpr sp::Cmd BLE_CONTROL{0x28, 0x0A};
}  // namespace cmd

namespace {
s32 simple(sp::Cmd c) { return sp::call(c, sp::req(), sp::kDefaultTimeout, processSysSpRet); }
// A null pointer is accepted only for empty data. The casts to u16 below rely on SDK_BLE_DATA_MAX
// fitting in 16 bits.
bool dataOk(const u8* p, u32 n) { return n <= SDK_BLE_DATA_MAX && (p != nullptr || n == 0); }
}  // namespace

extern "C" {

TARVIX_API s32 sdkBlePayOpen(void) { return simple(cmd::BLE_OPEN); }
TARVIX_API s32 sdkBlePayClose(void) { return simple(cmd::BLE_CLOSE); }
TARVIX_API s32 sdkBlePayCancel(void) { return simple(cmd::BLE_CANCEL); }
TARVIX_API s32 sdkBlePayReset(void) { return simple(cmd::BLE_RESET); }
TARVIX_API s32 sdkBlePayRequest(void) { return simple(cmd::BLE_REQUEST); }
TARVIX_API s32 sdkBlePayDFU(void) { return simple(cmd::BLE_DFU); }

TARVIX_API s32 blePayGetCardInfo(u8* pucData, u8* pucLen) {
    if (pucData == nullptr || pucLen == nullptr) return SDK_PARAMERR;
    // The card information can hold the card number.
    return sp::callWiped(cmd::BLE_CARD_INFO, sp::req().secret(), sp::kDefaultTimeout, processSysSpRet,
                         sp::always([=](const sp::Response& r) {
                             u32 n = 0;
                             s32 ret = sp::rest(pucData, SDK_BLE_INFO_MAX, &n)(r);
                             if (ret == 0) *pucLen = static_cast<u8>(n);
                             return ret;
                         }));
}

TARVIX_API s32 blePayTransmitData(const u8* pucData, u32 uiLen) {
    if (!dataOk(pucData, uiLen)) return SDK_PARAMERR;
    // The length is big-endian: 300 bytes of data are preceded by 01 2C.
    return sp::call(cmd::BLE_TRANSMIT, sp::req(sp::be16(static_cast<u16>(uiLen)), sp::bytes(pucData, uiLen)),
                    sp::kDefaultTimeout, processSysSpRet);
}

TARVIX_API s32 blePayControl(const u8* pucData, u32 uiLen, u8* pucOut, u16* pusOutLen) {
    if (!dataOk(pucData, uiLen) || pucOut == nullptr || pusOutLen == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::BLE_CONTROL, sp::req(sp::be16(static_cast<u16>(uiLen)), sp::bytes(pucData, uiLen)),
                    sp::kDefaultTimeout, processSysSpRet, sp::always([=](const sp::Response& r) {
                        u32 n = 0;
                        s32 ret = sp::rest(pucOut, SDK_BLE_CONTROL_MAX, &n)(r);
                        if (ret == 0) *pusOutLen = static_cast<u16>(n);
                        return ret;
                    }));
}
}
