// A UART's bit rate on a pty, which has none: bytes read from the library are held until they
// would have crossed the wire, and bytes for the library are written out no sooner than the wire
// would have carried them (ten bits a byte: start, eight data, stop). Receive and send each keep
// their own timeline, as a full-duplex line does. Unpaced (rate 0) it passes everything at once.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "spsim/sim.h"

namespace spsim {

class PacedLine {
public:
    using Clock = std::chrono::steady_clock;
    // Waits until the given time unless the endpoint is stopping (then false).
    using WaitUntil = std::function<bool(Clock::time_point)>;
    // Writes bytes to the library's side at once.
    using Write = std::function<void(const std::uint8_t*, std::size_t)>;

    // May be set while the endpoint's thread runs.
    void setBaud(std::uint32_t baud) { baud_ = baud; }
    std::uint32_t baud() const { return baud_; }
    // How long n bytes take on the wire.
    Clock::duration wireTime(std::size_t n) const;

    // n bytes were just read from the library: returns once their last byte would have arrived.
    bool received(std::size_t n, const WaitUntil& waitUntil);
    // Sends bytes for the library, each written once the wire would have delivered it.
    bool send(const Bytes& bytes, const Write& write, const WaitUntil& waitUntil);
    // Bytes taken from and given to the library so far, paced or not.
    std::uint64_t bytesIn() const { return in_; }
    std::uint64_t bytesOut() const { return out_; }

private:
    std::atomic<std::uint32_t> baud_{0};
    std::atomic<std::uint64_t> in_{0}, out_{0};
    Clock::time_point rxFree_{}, txFree_{};
};

}  // namespace spsim
