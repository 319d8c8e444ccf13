// Command codes of the card-reader families.
#pragma once
#include "link/exchange.h"

namespace cmd {
// Contact card (class 0x01).
inline constexpr sp::Cmd ICC_RESET{0x01, 0x01};
inline constexpr sp::Cmd ICC_POWER_DOWN{0x01, 0x02};
inline constexpr sp::Cmd ICC_POWER_ON{0x01, 0x03};
inline constexpr sp::Cmd ICC_STATUS{0x01, 0x05};
inline constexpr sp::Cmd ICC_RESET_EXT{0x01, 0x08};
inline constexpr sp::Cmd ICC_RESET_EXT_T{0x01, 0x11};  // the reader behind the external port
inline constexpr sp::Cmd ICC_APDU{0x01, 0x54};
// Contactless reader (class 0x50).
inline constexpr sp::Cmd RF_CPU_RESET{0x50, 0x00};
inline constexpr sp::Cmd RF_POWER_ON{0x50, 0x01};
inline constexpr sp::Cmd RF_POWER_DOWN{0x50, 0x02};
inline constexpr sp::Cmd RF_SEARCH{0x50, 0x03};
inline constexpr sp::Cmd RF_APDU{0x50, 0x04};
inline constexpr sp::Cmd RF_MOVE_CARD{0x50, 0x05};
inline constexpr sp::Cmd RF_CARD_TYPE{0x50, 0x0C};
inline constexpr sp::Cmd RF_IDCARD_UID{0x50, 0x0D};
inline constexpr sp::Cmd RF_EMULATION_DATA{0x50, 0x0F};
inline constexpr sp::Cmd RF_FELICA_TIME{0x50, 0x2F};
inline constexpr sp::Cmd RF_PICC_UID{0x50, 0x30};
// Identity-card reader on the field (class 0x10).
inline constexpr sp::Cmd ID_POWER_ON{0x10, 0x00};
inline constexpr sp::Cmd ID_RESET{0x10, 0x01};
inline constexpr sp::Cmd ID_READ_DATA{0x10, 0x02};
inline constexpr sp::Cmd ID_HALT{0x10, 0x03};
inline constexpr sp::Cmd ID_READ_INFO{0x10, 0x04};
inline constexpr sp::Cmd ID_POWER_OFF{0x10, 0x05};
}  // namespace cmd
