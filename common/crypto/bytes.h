// Big-endian loads and stores shared by the block ciphers and hashes.
#pragma once
#include <cstdint>

namespace crypto {
// Builds and splits big-endian words one byte at a time, so buffers need no alignment and the
// host's byte order plays no part; the 64-bit forms join two 32-bit ones, high half first.
inline std::uint32_t loadBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void storeBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
inline std::uint64_t loadBe64(const std::uint8_t* p) { return (std::uint64_t(loadBe32(p)) << 32) | loadBe32(p + 4); }
inline void storeBe64(std::uint8_t* p, std::uint64_t v) {
    storeBe32(p, std::uint32_t(v >> 32));
    storeBe32(p + 4, std::uint32_t(v));
}
// The mask turns the counter-shift for n = 0 from an undefined 32 into 0.
inline std::uint32_t rotl32(std::uint32_t v, int n) { return (v << n) | (v >> ((32 - n) & 31)); }
inline std::uint32_t rotr32(std::uint32_t v, int n) { return (v >> n) | (v << ((32 - n) & 31)); }
}  // namespace crypto
