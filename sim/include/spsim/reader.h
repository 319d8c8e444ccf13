// A cursor over a request's data for the simulator's families: every read is checked, and a
// short request leaves the reader failed instead of reading past the data.
#pragma once
#include <cstdint>

#include "spsim/sim.h"

namespace spsim {

class Reader {
public:
    explicit Reader(const Bytes& d) : d_(d) {}
    std::uint8_t u8() { return take(1) ? d_[pos_ - 1] : 0; }
    std::uint16_t be16() {
        if (!take(2)) return 0;
        return static_cast<std::uint16_t>(d_[pos_ - 2] << 8 | d_[pos_ - 1]);
    }
    std::uint32_t be32() {
        if (!take(4)) return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 4; i > 0; --i) v = v << 8 | d_[pos_ - i];
        return v;
    }
    Bytes bytes(std::size_t n) {
        if (!take(n)) return {};
        return Bytes(d_.begin() + static_cast<std::ptrdiff_t>(pos_ - n),
                     d_.begin() + static_cast<std::ptrdiff_t>(pos_));
    }
    Bytes rest() { return bytes(d_.size() - pos_); }
    bool ok() const { return ok_; }
    // True when every byte was read and nothing was missing.
    bool done() const { return ok_ && pos_ == d_.size(); }

private:
    bool take(std::size_t n) {
        if (!ok_ || n > d_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const Bytes& d_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

inline void put16(Bytes& b, std::size_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace spsim
