// The data of GET PROCESSING OPTIONS, as both flows send it: template 83 around the PDOL data.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace gpo {
inline constexpr std::size_t kDataMax = 3 + 252;

// Template 83 around the PDOL data the dictionary holds (built into 9F38; empty when the card has no
// PDOL) into out of kDataMax bytes; false when it does not fit.
bool pdolData(u8* out, std::size_t* len);
}  // namespace gpo
