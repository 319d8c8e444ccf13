// Plain serial ports and the QR scanner on /dev/ttyUSB0: the user's own ports, beside the SP link.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/bus/tty.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace serial {
namespace {
constexpr const char* kQrNode = "/dev/ttyUSB0";
constexpr u32 kReadChunk = 1024;
int gQrFd = -1;

bool qrNodePresent() {
    platform::FixedPath path(kQrNode);
    struct stat st {};
    if (path.ok && ::stat(path.c_str(), &st) == 0) {
        sdkDebug("/dev/ttyUSB0 exists\n");
        return true;
    }
    sdkDebug("/dev/ttyUSB0 does not exist\n");
    return false;
}

s32 qrDrop() {
    s32 r = closeSerialPort(gQrFd);
    gQrFd = -1;
    return r;
}
}  // namespace
}  // namespace serial

extern "C" {

TARVIX_API s32 openSerialPort(const char* pcNode, u32 uiSpeedCode) {
    if (pcNode == nullptr) return SDK_PARAMERR;
    int fd = sp::openRawTty(pcNode, static_cast<speed_t>(uiSpeedCode));
    if (fd < 0) {
        sdkDebug("open %s error\n", pcNode);
        return SDK_ERR;
    }
    return fd;
}

TARVIX_API s32 closeSerialPort(s32 siFd) { return ::close(siFd); }

TARVIX_API s32 readSerialPort(s32 siFd, u8* pucBuf, u32 uiSize) {
    if (pucBuf == nullptr) return SDK_PARAMERR;
    u8 chunk[serial::kReadChunk];
    u32 want = uiSize < serial::kReadChunk ? uiSize : serial::kReadChunk;
    ssize_t n = ::read(siFd, chunk, want);
    for (ssize_t i = 0; i < n; ++i) pucBuf[i] = chunk[i];
    return static_cast<s32>(n);
}

TARVIX_API s32 writeSerialPort(s32 siFd, const u8* pucData, u32 uiLen) {
    return static_cast<s32>(::write(siFd, pucData, uiLen));
}

TARVIX_API s32 check_ttyUSB0_node(void) { return serial::qrNodePresent() ? 0 : -1; }

TARVIX_API s32 sdkQRScanConnect(void) {
    sdkDebug("QRScanConnect() 111");
    if (!serial::qrNodePresent()) return -2;
    if (serial::gQrFd >= 0) serial::qrDrop();
    s32 fd = openSerialPort(serial::kQrNode, B115200);
    sdkDebug("openSerialPort() QRScanFd =  %d\n", static_cast<int>(fd));
    if (fd < 0) return fd;
    serial::gQrFd = fd;
    return 0;
}

TARVIX_API s32 sdkQRScanDisconnect(void) { return serial::gQrFd >= 0 ? serial::qrDrop() : 0; }

TARVIX_API s32 sdkQRScanRead(u8* pucBuf, u32 uiSize) {
    if (serial::gQrFd < 0) return -1;
    s32 n = readSerialPort(serial::gQrFd, pucBuf, uiSize);
    sdkDebug("readSerialPort() iRet =  %d\n", static_cast<int>(n));
    // Nothing waiting on a non-blocking port is not a failure of the scanner.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return serial::qrDrop();
    return n;
}

TARVIX_API s32 sdkQRScanSend(const u8* pucData, u32 uiLen) {
    if (serial::gQrFd < 0) return -1;
    s32 n = writeSerialPort(serial::gQrFd, pucData, uiLen);
    sdkDebug("QRScaSendData() iRet =  %d\n", static_cast<int>(n));
    if (n < 0) return serial::qrDrop();
    return n;
}
}
