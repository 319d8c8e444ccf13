// One framed exchange with the SP over UART port 3, for the ping command and the demo.
#pragma once
#include <cstdint>

namespace tool {
// Sends command cls/num with data on port 3 and receives the body; result its length or a code.
int pingSp(std::uint8_t cls, std::uint8_t num, const std::uint8_t* data, std::uint32_t size, std::uint8_t* body,
           std::uint32_t timeoutMs);
}  // namespace tool
