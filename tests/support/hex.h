// Hex text <-> bytes for test tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {
// "02 00 02 0C00" -> bytes; spaces are ignored.
std::vector<std::uint8_t> fromHex(const std::string& text);
// bytes -> "02 00 02" (upper case, single spaces).
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const std::vector<std::uint8_t>& v) { return toHex(v.data(), v.size()); }
}  // namespace testsupport
