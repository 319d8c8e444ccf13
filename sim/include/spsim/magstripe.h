// State of the virtual magnetic stripe head.
#pragma once
#include <string>

#include "spsim/sim.h"

namespace spsim {

inline constexpr std::uint8_t kMagNoSwipe = 0x01;
inline constexpr std::uint8_t kMagNotOpen = 0x02;

struct MagHead {
    bool open = false;
    bool swiped = false;
    std::string tracks[3];             // as read, with the end sentinel
    std::uint8_t forcedStatus = 0x00;  // status of the read answer, its tracks still sent
    int reads = 0;
};

// A card swiped through the head: texts without sentinels (an end sentinel is added).
void swipe(Sim& sim, const std::string& track1, const std::string& track2, const std::string& track3);

}  // namespace spsim
