// The simulator's keypad and stripe head as the PIN pad and card commands drive them.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace tool {

inline constexpr u8 kSimKeys = 0x10;   // presses on the virtual keypad
inline constexpr u8 kSimSwipe = 0x11;  // a swipe: track 1, 0, track 2, 0, track 3

// True when the SP is the virtual one (its firmware version says so).
bool onSimulator();
// One test command of the virtual SP (class 7E) with data; its answer is not looked at.
void simFeed(u8 num, const std::string& data);

}  // namespace tool
