// Arbitrary bytes as the SP's answer on each receive path: UART over a real pty, SPI and I2C
// through the bus seam, USB at the libusb boundary, the host channel and the external-port
// tunnel. The caller's buffer is exactly 3088 bytes on the heap, so a write past it is caught.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/spi/spidev.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hosts/sysroot.h"
#include "link/bus/bus_seam.h"
#include "link/bus/usb_host.h"
#include "link/frame.h"
#include "link/state.h"
#include "platform/platform.h"
#include "tarvix/link.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
std::size_t gPos = 0;

// Fills all n bytes but returns only how many came from the input. With 2 bytes left and n = 5,
// the output gets those 2 and three zeros, and the result is 2. The zeros keep a run repeatable,
// and the caller must have room for all n.
std::size_t take(std::uint8_t* out, std::size_t n) {
    std::size_t k = 0;
    while (k < n && gPos < gSize) out[k++] = gData[gPos++];
    std::memset(out + k, 0, n - k);
    return k;
}

// Accepts the set-up requests and single SPI transfers; other requests fail.
int busIoctl(void*, int, unsigned long request, void* arg) {
    if (request == I2C_SLAVE || request == SPI_IOC_WR_MODE || request == SPI_IOC_RD_MODE) return 0;
    if (request == SPI_IOC_MESSAGE(1)) {
        auto* t = static_cast<struct spi_ioc_transfer*>(arg);
        // A transfer without a receive buffer only sends, so it uses up no input.
        if (t->rx_buf != 0) take(reinterpret_cast<std::uint8_t*>(t->rx_buf), t->len);
        // The full length is reported even when the input has run out; the missing bytes then read
        // as zeros.
        return static_cast<int>(t->len);
    }
    return -1;
}
ssize_t busRead(void*, int, void* buf, std::size_t n) {
    take(static_cast<std::uint8_t*>(buf), n);
    return static_cast<ssize_t>(n);
}
ssize_t busWrite(void*, int, const void*, std::size_t n) { return static_cast<ssize_t>(n); }

int usbBulk(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length, int* done, unsigned) {
    // Endpoint 0x01 is the sending direction: the data is dropped and reported as sent.
    if (endpoint == 0x01) {
        *done = length;
        return 0;
    }
    // One input byte sets the packet size from 0 to 64: 64 gives 64, 65 gives 0 and 130 gives 0.
    // The caller's length caps it again.
    std::size_t n = gPos < gSize ? (gData[gPos++] % 65) : 0;
    *done = static_cast<int>(take(data, std::min<std::size_t>(n, static_cast<std::size_t>(length))));
    // An empty packet is reported as a timeout, which is also what an exhausted input gives.
    return *done > 0 ? 0 : LIBUSB_ERROR_TIMEOUT;
}
int usbInit(libusb_context** c) {
    // Only the address matters, as a non-null handle; the stubs do not look behind it.
    static char ctx;
    *c = reinterpret_cast<libusb_context*>(&ctx);
    return 0;
}
void usbExit(libusb_context*) {}
// The second entry stays null and ends the list, as in a list from libusb. The array is static, so
// usbFreeList has nothing to release.
libusb_device* gDevices[2];
char gDev, gHandle;
ssize_t usbList(libusb_context*, libusb_device*** l) {
    gDevices[0] = reinterpret_cast<libusb_device*>(&gDev);
    *l = gDevices;
    return 1;
}
void usbFreeList(libusb_device**, int) {}
int usbDesc(libusb_device*, struct libusb_device_descriptor* d) {
    std::memset(d, 0, sizeof *d);
    // These must equal the IDs passed to sdkLibUsbOpen below, or the open would not find its
    // device.
    d->idVendor = 0x0802;
    d->idProduct = 0x0005;
    return 0;
}
int usbOpen(libusb_device*, libusb_device_handle** h) {
    *h = reinterpret_cast<libusb_device_handle*>(&gHandle);
    return 0;
}
void usbClose(libusb_device_handle*) {}
// No descriptor is handed out, so usbFreeConfig has nothing to free.
int usbConfig(libusb_device*, std::uint8_t, struct libusb_config_descriptor**) { return LIBUSB_ERROR_NOT_FOUND; }
void usbFreeConfig(struct libusb_config_descriptor*) {}
int usbZero(libusb_device_handle*, int) { return 0; }
int usbReset(libusb_device_handle*) { return 0; }
// The entries are positional and must follow the member order of usb::Ops; the four usbZero slots
// simply report success.
const usb::Ops kUsb{usbInit,       usbExit, usbList, usbFreeList, usbDesc, usbOpen, usbClose, usbConfig,
                    usbFreeConfig, usbZero, usbZero, usbZero,     usbZero, usbBulk, usbReset};

s32 hostSend(const u8*, u32 size) { return static_cast<s32>(size); }
// The host channel hands back a body: its length from two input bytes, bounded by the buffer.
s32 hostRecv(u8* body, u32) {
    std::uint8_t l[2];
    take(l, 2);
    // The + 1 lets an answer fill the buffer completely. With a 3088-byte buffer, 0C 10 gives 3088
    // and 0C 11 wraps to 0.
    std::size_t n = ((static_cast<std::size_t>(l[0]) << 8) | l[1]) % (sp::kMsgBuf + 1);
    return static_cast<s32>(take(body, n));
}
// 0C 36 answers for the tunnel: status 0, a length, then input bytes.
s32 tunnelRecv(u8* body, u32) {
    std::uint8_t l = 0;
    take(&l, 1);
    body[0] = 0;
    body[1] = 0;
    body[2] = l;
    // The stated length stays at l even when fewer bytes are left, so the answer can claim more
    // than it holds: l = 200 with 10 bytes left returns 13 while body[2] says 200.
    return static_cast<s32>(3 + take(body + 3, l));
}

struct World {
    hosts::Sysroot sysroot;
    const std::filesystem::path root = sysroot.root();
    int master = -1;
    int slave = -1;  // only looked at: the library reads through its own descriptor
    World() {
        std::filesystem::create_directories(root / "dev");
        for (const char* n : {"dev/spidev1.0", "dev/i2c-1"}) close(open((root / n).c_str(), O_CREAT | O_RDWR, 0600));
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        std::filesystem::create_symlink(ptsname(master), root / "dev/ttyMT1");
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        static sp::BusOps bus{busIoctl, busRead, busWrite, nullptr};
        sp::setBusOps(&bus);
        usb::setOps(&kUsb);
        // Every answer is in the pty, or in the bus's input, before the receive starts: no receive
        // waits in real time for it, and each limit goes by on the test clock at once.
        platform::testclock::enable(true);
        platform::testclock::setPatient(false);
    }
};

constexpr u32 kTimeoutMs = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size < 1) return 0;
    gData = data + 1;
    gSize = size - 1;
    gPos = 0;
    auto buf = std::make_unique<u8[]>(sp::kMsgBuf);
    switch (data[0] % 6) {
        case 0: {
            if (sdkUartOpen(3, 115200) != 0) return 0;
            // The pty takes a few kilobytes at once; that is more than any frame.
            std::size_t n = std::min<std::size_t>(gSize, 3600);
            if (n > 0 && write(world.master, gData, n) < 0) return 0;
            // The pty hands written bytes on to the reading side a moment later.
            struct pollfd ready {
                world.slave, POLLIN, 0
            };
            if (n > 0) poll(&ready, 1, 100);
            sdkAPRecvData(buf.get(), kTimeoutMs);
            sdkUartClose(3);
            tcflush(world.master, TCIOFLUSH);
            break;
        }
        case 1:
            sdkSpiOpen("/dev/spidev1.0", 2, 5000000);
            sdkSpiRecvData(buf.get(), 1024, kTimeoutMs);
            sdkSpiClose();
            break;
        case 2:
            sdkIICOpen(0xA8, 0);
            sdkIICRecvData(buf.get(), 1030, kTimeoutMs);
            sdkIICClose();
            break;
        case 3:
            if (sdkLibUsbOpen(0, 0x0802, 0x0005) == 0) sdkLibUsbRecvData(buf.get(), kTimeoutMs);
            sdkLibUsbClose();
            break;
        case 4: {
            SDK_CALLBACK_FUNC f{hostSend, hostRecv};
            sdkSetCallBackFunc(&f);
            sp::markInitialised(sp::kModeBluetooth);
            sdkDeviceRecvData(buf.get(), kTimeoutMs);
            break;
        }
        default: {
            SDK_CALLBACK_FUNC f{hostSend, tunnelRecv};
            sdkSetCallBackFunc(&f);
            sp::markInitialised(sp::kModeUsbHost);
            u32 len = 0;
            sdkExternalPortRcvT(&len, buf.get());
            break;
        }
    }
    return 0;
}
