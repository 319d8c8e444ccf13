// What the DESFire entry points need beyond the exported operations: the reads with the number
// of bytes that arrived, so the host receives only those.
#pragma once
#include <cstddef>

#include "tarvix/desfire.h"

namespace cards {

enum class DesfireRead { kData, kRecords, kDataExtend, kRecordsExtend };

// One read (mode ignored for the plain ones) into out; *got (when given) receives the number of
// data bytes copied.
s32 desfireRead(DesfireRead which, u8 file, u8 mode, const u8* first, const u8* count, u8* out, u32* got);

}  // namespace cards
