// The pty endpoint's pace: see spsim/paced_line.h.
#include "spsim/paced_line.h"

#include <algorithm>

namespace spsim {
namespace {
constexpr std::uint64_t kBitsPerByte = 10;
// Bytes go out in slices of about this much wire time: fine enough that the library sees a
// stream, coarse enough that the writes cost little.
constexpr std::chrono::microseconds kSlice{250};
}  // namespace

PacedLine::Clock::duration PacedLine::wireTime(std::size_t n) const {
    const std::uint64_t baud = baud_;
    if (baud == 0) return Clock::duration::zero();
    // Rounded up: never faster than the line.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds((static_cast<std::uint64_t>(n) * kBitsPerByte * 1000000000ull + baud - 1) / baud));
}

bool PacedLine::received(std::size_t n, const WaitUntil& waitUntil) {
    in_ += n;
    if (baud_ == 0 || n == 0) return true;
    rxFree_ = std::max(rxFree_, Clock::now()) + wireTime(n);
    return waitUntil(rxFree_);
}

bool PacedLine::send(const Bytes& bytes, const Write& write, const WaitUntil& waitUntil) {
    if (bytes.empty()) return true;
    out_ += bytes.size();
    const std::uint32_t baud = baud_;
    if (baud == 0) {
        write(bytes.data(), bytes.size());
        return true;
    }
    const std::size_t slice =
        std::max<std::size_t>(1, static_cast<std::size_t>(kSlice.count()) * baud / kBitsPerByte / 1000000);
    Clock::time_point at = std::max(txFree_, Clock::now());
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(slice, bytes.size() - done);
        at += wireTime(n);
        if (!waitUntil(at)) return false;
        write(bytes.data() + done, n);
        done += n;
    }
    txFree_ = at;
    return true;
}

}  // namespace spsim
