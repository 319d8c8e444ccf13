// The CRC cores under both libraries' checksum entry points.
#pragma once
#include "tarvix/types.h"

namespace crypto {
// 0 for a null buffer.
s32 crc16(const u8* data, u32 len, u16 init);
u32 crc32(const u8* data, u32 len, u32 previous);
}  // namespace crypto
