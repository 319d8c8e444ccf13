// SHA-1 and SHA-256 on the processor's hash instructions, where it has them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

// Compress whole blocks on the instructions; false (nothing done) where there are none.
bool sha1Hardware(std::uint32_t h[5], const std::uint8_t* block, std::size_t blocks);
bool sha256Hardware(std::uint32_t h[8], const std::uint8_t* block, std::size_t blocks);
// Whether this processor has the instructions for both.
bool shaHardwareAvailable();
// Tests: take the portable code even where the processor has the instructions.
void shaUsePortable(bool on);

}  // namespace crypto
