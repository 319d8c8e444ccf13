// Command codes of the PIN pad (keys, ciphers, PIN entry) and its internal forms. Its rows go
// through sp::callWiped (link/wiped.h): answers carry PIN blocks, KSNs and clear data.
#pragma once
#include "link/exchange.h"
#include "link/wiped.h"
#include "tarvix/pad.h"

namespace cmd {
inline constexpr sp::Cmd PAD_INIT{0x0C, 0x05};
inline constexpr sp::Cmd PAD_RANDOM{0x0C, 0x20};
inline constexpr sp::Cmd PAD_ALG_MODE{0x23, 0x01};
inline constexpr sp::Cmd PAD_MASTER_KEY{0x25, 0x01};
inline constexpr sp::Cmd PAD_ENC_MASTER_KEY{0x25, 0x02};
inline constexpr sp::Cmd PAD_WORK_KEY{0x25, 0x03};
inline constexpr sp::Cmd PAD_ENC_KEY{0x25, 0x04};
inline constexpr sp::Cmd PAD_MAC{0x25, 0x05};
inline constexpr sp::Cmd PAD_ENCRYPT{0x25, 0x06};
inline constexpr sp::Cmd PAD_SM4_ENCRYPT{0x25, 0x0E};
inline constexpr sp::Cmd PAD_WEXO_RANDOM{0x25, 0x0F};
inline constexpr sp::Cmd PAD_DUKPT_LOAD{0x25, 0x11};
inline constexpr sp::Cmd PAD_DUKPT_MAC{0x25, 0x12};
inline constexpr sp::Cmd PAD_DUKPT_DATA{0x25, 0x13};
inline constexpr sp::Cmd PAD_KEY_BY_ID{0x25, 0x20};
inline constexpr sp::Cmd PAD_KEY_INFO{0x25, 0x21};
inline constexpr sp::Cmd PAD_KEY_DELETE{0x25, 0x22};
inline constexpr sp::Cmd PAD_DATA_CODE{0x25, 0x23};
inline constexpr sp::Cmd PAD_SET_ALG{0x25, 0x24};
inline constexpr sp::Cmd PAD_GET_ALG{0x25, 0x25};
inline constexpr sp::Cmd PAD_SM2_GENERATE{0x25, 0x26};
inline constexpr sp::Cmd PAD_SM2_EXPORT{0x25, 0x27};
inline constexpr sp::Cmd PAD_SM2_ENCRYPT{0x25, 0x28};
inline constexpr sp::Cmd PAD_SM2_DECRYPT{0x25, 0x29};
inline constexpr sp::Cmd PAD_RSA_GENERATE{0x25, 0x2A};
inline constexpr sp::Cmd PAD_RSA_EXPORT{0x25, 0x2B};
inline constexpr sp::Cmd PAD_SM2_LOAD{0x25, 0x2C};
inline constexpr sp::Cmd PAD_RSA_LOAD{0x25, 0x2D};
inline constexpr sp::Cmd PAD_RSA_PUBLIC{0x25, 0x2E};
inline constexpr sp::Cmd PAD_RSA_PRIVATE{0x25, 0x2F};
inline constexpr sp::Cmd PAD_PIN_START{0x65, 0x00};
inline constexpr sp::Cmd PAD_LAYOUT{0x65, 0x01};
inline constexpr sp::Cmd PAD_CANCEL{0x65, 0x02};  // also sdkPadClose of the MPOS session
inline constexpr sp::Cmd PAD_SET_LAYOUT{0x65, 0x03};
inline constexpr sp::Cmd PAD_PIN_BLOCK{0x65, 0x04};
inline constexpr sp::Cmd PAD_OFFLINE_PLAIN{0x65, 0x05};
inline constexpr sp::Cmd PAD_OFFLINE_CIPHER{0x65, 0x06};
inline constexpr sp::Cmd PAD_KEY_VALUE{0x65, 0x07};
inline constexpr sp::Cmd PAD_DUKPT_PIN{0x65, 0x08};
inline constexpr sp::Cmd PAD_LOAD_MASTER{0x65, 0x09};
inline constexpr sp::Cmd PAD_LOAD_WORKING{0x65, 0x0A};
inline constexpr sp::Cmd PAD_SET_PARAM{0x65, 0x0B};
inline constexpr sp::Cmd PAD_SM4_WORKING{0x65, 0x0C};
inline constexpr sp::Cmd PAD_SM4_MASTERS{0x65, 0x0D};
inline constexpr sp::Cmd PAD_ACTIVATE{0x65, 0x0E};
inline constexpr sp::Cmd PAD_ENCRYPT_NEW{0x65, 0x0F};
inline constexpr sp::Cmd PAD_MAC_ENCRYPT{0x65, 0x10};
inline constexpr sp::Cmd PAD_TEXT_PIN_BLOCK{0x65, 0x11};
inline constexpr sp::Cmd PAD_KEY_PAIR{0x65, 0x12};
inline constexpr sp::Cmd PAD_TRANSFER_INIT{0x65, 0x13};
inline constexpr sp::Cmd PAD_SET_R2{0x65, 0x14};
inline constexpr sp::Cmd PAD_PIN_START_NEW{0x65, 0x50};
}  // namespace cmd

namespace pad {

// The shorter of strlen(text) and limit + 1, so a text without a terminator is never read past limit.
std::size_t boundedLength(const u8* text, std::size_t limit);

// Internal forms with the output capacity stated (the exported ones pass the header's).
s32 mac(u8 index, u8 mode, const u8* data, u32 len, u8* mac, std::size_t cap, u32* macLen);
s32 encryptData(u8 index, u8 mode, u32 len, const u8* data, u8* out, std::size_t cap);
s32 pinBlock(u8 keyIndex, const u8* pan, u32 panLen, u8 p3, u8 p4, u8* block, std::size_t cap, u32* blockLen);

}  // namespace pad
