// SPI: spidev nodes and the vendor node "/dev/arafp0", and the SPI receive path with the
// SP's ready byte (0x55: 300 bytes at once, 0x66: 2048 bytes at once, 0x77: byte by byte).
#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "link/bus/bus_seam.h"
#include "link/driver.h"
#include "link/dump.h"
#include "link/frame.h"
#include "link/state.h"
#include "link/wait.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {

constexpr const char* kVendorNode = "/dev/arafp0";
constexpr u32 kVendorConfigSize = 16;
constexpr u32 kVendorClockOffset = 12;
constexpr unsigned long kVendorGetConfig = _IOC(_IOC_READ, 'a', 5, kVendorConfigSize);
constexpr unsigned long kVendorSetConfig = _IOC(_IOC_WRITE, 'a', 6, kVendorConfigSize);
constexpr unsigned long vendorRead(u32 n) { return _IOC(_IOC_READ, 'a', 13, n); }
constexpr unsigned long vendorWrite(u32 n) { return _IOC(_IOC_WRITE, 'a', 14, n); }
constexpr u32 kVendorMaxTransfer = (1u << _IOC_SIZEBITS) - 1;

constexpr u8 kReadyShort = 0x55;
constexpr u8 kReadyLong = 0x66;
constexpr u8 kReadyBytes = 0x77;
constexpr u32 kShortBulk = 300;
constexpr u32 kLongBulk = 2048;
constexpr u32 kByteFrameMax = 3072;
constexpr u8 kPreamble = 0x55;
constexpr u32 kPreambleLen = 10;
constexpr u8 kExchangeSpiMode = SPI_MODE_2;

struct SpiState {
    int fd = 0;  // 0 when closed
    u32 clockHz = 1000000;
    bool vendor = false;
};
SpiState gSpi;

s32 transfer(const u8* tx, u8* rx, u32 len) {
    struct spi_ioc_transfer t {};
    t.tx_buf = reinterpret_cast<unsigned long>(tx);
    t.rx_buf = reinterpret_cast<unsigned long>(rx);
    t.len = len;
    t.speed_hz = gSpi.clockHz;
    t.delay_usecs = 0;
    t.bits_per_word = 8;
    t.cs_change = 0;
    return busIoctl(gSpi.fd, SPI_IOC_MESSAGE(1), &t);
}

s32 spiOpenForExchange(u32, u32) {
    sdkSpiClose();
    const board::Board& b = board::forTag(platformTag());
    return sdkSpiOpen(b.spiNode, kExchangeSpiMode, b.spiClockHz);
}
s32 spiCloseForExchange(u32) { return sdkSpiClose(); }

s32 spiSendFrame(const u8* frame, u32 size) {
    u8 preamble[kPreambleLen];
    std::memset(preamble, kPreamble, sizeof preamble);
    sdkSpiSend(preamble, kPreambleLen);
    return sdkSpiSend(frame, size);
}

s32 readOne(u8* b) {
    s32 n = sdkSpiRecv(b, 1);
    if (n < 0) return SDK_SPIERR;
    if (n == 0) {
        sdkDebug("sdkSpiRecv iRet=%d", static_cast<int>(n));
        return SDK_RECVERR;
    }
    return 1;
}

s32 finish(const u8* frame, u32 len, u8* buf, u32 size) {
    // frame: LEN(2), body, LRC
    if (lrc(frame, 2 + len) != frame[2 + len]) {
        sdkDebug("ucLRC error");
        return SDK_ERR;
    }
    dumpFrame("sdkSpiRecv =", frame, static_cast<s32>(len + 3));
    return deliverBody(frame + 2, len, buf, size);
}

s32 bulkRead(u32 n, u8* buf, u32 size) {
    u8 bulk[kLongBulk];
    if (sdkSpiRecv(bulk, n) < 0) return SDK_SPIERR;
    u32 pos = 0;
    while (pos < n && bulk[pos] != kStx) ++pos;
    if (pos == n) {
        sdkDebug("rcvLen error = %d", static_cast<int>(n));
        return SDK_RECVERR;
    }
    u32 avail = n - pos;
    u32 len = avail >= 3 ? (static_cast<u32>(bulk[pos + 1]) << 8) | bulk[pos + 2] : 0;
    if (avail < 3 || len >= avail) {
        sdkDebug("rcvLen error = %d", static_cast<int>(len));
        return SDK_RECVERR;
    }
    if (len == 0) {
        sdkDebug("rcvLen error = %d", 0);
        return SDK_SPNAK;
    }
    // The whole frame, LRC included, must lie inside what the transfer brought.
    if (len + 4 > avail) {
        sdkDebug("rcvLen error = %d", static_cast<int>(len));
        return SDK_RECVERR;
    }
    return finish(bulk + pos + 1, len, buf, size);
}

s32 byteRead(u32 start, u32 timeoutMs, u8* buf, u32 size) {
    u8 frame[2 + kByteFrameMax + 1];
    u8 b = 0;
    for (u32 polls = 0;; ++polls) {
        if (sdkSysGetTimerEnd(start, timeoutMs)) {
            sdkDebug("sdkSpiRecv timeout 02");
            return SDK_TIMEOUT;
        }
        s32 r = readOne(&b);
        if (r < 0) return r;
        if (b == kStx) break;
        pacePoll(polls);
    }
    for (u32 i = 0; i < 2; ++i) {
        s32 r = readOne(&frame[i]);
        if (r < 0) return r;
    }
    u32 len = (static_cast<u32>(frame[0]) << 8) | frame[1];
    if (len < 1 || len > kByteFrameMax) {
        sdkDebug("rcvLen error = %d", static_cast<int>(len));
        return SDK_RECVERR;
    }
    for (u32 i = 0; i < len + 1; ++i) {
        s32 r = readOne(&frame[2 + i]);
        if (r < 0) return r;
    }
    return finish(frame, len, buf, size);
}

}  // namespace

s32 spiRecvBody(u8* buf, u32 size, u32 timeoutMs) {
    u32 start = sdkSysGetTimer();
    u8 ready = 0;
    for (u32 polls = 0;; ++polls) {
        if (sdkSysGetTimerEnd(start, timeoutMs)) {
            sdkDebug("sdkSpiRecv timeout 01");
            return SDK_TIMEOUT;
        }
        if (sdkSpiRecv(&ready, 1) < 0) return SDK_SPIERR;
        if (ready == kReadyShort) return bulkRead(kShortBulk, buf, size);
        if (ready == kReadyLong) return bulkRead(kLongBulk, buf, size);
        if (ready == kReadyBytes) return byteRead(start, timeoutMs, buf, size);
        pacePoll(polls);
    }
}

const Driver kSpiDriver{"spi", spiOpenForExchange, spiCloseForExchange, spiSendFrame, spiRecvBody, handedOverWhole,
                        true};

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkSpiOpen(const char* pcNode, u8 ucMode, u32 uiClockHz) {
    if (pcNode == nullptr) return SDK_PARAMERR;
    platform::FixedPath path(pcNode);
    int fd = path.ok ? ::open(path.c_str(), O_RDWR) : -1;
    if (fd < 0) {
        sdkDebug("can't open device,fd=%d\n", fd);
        return SDK_ERR;
    }
    sp::gSpi.fd = fd;
    if (std::strcmp(pcNode, sp::kVendorNode) == 0) {
        sdkDebug("K47M Ddevice");
        u8 config[sp::kVendorConfigSize] = {};
        int rc = sp::busIoctl(fd, sp::kVendorGetConfig, config);
        if (rc < 0) {
            std::printf("Get SPI config failed with error %d.\n", rc);
            sdkDebug("can't get spi mode,iRet=%d\n", rc);
            return SDK_ERR;
        }
        config[0] = ucMode;
        std::memcpy(config + sp::kVendorClockOffset, &uiClockHz, sizeof uiClockHz);
        rc = sp::busIoctl(fd, sp::kVendorSetConfig, config);
        if (rc < 0) {
            sdkDebug("can't set spi mode,iRet=%d\n", rc);
            return SDK_ERR;
        }
        sp::gSpi.vendor = true;
        return 0;
    }
    u8 mode = ucMode;
    int rc = sp::busIoctl(fd, SPI_IOC_WR_MODE, &mode);
    if (rc < 0) {
        sdkDebug("can't set spi mode,iRet=%d\n", rc);
        return SDK_ERR;
    }
    rc = sp::busIoctl(fd, SPI_IOC_RD_MODE, &mode);
    if (rc < 0) {
        sdkDebug("can't get spi mode,iRet=%d\n", rc);
        return SDK_ERR;
    }
    sp::gSpi.clockHz = uiClockHz;
    sp::gSpi.vendor = false;
    return 0;
}

TARVIX_API s32 sdkSpiSend(const u8* pucData, u32 uiLen) {
    if (sp::gSpi.vendor) {
        sp::dumpBytes(pucData, static_cast<s32>(uiLen));
        if (uiLen > sp::kVendorMaxTransfer) return SDK_PARAMERR;
        int rc = sp::busIoctl(sp::gSpi.fd, sp::vendorWrite(uiLen), const_cast<u8*>(pucData));
        if (rc < 0) {
            sdkDebug("write failed with error %d.\n", rc);
            return SDK_ERR;
        }
        return static_cast<s32>(uiLen);
    }
    if (board::forTag(sp::platformTag()).spiBytewiseSend) {
        for (u32 i = 0; i < uiLen; ++i) {
            int rc = sp::transfer(pucData + i, nullptr, 1);
            if (rc < 0) {
                sdkDebug("can't recv spi message,iRet=%d\n", rc);
                return SDK_SPIERR;
            }
        }
        return static_cast<s32>(uiLen);
    }
    int rc = sp::transfer(pucData, nullptr, uiLen);
    if (rc < 0) {
        sdkDebug("can't recv spi message,iRet=%d\n", rc);
        return SDK_SPIERR;
    }
    return static_cast<s32>(uiLen);
}

TARVIX_API s32 sdkSpiRecv(u8* pucBuf, u32 uiLen) {
    if (sp::gSpi.vendor) {
        if (uiLen > sp::kVendorMaxTransfer) return SDK_PARAMERR;
        int rc = sp::busIoctl(sp::gSpi.fd, sp::vendorRead(uiLen), pucBuf);
        if (rc < 0) {
            std::printf("Read failed with error %d.\n", rc);
            sdkDebug("can't recv spi message02,iRet=%d\n", rc);
            return SDK_SPIERR;
        }
        return static_cast<s32>(uiLen);
    }
    int rc = sp::transfer(nullptr, pucBuf, uiLen);
    if (rc < 0) {
        sdkDebug("can't recv spi message01,iRet=%d\n", rc);
        return SDK_SPIERR;
    }
    return static_cast<s32>(uiLen);
}

TARVIX_API s32 sdkSpiClose(void) {
    if (sp::gSpi.fd >= 1) ::close(sp::gSpi.fd);
    sp::gSpi.fd = 0;
    return 0;
}

TARVIX_API s32 sdkSpiRecvData(u8* pucBuf, u32, u32 uiTimeoutMs) {
    return sp::spiRecvBody(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}
}
