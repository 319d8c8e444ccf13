// The SP exchange helper: every command operation of the device library is written on it.
//
// Usage
//   A command operation is one line per table row:
//     int sdkIccPowerOn(u8 slot) {
//         return sp::call(cmd::ICC_POWER_ON, sp::req(slot), sp::kDefaultTimeout, processIcSpRet);
//     }
//   Request bodies: sp::req(u8, sp::be16(x), sp::be32(y), sp::bytes(p, n), ...) or the builder
//   sp::Request().u8(a).be16(b).bytes(p, n). A body over 3088 bytes is refused (SDK_PARAMERR),
//   never truncated. Plain integers other than one-byte types must be wrapped (be16/be32).
//   Outputs, with the rule visible at the call site:
//     sp::call(c, r, t, map, sp::onSuccess(sp::data(out, outSize, &outLen)));  // copied only when s = 0
//     sp::call(c, r, t, map, sp::always(sp::field(1, 2, out, outSize)));     // copied whatever s
//   An output is any callable int(const sp::Response&) returning 0 or a code; ready-made ones:
//   sp::data (result bytes 1..L-1), sp::field (n bytes from offset k). Every accessor of
//   sp::Response is checked against the received length and the caller's stated size.
//   Secret request or response bytes (keys, PIN blocks, deciphered tracks): sp::req(...).secret()
//   makes every frame dump of that exchange show the length and "**".
//   Anything unusual: sp::exchange(c, r, timeout, rsp) runs open/send/receive/close and leaves
//   the body in rsp for the caller to map.
//   Each family declares its command codes in namespace cmd in its own header:
//     namespace cmd { inline constexpr sp::Cmd ICC_POWER_ON{0x01, 0x03}; }
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "link/frame.h"
#include "tarvix/errors.h"
#include "tarvix/link.h"
#include "tarvix/types.h"

namespace sp {

inline constexpr u32 kDefaultTimeout = 3500;

// A command code in wire order: class first (01 54 = class 0x01, number 0x54).
struct Cmd {
    std::uint8_t cls;
    std::uint8_t num;
};

using StatusMap = s32 (*)(u8 status);
// Every family's mapping has one shape: status 0 is success, any other s is base - s.
inline s32 mapStatus(s32 base, u8 status) { return status == 0 ? 0 : base - static_cast<s32>(status); }

struct Be16 {
    std::uint16_t v;
};
struct Be32 {
    std::uint32_t v;
};
struct Bytes {
    const void* p;
    std::size_t n;
};
inline Be16 be16(std::uint16_t v) { return Be16{v}; }
inline Be32 be32(std::uint32_t v) { return Be32{v}; }
inline Bytes bytes(const void* p, std::size_t n) { return Bytes{p, n}; }

// Request body builder; once a put would overrun, the request is marked bad and stays so.
class Request {
public:
    Request() = default;
    Request(const Request&) = default;
    Request& operator=(const Request&) = default;
    // A secret request's bytes do not outlive it.
    ~Request();
    Request& u8(std::uint8_t v);
    Request& be16(std::uint16_t v);
    Request& be32(std::uint32_t v);
    Request& bytes(const void* p, std::size_t n);
    // Request and response of this exchange are secret: dumps show length and "**".
    Request& secret() {
        secret_ = true;
        return *this;
    }

    Request& add(std::uint8_t v) { return u8(v); }
    Request& add(Be16 v) { return be16(v.v); }
    Request& add(Be32 v) { return be32(v.v); }
    Request& add(Bytes v) { return bytes(v.p, v.n); }

    bool ok() const { return !overflow_; }
    bool isSecret() const { return secret_; }
    const std::uint8_t* data() const { return buf_; }
    std::size_t size() const { return len_; }

private:
    bool room(std::size_t n);
    std::uint8_t buf_[kMsgBuf];
    std::size_t len_ = 0;
    bool overflow_ = false;
    bool secret_ = false;
};

template <class A>
inline constexpr bool kReqArg = std::is_same_v<A, Be16> || std::is_same_v<A, Be32> || std::is_same_v<A, Bytes> ||
                                (std::is_integral_v<A> && sizeof(A) == 1);

template <class... A>
Request req(const A&... args) {
    static_assert((kReqArg<A> && ...), "request fields: one-byte values, sp::be16, sp::be32 or sp::bytes");
    Request r;
    (r.add(args), ...);
    return r;
}

// A received response body; byte 0 is the status byte.
class Response {
public:
    Response() = default;
    Response(const Response&) = default;
    Response& operator=(const Response&) = default;
    // A response that answered a secret request is wiped with it, whatever it held.
    ~Response();
    void markSecret() { secret_ = true; }
    // Body length (status byte included); 0 before a response arrived.
    std::size_t length() const { return len_; }
    std::uint8_t status() const { return len_ > 0 ? buf_[0] : 0; }
    // Result data after the status byte.
    std::size_t dataLength() const { return len_ > 0 ? len_ - 1 : 0; }
    bool has(std::size_t offset, std::size_t n) const { return offset <= len_ && n <= len_ - offset; }
    // Accessors by body offset; false (output untouched) when the bytes did not arrive.
    bool u8(std::size_t offset, std::uint8_t* out) const;
    bool be16(std::size_t offset, std::uint16_t* out) const;
    bool be32(std::size_t offset, std::uint32_t* out) const;
    // Pointer to n received bytes at offset, nullptr when they did not all arrive.
    const std::uint8_t* at(std::size_t offset, std::size_t n) const { return has(offset, n) ? buf_ + offset : nullptr; }
    // Copies n bytes from offset into dst (dstSize bytes): SDK_RECVERR when they did not arrive,
    // SDK_PARAMERR when dst is too small (nothing written in either case), else 0.
    s32 copy(std::size_t offset, std::size_t n, void* dst, std::size_t dstSize) const;
    // Copies the result data (bytes 1..L-1) and stores its length in *outLen when given.
    s32 copyData(void* dst, std::size_t dstSize, u32* outLen = nullptr) const;
    // A count of countBytes (1 or 2, big-endian; 0 when absent) after the status byte, then that many
    // bytes: stores the count in *len, then SDK_RECVERR without copying when it is above limit or more
    // than arrived; else copies them into dst.
    s32 copyPrefixed(std::size_t countBytes, void* dst, std::size_t limit, s32* len) const;

    // For the receive side only.
    std::uint8_t* raw() { return buf_; }
    std::size_t capacity() const { return kMsgBuf; }
    void setLength(std::size_t n) { len_ = n <= kMsgBuf ? n : 0; }

private:
    std::uint8_t buf_[kMsgBuf];
    std::size_t len_ = 0;
    bool secret_ = false;
};

// Open (port 3, SDK_COM_SPEED_115200) in the constructor, close (port 3) in the destructor,
// whatever the open gave: the exchange closes on every path.
class DeviceSession {
public:
    DeviceSession();
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    s32 openResult() const { return open_; }

private:
    s32 open_;
};

// One SP exchange: open, send, receive with recovery, close. Result the body length (>= 1),
// or the first error met; a body without its status byte is SDK_RECVERR.
s32 exchange(Cmd c, const Request& r, u32 timeoutMs, Response& rsp);

// The way one exchange travels: to the SP itself (link/device.h), or through its external port
// (link/port/tunnel.h). Whatever the road, the exchange refuses a bad request, carries the request's
// options (a secret request masks every dump made on its way and leaves no copy in the link's
// buffers) and bounds the body by the response's capacity.
class Road {
public:
    virtual s32 open() const = 0;  // 0 or a code; close runs whatever it gave
    virtual void close() const = 0;
    virtual s32 send(const u8* code, const u8* data, u32 len) const = 0;  // negative: a code
    virtual s32 recv(u8* buf, u32 size, u32 timeoutMs) const = 0;         // body length or a code

protected:
    ~Road() = default;
};
s32 exchangeOn(const Road& road, Cmd c, const Request& r, u32 timeoutMs, Response& rsp);

// One exchange at a time inside the process, whatever the process lock does: exchangeOn holds this
// from the road's open to its close, so a request and its answer (recovery included) are one step no
// other thread enters. The thread holding it may take it again (a road that exchanges while it opens,
// a host-channel callback that calls in). An operation whose steps around an exchange share state (a
// secure channel's counters, the display's twin path) holds it across them.
class LinkHold {
public:
    LinkHold();
    ~LinkHold();
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;
};

// Clears what a secret exchange leaves in the link's static buffers (both send frames, the USB
// host library's staging buffer); exchangeOn calls it when a secret request has ended.
void wipeLinkBuffers();

// Exchange and map the status byte.
s32 call(Cmd c, const Request& r, u32 timeoutMs, StatusMap map);

template <class F>
struct OnSuccess {
    F out;
};
template <class F>
struct Always {
    F out;
};
// Outputs written only when the mapped status is 0; a failing copy becomes the result.
template <class F>
OnSuccess<F> onSuccess(F out) {
    return OnSuccess<F>{out};
}
// Outputs written whenever a response arrived; the mapped status wins over a failing copy.
template <class F>
Always<F> always(F out) {
    return Always<F>{out};
}

// Holder is the answer's buffer: Response, or one that cleans up after itself (link/wiped.h).
template <class Holder = Response, class F>
s32 call(Cmd c, const Request& r, u32 timeoutMs, StatusMap map, OnSuccess<F> o) {
    Holder rsp;
    s32 n = exchange(c, r, timeoutMs, rsp);
    if (n < 0) return n;
    s32 ret = map(rsp.status());
    return ret != 0 ? ret : o.out(static_cast<const Response&>(rsp));
}

template <class Holder = Response, class F>
s32 call(Cmd c, const Request& r, u32 timeoutMs, StatusMap map, Always<F> o) {
    Holder rsp;
    s32 n = exchange(c, r, timeoutMs, rsp);
    if (n < 0) return n;
    s32 ret = map(rsp.status());
    s32 copied = o.out(static_cast<const Response&>(rsp));
    return ret != 0 ? ret : copied;
}

// Ready-made outputs.
struct DataOut {
    void* dst;
    std::size_t size;
    u32* len;
    s32 operator()(const Response& r) const { return r.copyData(dst, size, len); }
};
struct FieldOut {
    std::size_t offset;
    std::size_t n;
    void* dst;
    std::size_t size;
    s32 operator()(const Response& r) const { return r.copy(offset, n, dst, size); }
};
inline DataOut data(void* dst, std::size_t size, u32* outLen = nullptr) { return DataOut{dst, size, outLen}; }
inline FieldOut field(std::size_t offset, std::size_t n, void* dst, std::size_t size) {
    return FieldOut{offset, n, dst, size};
}

// Receive one body through the connect mode's driver, with the last-response recovery.
s32 deviceRecv(u8* buf, u32 size, u32 timeoutMs);

// Returns once the request just sent is on the wire (a UART's output queue has drained; the other
// links hand a frame over whole), so that a receive timer started next measures only the SP.
void drainOutput();

}  // namespace sp

// Command codes of the link itself; the families add theirs in their own headers.
namespace cmd {
inline constexpr sp::Cmd LAST_RESPONSE{0x0C, 0x00};
inline constexpr sp::Cmd EXT_PORT_SET{0x0C, 0x34};
inline constexpr sp::Cmd EXT_PORT_SEND{0x0C, 0x35};
inline constexpr sp::Cmd EXT_PORT_RECV{0x0C, 0x36};
inline constexpr sp::Cmd BLUE_PRINT{0x60, 0x13};
}  // namespace cmd
