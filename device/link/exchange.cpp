// The device exchange: open by connect mode, receive with the last-response recovery,
// the status mappings, and the exchange helper every command operation is written on.
#include "link/exchange.h"

#include <cstring>

#include "common/crypto/wipe.h"
#include "link/bus/usb_host.h"
#include "link/driver.h"
#include "link/dump.h"
#include "link/frame.h"
#include "link/state.h"
#include "platform/platform.h"
#include "tarvix/debug.h"

namespace sp {
namespace {
constexpr u32 kLastCmdTimeoutMs = 50;

s32 openDevice(u32 port, u32 rate) {
    if (sysInitFlag == 0) {
        sdkDebug("SysInit interface not call\n");
        return SDK_NOTINIT;
    }
    return driverFor(_gConnect_mode).open(port, rate);
}

s32 closeDevice(u32 port) { return driverFor(_gConnect_mode).close(port); }

// Receive without recovery, for the modes that can recover; other modes give 0.
s32 recvPlain(u8* buf, u32 size, u32 timeoutMs) {
    const Driver& d = driverFor(_gConnect_mode);
    return d.recovers ? d.recv(buf, size, timeoutMs) : 0;
}

s32 lastResponse(u8* buf, u32 size) {
    sdkDebug("sdkSysGetLastCmd");
    u8 body[kMsgBuf];
    s32 ret = openDevice(kSpPort, static_cast<u32>(SDK_COM_SPEED_115200));
    if (ret == 0) {
        const u8 code[2] = {cmd::LAST_RESPONSE.cls, cmd::LAST_RESPONSE.num};
        ret = sdkDeviceSendData(code, nullptr, 0);
        if (ret >= 0) {
            ret = recvPlain(body, sizeof body, kLastCmdTimeoutMs);
            if (ret >= 0) ret = deliverBody(body, static_cast<u32>(ret), buf, size);
        }
    }
    closeDevice(kSpPort);
    return ret;
}

s32 mapWithBase(s32 base, u8 status) { return status == 0 ? 0 : base - static_cast<s32>(status); }
}  // namespace

s32 deviceRecv(u8* buf, u32 size, u32 timeoutMs) {
    const Driver& d = driverFor(_gConnect_mode);
    s32 ret = d.recv(buf, size, timeoutMs);
    // Only SPI and UART can tell a broken exchange apart, and only their SP keeps the last
    // response for a second ask; the other links return their errors as they are.
    if (d.recovers && (ret == SDK_SPNAK || ret == SDK_ERR || ret == SDK_RECVERR)) {
        d.close(kSpPort);
        return lastResponse(buf, size);
    }
    return ret;
}

void drainOutput() { driverFor(_gConnect_mode).drain(); }

// ---- the helper ----------------------------------------------------------------------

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

DeviceSession::DeviceSession() : open_(openDevice(kSpPort, static_cast<u32>(SDK_COM_SPEED_115200))) {}
DeviceSession::~DeviceSession() { closeDevice(kSpPort); }

// Closes the road on every path, whatever its open gave.
class RoadSession {
public:
    explicit RoadSession(const Road& road) : road_(road), open_(road.open()) {}
    ~RoadSession() { road_.close(); }
    RoadSession(const RoadSession&) = delete;
    RoadSession& operator=(const RoadSession&) = delete;
    s32 openResult() const { return open_; }

private:
    const Road& road_;
    s32 open_;
};

void wipeLinkBuffers() {
    wipeSendFrames();
    usb::wipeStaging();
}

// A secret exchange leaves nothing in the link's buffers once it has ended, road closed.
class WipeAfter {
public:
    explicit WipeAfter(bool secret) : secret_(secret) {}
    ~WipeAfter() {
        if (secret_) wipeLinkBuffers();
    }
    WipeAfter(const WipeAfter&) = delete;
    WipeAfter& operator=(const WipeAfter&) = delete;

private:
    bool secret_;
};

s32 exchangeOn(const Road& road, Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    rsp.setLength(0);
    if (!r.ok()) return SDK_PARAMERR;
    WipeAfter wipe(r.isSecret());
    if (r.isSecret()) rsp.markSecret();
    SecretScope secret(r.isSecret());
    RoadSession session(road);
    if (session.openResult() != 0) return session.openResult();
    const u8 code[2] = {c.cls, c.num};
    s32 ret = road.send(code, r.data(), static_cast<u32>(r.size()));
    if (ret < 0) return ret;
    ret = road.recv(rsp.raw(), static_cast<u32>(rsp.capacity()), timeoutMs);
    if (ret < 0) return ret;
    if (ret == 0 || static_cast<std::size_t>(ret) > rsp.capacity()) return SDK_RECVERR;
    rsp.setLength(static_cast<std::size_t>(ret));
    return ret;
}

namespace {
s32 openSp() { return openDevice(kSpPort, static_cast<u32>(SDK_COM_SPEED_115200)); }
void closeSp() { closeDevice(kSpPort); }
const Road kSpRoad{openSp, closeSp, sdkDeviceSendData, deviceRecv};
}  // namespace

s32 exchange(Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    return exchangeOn(kSpRoad, c, r, timeoutMs, rsp);
}

s32 call(Cmd c, const Request& r, u32 timeoutMs, StatusMap map) {
    Response rsp;
    s32 n = exchange(c, r, timeoutMs, rsp);
    return n < 0 ? n : map(rsp.status());
}

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkDeviceOpen(u32 uiPort, u32 uiRate) { return sp::openDevice(uiPort, uiRate); }
TARVIX_API s32 sysDeviceOpen(u32 uiPort, u32 uiRate) { return sp::openDevice(uiPort, uiRate); }
TARVIX_API s32 sdkDeviceClose(u32 uiPort) { return sp::closeDevice(uiPort); }
TARVIX_API s32 sysDeviceClose(u32 uiPort) { return sp::closeDevice(uiPort); }

TARVIX_API s32 sdkDeviceRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::deviceRecv(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}

TARVIX_API s32 sdkDeviceRecvData2(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::recvPlain(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}

TARVIX_API s32 sdkSysGetLastCmd(u8* pucBuf) { return sp::lastResponse(pucBuf, static_cast<u32>(sp::kMsgBuf)); }

TARVIX_API s32 processSysSpRet(u8 ucStatus) { return sp::mapWithBase(0, ucStatus); }
TARVIX_API s32 processMposSpRet(u8 ucStatus) { return sp::mapWithBase(0, ucStatus); }
TARVIX_API s32 processMagSpRet(u8 ucStatus) { return sp::mapWithBase(SDK_MAGERR_BASE, ucStatus); }
TARVIX_API s32 processIcSpRet(u8 ucStatus) { return sp::mapWithBase(SDK_ICCERR_BASE, ucStatus); }
TARVIX_API s32 processRfSpRet(u8 ucStatus) { return sp::mapWithBase(SDK_RFERR_BASE, ucStatus); }
TARVIX_API s32 processPrSpRet(u8 ucStatus) { return sp::mapWithBase(SDK_PRNERR_BASE, ucStatus); }
TARVIX_API s32 processPadSpRet(u8 ucStatus) { return sp::mapWithBase(SDK_PADERR_BASE, ucStatus); }
TARVIX_API s32 processLoadKeySpRet(u8 ucStatus) { return sp::mapWithBase(SDK_LOADERR_BASE, ucStatus); }
}
