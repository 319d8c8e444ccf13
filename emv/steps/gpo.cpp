/*
 * Wraps the PDOL data in template 83 for GET PROCESSING OPTIONS.
 */
#include "steps/gpo.h"

#include <cstring>

#include "data/dict.h"

namespace gpo {
bool pdolData(u8* out, std::size_t* len) {
    const std::size_t n = dict::present(PDOL_9F38) ? static_cast<std::size_t>(_gtDataDict[PDOL_9F38].len) : 0;
    std::size_t at = 0;
    out[at++] = 0x83;
    // 200 bytes of data need the two-byte length 81 C8, 100 bytes just 64.
    if (n >= 0x80) out[at++] = 0x81;
    out[at++] = static_cast<u8>(n);
    if (n > kDataMax - at) return false;
    if (n > 0) std::memcpy(out + at, dict::value(PDOL_9F38), n);
    *len = at + n;
    return true;
}
}  // namespace gpo
