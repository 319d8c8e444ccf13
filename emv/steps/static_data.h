// The static data to be authenticated, collected while the records are read.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace oda {
// Appends n bytes; beyond the 2048-byte area nothing more is kept and the data is marked unusable.
void appendStatic(const u8* p, std::size_t n);
// False once the card listed data the area cannot hold, or a record that cannot be authenticated.
bool staticDataUsable();
void markStaticDataUnusable();
void resetStaticData();
}  // namespace oda
