// The SP device: opened by connect mode, the SP's road, the receive with the last-response
// recovery, and the public device entry points over them.
#include "link/device.h"

#include "link/frame.h"
#include "link/state.h"
#include "tarvix/debug.h"

namespace sp {
namespace {
constexpr u32 kLastCmdTimeoutMs = 50;

u32 spRate() { return static_cast<u32>(SDK_COM_SPEED_115200); }

s32 openWith(const Driver& d, u32 port, u32 rate) {
    if (sysInitFlag == 0) {
        sdkDebug("SysInit interface not call\n");
        return SDK_NOTINIT;
    }
    return d.open(port, rate);
}

// Receive without recovery, for the modes that can recover; other modes give 0.
s32 recvPlain(const Driver& d, u8* buf, u32 size, u32 timeoutMs) {
    return d.recovers ? d.recv(buf, size, timeoutMs) : 0;
}

s32 lastResponse(const Driver& d, u8* buf, u32 size) {
    sdkDebug("sdkSysGetLastCmd");
    u8 body[kMsgBuf];
    s32 ret = openWith(d, kSpPort, spRate());
    if (ret == 0) {
        const u8 code[2] = {cmd::LAST_RESPONSE.cls, cmd::LAST_RESPONSE.num};
        ret = sendFrame(d, code, nullptr, 0);
        if (ret >= 0) {
            ret = recvPlain(d, body, sizeof body, kLastCmdTimeoutMs);
            if (ret >= 0) ret = deliverBody(body, static_cast<u32>(ret), buf, size);
        }
    }
    d.close(kSpPort);
    return ret;
}

s32 recvWithRecovery(const Driver& d, u8* buf, u32 size, u32 timeoutMs) {
    s32 ret = d.recv(buf, size, timeoutMs);
    // Only SPI and UART can tell a broken exchange apart, and only their SP keeps the last
    // response for a second ask; the other links return their errors as they are.
    if (d.recovers && (ret == SDK_SPNAK || ret == SDK_ERR || ret == SDK_RECVERR)) {
        d.close(kSpPort);
        return lastResponse(d, buf, size);
    }
    return ret;
}

const Driver& current() { return driverFor(_gConnect_mode); }
}  // namespace

SpRoad::SpRoad() : driver_(current()) {}
s32 SpRoad::open() const { return openWith(driver_, kSpPort, spRate()); }
void SpRoad::close() const { driver_.close(kSpPort); }
s32 SpRoad::send(const u8* code, const u8* data, u32 len) const { return sendFrame(driver_, code, data, len); }
s32 SpRoad::recv(u8* buf, u32 size, u32 timeoutMs) const { return recvWithRecovery(driver_, buf, size, timeoutMs); }

s32 deviceRecv(u8* buf, u32 size, u32 timeoutMs) { return recvWithRecovery(current(), buf, size, timeoutMs); }

void drainOutput() { current().drain(); }

DeviceSession::DeviceSession() : open_(openWith(current(), kSpPort, spRate())) {}
DeviceSession::~DeviceSession() { current().close(kSpPort); }

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkDeviceOpen(u32 uiPort, u32 uiRate) { return sp::openWith(sp::current(), uiPort, uiRate); }
TARVIX_API s32 sysDeviceOpen(u32 uiPort, u32 uiRate) { return sp::openWith(sp::current(), uiPort, uiRate); }
TARVIX_API s32 sdkDeviceClose(u32 uiPort) { return sp::current().close(uiPort); }
TARVIX_API s32 sysDeviceClose(u32 uiPort) { return sp::current().close(uiPort); }

TARVIX_API s32 sdkDeviceRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::deviceRecv(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}

TARVIX_API s32 sdkDeviceRecvData2(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::recvPlain(sp::current(), pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}

TARVIX_API s32 sdkSysGetLastCmd(u8* pucBuf) {
    return sp::lastResponse(sp::current(), pucBuf, static_cast<u32>(sp::kMsgBuf));
}

// The plain mapping (0, or the negated status) of the link's own commands, which the system
// family and the secure channel share; each other family's mapping stands beside the family.
TARVIX_API s32 processSysSpRet(u8 ucStatus) { return sp::mapStatus(0, ucStatus); }
}
