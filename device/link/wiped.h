// Exchanges whose answers carry secrets (PIN blocks, KSNs, clear or deciphered card data): the
// answer is wiped when the operation ends, with the output rule still visible at the call site.
// The PIN pad, the magnetic stripe and the MPOS session write their rows on these.
#pragma once
#include "common/crypto/wipe.h"
#include "link/exchange.h"

namespace sp {

// A response whose bytes are wiped when it goes out of scope.
class WipedResponse : public Response {
public:
    WipedResponse() = default;
    ~WipedResponse() { crypto::wipe(raw(), capacity()); }
    WipedResponse(const WipedResponse&) = delete;
    WipedResponse& operator=(const WipedResponse&) = delete;
};

// sp::call with the answer wiped afterwards; the output rule stays visible at the call site.
template <class Output>
s32 callWiped(Cmd c, const Request& r, u32 timeoutMs, StatusMap map, Output o) {
    return call<WipedResponse>(c, r, timeoutMs, map, o);
}

// All bytes after the status into dst (cap bytes): SDK_RECVERR when they do not fit, nothing written.
// With some set, an answer with nothing after its status is SDK_RECVERR too: an operation that hands
// back no length would leave the caller's old bytes standing as its result.
struct RestOut {
    void* dst;
    std::size_t cap;
    u32* len;
    bool some;
    s32 operator()(const Response& r) const {
        if (r.length() == 0 || r.dataLength() > cap || (some && r.dataLength() == 0)) return SDK_RECVERR;
        s32 ret = r.copy(1, r.dataLength(), dst, cap);
        if (ret == 0 && len != nullptr) *len = static_cast<u32>(r.dataLength());
        return ret;
    }
};
inline RestOut rest(void* dst, std::size_t cap, u32* len = nullptr) { return RestOut{dst, cap, len, false}; }
inline RestOut someRest(void* dst, std::size_t cap, u32* len = nullptr) { return RestOut{dst, cap, len, true}; }

// A length of n bytes (1 or 2, big-endian) after the status, then that many bytes into dst.
struct CountedOut {
    std::size_t lengthBytes;
    u8* dst;
    std::size_t cap;
    u32* len;
    s32 operator()(const Response& r) const {
        s32 n = 0;
        s32 ret = r.copyPrefixed(lengthBytes, dst, cap, &n);
        if (len != nullptr) *len = static_cast<u32>(n);
        return ret;
    }
};
inline CountedOut counted(std::size_t lengthBytes, u8* dst, std::size_t cap, u32* len) {
    return CountedOut{lengthBytes, dst, cap, len};
}

// Exactly n bytes after the status (more may follow), else SDK_RECVERR.
inline FieldOut fixed(void* dst, std::size_t n) { return field(1, n, dst, n); }

}  // namespace sp
