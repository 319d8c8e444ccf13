// The fixed session both SCP03 fuzz targets start from: the static keys and challenges of the
// channel's own tests, the keys derived and the counter set.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "link/channel/channel.h"
#include "tarvix/scp03.h"

namespace fuzzscp03 {

inline constexpr std::uint8_t kEnc[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                          0x99, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
inline constexpr std::uint8_t kMac[16] = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                          0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
inline constexpr std::uint8_t kHost[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
inline constexpr std::uint8_t kCard[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

inline void start(u32 counter) {
    if (DeriveKeys(kEnc, kMac, kHost, kCard) != 0) abort();
    channel::session().count = counter;
}

}  // namespace fuzzscp03
