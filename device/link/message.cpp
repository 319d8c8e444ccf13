// Request and response bodies: the builder that refuses instead of overrunning, and the reader
// whose every accessor is bounded by what arrived and by what the caller owns.
#include <cstring>

#include "common/crypto/wipe.h"
#include "link/exchange.h"

namespace sp {

Request::~Request() {
    if (secret_) crypto::wipe(buf_, len_);
}

Response::~Response() {
    if (secret_) crypto::wipe(buf_, sizeof buf_);
}

bool Request::room(std::size_t n) {
    if (overflow_ || n > kMsgBuf - len_) {
        overflow_ = true;
        return false;
    }
    return true;
}

Request& Request::u8(std::uint8_t v) {
    if (room(1)) buf_[len_++] = v;
    return *this;
}

Request& Request::be16(std::uint16_t v) {
    if (room(2)) {
        buf_[len_++] = static_cast<std::uint8_t>(v >> 8);
        buf_[len_++] = static_cast<std::uint8_t>(v);
    }
    return *this;
}

Request& Request::be32(std::uint32_t v) {
    if (room(4)) {
        for (int shift = 24; shift >= 0; shift -= 8) buf_[len_++] = static_cast<std::uint8_t>(v >> shift);
    }
    return *this;
}

Request& Request::bytes(const void* p, std::size_t n) {
    if (n == 0) return *this;
    if (p == nullptr) {
        overflow_ = true;
        return *this;
    }
    if (room(n)) {
        std::memcpy(buf_ + len_, p, n);
        len_ += n;
    }
    return *this;
}

bool Response::u8(std::size_t offset, std::uint8_t* out) const {
    if (out == nullptr || !has(offset, 1)) return false;
    *out = buf_[offset];
    return true;
}

bool Response::be16(std::size_t offset, std::uint16_t* out) const {
    if (out == nullptr || !has(offset, 2)) return false;
    *out = static_cast<std::uint16_t>((buf_[offset] << 8) | buf_[offset + 1]);
    return true;
}

bool Response::be32(std::size_t offset, std::uint32_t* out) const {
    if (out == nullptr || !has(offset, 4)) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | buf_[offset + i];
    *out = v;
    return true;
}

s32 Response::copy(std::size_t offset, std::size_t n, void* dst, std::size_t dstSize) const {
    if (!has(offset, n)) return SDK_RECVERR;
    if (n > dstSize || (n > 0 && dst == nullptr)) return SDK_PARAMERR;
    if (n > 0) std::memcpy(dst, buf_ + offset, n);
    return 0;
}

s32 Response::copyData(void* dst, std::size_t dstSize, u32* outLen) const {
    if (len_ == 0) return SDK_RECVERR;
    s32 ret = copy(1, len_ - 1, dst, dstSize);
    if (ret == 0 && outLen != nullptr) *outLen = static_cast<u32>(len_ - 1);
    return ret;
}

s32 Response::copyPrefixed(std::size_t countBytes, void* dst, std::size_t limit, s32* len) const {
    // A status-only answer reads as count 0, as the cleared receive buffer would give.
    std::size_t n = 0;
    if (has(1, countBytes)) {
        for (std::size_t i = 0; i < countBytes; ++i) n = (n << 8) | buf_[1 + i];
    }
    *len = static_cast<s32>(n);
    if (n > limit) return SDK_RECVERR;
    if (n == 0) return 0;
    // A count the SP claims beyond what it sent is refused too, never read past the body.
    return copy(1 + countBytes, n, dst, limit);
}

}  // namespace sp
