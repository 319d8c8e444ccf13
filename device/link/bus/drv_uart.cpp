// UART ports 0..3 with termios (raw, non-blocking) and the UART receive path of the SP's port.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/bus/tty.h"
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

constexpr u32 kPorts = 4;
constexpr std::size_t kNodeSlot = 13;  // at most 12 characters
constexpr u32 kByteLimitMs = 500;      // LEN bytes and the remainder of a started frame
constexpr u32 kSettleUs = 500;         // the SP's settle time after an answer
constexpr u32 kSendLimitMs = 1000;     // a frame the port does not take within this is not sent

struct UartPort {
    char node[kNodeSlot];
    int fd;
    u32 rate;  // bits a second, as opened
};
UartPort gPorts[kPorts] = {
    {"/dev/ttyHSL1", -1, 0}, {"/dev/ttyS1", -1, 0}, {"/dev/ttyS2", -1, 0}, {"/dev/ttyMT1", -1, 0}};

// When the last request to the SP was handed to the port, and how long it takes on the wire.
u32 gRequestSentAt = 0;
u32 gRequestWireMs = 0;

struct Rate {
    u32 bits;
    speed_t code;
};
constexpr Rate kRates[] = {{921600, B921600}, {460800, B460800}, {230400, B230400}, {115200, B115200}, {57600, B57600},
                           {38400, B38400},   {19200, B19200},   {9600, B9600},     {4800, B4800},     {2400, B2400},
                           {1800, B1800},     {1200, B1200},     {600, B600},       {300, B300},       {200, B200}};

bool rateCode(u32 bits, speed_t* code) {
    for (const Rate& r : kRates) {
        if (r.bits == bits) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

s32 uartOpenForExchange(u32 port, u32 rate) { return sdkUartOpen(port, rate); }
s32 uartCloseForExchange(u32 port) { return sdkUartClose(port); }
// A frame is written whole: a non-blocking port may take it in parts when its queue is full.
s32 uartSendFrame(const u8* frame, u32 size) {
    u32 sent = 0;
    u32 start = sdkSysGetTimer();
    while (sent < size) {
        s32 n = sdkUartSend(kSpPort, frame + sent, size - sent);
        if (n == SDK_COMNOTOPEN) return n;
        if (n > 0) {
            sent += static_cast<u32>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return SDK_ERR;
        if (sdkSysGetTimerEnd(start, kSendLimitMs)) return sent > 0 ? static_cast<s32>(sent) : SDK_ERR;
        waitWritable(gPorts[kSpPort].fd, remainingMs(start, kSendLimitMs));
    }
    gRequestSentAt = sdkSysGetTimer();
    gRequestWireMs = gPorts[kSpPort].rate > 0 ? sent * 10u * 1000u / gPorts[kSpPort].rate : 0;
    return static_cast<s32>(sent);
}

// The answer cannot start before the request has left the wire. A port that cannot report its
// queue (a pty; some UART drivers) lets the drain return at once, so the wait for the answer gets
// the rest of the request's wire time on top of its own limit: at 460,800 baud a 3 KiB request
// takes 67 ms, longer than the 50 ms some answers are given.
u32 requestStillOnWireMs() {
    const u32 since = sdkSysGetTimer() - gRequestSentAt;
    return since < gRequestWireMs ? gRequestWireMs - since : 0;
}

int uartDescriptor(u32 port) { return port < kPorts ? gPorts[port].fd : -1; }

// tcdrain would wait without limit for a peer that stopped reading; the queue is watched instead,
// for as long as the largest frame takes on the wire at the port's rate, and a little more.
void uartDrain() {
    int fd = uartDescriptor(kSpPort);
    if (fd < 0) return;
    // STX, LEN, code and LRC around the largest request, ten bits a byte on the wire.
    constexpr u32 kFrameBits = (kMsgBuf + 6) * 10;
    constexpr u32 kMarginMs = 100;
    u32 rate = SDK_COM_SPEED_115200 > 0 ? static_cast<u32>(SDK_COM_SPEED_115200) : 115200;
    u32 limit = kFrameBits * 1000u / rate + kMarginMs;
    u32 start = sdkSysGetTimer();
    for (int queued = 0; ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;) {
        if (sdkSysGetTimerEnd(start, limit)) return;
        platform::sleepMs(1);
    }
}

}  // namespace

// Raw settings shared with the serial ports: ignore parity errors only, no output processing,
// 8 data bits, receiver on, modem lines ignored, no local flags, every control character 0 so
// a read returns at once with what is there.
int openRawTty(const char* node, speed_t code) {
    platform::FixedPath path(node);
    if (!path.ok) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct termios tio {};
    tio.c_iflag = IGNPAR;
    tio.c_oflag = 0;
    tio.c_cflag = code | CS8 | CREAD | CLOCAL;
    tio.c_lflag = 0;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    tcflush(fd, TCIOFLUSH);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The UART receive path. Waits happen in poll(2); each limit is the one of its stage.
s32 uartRecvBody(u8* buf, u32 size, u32 timeoutMs) {
    u8 raw[1 + 2 + kMsgBuf + 1] = {kStx};  // STX, LEN, body, LRC
    u8* frame = raw + 1;
    u8 byte = 0;
    beginReceive();
    timeoutMs += requestStillOnWireMs();
    u32 start = sdkSysGetTimer();
    for (;;) {
        if (sdkSysGetTimerEnd(start, timeoutMs)) {
            sdkDebug("sdkAPRecvData TimeOut 01");
            return SDK_TIMEOUT;
        }
        s32 n = sdkUartRecv(kSpPort, &byte, 1);
        if (n == SDK_COMNOTOPEN) return n;
        if (n == 1) {
            if (byte == kStx) break;
            if (byte == kNak) return SDK_SPNAK;
            continue;
        }
        waitReadable(uartDescriptor(kSpPort), remainingMs(start, timeoutMs));
    }

    for (u32 i = 0; i < 2; ++i) {
        u32 byteStart = sdkSysGetTimer();
        for (;;) {
            if (sdkSysGetTimerEnd(byteStart, kByteLimitMs)) {
                sdkDebug("sdkAPRecvData TimeOut 02");
                return SDK_TIMEOUT;
            }
            if (sdkUartRecv(kSpPort, &frame[i], 1) == 1) break;
            waitReadable(uartDescriptor(kSpPort), remainingMs(byteStart, kByteLimitMs));
        }
    }
    u32 expect = (static_cast<u32>(frame[0]) << 8) | frame[1];
    sdkDebug("uiExpectLen=%d", static_cast<int>(expect));
    // LEN is not bounded by the SP: a body longer than any caller's buffer is refused here.
    if (expect > kMsgBuf || expect > size) {
        sdkDebug("rcvLen error = %d", static_cast<int>(expect));
        return SDK_RECVERR;
    }

    u32 want = expect + 1;
    u32 got = 0;
    u32 restStart = sdkSysGetTimer();
    while (got < want) {
        if (sdkSysGetTimerEnd(restStart, kByteLimitMs)) {
            sdkDebug("sdkAPRecvData TimeOut 03");
            dumpBytes(frame, static_cast<s32>(2 + got));
            return SDK_TIMEOUT;
        }
        s32 n = sdkUartRecv(kSpPort, frame + 2 + got, want - got);
        if (n > 0) {
            got += static_cast<u32>(n);
            continue;
        }
        waitReadable(uartDescriptor(kSpPort), remainingMs(restStart, kByteLimitMs));
    }

    platform::settleUs(kSettleUs);
    u8 check = lrc(frame, 2 + expect);
    dumpFrame("sdkAPRecvData=", raw, static_cast<s32>(3 + want));
    if (check != frame[2 + expect]) {
        sdkDebug("ucLRC error\n");
        return SDK_ERR;
    }
    return deliverBody(frame + 2, expect, buf, size);
}

const Driver kUartDriver{"uart", uartOpenForExchange, uartCloseForExchange, uartSendFrame, uartRecvBody, uartDrain,
                         true};

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkSetUartName(const char* pcNode) {
    if (pcNode == nullptr) return SDK_PARAMERR;
    std::size_t len = std::strlen(pcNode);
    if (len >= sp::kNodeSlot) return -1;
    std::memcpy(sp::gPorts[sp::kSpPort].node, pcNode, len + 1);
    return 0;
}

TARVIX_API s32 sdkSetUartSpeed(u32 uiRate) {
    SDK_COM_SPEED_115200 = static_cast<s32>(uiRate);
    sdkDebug("sdkSetUartSpeed  =%d\n", static_cast<int>(uiRate));
    return 0;
}

TARVIX_API s32 sdkUartOpen(u32 uiPort, u32 uiRate) {
    if (uiPort < sp::kPorts && sp::gPorts[uiPort].fd >= 0) sdkUartClose(uiPort);
    speed_t code;
    if (!sp::rateCode(uiRate, &code)) {
        sdkDebug("speed error\n");
        return SDK_PARAMERR;
    }
    if (uiPort >= sp::kPorts) {
        sdkDebug("com no over\n");
        return SDK_PARAMERR;
    }
    int fd = sp::openRawTty(sp::gPorts[uiPort].node, code);
    if (fd < 0) {
        sdkDebug("open %s error\n", sp::gPorts[uiPort].node);
        return SDK_ERR;
    }
    sp::gPorts[uiPort].fd = fd;
    sp::gPorts[uiPort].rate = uiRate;
    return 0;
}

TARVIX_API s32 sdkUartClose(u32 uiPort) {
    if (uiPort >= sp::kPorts) return SDK_PARAMERR;
    if (sp::gPorts[uiPort].fd < 0) return 0;
    int rc = ::close(sp::gPorts[uiPort].fd);
    sp::gPorts[uiPort].fd = -1;
    return rc != 0 ? SDK_ERR : 0;
}

TARVIX_API s32 sdkUartClear(u32 uiPort) {
    if (uiPort >= sp::kPorts) return SDK_PARAMERR;
    return tcflush(sp::gPorts[uiPort].fd, TCIOFLUSH) != 0 ? SDK_ERR : 0;
}

TARVIX_API s32 sdkUartSend(u32 uiPort, const u8* pucData, u32 uiLen) {
    if (uiPort >= sp::kPorts) return SDK_PARAMERR;
    if (sp::gPorts[uiPort].fd < 0) {
        sdkDebug("com no %u open\n", uiPort);
        return SDK_COMNOTOPEN;
    }
    return static_cast<s32>(::write(sp::gPorts[uiPort].fd, pucData, uiLen));
}

TARVIX_API s32 sdkUartRecv(u32 uiPort, u8* pucBuf, u32 uiSize) {
    if (uiPort >= sp::kPorts) return SDK_PARAMERR;
    if (sp::gPorts[uiPort].fd < 0) {
        sdkDebug("com no %u open\n", uiPort);
        return SDK_COMNOTOPEN;
    }
    return static_cast<s32>(::read(sp::gPorts[uiPort].fd, pucBuf, uiSize));
}

TARVIX_API s32 sdkAPRecvData(u8* pucBuf, u32 uiTimeoutMs) {
    return sp::uartRecvBody(pucBuf, static_cast<u32>(sp::kMsgBuf), uiTimeoutMs);
}
}
