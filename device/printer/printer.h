// Command codes of the printer family and the package routines its operations are built on.
#pragma once
#include "link/exchange.h"

namespace cmd {
inline constexpr sp::Cmd PRN_STATUS{0x60, 0x00};
inline constexpr sp::Cmd PRN_SPEED{0x60, 0x01};
inline constexpr sp::Cmd PRN_ROW_GAP{0x60, 0x02};
inline constexpr sp::Cmd PRN_FONT_SIZE{0x60, 0x03};
inline constexpr sp::Cmd PRN_ALIGN{0x60, 0x04};
inline constexpr sp::Cmd PRN_FONT_LIB{0x60, 0x05};
inline constexpr sp::Cmd PRN_OPEN_BOX{0x60, 0x06};
inline constexpr sp::Cmd PRN_COVER{0x60, 0x07};
inline constexpr sp::Cmd PRN_GRAY{0x60, 0x08};
inline constexpr sp::Cmd PRN_CUTTER{0x60, 0x09};
inline constexpr sp::Cmd PRN_INFO{0x60, 0x0A};
inline constexpr sp::Cmd PRN_CONTINUE{0x60, 0x0B};
inline constexpr sp::Cmd PRN_SELECT_ID{0x60, 0x0F};
inline constexpr sp::Cmd PRN_FORWARD{0x60, 0x10};
inline constexpr sp::Cmd PRN_STR{0x60, 0x11};
inline constexpr sp::Cmd PRN_BITMAP{0x60, 0x12};
inline constexpr sp::Cmd PRN_TYPE{0x60, 0x14};
inline constexpr sp::Cmd PRN_LABEL_LENGTH{0x60, 0x15};
// The label printer shares these codes with the external port; the SP tells them apart by its
// external-port mode (0C 34) and by the body's sub-command byte.
inline constexpr sp::Cmd LABEL_PACKAGE{0x0C, 0x35};
inline constexpr sp::Cmd LABEL_STATUS{0x0C, 0x36};
inline constexpr sp::Cmd LABEL_CONTROL{0x0C, 0x37};
}  // namespace cmd

extern "C" {
// The Bluetooth printer's streaming counters: packages handed to sdkBluePri, and the length kept
// between them. Initialisation and releasePrintBuff start them afresh.
extern u32 prIn;
extern u32 preLen;
}

namespace prn {

// Zeroes the streaming counters, so that a re-initialised link starts its first print stream afresh.
void resetStreams();

inline constexpr s32 kNoRoom = -1;  // the buffer query: 1,152 free bytes or fewer

// One raster package; the free-byte count lands in *room whatever the status (0 when absent).
s32 bitmapPackage(const u8* data, u32 len, u32* room);
// The free-buffer query: 0 room, kNoRoom, or a code.
s32 checkRoom();

}  // namespace prn
