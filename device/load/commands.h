// Command codes of the boot loader and key provisioning, and the boot-loader
// exchange shared by the direct commands and their external-port twins.
#pragma once
#include "link/exchange.h"

namespace cmd {
// Boot loader: pairs of ASCII letters.
inline constexpr sp::Cmd BOOT_JUMP{'J', 'U'};
inline constexpr sp::Cmd BOOT_LOAD_APP{'A', 'P'};
inline constexpr sp::Cmd BOOT_LOAD_FONT{'L', 'I'};
inline constexpr sp::Cmd BOOT_LOAD_SIZE{'L', 'E'};
inline constexpr sp::Cmd BOOT_LOAD_DATA{'D', 'A'};
inline constexpr sp::Cmd BOOT_EXIT{'E', 'X'};  // check after a download, else jump to the application
inline constexpr sp::Cmd BOOT_SHAKE{'O', 'O'};

// Application-side command the probe uses to tell the application from the boot loader.
inline constexpr sp::Cmd SYS_FIRMWARE_VERSION{0x0C, 0x01};

// Key provisioning.
inline constexpr sp::Cmd KEY_PUB_ENC_DATA{0x25, 0x07};
inline constexpr sp::Cmd KEY_DOWNLOAD{0x25, 0x08};
inline constexpr sp::Cmd KEY_REQUEST_UNLOCK{0x25, 0x09};
inline constexpr sp::Cmd KEY_UNLOCK{0x25, 0x0A};
inline constexpr sp::Cmd KEY_DEV_KEY{0x25, 0x0B};
inline constexpr sp::Cmd KEY_DOWNLOAD_PUB{0x25, 0x0C};
inline constexpr sp::Cmd KEY_READ_PUB{0x25, 0x0D};
inline constexpr sp::Cmd SN_SET_CUSTOMER{0x23, 0x05};
inline constexpr sp::Cmd SN_DOWNLOAD{0x23, 0x07};
inline constexpr sp::Cmd KEY_PUK_STATUS{0x0C, 0x33};
inline constexpr sp::Cmd CUSTOMER_KEY_VERIFY{0x0C, 0x54};
inline constexpr sp::Cmd CUSTOMER_KEY_MODIFY{0x0C, 0x55};
}  // namespace cmd

namespace load {

inline constexpr u32 kSizeTimeoutMs = 20000;
inline constexpr u32 kJumpAppTimeoutMs = 100;
inline constexpr u32 kOnBootTimeoutMs = 50;
inline constexpr u32 kVersionTimeoutMs = 2000;
inline constexpr u32 kBlock = 1024;

// One boot-loader exchange: straight to the SP (direct), or to the device behind its external
// port (sp::portExchange, sp::tunnel in link/port/tunnel.h).
using Exchange = s32 (*)(sp::Cmd c, const sp::Request& r, u32 timeoutMs, sp::Response& rsp);
s32 direct(sp::Cmd c, const sp::Request& r, u32 timeoutMs, sp::Response& rsp);

// Exchange and the load family's mapping.
s32 command(Exchange x, sp::Cmd c, const sp::Request& r, u32 timeoutMs);
// The same through the external port, enabled for this command and disabled again on every path.
s32 tunnelled(sp::Cmd c, const sp::Request& r);

// The boot-loader handshake over either exchange.
s32 shakeHand(Exchange x, u32 timeoutMs);

}  // namespace load
