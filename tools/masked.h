// Card answers as the tool prints them: hexadecimal, with every PAN inside cut to its first 6 and
// last 4 digits.
#pragma once
#include <cstddef>
#include <string>

#include "tarvix/types.h"

namespace tool {

// "6F 1A 84 ..."; the digits between the first 6 and the last 4 of a PAN (in 5A, 57, 9F6B and the
// track 1 data 56) are shown as '*'. The status word and anything that does not parse are shown as
// they are.
std::string maskedHex(const u8* p, std::size_t n);

}  // namespace tool
