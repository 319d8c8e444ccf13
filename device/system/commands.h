// Command codes of the system family and the internals its files share.
#pragma once
#include "link/exchange.h"

namespace cmd {
inline constexpr sp::Cmd SYS_FIRMWARE_VER{0x0C, 0x01};
inline constexpr sp::Cmd SYS_SET_LED{0x0C, 0x05};
inline constexpr sp::Cmd SYS_BT_NAME{0x0C, 0x06};
inline constexpr sp::Cmd SYS_BAUD_RATE{0x0C, 0x07};
inline constexpr sp::Cmd SYS_DEVICE_RAND{0x0C, 0x20};
inline constexpr sp::Cmd SYS_FIRST_RUN{0x0C, 0x23};
inline constexpr sp::Cmd SYS_HANDSHAKE{0x0C, 0x30};
inline constexpr sp::Cmd SYS_BEEP{0x0C, 0x31};
inline constexpr sp::Cmd SYS_SP_STATUS{0x0C, 0x32};
inline constexpr sp::Cmd SYS_RTC_GET{0x0C, 0x37};
inline constexpr sp::Cmd SYS_RTC_SET{0x0C, 0x38};
inline constexpr sp::Cmd SYS_DEVINFO_GET{0x0C, 0x39};
inline constexpr sp::Cmd SYS_DEVINFO_SET{0x0C, 0x40};
inline constexpr sp::Cmd SYS_USERINFO_SET{0x0C, 0x50};
inline constexpr sp::Cmd SYS_USERINFO_GET{0x0C, 0x51};
inline constexpr sp::Cmd SYS_BEEP_ON{0x0C, 0x52};
inline constexpr sp::Cmd SYS_BEEP_FREQ{0x0C, 0x53};
inline constexpr sp::Cmd SYS_CUSTOMER_SN{0x23, 0x06};
inline constexpr sp::Cmd SYS_SN{0x23, 0x08};
inline constexpr sp::Cmd BOOT_DEV_NAME{0x44, 0x49};
inline constexpr sp::Cmd SYS_LINK_TEST{0x00, 0x00};
}  // namespace cmd

namespace sys {

inline constexpr u32 kFirmwareVerTimeoutMs = 2000;
inline constexpr std::size_t kDataMax = sp::kMsgBuf - 1;  // result bytes after the status byte: 3087

// LED control of tag 2, through its driver's files.
s32 setLedByFiles(u8 flags, s32 on);

}  // namespace sys
