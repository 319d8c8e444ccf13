// Commands only the virtual SP knows (its test class 7E): cards put in and taken out while it runs.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace tool {

inline constexpr u8 kSimField = 0xFF;  // the contactless field, for simPlaceCard

// Puts a card of the kind into contact slot 0..3 or the field (kSimField; its cards leave first);
// an empty kind takes the slot's card out. Reports on stderr and returns the exit code.
int simPlaceCard(const char* what, u8 where, const std::string& kind);

}  // namespace tool
