// I2C on /dev/i2c-1 (SP at 0xA8, selected as the 7-bit address 0x54) and the I2C receive
// path, which finds STX at any of the first three bytes it reads.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <unistd.h>

#include "link/bus/bus_seam.h"
#include "link/driver.h"
#include "link/dump.h"
#include "link/frame.h"
#include "link/wait.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {

constexpr const char* kI2cNode = "/dev/i2c-1";
constexpr u32 kSpAddress = 0xA8;
constexpr u32 kSpSpeed = 1000000;
constexpr u32 kExchangeMaxLen = 1030;
constexpr u32 kHeader = 3;

struct I2cState {
    int fd = 0;  // 0 when closed
    u32 address = 0;
};
I2cState gI2c;

int selectSlave() {
    return busIoctl(gI2c.fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<unsigned long>(gI2c.address >> 1)));
}

s32 i2cOpenForExchange(u32, u32) {
    sdkIICClose();
    return sdkIICOpen(kSpAddress, kSpSpeed);
}
s32 i2cCloseForExchange(u32) { return sdkIICClose(); }
s32 i2cSendFrame(const u8* frame, u32 size) { return sdkIICSend(frame, size); }
s32 i2cRecvExchange(u8* buf, u32 size, u32 timeoutMs) { return i2cRecvBody(buf, size, kExchangeMaxLen, timeoutMs); }

// Reads until LEN is known; false when this attempt found no usable frame start.
bool readLength(u32* len) {
    u8 h[kHeader];
    if (sdkIICRecv(h, kHeader) != static_cast<s32>(kHeader)) return false;
    u8 more[2];
    if (h[0] == kStx) {
        *len = (static_cast<u32>(h[1]) << 8) | h[2];
    } else if (h[1] == kStx) {
        if (sdkIICRecv(more, 1) != 1) return false;
        *len = (static_cast<u32>(h[2]) << 8) | more[0];
    } else if (h[2] == kStx) {
        if (sdkIICRecv(more, 2) != 2) return false;
        *len = (static_cast<u32>(more[0]) << 8) | more[1];
    } else {
        return false;
    }
    return true;
}

}  // namespace

s32 i2cRecvBody(u8* buf, u32 size, u32 maxLen, u32 timeoutMs) {
    u8 frame[2 + kMsgBuf + 1];
    if (maxLen > kMsgBuf) maxLen = kMsgBuf;
    u32 start = sdkSysGetTimer();
    u32 len = 0;
    for (u32 polls = 0;; ++polls) {
        if (sdkSysGetTimerEnd(start, timeoutMs)) return SDK_TIMEOUT;
        if (readLength(&len) && len < maxLen) break;
        pacePoll(polls);
    }
    // A body that cannot be read leaves nothing worth checking: end here rather than judge
    // the LRC over whatever the buffer held before.
    if (sdkIICRecv(frame + 2, len + 1) != static_cast<s32>(len + 1)) return SDK_RECVERR;
    frame[0] = static_cast<u8>(len >> 8);
    frame[1] = static_cast<u8>(len);
    if (lrc(frame, 2 + len) != frame[2 + len]) {
        sdkDebug("ucLRC error");
        return SDK_ERR;
    }
    s32 ret = deliverBody(frame + 2, len, buf, size);
    if (ret >= 0) dumpBytes(buf, ret);
    return ret;
}

const Driver kI2cDriver{"i2c", i2cOpenForExchange, i2cCloseForExchange, i2cSendFrame, i2cRecvExchange, handedOverWhole,
                        false};

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkIICOpen(u32 uiAddress, u32) {
    platform::FixedPath path(sp::kI2cNode);
    int fd = path.ok ? ::open(path.c_str(), O_RDWR) : -1;
    if (fd < 0) {
        sdkDebug("can't open device,fd=%d\n", fd);
        return SDK_ERR;
    }
    sp::gI2c.fd = fd;
    sp::gI2c.address = uiAddress;
    return 0;
}

TARVIX_API s32 sdkIICSend(const u8* pucData, u32 uiLen) {
    int rc = sp::selectSlave();
    if (rc < 0) {
        sdkDebug("can't ioctl iic message,iRet=%d\n", rc);
        return SDK_RECVERR;
    }
    ssize_t n = sp::busWrite(sp::gI2c.fd, pucData, uiLen);
    if (n != static_cast<ssize_t>(uiLen)) {
        sdkDebug("write fail in i2c \n");
        return SDK_ERR;
    }
    return 0;
}

TARVIX_API s32 sdkIICRecv(u8* pucBuf, u32 uiLen) {
    int rc = sp::selectSlave();
    if (rc < 0) {
        sdkDebug("can't recv spi message,iRet=%d\n", rc);
        return SDK_RECVERR;
    }
    ssize_t n = sp::busRead(sp::gI2c.fd, pucBuf, uiLen);
    if (n != static_cast<ssize_t>(uiLen)) {
        sdkDebug("read fail in i2c uiRecvDataLen  = %d \n", static_cast<int>(n));
        return SDK_RECVERR;
    }
    return static_cast<s32>(n);
}

TARVIX_API s32 sdkIICClose(void) {
    if (sp::gI2c.fd >= 1) ::close(sp::gI2c.fd);
    sp::gI2c.fd = 0;
    return 0;
}

TARVIX_API s32 sdkIICRecvData(u8* pucBuf, u32 uiMaxLen, u32 uiTimeoutMs) {
    return sp::i2cRecvBody(pucBuf, static_cast<u32>(sp::kMsgBuf), uiMaxLen, uiTimeoutMs);
}
}
